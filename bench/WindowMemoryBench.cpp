// Memory benchmark: peak resident memory of the main window with a two-hour tape open
// (216,000 frames at 29.97 frames per second, SD 4:2:2 H.264), its statistics loaded and all
// its thumbnails made, divided by the frame count. The tape is a one-minute noisy clip
// repeated by stream copy; its statistics are measured once by the real probe and kept beside
// it, so the window loads them as it does any kept statistics file. Both are cached in
// bench-clips beside this program. Usage: WindowMemoryBench [FRAMES]
#include "BenchSupport.h"
#include "FileRecord.h"
#include "FilterNameEscape.h"
#include "MainWindow.h"
#include "StatsText.h"
#include "ffmpeg_Stats.h"
#include "ffmpeg_Thumbnails.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStatusBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The tape of Frames frames, made from a clip of 1800 frames repeated; empty on failure.
QString FindOrMakeTape(uint32_t Frames)
{
    const QString Folder = QCoreApplication::applicationDirPath() + "/bench-clips";
    const QString Tape = Folder + QStringLiteral("/tape-%1.mkv").arg(Frames);
    if (QFileInfo::exists(Tape))
        return Tape;
    QDir().mkpath(Folder);
    std::printf("making %s\n", qPrintable(Tape));
    const uint32_t Unit = std::min<uint32_t>(Frames, 1800);
    const QString Piece = Folder + "/tape-unit.mkv";
    const QString Part = Tape + ".part.mkv";
    if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x486:rate=30000/1001", "-frames:v",
                    QString::number(Unit), "-vf", "format=yuv422p,noise=alls=4:allf=t,setfield=tff",
                    "-c:v", "libx264", "-preset", "veryfast", "-crf", "30", "-flags", "+ildct+ilme",
                    Piece}) ||
        !RunFfmpeg({"-stream_loop", QString::number((Frames + Unit - 1) / Unit - 1), "-i", Piece,
                    "-frames:v", QString::number(Frames), "-c", "copy", Part}) ||
        !QFile::rename(Part, Tape))
        return {};
    QFile::remove(Piece);
    return Tape;
}

// The tape's statistics, measured by the probe beside this program into the kept file.
bool MeasureTape(const QString& Tape)
{
    const QString Kept = Tape + QLatin1String(StatsFileSuffix);
    if (QFileInfo::exists(Kept))
        return true;
    std::printf("measuring %s\n", qPrintable(Tape));
    QProcess Probe;
    Probe.setWorkingDirectory(QFileInfo(Tape).absolutePath());
    Probe.setStandardOutputFile(Kept + ".part");
    const QString Graph =
        QStringLiteral("movie=") +
        QString::fromStdString(EscapeFilterName(QFileInfo(Tape).fileName().toStdString())) +
        QStringLiteral(",values=stat=tout|vrep|rang|head");
    Probe.start(QCoreApplication::applicationDirPath() + "/ffprobe",
                {"-f", "lavfi", Graph, "-show_frames", "-of", "csv"});
    if (!Probe.waitForFinished(-1) || Probe.exitCode() != 0)
        return false;
    // The kept file starts with its header line, as an exported one does.
    QFile Records(Kept + ".part"), Out(Kept);
    if (!Records.open(QIODevice::ReadOnly) || !Out.open(QIODevice::WriteOnly))
        return false;
    Out.write(StatsFileHeader() + "\r\n");
    while (!Records.atEnd())
        Out.write(Records.read(1 << 24));
    Records.remove();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const uint32_t Frames = argc > 1 ? uint32_t(std::max(1, atoi(argv[1]))) : 216000;
    const QString Tape = FindOrMakeTape(Frames);
    if (Tape.isEmpty() || !MeasureTape(Tape)) {
        std::fprintf(stderr, "could not make or measure the tape\n");
        return 1;
    }

    MainWindow Window;
    Window.resize(1600, 1000);
    Window.show();
    QApplication::processEvents();
    const uint64_t Before = ResidentBytes();

    QElapsedTimer Clock;
    Clock.start();
    Window.FileName = Tape;
    Window.OpenFile();
    bool Parsed = false;  // "Parsing complete" was shown (it stays for a few seconds only)
    auto Done = [&] {
        const FileRecord* Record = Window.Files.value(0);
        Parsed |= Window.statusBar()->currentMessage() == QLatin1String("Parsing complete");
        return Parsed && Record && Record->Stats && Record->Thumbnails &&
               Record->Thumbnails->CreatedCount.load() >= Record->Stats->FrameCount;
    };
    while (!Done() && Clock.elapsed() < 3600 * 1000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (!Done()) {
        std::fprintf(stderr, "the window did not finish within an hour\n");
        return 1;
    }
    const FileRecord* Record = Window.Files.value(0);
    const uint32_t Count = Record->Stats->FrameCount;
    const uint64_t Peak = PeakResidentBytes();

    std::printf("tape: %u frames; statistics parsed %u, thumbnails %u, in %.0f s\n", Count,
                Record->Stats->ParsedCount, Record->Thumbnails->CreatedCount.load(),
                Clock.elapsed() / 1000.0);
    std::printf("resident before opening:  %8.1f MB\n", Before / 1048576.0);
    std::printf("peak resident:            %8.1f MB\n", Peak / 1048576.0);
    std::printf("peak per frame:           %8.0f B\n", double(Peak) / Count);
    std::printf("peak above the empty window, per frame: %6.0f B\n",
                double(Peak - std::min(Peak, Before)) / Count);
    return 0;
}
