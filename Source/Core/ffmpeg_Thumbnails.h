// The 72 x 72 JPEG thumbnails of every frame of the open file, made in the background by a
// worker thread that decodes the file once from start to end.
//
// Threads: the worker writes JpegTable entries and CreatedCount; the GUI thread reads them
// (GetThumbnail, the progress line) and sets StopRequested when the file is closed. No lock:
// each entry is complete before its pointer is stored, and CreatedCount advances after the
// store; the pointers, the count and the stop flag are published with release stores and
// read with acquire loads. Pixmaps and everything else belong to the GUI thread.
//
// The end of the worker: run() publishes Ended (release) as its last act, and the owner
// reads it (acquire) after QThread::wait() before it frees the table or the thread object.
// QThread::wait() alone orders through QMutex, a futex that a thread checker cannot see in
// an uninstrumented Qt; this handoff states the order in our own code. The worker class has
// no Q_OBJECT, so none of our code (moc's metaObject) runs in Qt's thread ending after run().
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

class FileRecord;
class ffmpeg_FrameEngine;
class ffmpeg_Thumbnails;

class ffmpeg_Thumbnails_Thread : public QThread {
public:
    ffmpeg_Thumbnails_Thread();
    void run() override;

    ffmpeg_FrameEngine* Engine = nullptr;  // created and freed by run, worker thread only
    ffmpeg_Thumbnails* Owner = nullptr;
    QString FileName;
    std::atomic<bool> StopRequested{false};
    std::atomic<bool> Ended{false};  // set by run() as it returns; see above
};

class ffmpeg_Thumbnails : public QObject {
    Q_OBJECT

public:
    static constexpr int SlotCount = 9;
    static constexpr int Size = 72;  // pixels, both ways

    ffmpeg_Thumbnails();
    // Stops the worker, waits for it without a time limit, and frees the table.
    ~ffmpeg_Thumbnails() override;

    // Allocates the table for FrameCount frames and starts the worker on Record's file.
    void Start(uint32_t FrameCount, FileRecord* Record);
    // Slot Slot (0 to 8) of Pixmaps, filled with the thumbnail of Frame or the placeholder.
    QPixmap& GetThumbnail(uint32_t Frame, int Slot);

    uint32_t FrameCount = 0;
    std::atomic<uint32_t> CreatedCount{0};
    QString FileName;
    std::atomic<QByteArray*>* JpegTable = nullptr;  // FrameCount entries, owned
    QPixmap Pixmaps[SlotCount];
    ffmpeg_Thumbnails_Thread* Thread = nullptr;  // owned

private:
    // Asks a running worker to stop, waits for it without a time limit and deletes it.
    void StopWorker();
    // Deletes the entries and the table; FrameCount and CreatedCount become 0.
    void FreeTable();

    QPixmap Placeholder;  // the logo at 72 x 72, loaded at the first use
};
