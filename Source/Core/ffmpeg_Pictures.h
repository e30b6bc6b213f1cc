// The picture of any frame of the open file through one analysis view of the frame viewer:
// decoded, filtered by the view's graph, stretched to a third of the screen each way. One
// object per view, kept while the viewer lives, so returning to a view reuses its decoder and
// stepping forward costs one decode; a jump in a view that compares a frame with the one
// before (Interlace) decodes that one too. GUI thread only.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include <memory>
#include <string>

class FileRecord;
class ffmpeg_FrameEngine;

class ffmpeg_Pictures : public QObject {
    Q_OBJECT

public:
    ffmpeg_Pictures();
    ~ffmpeg_Pictures() override;

    // Stores the file and the view's graph, and shows the logo until a frame is decoded.
    // Record, when given, places the frames by its statistics' times as they are parsed, so
    // that frame N is the picture the probe measured as record N; it must outlive this
    // object's requests.
    void Setup(const QString& FileName, const std::string& FilterGraph,
               const FileRecord* Record = nullptr);
    // Pixmap, holding the picture of Frame when the engine delivered one; otherwise it keeps
    // what it held, and asking again for the same frame tries again.
    QPixmap& GetPicture(int Frame);

    // Set before the first request. OwnSize: pictures at their own size after the graph (see
    // the engine's OwnSize) rather than a third of the screen. KeepSource: the engine keeps
    // the decoded picture behind the one shown, for its samples.
    bool OwnSize = false;
    bool KeepSource = false;

    QString FileName;
    std::string FilterGraph;
    const FileRecord* Record = nullptr;          // not owned; may be null
    std::unique_ptr<ffmpeg_FrameEngine> Engine;  // created at the first request
    QPixmap Pixmap;
    int PixmapFrame = -1;  // frame whose picture the engine delivered last

private:
    bool PositionKnown = true;  // false after a request without a picture: seek next time
    int EarlierPictures = 0;    // pictures before a frame that its graph's picture depends on
};
