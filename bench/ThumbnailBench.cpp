// Times the thumbnail worker over a one-minute SD clip (720x486, 4:2:2, H.264, the clip of
// bench/probe-speed) against Debian's ffmpeg making the same 72 x 72 MJPEG pictures, and the
// frame engine alone with one decoding thread and with the library's threading; prints the
// best of three runs of each and the ratios. Usage: ThumbnailBench [CLIP]
#include "BenchSupport.h"
#include "FileRecord.h"
#include "ffmpeg_FrameEngine.h"
#include "ffmpeg_Thumbnails.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Best wall-clock time of three runs, in seconds.
double BestOfThree(const std::function<void()>& Run)
{
    // Larger than any real run, so the first round always replaces it. Taking the minimum rather
    // than the mean drops rounds slowed by other load on the machine.
    double Best = 1e30;
    for (int Round = 0; Round < 3; ++Round) {
        QElapsedTimer Clock;
        Clock.start();
        Run();
        Best = std::min(Best, Clock.nsecsElapsed() / 1e9);
    }
    return Best;
}

// Makes the thumbnails of Clip on the worker's own thread, blocks until that thread ends and
// returns how many were made. FrameCount is the count handed to the worker's Start.
uint32_t RunWorker(const QString& Clip, uint32_t FrameCount)
{
    // Declared before Thumbnails, so it is destroyed after the worker that was given its address.
    FileRecord Record;
    Record.FileName = Clip;
    ffmpeg_Thumbnails Thumbnails;
    Thumbnails.Start(FrameCount, &Record);
    Thumbnails.Thread->wait();
    return Thumbnails.CreatedCount;
}

// Pulls pictures straight from the engine on the calling thread, without the worker. Threads is 1
// for a single decoding thread and 0 for the library's own choice.
uint32_t RunEngine(const QString& Clip, int Threads)
{
    ffmpeg_FrameEngine Engine;
    Engine.FileName = QDir::toNativeSeparators(Clip).toUtf8().toStdString();
    Engine.OutputWidth = Engine.OutputHeight = ffmpeg_Thumbnails::Size;
    Engine.OutputKind = ffmpeg_FrameEngine::Output_Jpeg;
    Engine.DecoderThreads = Threads;
    Engine.Open();
    uint32_t Made = 0;
    // The first picture is fetched before the test; a null JpegData ends the loop uncounted.
    for (Engine.NextPicture(); Engine.JpegData; Engine.NextPicture())
        ++Made;
    return Made;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication Application(argc, argv);
    const QString Clip = argc > 1 ? QString::fromLocal8Bit(argv[1]) : FindOrMakeSdClip(60);
    if (Clip.isEmpty() || !QFileInfo::exists(Clip)) {
        std::fprintf(stderr, "no clip\n");
        return 1;
    }
    const uint32_t FrameCount = RunWorker(Clip, 1u << 20);
    if (FrameCount == 0) {
        std::fprintf(stderr, "%s: no thumbnails\n", qPrintable(Clip));
        return 1;
    }

    bool FfmpegFailed = false;
    const double Reference = BestOfThree([&] {
        // The null muxer discards the pictures, so no file writing is timed. The |= keeps a
        // failure from any of the three rounds.
        FfmpegFailed |= !RunFfmpeg(
            {"-i", Clip, "-vf", "scale=72:72", "-c:v", "mjpeg", "-qmax", "12", "-f", "null", "-"});
    });
    const double Worker = BestOfThree([&] { RunWorker(Clip, FrameCount); });
    const double OneThread = BestOfThree([&] { RunEngine(Clip, 1); });
    const double Threaded = BestOfThree([&] { RunEngine(Clip, 0); });
    if (FfmpegFailed) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }

    std::printf("cores: %d; clip: %s, %u frames\n", QThread::idealThreadCount(),
                qPrintable(QFileInfo(Clip).fileName()), FrameCount);
    std::printf("%-44s %8s %10s %14s\n", "", "s", "frames/s", "ffmpeg/this");
    // The last column is ffmpeg's time over this row's: 3 s against 1.5 s prints 2.00, and
    // ffmpeg's own row prints 1.00.
    auto Row = [&](const char* Name, double Seconds) {
        std::printf("%-44s %8.2f %10.0f %14.2f\n", Name, Seconds, FrameCount / Seconds,
                    Reference / Seconds);
    };
    Row("ffmpeg -vf scale=72:72 -c:v mjpeg -qmax 12", Reference);
    Row("thumbnail worker (library threading)", Worker);
    Row("frame engine, library threading", Threaded);
    Row("frame engine, one decoding thread", OneThread);
    // The target is only printed; missing it does not change the exit code.
    std::printf("target: ffmpeg/this >= 1 for the thumbnail worker\n");
    return 0;
}
