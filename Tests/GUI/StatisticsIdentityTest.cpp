// The window takes a statistics file only for the video it was measured from: the export
// writes its companion, and a video replaced by another transfer (even with an older time
// stamp), a statistics file copied beside another video, or a video changed before the
// export are measured again; a statistics file without a companion is judged by its time
// stamps.
#include "FileRecord.h"
#include "MainWindow.h"
#include "StatsText.h"
#include "ffmpeg_Stats.h"

#include <QFile>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int Bound = 60000;  // ms after which the window is taken as hung
const QString Complete = QStringLiteral("Parsing complete");
const QString OtherVideo =
    QStringLiteral("Statistics file passed over: measured from another video");

bool Ffmpeg(const QString& Folder, const QString& Source, const QString& Output)
{
    QProcess P;
    P.setWorkingDirectory(Folder);
    P.start(QStringLiteral("/usr/bin/ffmpeg"),
            {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", Source, "-c:v", "ffv1", Output});
    return P.waitForFinished(Bound) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
}

// Sets the modification time of Path to Seconds before that of Reference.
bool MakeOlderThan(const QString& Path, const QString& Reference, int Seconds)
{
    struct stat Info;
    if (::stat(QFile::encodeName(Reference).constData(), &Info) != 0)
        return false;
    const timespec Times[2] = {Info.st_atim, {Info.st_mtim.tv_sec - Seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), Times, 0) == 0;
}

bool Replace(const QString& Path, const QString& From)
{
    QFile::remove(Path);
    return QFile::copy(From, Path);
}

struct Opening {
    bool Measured = false;  // the probe ran: the statistics file was not taken
    QStringList Notes;      // the status bar's messages
};

// Opens Video in a window until it is complete; then, when given, runs Between and exports
// the statistics to Export.
Opening Open(const QString& Video, const QString& Export = {},
             const std::function<void()>& Between = {})
{
    Opening Result;
    MainWindow W;
    QObject::connect(W.statusBar(), &QStatusBar::messageChanged,
                     [&](const QString& Text) { Result.Notes.append(Text); });
    W.show();
    W.FileName = Video;
    W.OpenFile();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(W.statusBar()->currentMessage(), Complete, Bound); }();
    Result.Measured = W.Files.at(0)->Stats->Process != nullptr;
    if (Between)
        Between();
    if (!Export.isEmpty())
        W.ExportStatistics(Export);
    return Result;
}

}  // namespace

class StatisticsIdentityTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void NotTakenForAnotherVideo_data();
    void NotTakenForAnotherVideo();
    void WithoutCompanionByTimeStamps();

private:
    QTemporaryDir Dir;
    QString First, Second, Clip, Stats, Companion;
};

void StatisticsIdentityTest::init()
{
    // Two transfers of one tape: as many frames, other pictures.
    First = Dir.filePath(QStringLiteral("first.mkv"));
    Second = Dir.filePath(QStringLiteral("second.mkv"));
    if (!QFile::exists(First)) {
        QVERIFY(
            Ffmpeg(Dir.path(), QStringLiteral("testsrc2=size=160x120:rate=25:duration=1"), First));
        QVERIFY(
            Ffmpeg(Dir.path(), QStringLiteral("testsrc=size=160x120:rate=25:duration=1"), Second));
    }
    Clip = Dir.filePath(QStringLiteral("clip.mkv"));
    Stats = Clip + QLatin1String(StatsFileSuffix);
    Companion = Dir.filePath(QStringLiteral("clip.mkv.ferrite.json"));
    for (const QString& Name : {Clip, Stats, Companion, Second + QLatin1String(StatsFileSuffix),
                                Dir.filePath(QStringLiteral("second.mkv.ferrite.json"))})
        QFile::remove(Name);
    QVERIFY(QFile::copy(First, Clip));
}

void StatisticsIdentityTest::NotTakenForAnotherVideo_data()
{
    QTest::addColumn<QString>("Way");
    for (const char* Way : {"cp -p", "mv", "copied beside another video", "changed before export"})
        QTest::newRow(Way) << QString::fromLatin1(Way);
}

void StatisticsIdentityTest::NotTakenForAnotherVideo()
{
    QFETCH(QString, Way);
    auto ReplaceClip = [&] {
        if (Way == QLatin1String("mv")) {
            const QString Recapture = Dir.filePath(QStringLiteral("recapture.mkv"));
            QVERIFY(Replace(Recapture, Second) && MakeOlderThan(Recapture, Stats, 100));
            QVERIFY(::rename(QFile::encodeName(Recapture).constData(),
                             QFile::encodeName(Clip).constData()) == 0);
        } else {
            // Older than the statistics file, or than the copy itself when there is none yet.
            QVERIFY(Replace(Clip, Second) &&
                    MakeOlderThan(Clip, QFile::exists(Stats) ? Stats : Clip, 100));
        }
    };
    const bool Early = Way == QLatin1String("changed before export");
    QVERIFY(Open(Clip, Stats, Early ? std::function<void()>(ReplaceClip) : nullptr).Measured);
    QVERIFY(QFile::exists(Companion));
    QString Video = Clip;
    if (Way == QLatin1String("copied beside another video")) {
        // The other video is older than the copies, as it is where it was copied to.
        QVERIFY(QFile::copy(Stats, Second + QLatin1String(StatsFileSuffix)));
        QVERIFY(QFile::copy(Companion, Dir.filePath(QStringLiteral("second.mkv.ferrite.json"))));
        QVERIFY(MakeOlderThan(Second, Stats, 100));
        Video = Second;
    } else if (!Early) {
        const Opening Again = Open(Clip);
        QVERIFY(!Again.Measured);  // its own video: loaded
        QVERIFY(!Again.Notes.filter(QStringLiteral("passed over")).size());
        ReplaceClip();
    }
    const Opening Other = Open(Video);
    QVERIFY(Other.Measured);
    QVERIFY2(Other.Notes.contains(OtherVideo), qPrintable(Other.Notes.join(QLatin1Char('|'))));
}

void StatisticsIdentityTest::WithoutCompanionByTimeStamps()
{
    QVERIFY(Open(Clip, Stats).Measured);
    QVERIFY(QFile::remove(Companion));
    const Opening Newer = Open(Clip);
    QVERIFY(!Newer.Measured);
    QVERIFY2(Newer.Notes.filter(QStringLiteral("Statistics file")).isEmpty(),
             qPrintable(Newer.Notes.join(QLatin1Char('|'))));
    QVERIFY(MakeOlderThan(Stats, Clip, 100));
    const Opening Older = Open(Clip, Stats);
    QVERIFY(Older.Measured);
    QVERIFY(Older.Notes.contains(
        QStringLiteral("Statistics file older than the video: measuring again")));
    QVERIFY(QFile::exists(Companion));  // the new export has one
}

QTEST_MAIN(StatisticsIdentityTest)
#include "StatisticsIdentityTest.moc"
