// Memory per frame of an open SD clip: the statistics arrays, the statistics text kept for the
// export, and the thumbnail table with its JPEG entries, measured on a clip made like the one
// of bench/probe-speed (720x486, 4:2:2, noisy moving pattern, 29.97 fps) with the real probe
// and the real thumbnail worker. Prints bytes per frame of each part and their sum.
// Usage: MemoryPerFrameBench [SECONDS]
#include "FileRecord.h"
#include "FrameStats.h"
#include "ffmpeg_Stats.h"
#include "ffmpeg_Thumbnails.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const int Seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir Dir;
    const QString Clip = Dir.filePath(QStringLiteral("sd.mkv"));
    QProcess Ffmpeg;
    Ffmpeg.start(QStringLiteral("/usr/bin/ffmpeg"),
                 {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc2=size=720x486:rate=30000/1001:duration=%1").arg(Seconds),
                  "-vf", "format=yuv422p,noise=alls=8:allf=t,setfield=tff", "-c:v", "libx264",
                  "-preset", "fast", "-crf", "18", "-flags", "+ildct+ilme", Clip});
    if (!Ffmpeg.waitForFinished(-1) || Ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "could not make the clip\n");
        return 1;
    }
    const uint32_t Frames = uint32_t(Seconds * 30000 / 1001);

    FileRecord Record;
    Record.FileName = Clip;
    ffmpeg_Thumbnails Thumbnails;
    Thumbnails.Start(Frames, &Record);
    ffmpeg_Stats Stats;
    Stats.Start(Clip, nullptr, Frames);

    QElapsedTimer Timer;
    Timer.start();
    while ((Stats.ParsedCount < Frames || Thumbnails.CreatedCount.load() < Frames) &&
           Timer.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (Stats.Process && Stats.Process->state() == QProcess::NotRunning &&
            Stats.ParsedCount < Frames && Thumbnails.CreatedCount.load() >= Frames)
            break;
    }
    const uint32_t Parsed = Stats.ParsedCount;
    const uint32_t Made = Thumbnails.CreatedCount.load();

    // The arrays: 2 x arrays and the 24 statistics, allocated for every frame.
    const double Arrays = (2 + StatCount) * sizeof(double);
    // The kept text: the bytes held (capacity) per parsed frame.
    const double Text = Parsed ? double(Stats.Data.capacity()) / Parsed : 0;
    // The thumbnail table: one pointer per frame, and per made entry its QByteArray (the
    // object, the shared header of 24 bytes and its bytes, each block with about 16 bytes of
    // allocator overhead).
    double JpegBytes = 0;
    for (uint32_t F = 0; F < Made; ++F)
        if (const QByteArray* Jpeg = Thumbnails.JpegTable[F].load())
            JpegBytes += Jpeg->capacity();
    const double Jpeg = Made ? JpegBytes / Made : 0;
    const double EntryOverhead = sizeof(void*) + sizeof(QByteArray) + 16 + 24 + 16;
    const double Total = Arrays + Text + Jpeg + EntryOverhead;

    std::printf("clip: %d s of 720x486 4:2:2, %u frames; parsed %u, thumbnails %u\n", Seconds,
                Frames, Parsed, Made);
    std::printf("statistics arrays:      %7.0f B per frame\n", Arrays);
    std::printf("kept statistics text:   %7.0f B per frame\n", Text);
    std::printf("thumbnail JPEG bytes:   %7.0f B per frame\n", Jpeg);
    std::printf("thumbnail entry cost:   %7.0f B per frame (pointer, QByteArray, headers)\n",
                EntryOverhead);
    std::printf("total:                  %7.0f B per frame (target < 3072)\n", Total);
    return 0;
}
