// A video whose name (and folder) holds a byte that is not UTF-8 opens in the window as any
// other, dropped, named as Qt lists it or chosen in the Open dialog: the probe, the thumbnails'
// frame engine, the export and the reload get the name's bytes. CTest runs it under the C locale
// and a UTF-8 one.
#include "FileRecord.h"
#include "IdleWork.h"
#include "MainWindow.h"
#include "MeasuresFile.h"
#include "ProcessRunner.h"
#include "StatsCompanion.h"
#include "StatsText.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"
#include "ffmpeg_Thumbnails.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Bound = 60000;  // ms

const QByteArray Folder = "b\xe9nde";   // Latin-1 "bénde"
const QByteArray Name = "caf\xe9.mkv";  // Latin-1 "café.mkv"

QByteArray ReadBytes(const QByteArray& Path)
{
    QByteArray Bytes;
    const int File = ::open(Path.constData(), O_RDONLY);
    if (File < 0)
        return Bytes;
    char Buffer[65536];
    ssize_t Got;
    while ((Got = ::read(File, Buffer, sizeof Buffer)) > 0)
        Bytes.append(Buffer, int(Got));
    ::close(File);
    return Bytes;
}

bool WriteBytes(const QByteArray& Path, const QByteArray& Bytes)
{
    const int File = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (File < 0)
        return false;
    const bool Written = ::write(File, Bytes.constData(), size_t(Bytes.size())) == Bytes.size();
    return ::close(File) == 0 && Written;
}

// The names in a folder, as bytes.
QList<QByteArray> Names(const QByteArray& Path)
{
    QList<QByteArray> All;
    if (DIR* D = ::opendir(Path.constData())) {
        while (const dirent* Entry = ::readdir(D))
            if (qstrcmp(Entry->d_name, ".") != 0 && qstrcmp(Entry->d_name, "..") != 0)
                All.append(QByteArray(Entry->d_name));
        ::closedir(D);
    }
    std::sort(All.begin(), All.end());
    return All;
}

// The window, receiving a drop as from the platform's drag and drop.
class DropTarget : public MainWindow {
public:
    void Drop(QDropEvent* Event) { dropEvent(Event); }
};

}  // namespace

class FileNameBytesTest : public QObject {
    Q_OBJECT

private slots:
    void OpensMeasuresAndExports_data();
    void OpensMeasuresAndExports();
};

void FileNameBytesTest::OpensMeasuresAndExports_data()
{
    QTest::addColumn<QString>("How");
    QTest::newRow("dropped") << "dropped";
    QTest::newRow("listed") << "listed";
    QTest::newRow("chosen in the Open dialog") << "chosen";
}

void FileNameBytesTest::OpensMeasuresAndExports()
{
    QFETCH(QString, How);
    QTemporaryDir Dir;
    QVERIFY(MakeWithFfmpeg(Dir.path().toStdString(),
                           {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v",
                            "ffv1", "made.mkv"}));
    const QByteArray Where = QFile::encodeName(Dir.path()) + '/' + Folder;
    const QByteArray Video = Where + '/' + Name;
    QVERIFY(::mkdir(Where.constData(), 0755) == 0);
    QVERIFY(WriteBytes(Video, ReadBytes(QFile::encodeName(Dir.filePath("made.mkv")))));

    DropTarget W;  // from here on Qt keeps every byte of a name
    W.show();
    if (How == "dropped") {
        // A file manager percent-encodes the bytes of the path.
        QMimeData Mime;
        Mime.setUrls({QUrl::fromEncoded("file://" + Video.toPercentEncoding("/"))});
        QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
        W.Drop(&Drop);
    } else if (How == "chosen") {
        // The dialog lists the video, not the notes beside it, under its filter and hands
        // over the name it lists.
        QVERIFY(WriteBytes(Where + "/notes.txt", "tape 12"));
        bool Listed = false;
        const auto Choose = [&] {
            // The dialog is shown by the time its own event loop runs this; it is closed
            // whatever happens, so a fault fails the test instead of hanging it.
            QFileDialog* Dialog = W.findChild<QFileDialog*>();
            if (!Dialog)
                return;
            auto* View = Dialog->findChild<QListView*>(QStringLiteral("listView"));
            Dialog->setDirectory(QFile::decodeName(Where));
            QDeadlineTimer Deadline(Bound);
            while (View && View->model()->rowCount(View->rootIndex()) < 1 && !Deadline.hasExpired())
                QTest::qWait(20);
            QTest::qWait(200);  // a second name would be listed by now
            const auto Rows = [View] { return View->model()->rowCount(View->rootIndex()); };
            // Under "All" both files are listed; back under the videos' filter, the video.
            const int FirstRows = View ? Rows() : 0;
            Dialog->selectNameFilter(QStringLiteral("All (*.*)"));
            QTest::qWait(200);
            const int AllRows = View ? Rows() : 0;
            Dialog->selectNameFilter(Dialog->nameFilters().first());
            QTest::qWait(200);
            if (View && FirstRows == 1 && AllRows == 2 && Rows() == 1) {
                const QModelIndex Shown = View->model()->index(0, 0, View->rootIndex());
                Listed = QFile::encodeName(Shown.data().toString()) == Name;
                QTest::mouseClick(View->viewport(), Qt::LeftButton, {},
                                  View->visualRect(Shown).center());
            }
            if (Listed)
                static_cast<QDialog*>(Dialog)->accept();
            else
                Dialog->reject();
        };
        QTimer::singleShot(0, Choose);
        W.on_actionOpen_triggered();
        QVERIFY(Listed);
    } else {
        // The name as Qt reads it from the folder.
        const QDir Listed(QFile::decodeName(Where));
        const QStringList Files = Listed.entryList(QDir::Files);
        QCOMPARE(Files.size(), 1);
        W.FileName = Listed.filePath(Files[0]);
        W.OpenFile();
    }
    QCOMPARE(QFile::encodeName(W.FileName), Video);
    QTRY_COMPARE_WITH_TIMEOUT(W.statusBar()->currentMessage(), QStringLiteral("Parsing complete"),
                              Bound);
    const FileRecord* Record = W.Files.at(0);
    QCOMPARE(Record->BasicInfo->FrameCount, 25u);
    QVERIFY(Record->Stats->Process && !Record->Stats->ProbeFailed);
    QCOMPARE(Record->Stats->ParsedCount, 25u);
    QVERIFY(Record->Stats->y[Stat_YMAX][24] > 200);
    QTRY_COMPARE_WITH_TIMEOUT(Record->Thumbnails->CreatedCount.load(), 25u, ThumbnailBound);

    // The export, its measures file and its companion land beside the video, under its name's
    // bytes, and are what a reopening loads instead of measuring.
    W.ExportStatistics(W.FileName + QLatin1String(StatsFileSuffix));
    QCOMPARE(W.statusBar()->currentMessage(), QStringLiteral("Parsing complete"));
    const QByteArray Exported = ReadBytes(Video + StatsFileSuffix);
    QCOMPARE(Exported.count('\n'), 26);
    QList<QByteArray> Expected{Name, Name + StatsFileSuffix, Name + CompanionSuffix,
                               Name + MeasuresFileSuffix};
    if (How == "chosen")
        Expected.append("notes.txt");
    QCOMPARE(Names(Where), Expected);
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(W.statusBar()->currentMessage(), QStringLiteral("Parsing complete"),
                              Bound);
    QVERIFY(W.Files.at(0)->Stats->Process == nullptr);
    QCOMPARE(W.Files.at(0)->Stats->ParsedCount, 25u);
    QCOMPARE(ReadBytes(Video + StatsFileSuffix), Exported);
}

QTEST_MAIN(FileNameBytesTest)
#include "FileNameBytesTest.moc"
