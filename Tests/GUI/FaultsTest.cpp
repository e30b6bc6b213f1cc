// The window with the real probe when things go wrong around it: the probe killed or failing
// while it measures, exports that run out of room, and statistics going out and coming back
// in.
#include "FileRecord.h"
#include "MainWindow.h"
#include "ProcessRunner.h"
#include "RefreshPacer.h"
#include "StatsText.h"
#include "SuspectRuns.h"
#include "ffmpeg_Stats.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr int Bound = 60000;  // ms

bool MakeClip(const QString& Folder, const QString& Name, const QString& Source,
              const QStringList& Codec)
{
    QProcess Ffmpeg;
    Ffmpeg.setWorkingDirectory(Folder);
    Ffmpeg.start(QStringLiteral("/usr/bin/ffmpeg"),
                 QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", Source} + Codec +
                     QStringList{Name});
    return Ffmpeg.waitForFinished(Bound) && Ffmpeg.exitCode() == 0;
}

QString Message(MainWindow& W)
{
    return W.statusBar()->currentMessage();
}

QByteArray ReadAll(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Lowers the largest file this process may write while it lives; writing past it fails as
// on a full disk (EFBIG, with SIGXFSZ ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t Bytes)
    {
        getrlimit(RLIMIT_FSIZE, &Saved);
        OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit Limit = Saved;
        Limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &Limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, OldHandler);
    }

private:
    rlimit Saved{};
    void (*OldHandler)(int) = nullptr;
};

}  // namespace

class FaultsTest : public QObject {
    Q_OBJECT

private slots:
    void ProbeKilledMidRunKeepsWhatArrived();
    void ProbeFailingMidRunIsToldWhereAndWhy();
    void ExportOutOfRoomKeepsThePreviousFile();
    void ExportReloadExportIsByteIdentical_data();
    void ExportReloadExportIsByteIdentical();
};

void FaultsTest::ProbeKilledMidRunKeepsWhatArrived()
{
    QTemporaryDir Dir;
    QVERIFY(MakeClip(Dir.path(), "long.mkv", "testsrc2=size=720x486:rate=25:duration=40",
                     {"-c:v", "ffv1"}));
    MainWindow W;
    W.show();
    W.FileName = Dir.filePath(QStringLiteral("long.mkv"));
    W.OpenFile();
    QTRY_VERIFY_WITH_TIMEOUT(W.Files.at(0)->Stats && W.Files.at(0)->Stats->ParsedCount > 0, Bound);
    ffmpeg_Stats* Stats = W.Files.at(0)->Stats;
    QVERIFY(Stats->Process && Stats->Process->state() == QProcess::Running);
    QVERIFY(::kill(pid_t(Stats->Process->processId()), SIGKILL) == 0);
    // Only part of the file was measured: never "complete", and the window says where the
    // measurement stopped and why, for as long as the file is shown.
    QTRY_VERIFY_WITH_TIMEOUT(Message(W).startsWith(QStringLiteral("Measuring stopped")), Bound);
    QVERIFY(Stats->ProbeFailed);
    const uint32_t Parsed = Stats->ParsedCount;
    QVERIFY(Parsed > 0 && Parsed < 1000);
    const QString Stopped =
        QStringLiteral("Measuring stopped at frame %1 of 1000: the probe was killed").arg(Parsed);
    QCOMPARE(Message(W), Stopped);
    W.Refresh();  // a later drawing (thumbnails still made) leaves it
    QTest::qWait(3 * RefreshPacer::Interval);
    QCOMPARE(Message(W), Stopped);
    // The suspect runs report says the same.
    const std::string Report = SuspectRunsReport(*Stats, "long.mkv", false, ReportOrigin());
    const std::string Detail = ",short,\"cut short or damaged: " + std::to_string(Parsed) +
                               " frames measured, m" + Stopped.mid(1).toStdString() + "\",";
    QVERIFY2(Report.find(Detail) != std::string::npos, Report.c_str());
    // Every complete record that arrived is kept, and only those are counted.
    QCOMPARE(uint32_t(Stats->Data.count('\n')), Parsed);
    for (uint32_t I = 0; I < Parsed; ++I)
        QVERIFY(qIsFinite(Stats->y[Stat_YAVG][I]) && Stats->y[Stat_YAVG][I] > 0);

    // What arrived can be exported and read back: every whole record, and not a record the
    // probe was cut off in.
    const QString Kept = Dir.filePath(QStringLiteral("long.mkv") + StatsFileSuffix);
    W.ExportStatistics(Kept);
    QCOMPARE(ReadAll(Kept),
             StatsFileHeader() + "\r\n" + Stats->Data.left(Stats->Data.lastIndexOf('\n') + 1));
    // Reopened, the partial file is shown, then the video is measured again in full; the
    // file stays as exported, and the word on the stopped measurement is gone.
    const QByteArray Exported = ReadAll(Kept);
    W.OpenFile();
    QTRY_VERIFY_WITH_TIMEOUT(W.Files.at(0)->Stats && W.Files.at(0)->Stats->Remeasure, Bound);
    const ffmpeg_Stats* Again = W.Files.at(0)->Stats;
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), Bound);
    QVERIFY(Again->Process && !Again->ProbeFailed);
    QCOMPARE(Again->ParsedCount, 1000u);
    QCOMPARE(ReadAll(Kept), Exported);
}

// A stream whose third picture cannot be measured (a 1-bit PNG among RGB ones): the probe
// stops there with a non-zero status, and the window tells it as it tells a killed probe.
void FaultsTest::ProbeFailingMidRunIsToldWhereAndWhy()
{
    QTemporaryDir Dir;
    const std::string Folder = Dir.path().toStdString();
    for (int I = 1; I <= 4; ++I)
        QVERIFY(MakeWithFfmpeg(Folder, {"-f", "lavfi", "-i", "testsrc2=size=64x32:rate=25",
                                        "-frames:v", "1", "-pix_fmt", I == 3 ? "monob" : "rgb24",
                                        "picture" + std::to_string(I) + ".png"}));
    QVERIFY(MakeWithFfmpeg(Folder, {"-f", "image2", "-framerate", "25", "-i", "picture%d.png",
                                    "-c:v", "copy", "mixed.mkv"}));
    MainWindow W;
    W.show();
    W.FileName = Dir.filePath(QStringLiteral("mixed.mkv"));
    W.OpenFile();
    const QString Stopped =
        QStringLiteral("Measuring stopped at frame 2 of 4: the probe failed (exit status 1)");
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), Stopped, Bound);
    const ffmpeg_Stats* Stats = W.Files.at(0)->Stats;
    QCOMPARE(Stats->ParsedCount, 2u);
    const std::string Report = SuspectRunsReport(*Stats, "mixed.mkv", true, ReportOrigin());
    QVERIFY2(Report.find("\"detail\": \"cut short or damaged: 2 frames measured, measuring "
                         "stopped at frame 2 of 4: the probe failed (exit status 1)\"") !=
                 std::string::npos,
             Report.c_str());
}

// Each export, out of room: the message names the file and the system's reason, the file at
// its name stays as it was, and no partial file is left beside it.
void FaultsTest::ExportOutOfRoomKeepsThePreviousFile()
{
    QTemporaryDir Dir;
    QVERIFY(MakeClip(Dir.path(), "clip.mkv", "testsrc2=size=320x240:rate=25:duration=4",
                     {"-c:v", "ffv1"}));
    MainWindow W;
    W.show();
    W.FileName = Dir.filePath(QStringLiteral("clip.mkv"));
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), Bound);
    struct Export {
        const char* Name;
        std::function<void(const QString&)> Write;
    };
    const Export Exports[] = {
        {"kept.csv", [&W](const QString& Name) { W.ExportStatistics(Name); }},
        {"kept.pdf", [&W](const QString& Name) { QVERIFY(!W.ExportPlotDocument(Name)); }},
        {"kept.suspects.csv", [&W](const QString& Name) { QVERIFY(!W.ExportSuspectRuns(Name)); }},
    };
    const QByteArray Old = "an older export\n";
    for (const Export& E : Exports) {
        const QString Previous = Dir.filePath(QLatin1String(E.Name));
        {
            QFile F(Previous);
            QVERIFY(F.open(QIODevice::WriteOnly) && F.write(Old) == Old.size());
        }
        const QStringList Before = QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden);
        {
            const FileSizeLimit Room(64);  // less than any of them
            E.Write(Previous);
        }
        auto* Box = W.findChild<QMessageBox*>(QStringLiteral("WriteFailure"));
        QVERIFY2(Box && Box->isVisible(), E.Name);
        QCOMPARE(Box->text(), QStringLiteral("Cannot write ") + Previous + QStringLiteral(": ") +
                                  QString::fromLocal8Bit(std::strerror(EFBIG)));
        delete Box;
        QCOMPARE(ReadAll(Previous), Old);
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), Before);
    }
}

void FaultsTest::ExportReloadExportIsByteIdentical_data()
{
    QTest::addColumn<QString>("Source");
    QTest::addColumn<QStringList>("Codec");
    QTest::newRow("ffv1") << "testsrc2=size=320x240:rate=25:duration=2"
                          << QStringList{"-c:v", "ffv1"};
    QTest::newRow("h264 with b-frames") << "testsrc2=size=352x288:rate=30000/1001:duration=2"
                                        << QStringList{"-c:v", "libx264", "-bf", "3"};
    QTest::newRow("10-bit 4:2:2 interlaced")
        << "smptebars=size=720x486:rate=30000/1001:duration=1,format=yuv422p10le,setfield=tff"
        << QStringList{"-c:v", "ffv1"};
    QTest::newRow("one frame") << "color=c=gray:size=64x48:rate=25:duration=0.04"
                               << QStringList{"-c:v", "ffv1"};
}

void FaultsTest::ExportReloadExportIsByteIdentical()
{
    QFETCH(QString, Source);
    QFETCH(QStringList, Codec);
    QTemporaryDir Dir;
    QVERIFY(MakeClip(Dir.path(), "clip.mkv", Source, Codec));
    MainWindow W;
    W.show();
    W.FileName = Dir.filePath(QStringLiteral("clip.mkv"));
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), Bound);
    const QString First = W.FileName + StatsFileSuffix;
    W.ExportStatistics(First);
    const QByteArray Exported = ReadAll(First);
    QVERIFY(Exported.size() > StatsFileHeader().size());

    W.OpenFile();  // loads the file just written
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), Bound);
    QVERIFY(W.Files.at(0)->Stats->Process == nullptr);
    const QString Second = Dir.filePath(QStringLiteral("again.csv"));
    W.ExportStatistics(Second);
    QCOMPARE(ReadAll(Second), Exported);
}

QTEST_MAIN(FaultsTest)
#include "FaultsTest.moc"
