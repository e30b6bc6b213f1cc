/*
 * Makes the benchmarks' inputs and reads this process's memory use. The clip makers each hand a
 * file name and an ffmpeg command to one shared lookup, which runs the command only when neither
 * clip folder holds that name. The name carries the length, so each length is kept as its own
 * file. Failure comes back as an empty path or false, so callers must check before they use a
 * result.
 */
#include "BenchSupport.h"

#include "FrameStats.h"
#include "StatsText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

bool RunFfmpeg(const QStringList& Arguments)
{
    QProcess Process;
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(QStringLiteral("/usr/bin/ffmpeg"),
                  QStringList{"-nostdin", "-v", "error", "-y"} + Arguments);
    // Waits without a time limit, as encoding a long clip can take minutes. A program that could
    // not be started also ends here as false.
    return Process.waitForFinished(-1) && Process.exitStatus() == QProcess::NormalExit &&
           Process.exitCode() == 0;
}

QString FindOrMakeClip(const QString& Name, const std::function<bool(const QString&)>& Make)
{
    const QString Shared = QStringLiteral(FERRITE_SOURCE_DIR "/build/bench-clips/") + Name;
    if (QFileInfo::exists(Shared))
        return Shared;
    const QString Folder = QCoreApplication::applicationDirPath() + "/bench-clips";
    const QString Own = Folder + "/" + Name;
    if (QFileInfo::exists(Own))
        return Own;
    QDir().mkpath(Folder);
    std::printf("making %s\n", qPrintable(Own));
    // The prefix leaves the extension last, where ffmpeg reads the container from it. Renaming
    // only after success keeps a half-written clip from being found by a later run.
    const QString Part = Folder + "/part-" + Name;
    if (!Make(Part) || !QFile::rename(Part, Own))
        return {};
    return Own;
}

QString FindOrMakeSdClip(int Seconds)
{
    return FindOrMakeClip(QStringLiteral("sd-h264-%1.mkv").arg(Seconds), [&](const QString& Path) {
        return RunFfmpeg(
            {"-f", "lavfi", "-i",
             QStringLiteral("testsrc2=size=720x486:rate=30000/1001:duration=%1").arg(Seconds),
             "-vf", "format=yuv422p,noise=alls=8:allf=t,setfield=tff", "-c:v", "libx264", "-preset",
             "fast", "-crf", "18", "-flags", "+ildct+ilme", Path});
    });
}

QString FindOrMakeFfv1Master(int Seconds)
{
    return FindOrMakeClip(QStringLiteral("ffv1-10-%1.mkv").arg(Seconds), [&](const QString& Path) {
        return RunFfmpeg(
            {"-f", "lavfi", "-i",
             QStringLiteral("testsrc2=size=720x486:rate=30000/1001:duration=%1").arg(Seconds),
             "-vf", "format=yuv422p10le,noise=alls=8:allf=t,setfield=tff", "-c:v", "ffv1", "-level",
             "3", "-slices", "24", "-slicecrc", "1", "-g", "1", Path});
    });
}

QString FindOrMakeTinyClip(int Hours)
{
    const QString Loop = FindOrMakeClip(QStringLiteral("tiny-10s.mkv"), [](const QString& Path) {
        return RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=10", "-c:v",
                          "libx264", "-g", "50", Path});
    });
    if (Loop.isEmpty())
        return {};
    return FindOrMakeClip(QStringLiteral("tiny-%1h.mkv").arg(Hours), [&](const QString& Path) {
        // -stream_loop counts the repeats after the first play: 2 hours give 719, so 720 plays of
        // 10 s make 7200 s.
        return RunFfmpeg(
            {"-stream_loop", QString::number(Hours * 360 - 1), "-i", Loop, "-c", "copy", Path});
    });
}

bool WriteSyntheticStats(const QString& Path, uint32_t Frames)
{
    QByteArray Text = StatsFileHeader() + "\r\n";
    for (uint32_t I = 0; I < Frames; ++I) {
        // Columns 0 to 6, the last being the time in seconds; the N/A columns run to 20 and the
        // statistics start at 21.
        Text += "frame,video,0,1,0,0," + QByteArray::number(I / 29.97, 'f', 6);
        for (int F = 7; F < 21; ++F)
            Text += ",N/A";
        for (int S = 0; S < StatCount; ++S)
            Text += ',' + QByteArray::number((I * 7 + S * 13) % 97 + 0.5 * (I % 3));
        Text += '\n';
    }
    QFile File(Path);
    return File.open(QIODevice::WriteOnly) && File.write(Text) == Text.size();
}

namespace {

uint64_t StatusField(const char* Key)
{
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith(Key))
            return Line.mid(int(qstrlen(Key))).trimmed().split(' ').value(0).toULongLong() * 1024;
    return 0;
}

}  // namespace

uint64_t PeakResidentBytes()
{
    return StatusField("VmHWM:");
}

uint64_t ResidentBytes()
{
    return StatusField("VmRSS:");
}
