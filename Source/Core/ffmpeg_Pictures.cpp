#include "ffmpeg_Pictures.h"

#include "FileRecord.h"
#include "GraphTranslation.h"
#include "LocalFiles.h"
#include "ffmpeg_FrameEngine.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

ffmpeg_Pictures::ffmpeg_Pictures() = default;

ffmpeg_Pictures::~ffmpeg_Pictures() = default;

void ffmpeg_Pictures::Setup(const QString& FileName_, const std::string& FilterGraph_,
                            const FileRecord* Record_)
{
    FileName = FileName_;
    FilterGraph = FilterGraph_;
    Record = Record_;
    EarlierPictures = EarlierPicturesSeen(TranslateViewGraph(FilterGraph));
    Pixmap.load(QStringLiteral(":/icon/logo.jpg"));
}

QPixmap& ffmpeg_Pictures::GetPicture(int Frame)
{
    if (!Engine) {
        Engine = std::make_unique<ffmpeg_FrameEngine>();
        Engine->OutputKind = ffmpeg_FrameEngine::Output_Image;
        Engine->FileName = LocalFileBytes(FileName);
        Engine->FilterGraph = FilterGraph;
        Engine->OwnSize = OwnSize;
        Engine->KeepSource = KeepSource;
        if (Record) {
            // The engine runs on this thread, the statistics' one: the arrays are read in place.
            const FileRecord* Source = Record;
            Engine->FrameTime = [Source](uint32_t Frame, double& Seconds) {
                return Source->FrameSeconds(Frame, Seconds);
            };
        }
        const QScreen* Screen = QGuiApplication::primaryScreen();
        const QRect Geometry = Screen ? Screen->geometry() : QRect(0, 0, 1920, 1080);
        Engine->OutputWidth = Geometry.width() / 3;
        Engine->OutputHeight = Geometry.height() / 3;
        Engine->Open();
    }
    if (Frame < 0 || (Frame == PixmapFrame && PositionKnown))
        return Pixmap;
    const int Before = PixmapFrame;
    if (!PositionKnown || Frame != PixmapFrame + 1) {
        // A seek starts the graph afresh. A graph that compares a picture with the ones before
        // it (the Interlace view's motion map) is given them first, as stepping would have,
        // so that the frame looks the same however it was reached. When they give no picture
        // the frame is shown as the first of a file would be.
        const int Earlier = std::min(Frame, EarlierPictures);
        Engine->Seek(uint32_t(Frame - Earlier));
        for (int Index = 0; Index < Earlier; ++Index) {
            Engine->NextPicture();
            if (!Engine->Image) {
                Engine->Seek(uint32_t(Frame));
                break;
            }
        }
        PixmapFrame = Frame - 1;
    }
    Engine->NextPicture();
    if (Engine->Image) {
        Pixmap.convertFromImage(*Engine->Image);
        PixmapFrame = Frame;
        PositionKnown = true;
    } else {
        // Nothing delivered: the engine's place in the file is unknown, so the next request
        // seeks, and asking for this frame again retries it.
        PixmapFrame = Before;
        PositionKnown = false;
    }
    return Pixmap;
}
