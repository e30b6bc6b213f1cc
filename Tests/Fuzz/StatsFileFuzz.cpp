// The statistics file loader on arbitrary bytes: the file is read in passes with the event
// loop running between them, as the window reads it. The first two bytes choose the frame
// count of the video the file would stand beside.
#include "StatsText.h"
#include "ffmpeg_Stats.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
    static int Argc = 1;
    static char Name[] = "StatsFileFuzz";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication App(Argc, Argv);
    static QTemporaryDir Dir;
    if (Size < 2)
        return 0;
    const uint32_t FrameCount = (uint32_t(Bytes[0]) << 8 | Bytes[1]) % 2048;
    const QString Path = Dir.filePath(QStringLiteral("clip.csv"));
    {
        QFile File(Path);
        if (!File.open(QIODevice::WriteOnly))
            std::abort();
        File.write(reinterpret_cast<const char*>(Bytes) + 2, qint64(Size - 2));
    }
    ffmpeg_Stats Stats;
    Stats.Start(Path, nullptr, FrameCount);
    // Each pass schedules the next while complete lines remain.
    for (int Pass = 0; Pass < 100000; ++Pass) {
        const int Before = Stats.DataPos;
        QCoreApplication::processEvents();
        if (Stats.DataPos == Before)
            break;
    }
    if (Stats.Process || Stats.ParsedCount > Stats.FrameCount)
        std::abort();
    for (uint32_t I = 0; I < Stats.ParsedCount; ++I) {
        if (!std::isfinite(Stats.x[0][I]) || Stats.x[1][I] != I)
            std::abort();
        for (int S = 0; S < StatCount; ++S)
            if (!std::isfinite(Stats.y[S][I]))
                std::abort();
    }
    return 0;
}
