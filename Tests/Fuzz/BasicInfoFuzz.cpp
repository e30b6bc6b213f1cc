// The basic-information parser on arbitrary probe output: the text is decoded, the frame
// count and duration read from it; and the same bytes as a statistics file shown on its own.
#include "ffmpeg_BasicInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
    static int Argc = 1;
    static char Name[] = "BasicInfoFuzz";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication App(Argc, Argv);
    static QTemporaryDir Dir;
    const QByteArray Output(reinterpret_cast<const char*>(Bytes), int(Size));
    const QString Text = ffmpeg_BasicInfo::DecodeUtf8(Output);
    ffmpeg_BasicInfo::ToFrameCount(ffmpeg_BasicInfo::FindValue(Text, QStringLiteral("nb_frames=")));
    const double Duration = ffmpeg_BasicInfo::ToDuration(
        ffmpeg_BasicInfo::FindValue(Text, QStringLiteral("duration=")));
    if (!std::isfinite(Duration))
        std::abort();

    const QString Path = Dir.filePath(QStringLiteral("loose.csv"));
    {
        QFile File(Path);
        if (!File.open(QIODevice::WriteOnly))
            std::abort();
        File.write(Output);
    }
    ffmpeg_BasicInfo Info;
    Info.StartFromStatistics(Path, nullptr);
    QCoreApplication::processEvents();
    if (!std::isfinite(Info.Duration) || uint64_t(Info.FrameCount) > uint64_t(Output.count('\n')))
        std::abort();
    return 0;
}
