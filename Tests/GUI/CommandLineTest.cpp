// The window's command line: --help and --version answered without a display, the first
// file named opened as the Open dialog opens it (its name's bytes kept, a relative name taken
// from the working folder, a statistics file standing for its video or shown on its own),
// unknown options refused.
#include "CommandLine.h"
#include "FerriteVersion.h"
#include "FileRecord.h"
#include "LocalFiles.h"
#include "MainWindow.h"
#include "ProcessRunner.h"
#include "StatsText.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

// An upper limit, not a delay: the waits below return as soon as the child process has ended or
// the status message matches.
constexpr int Bound = 60000;  // ms

// Argv of "ferrite" followed by Arguments, as main receives it.
struct Argv {
    // Pointers borrows the storage of the arrays in Bytes, so an Argv has to outlive each use of
    // Pointers.data(). There is no closing null entry as in a real argv; a callee has to go by
    // Count().
    explicit Argv(const QList<QByteArray>& Arguments) : Bytes({"ferrite"})
    {
        // Bytes is filled completely before the first pointer is taken. The program name stays at
        // index 0, so {"--", "--help"} gives a Count() of 3.
        Bytes.append(Arguments);
        for (const QByteArray& Argument : Bytes)
            Pointers.push_back(Argument.constData());
    }
    int Count() const { return int(Pointers.size()); }
    QList<QByteArray> Bytes;
    std::vector<const char*> Pointers;
};

// Runs the built window program with Arguments and Environment; its exit code and output.
int RunFerrite(const QStringList& Arguments, const QProcessEnvironment& Environment,
               QByteArray& Output, QByteArray& Errors)
{
    QProcess Ferrite;
    // This replaces the inherited environment instead of adding to it, and has to come before
    // start() to reach the child.
    Ferrite.setProcessEnvironment(Environment);
    Ferrite.start(QStringLiteral(FERRITE_WINDOW), Arguments);
    // Also false when the program could not be started. Output and Errors then keep what the
    // caller had in them.
    if (!Ferrite.waitForFinished(Bound))
        return -1;
    Output = Ferrite.readAllStandardOutput();
    Errors = Ferrite.readAllStandardError();
    // exitCode() means nothing after a crash, so a crash gives -1 too, which no normal exit of a
    // Unix process can return.
    return Ferrite.exitStatus() == QProcess::NormalExit ? Ferrite.exitCode() : -1;
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so it is in force before a name that is not
    // UTF-8 is decoded or encoded.
    void initTestCase() { KeepFileNameBytes(); }
    void EarlyOptions_data();
    void EarlyOptions();
    void FileArguments_data();
    void FileArguments();
    void QtOptionsTakenOut_data();
    void QtOptionsTakenOut();
    void HelpAndVersionNeedNoDisplay();
    void WindowOpensTheNamedFile();
};

void CommandLineTest::EarlyOptions_data()
{
    QTest::addColumn<QList<QByteArray>>("Arguments");
    QTest::addColumn<int>("Answer");
    // The answers travel through the table as int, so the enum needs no metatype and a failure
    // prints both numbers.
    const int None = int(EarlyAnswer::None);
    QTest::newRow("nothing") << QList<QByteArray>{} << None;
    QTest::newRow("a file") << QList<QByteArray>{"clip.mkv"} << None;
    QTest::newRow("version") << QList<QByteArray>{"--version"} << int(EarlyAnswer::Version);
    // The search has to pass over an option, its value and a file name before it meets --help.
    QTest::newRow("help after Qt's options")
        << QList<QByteArray>{"-platform", "offscreen", "clip.mkv", "--help"}
        << int(EarlyAnswer::Help);
    QTest::newRow("-h") << QList<QByteArray>{"-h"} << int(EarlyAnswer::Help);
    // "--" ends the options, so the same word that asks for help in the row above is only a file
    // name here.
    QTest::newRow("a file named --help") << QList<QByteArray>{"--", "--help"} << None;
    QTest::newRow("no prefix match") << QList<QByteArray>{"--vers"} << None;
}

void CommandLineTest::EarlyOptions()
{
    QFETCH(QList<QByteArray>, Arguments);
    QFETCH(int, Answer);
    // A named local, because the pointers handed to EarlyOption must stay valid during the call.
    const Argv Line(Arguments);
    QCOMPARE(int(EarlyOption(Line.Count(), Line.Pointers.data())), Answer);
}

void CommandLineTest::FileArguments_data()
{
    QTest::addColumn<QList<QByteArray>>("Arguments");
    QTest::addColumn<QByteArray>("File");  // relative to the working folder; "" none
    QTest::addColumn<QString>("Error");
    QTest::newRow("none") << QList<QByteArray>{} << QByteArray() << QString();
    // The expected path has "sub/.." folded away, although this test creates no folder of that
    // name.
    QTest::newRow("relative") << QList<QByteArray>{"sub/../clip.mkv"} << QByteArray("clip.mkv")
                              << QString();
    QTest::newRow("bytes that are not UTF-8")
        << QList<QByteArray>{"caf\xe9 \xff.mkv"} << QByteArray("caf\xe9 \xff.mkv") << QString();
    QTest::newRow("the first of several")
        << QList<QByteArray>{"a.mkv", "b.mkv"} << QByteArray("a.mkv") << QString();
    QTest::newRow("a name with a dash after --")
        << QList<QByteArray>{"--", "-clip.mkv"} << QByteArray("-clip.mkv") << QString();
    // The unknown option wins over the valid file after it: the error is set and no name is
    // returned.
    QTest::newRow("unknown option") << QList<QByteArray>{"--open", "clip.mkv"} << QByteArray()
                                    << QStringLiteral("unknown option '--open'");
}

void CommandLineTest::FileArguments()
{
    QFETCH(QList<QByteArray>, Arguments);
    QFETCH(QByteArray, File);
    QFETCH(QString, Error);
    const Argv Line(Arguments);
    QString Got;
    // The third argument receives the error text; it stays empty when the line is accepted.
    const QString Name = FileToOpen(Line.Count(), Line.Pointers.data(), Got);
    QCOMPARE(Got, Error);
    if (File.isEmpty())
        QVERIFY(Name.isEmpty());
    else
        QCOMPARE(QFile::encodeName(Name), QFile::encodeName(QDir::currentPath()) + '/' + File);
}

// What is judged before the application exists: Qt's options and their values are left to
// Qt, in either spelling; what follows "--" and look-alikes are ours.
void CommandLineTest::QtOptionsTakenOut_data()
{
    QTest::addColumn<QList<QByteArray>>("Arguments");
    QTest::addColumn<QList<QByteArray>>("Left");
    // "offscreen" and "T" go together with the options they belong to; only "a" is left.
    QTest::newRow("with values") << QList<QByteArray>{"-platform", "offscreen", "-title", "T", "a"}
                                 << QList<QByteArray>{"a"};
    // "--style=Fusion" carries its value and "-reverse" takes none, so neither may swallow the
    // argument after it, while "--platform" has to take "xcb" along.
    QTest::newRow("two dashes, =value, no value")
        << QList<QByteArray>{"--style=Fusion", "-reverse", "--platform", "xcb", "a"}
        << QList<QByteArray>{"a"};
    // "-platformx" merely begins like a Qt option and "--bogus" is unknown. Both stay, so that the
    // later parsing can refuse them.
    QTest::newRow("ours kept") << QList<QByteArray>{"--profile", "p.json", "-platformx", "--bogus"}
                               << QList<QByteArray>{"--profile", "p.json", "-platformx", "--bogus"};
    // The "--" itself is kept as well; without it, the later parsing would read "-platform" as an
    // option.
    QTest::newRow("after --") << QList<QByteArray>{"--", "-platform", "x"}
                              << QList<QByteArray>{"--", "-platform", "x"};
}

void CommandLineTest::QtOptionsTakenOut()
{
    QFETCH(QList<QByteArray>, Arguments);
    QFETCH(QList<QByteArray>, Left);
    const Argv Line(Arguments);
    const std::vector<const char*> Got = WithoutQtOptions(Line.Count(), Line.Pointers.data());
    QList<QByteArray> Bytes;
    // Index 0 is the program name, which WithoutQtOptions keeps, so the comparison starts after
    // it.
    for (size_t Index = 1; Index < Got.size(); ++Index)
        Bytes.append(Got[Index]);
    QCOMPARE(Bytes, Left);
}

void CommandLineTest::HelpAndVersionNeedNoDisplay()
{
    // Starts out empty, so the child sees neither DISPLAY nor WAYLAND_DISPLAY and would fail if it
    // tried to open a window first.
    QProcessEnvironment Bare;
    Bare.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent"));
    // A sanitizer build keeps the settings ./test --sanitize gives it.
    const QProcessEnvironment Own = QProcessEnvironment::systemEnvironment();
    for (const char* Setting : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (Own.contains(QLatin1String(Setting)))
            Bare.insert(QLatin1String(Setting), Own.value(QLatin1String(Setting)));
    }
    QByteArray Output, Errors;
    QCOMPARE(RunFerrite({"--version"}, Bare, Output, Errors), 0);
    QCOMPARE(Output, QByteArray("ferrite " FERRITE_VERSION "\n"));
    QCOMPARE(RunFerrite({"-platform", "offscreen", "--help"}, Bare, Output, Errors), 0);
    QVERIFY(Output.startsWith("Usage: ferrite [--profile PROFILE] [FILE]\n"));
    QVERIFY(Errors.isEmpty());

    // Refused before Qt looks for the display there is none of: the reason and the usage.
    for (const QStringList& Refused :
         {QStringList{"--bogus"}, {"-platform", "xcb", "--bogus"}, {"clip.mkv", "--profile"}}) {
        // Exit code 2 with an empty standard output sets a refusal apart from --help, which prints
        // its usage there and exits with 0.
        QCOMPARE(RunFerrite(Refused, Bare, Output, Errors), 2);
        QVERIFY(Output.isEmpty());
        QVERIFY2(Errors.startsWith("ferrite: ") && Errors.contains("\nUsage: ferrite "),
                 Errors.constData());
    }
    // Errors still holds the output of the loop's last run, {"clip.mkv", "--profile"}, so that
    // entry has to stay last in the list.
    QVERIFY2(Errors.startsWith("ferrite: --profile needs a file\n"), Errors.constData());
    QCOMPARE(RunFerrite({"--bogus"}, Bare, Output, Errors), 2);
    QVERIFY2(Errors.startsWith("ferrite: unknown option '--bogus'\n"), Errors.constData());
}

// From a working folder, a video named by its bytes is measured; its statistics file, named
// beside it, stands for it; named where the video is not, it is shown on its own.
void CommandLineTest::WindowOpensTheNamedFile()
{
    QTemporaryDir Dir;
    const QByteArray Name = "b\xe9nde.mkv";  // Latin-1, not UTF-8
    // The clip is made under a plain ASCII name and renamed afterwards, so the odd bytes never
    // have to pass through ffmpeg's command line.
    QVERIFY(MakeWithFfmpeg(Dir.path().toStdString(),
                           {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v",
                            "ffv1", "made.mkv"}));
    const QByteArray Folder = QFile::encodeName(Dir.path());
    QVERIFY(QFile::rename(Dir.filePath("made.mkv"), QFile::decodeName(Folder + '/' + Name)));
    QVERIFY(QDir(Dir.path()).mkdir(QStringLiteral("alone")));
    // The working folder belongs to the whole process, and FileArguments builds its expected paths
    // from it.
    const QString Previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(Dir.path()));

    // Takes the route of a real command line, from argv through FileToOpen to OpenPath; true means
    // the argument was accepted.
    auto Open = [](MainWindow& W, const QByteArray& Argument) {
        const Argv Line({Argument});
        QString Error;
        W.OpenPath(FileToOpen(Line.Count(), Line.Pointers.data(), Error));
        return Error.isEmpty();
    };
    MainWindow W;
    W.show();
    QVERIFY(Open(W, Name));
    QCOMPARE(QFile::encodeName(W.FileName), Folder + '/' + Name);
    QTRY_COMPARE_WITH_TIMEOUT(W.statusBar()->currentMessage(), QStringLiteral("Parsing complete"),
                              Bound);
    QCOMPARE(W.Files.size(), 1);
    // One second at 25 frames per second.
    QCOMPARE(W.Files.at(0)->Stats->ParsedCount, 25u);
    QVERIFY(!W.Files.at(0)->StatisticsOnly);
    // The export goes into "alone", where no video of that name lies beside it; the last part of
    // the test depends on that.
    W.ExportStatistics(QFile::decodeName(Folder + "/alone/" + Name + StatsFileSuffix));

    // The export above was not written here, beside the video: the name without its suffix is what
    // leads to the video.
    QVERIFY(Open(W, Name + StatsFileSuffix));
    QCOMPARE(QFile::encodeName(W.FileName), Folder + '/' + Name);

    QVERIFY(Open(W, "alone/" + Name + StatsFileSuffix));
    QCOMPARE(QFile::encodeName(W.FileName), Folder + "/alone/" + Name + StatsFileSuffix);
    QTRY_COMPARE_WITH_TIMEOUT(W.statusBar()->currentMessage(), QStringLiteral("Parsing complete"),
                              Bound);
    QVERIFY(W.Files.at(0)->StatisticsOnly);
    // All 25 records now come from the exported file, as there is no video in that folder to
    // measure.
    QCOMPARE(W.Files.at(0)->Stats->ParsedCount, 25u);
    // Left before Dir goes out of scope, since its destructor removes the folder.
    QVERIFY(QDir::setCurrent(Previous));
}

QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
