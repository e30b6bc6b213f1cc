// A real window with the real probe, driven hard: fifty files dropped on it in a row, each
// while it is still being measured, and files closed while their thumbnails are half made.
// After each round the process is back where it was: no child process, thread or file
// descriptor left over, and the resident memory near its level after a warm-up round.
#include "FileRecord.h"
#include "IdleWork.h"
#include "MainWindow.h"
#include "ffmpeg_Stats.h"
#include "ffmpeg_Thumbnails.h"
#include "mainwindow_Ui.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <dirent.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr int Bound = 60000;  // ms after which a round is taken as hung

// The sanitizers' allocators keep freed memory (AddressSanitizer's quarantine) or map shadow
// memory that is never given back, so the resident size says nothing about our leaks there;
// LeakSanitizer checks those exactly in the same run.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// Resident memory may end this much above its level after the warm-up round (kB). A record
// that stayed alive would keep at least its statistics arrays, 26 zero-filled doubles per
// frame (610 kB for the 3000-frame clips), so fifty of them would show as 30 MB or more (a
// window that kept its statistics did: +30 MB). What the allocator keeps from round to round
// once trimmed (fragmentation, the arenas of the worker and FFmpeg threads) moved by less
// than 3 MB either way across runs on a loaded machine.
constexpr qint64 RssToleranceKb = 8 * 1024;

// Entries of a /proc folder, without "." and "..".
int CountEntries(const char* Folder)
{
    DIR* Dir = opendir(Folder);
    if (!Dir)
        return -1;
    int Count = 0;
    while (const dirent* Entry = readdir(Dir))
        if (Entry->d_name[0] != '.')
            ++Count;
    closedir(Dir);
    return Count - (QByteArray(Folder) == "/proc/self/fd");  // the listing's own descriptor
}

// Processes whose parent is this one, zombies included: /proc/PID/stat holds the parent's
// id after the closing parenthesis of the command name and the state letter.
int ChildCount()
{
    const QByteArray Self = QByteArray::number(qint64(getpid()));
    DIR* Dir = opendir("/proc");
    if (!Dir)
        return -1;
    int Count = 0;
    while (const dirent* Entry = readdir(Dir)) {
        if (Entry->d_name[0] < '0' || Entry->d_name[0] > '9')
            continue;
        QFile Stat(QStringLiteral("/proc/%1/stat").arg(QLatin1String(Entry->d_name)));
        if (!Stat.open(QIODevice::ReadOnly))
            continue;  // ended meanwhile
        const QByteArray Text = Stat.readAll();
        const QList<QByteArray> Fields = Text.mid(Text.lastIndexOf(')') + 2).split(' ');
        if (Fields.size() > 1 && Fields[1] == Self)
            ++Count;
    }
    closedir(Dir);
    return Count;
}

// The resident size once the allocator has given its free pages back (malloc_trim walks every
// arena, those of ended threads included), so that it follows the memory in use.
qint64 RssKb()
{
    malloc_trim(0);
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith("VmRSS:"))
            return Line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

struct Usage {
    int Children = ChildCount();
    int Threads = CountEntries("/proc/self/task");
    int Files = CountEntries("/proc/self/fd");
    qint64 Rss = RssKb();

    QString Text() const
    {
        return QStringLiteral("%1 children, %2 threads, %3 fds, %4 kB resident")
            .arg(Children)
            .arg(Threads)
            .arg(Files)
            .arg(Rss);
    }
};

// What a user does: drags the file onto the window and drops it there.
void Drop(MainWindow& W, const QString& Path)
{
    QMimeData Mime;
    Mime.setUrls({QUrl::fromLocalFile(Path)});
    const QPoint Middle(W.width() / 2, W.height() / 2);
    QDragEnterEvent Enter(Middle, Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&W, &Enter);
    QDropEvent Event(Middle, Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&W, &Event);
}

bool Measuring(const FileRecord* Record)
{
    return Record->Stats && Record->Stats->Process && Record->Stats->ParsedCount > 0;
}

// Runs the event loop until Record's probe is measuring, then holds the probe (SIGSTOP) so
// that a fast machine cannot finish measuring the clip while the test waits for thumbnails,
// which run at idle priority and may get no processor time before the probe ends. Returns
// the probe's process id, or 0 when it did not start measuring within Bound.
qint64 HoldProbeOnceMeasuring(const FileRecord* Record)
{
    QElapsedTimer Waited;
    Waited.start();
    while (!Measuring(Record)) {
        if (Waited.elapsed() > Bound)
            return 0;
        QTest::qWait(1);
    }
    const qint64 Probe = Record->Stats->Process->processId();
    kill(pid_t(Probe), SIGSTOP);
    return Probe;
}

uint32_t ThumbnailsMade(const FileRecord* Record)
{
    return Record->Thumbnails ? Record->Thumbnails->CreatedCount.load() : 0;
}

}  // namespace

class StressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void OpeningFiftyFilesWhileEachIsMeasured();
    void ClosingWhileThumbnailsAreHalfMade();

private:
    // Drops Count clips in turn on W, each once its measurement runs (and, every other one,
    // once its first thumbnails are made too), and checks that it was still running then.
    // The probe is held while the test looks and let go just before the next drop or the
    // close, so each file is still being measured when the window leaves it.
    void OpenInTurn(MainWindow& W, int Count);
    // Waits until the process is back at Base in children, threads and descriptors.
    void Settle(const Usage& Base);

    QTemporaryDir Folder;
    QStringList Clips;
};

void StressTest::initTestCase()
{
    QVERIFY(Folder.isValid());
    // 3000 and 4000 frames: measuring them takes seconds, so each is still being measured
    // when the next one opens. The third is a copy of the first under a name to escape.
    struct Clip {
        const char* Name;
        const char* Source;
    };
    for (const Clip C : {Clip{"a.mkv", "testsrc2=s=320x240:r=25:d=120"},
                         Clip{"b.mkv", "testsrc2=s=160x120:r=25:d=160"}}) {
        QProcess Ffmpeg;
        Ffmpeg.setWorkingDirectory(Folder.path());
        Ffmpeg.start(QStringLiteral("/usr/bin/ffmpeg"),
                     {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", C.Source, "-c:v",
                      "libx264", "-preset", "ultrafast", C.Name});
        QVERIFY(Ffmpeg.waitForFinished(Bound) && Ffmpeg.exitCode() == 0);
        Clips << Folder.filePath(QLatin1String(C.Name));
    }
    Clips << Folder.filePath(QStringLiteral("reel 2, take 1's.mkv"));
    QVERIFY(QFile::copy(Clips[0], Clips[2]));
}

void StressTest::OpenInTurn(MainWindow& W, int Count)
{
    for (int I = 0; I < Count; ++I) {
        const QString Clip = Clips[I % Clips.size()];
        Drop(W, Clip);
        QCOMPARE(W.Files.size(), 1);
        QCOMPARE(W.Files.at(0)->FileName, Clip);
        QCOMPARE(W.ui->fileNamesBox->count(), 1);
        // The previous file's probes were stopped and reaped: only the new basic-information
        // run may be a child now.
        QVERIFY2(ChildCount() <= 1, qPrintable(QString::number(ChildCount())));
        const FileRecord* Record = W.Files.at(0);
        const qint64 Probe = HoldProbeOnceMeasuring(Record);
        QVERIFY2(Probe > 0, "the probe did not start measuring");
        struct LetGo {
            qint64 Probe;
            ~LetGo() { kill(pid_t(Probe), SIGCONT); }
        } Release{Probe};
        if (I % 2)
            QTRY_VERIFY_WITH_TIMEOUT(ThumbnailsMade(Record) > 0, ThumbnailBound);
        QVERIFY2(Record->Stats->ParsedCount < Record->Stats->FrameCount,
                 "measuring had ended before the next file opened");
        QCOMPARE(Record->Stats->Process->state(), QProcess::Running);
    }
}

void StressTest::Settle(const Usage& Base)
{
    QTRY_COMPARE_WITH_TIMEOUT(ChildCount(), Base.Children, Bound);
    QTRY_COMPARE_WITH_TIMEOUT(CountEntries("/proc/self/task"), Base.Threads, Bound);
    QTRY_COMPARE_WITH_TIMEOUT(CountEntries("/proc/self/fd"), Base.Files, Bound);
}

void StressTest::OpeningFiftyFilesWhileEachIsMeasured()
{
    MainWindow W;
    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    // The warm-up round makes what is made once (fonts, Qt's process and thread machinery,
    // the allocator's arenas); what the counts come back to is measured before it.
    const Usage Start;
    OpenInTurn(W, 6);
    if (QTest::currentTestFailed())
        return;
    W.ui->actionClose->trigger();
    Settle(Start);
    if (QTest::currentTestFailed())
        return;
    const Usage Base;
    qInfo("after the warm-up round: %s", qPrintable(Base.Text()));

    OpenInTurn(W, 50);
    if (QTest::currentTestFailed())
        return;
    qInfo("with the 50th file open: %s", qPrintable(Usage().Text()));
    W.ui->actionClose->trigger();
    QVERIFY(W.Files.isEmpty());
    QCOMPARE(ChildCount(), 0);  // closing kills and reaps the probes before it returns
    Settle(Base);
    if (QTest::currentTestFailed())
        return;
    const Usage End;
    qInfo("after 50 files and the close: %s", qPrintable(End.Text()));
    if (!Sanitized)
        QVERIFY2(End.Rss - Base.Rss < RssToleranceKb, qPrintable(End.Text()));
}

void StressTest::ClosingWhileThumbnailsAreHalfMade()
{
    // How far the worker has got when the file is closed; the last rounds close by closing
    // the window itself.
    const uint32_t CloseAfter[] = {1, 10, 25, 60, 150, 5, 40, 100};
    constexpr int WindowRounds = 3;
    const Usage Start;
    int Round = 0;
    for (int Pass = 0; Pass < 2; ++Pass) {  // the first pass is the warm-up
        const Usage Base;
        for (const uint32_t Made : CloseAfter) {
            auto W = std::make_unique<MainWindow>();
            W->show();
            Drop(*W, Clips[Round++ % Clips.size()]);
            QCOMPARE(W->Files.size(), 1);
            const FileRecord* Record = W->Files.at(0);
            QTRY_VERIFY_WITH_TIMEOUT(ThumbnailsMade(Record) >= Made, ThumbnailBound);
            QVERIFY2(ThumbnailsMade(Record) < Record->Thumbnails->FrameCount,
                     "the thumbnails were complete before the close");
            W->ui->actionClose->trigger();
            QVERIFY(W->Files.isEmpty());
            QCOMPARE(ChildCount(), 0);
            // The worker was stopped and waited for; its thread is gone once it has exited.
            Settle(Pass ? Base : Start);
            if (QTest::currentTestFailed())
                return;
        }
        for (int I = 0; I < WindowRounds; ++I) {
            auto W = std::make_unique<MainWindow>();
            W->show();
            Drop(*W, Clips[Round++ % Clips.size()]);
            QCOMPARE(W->Files.size(), 1);
            const FileRecord* Record = W->Files.at(0);
            QTRY_VERIFY_WITH_TIMEOUT(ThumbnailsMade(Record) >= 20 && Measuring(Record),
                                     ThumbnailBound);
            W.reset();
            QCOMPARE(ChildCount(), 0);
            Settle(Pass ? Base : Start);
            if (QTest::currentTestFailed())
                return;
        }
        if (Pass) {
            const Usage End;
            qInfo("%d closes with half-made thumbnails: %s, %s after the warm-up pass", Round,
                  qPrintable(End.Text()), qPrintable(QString::number(Base.Rss)));
            if (!Sanitized)
                QVERIFY2(End.Rss - Base.Rss < RssToleranceKb, qPrintable(End.Text()));
        }
    }
}

QTEST_MAIN(StressTest)
#include "StressTest.moc"
