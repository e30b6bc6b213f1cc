// The frame count and duration of an opened file, asked of the probe
// ("-show_format -show_streams NAME"). GUI thread only.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

#include <cstdint>

class FileRecord;

class ffmpeg_BasicInfo : public QObject {
    Q_OBJECT

public:
    ffmpeg_BasicInfo();
    ~ffmpeg_BasicInfo() override;

    // Starts the probe on FileName and returns at once; Owner->BasicInfoFinished() follows.
    void Start(const QString& FileName, FileRecord* Owner);
    // For a statistics file shown on its own: the count and duration come from its records.
    void StartFromStatistics(const QString& FileName, FileRecord* Owner);

    // The text of the first "Key=" up to the next line feed; empty without a line feed.
    static QString FindValue(const QString& Text, const QString& Key);
    static uint32_t ToFrameCount(const QString& Value);
    static double ToDuration(const QString& Value);
    // Text of the probe's output, or empty when it holds any malformed UTF-8.
    static QString DecodeUtf8(const QByteArray& Bytes);

    QString FileName;
    uint32_t FrameCount = 0;      // 0 until the probe has finished, and when it gave none
    double Duration = 0.0;        // seconds; 0 likewise
    double FrameDuration = 0.0;   // seconds, the probe's frame duration of the video stream;
                                  // 0 likewise, and for a statistics file shown on its own
    FileRecord* Owner = nullptr;  // not owned
    QProcess* Process = nullptr;  // owned; may be null
    QByteArray Data;              // the probe's output so far; emptied after parsing

public slots:
    void ProcessMessage();
    void ProcessError();
    void ProcessFinished(int ExitCode, QProcess::ExitStatus Status);
    void ProcessFailed(QProcess::ProcessError Error);

private:
    void StopProcess();
};
