// A real window with the real probe: open a generated clip, wait for the measurements,
// compare them with the probe's own output, export, reopen and load them from the file.
#include "Control.h"
#include "FileRecord.h"
#include "FilterNameEscape.h"
#include "IdleWork.h"
#include "Info.h"
#include "MainWindow.h"
#include "PerPicture.h"
#include "Plots.h"
#include "Preview.h"
#include "ProbedClips.h"
#include "StatsText.h"
#include "SuspectRunFinder.h"
#include "SuspectRunsPanel.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_FrameEngine.h"
#include "ffmpeg_Pictures.h"
#include "ffmpeg_Stats.h"
#include "ffmpeg_Thumbnails.h"
#include "mainwindow_Ui.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Encodes the lavfi Source into Folder/Name, by default in FFV1.
bool MakeClip(const QString& Folder, const QString& Name, const QString& Source,
              const QStringList& Encoding = {"-c:v", "ffv1"})
{
    QProcess Ffmpeg;
    // With Folder as working directory, Name can be passed as it is. No shell is involved, so its
    // spaces and commas need no quoting.
    Ffmpeg.setWorkingDirectory(Folder);
    // -nostdin keeps ffmpeg from reading the terminal, and -y from stopping to ask before it
    // overwrites a file.
    Ffmpeg.start(QStringLiteral("/usr/bin/ffmpeg"),
                 QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", Source} +
                     Encoding + QStringList{Name});
    // The exit code is read only once the process has finished; a timeout or a failed start gives
    // false.
    return Ffmpeg.waitForFinished(60000) && Ffmpeg.exitCode() == 0;
}

// Runs the ffprobe next to the test program on the clip and returns its CSV text, one line per
// frame. This is the reference for the window's stored values and for the exported file.
QByteArray ProbeRecords(const QString& Folder, const QString& Name)
{
    QProcess Probe;
    Probe.setWorkingDirectory(Folder);
    // A comma separates filters in a graph description, so a name such as "reel, part 1.mkv" has
    // to be escaped to remain one movie argument.
    const QString Graph = QStringLiteral("movie=") +
                          QString::fromStdString(EscapeFilterName(Name.toStdString())) +
                          QStringLiteral(",values=stat=tout|vrep|rang|head");
    Probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ffprobe"),
                {"-f", "lavfi", Graph, "-show_frames", "-of", "csv"});
    Probe.waitForFinished(60000);
    return Probe.readAllStandardOutput();
}

QString Message(MainWindow& W)
{
    return W.statusBar()->currentMessage();
}

// Every stored value equals the number in the record it came from.
void CompareWithRecords(const ffmpeg_Stats& Stats, const QByteArray& Records)
{
    // The closing newline leaves an empty piece at the end: 50 records split into 51 pieces, hence
    // the size less one.
    const QList<QByteArray> Lines = Records.split('\n');
    QCOMPARE(Stats.ParsedCount, uint32_t(Lines.size() - 1));
    for (uint32_t I = 0; I < Stats.ParsedCount; ++I) {
        const QList<QByteArray> Fields = Lines[int(I)].split(',');
        // A failing QCOMPARE returns from this helper only; the failure is recorded, but the
        // calling test runs on. The check also guards the field indexing below.
        QCOMPARE(Fields.size(), RecordFieldCount);
        auto Number = [](const QByteArray& F) { return ReadNumber(F.cbegin(), F.cend()); };
        QCOMPARE(Stats.x[0][I], Number(Fields[RecordTimeField]));
        // Statistic S is read from field RecordFirstStatField + S, so the order of the statistics
        // has to match the column order of the record.
        for (int S = 0; S < StatCount; ++S)
            QCOMPARE(Stats.y[S][I], Number(Fields[RecordFirstStatField + S]));
    }
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void MeasuresExportsAndReloads();
    void OpeningAnotherFileStopsTheFirst();
    void ThumbnailsFillAndPlaybackReachesTheLastFrame();
    void TapeTimecodeBesideTheTime();
    void PanelsAndViewerAgreeAcrossGapsAndDamage_data();
    void PanelsAndViewerAgreeAcrossGapsAndDamage();
};

void EndToEndTest::MeasuresExportsAndReloads()
{
    QTemporaryDir Dir;
    // The comma and the spaces are deliberate: they test the name's way through the filter graph
    // as well as through the window.
    const QString Name = QStringLiteral("reel, part 1.mkv");
    QVERIFY(MakeClip(Dir.path(), Name, QStringLiteral("testsrc2=size=320x240:rate=25:duration=2")));
    const QString Video = Dir.filePath(Name);
    MainWindow W;
    W.show();
    // OpenFile takes no argument and works on FileName, so the name has to be set first.
    W.FileName = Video;
    W.OpenFile();
    // The macro keeps the event loop running while it waits, which the window needs to receive the
    // probe's output.
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), 60000);
    FileRecord* Record = W.Files.at(0);
    QCOMPARE(Record->BasicInfo->FrameCount, 50u);
    QCOMPARE(Record->BasicInfo->Duration, 2.0);
    // A process is present when the statistics are being measured, and absent when they were read
    // from a file, as checked after the second opening.
    QVERIFY(Record->Stats->Process != nullptr);
    const QByteArray Records = ProbeRecords(Dir.path(), Name);
    CompareWithRecords(*Record->Stats, Records);
    // Nothing picked yet: the values shown are the first frame's.
    QCOMPARE(W.InfoArea->ValueLabels[Stat_YMAX]->text(),
             QStringLiteral("YMAX= ") + QString::number(int(Record->Stats->y[Stat_YMAX][0])));

    // The video's full name plus the suffix is where the second OpenFile looks for the statistics.
    const QString StatsFile = Video + QLatin1String(StatsFileSuffix);
    QVERIFY(Record->Stats->Export_Csv(StatsFile));
    QFile Exported(StatsFile);
    QVERIFY(Exported.open(QIODevice::ReadOnly));
    // Compared byte for byte: the header line ends in CR LF, while the records keep exactly the
    // text the probe wrote.
    QCOMPARE(Exported.readAll(), StatsFileHeader() + "\r\n" + Records);

    // Opened again, the video's statistics come from the file; no probe measures it.
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), 60000);
    // Fetched again, because opening the file anew may have replaced the record the old pointer
    // refers to.
    Record = W.Files.at(0);
    QVERIFY(Record->Stats->Process == nullptr);
    CompareWithRecords(*Record->Stats, Records);
}

void EndToEndTest::OpeningAnotherFileStopsTheFirst()
{
    QTemporaryDir Dir;
    // 20 seconds at 25 frames per second make 500 frames, enough for the measurement to be still
    // under way when the second file is opened.
    QVERIFY(MakeClip(Dir.path(), QStringLiteral("long.mkv"),
                     QStringLiteral("testsrc2=size=720x486:rate=25:duration=20")));
    QVERIFY(MakeClip(Dir.path(), QStringLiteral("short.mkv"),
                     QStringLiteral("testsrc2=size=160x120:rate=25:duration=1")));
    MainWindow W;
    W.FileName = Dir.filePath(QStringLiteral("long.mkv"));
    W.OpenFile();
    // Stats may still be null on the first tries, so it is tested before ParsedCount is read.
    QTRY_VERIFY_WITH_TIMEOUT(W.Files.at(0)->Stats && W.Files.at(0)->Stats->ParsedCount > 0, 60000);
    QVERIFY(W.Files.at(0)->Stats->ParsedCount < 500);  // still measuring
    W.FileName = Dir.filePath(QStringLiteral("short.mkv"));
    W.OpenFile();
    // Checked without returning to the event loop: OpenFile itself has to set the message and
    // replace the old entry in the box.
    QCOMPARE(Message(W), QStringLiteral("Scanning short.mkv..."));
    QCOMPARE(W.ui->fileNamesBox->count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), 60000);
    QCOMPARE(W.Files.size(), 1);
    // The short clip's own 25 frames; records still arriving from the first file would raise the
    // count.
    QCOMPARE(W.Files.at(0)->Stats->ParsedCount, 25u);
}

void EndToEndTest::TapeTimecodeBesideTheTime()
{
    // Black throughout, so that the events list has a run from the first frame to the last.
    QTemporaryDir Dir;
    // -timecode stores a start timecode in the file, so frame 0 stands at 01:00:00:00 and not at
    // zero.
    QVERIFY(MakeClip(Dir.path(), QStringLiteral("tape.mov"),
                     QStringLiteral("color=black:size=64x48:rate=25:duration=2"),
                     {"-c:v", "mpeg4", "-q:v", "2", "-timecode", "01:00:00:00"}));
    MainWindow W;
    W.show();
    W.FileName = Dir.filePath(QStringLiteral("tape.mov"));
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), 60000);
    // The search for suspect runs may end later than the parsing, so it gets a wait of its own
    // before the table is read.
    QTRY_VERIFY(W.SuspectRuns->Complete);
    QCOMPARE(W.ControlArea->TimeLabel->text(),
             QStringLiteral("00:00:00.000 (Frame 0)  TC 01:00:00:00"));
    W.ControlArea->on_P2_clicked();
    // Playback moves on frame by frame through the event loop, so the last of the 50 frames,
    // number 49, has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(W.ControlArea->Position, 49, 10000);
    // Frame 49 at 25 frames per second is 49 / 25 = 1.96 s; as timecode, 49 frames are one second
    // and 24 frames after the start.
    QCOMPARE(W.ControlArea->TimeLabel->text(),
             QStringLiteral("00:00:01.960 (Frame 49)  TC 01:00:01:24"));
    QCOMPARE(W.InfoArea->TimecodeLabel->text(), QStringLiteral("Timecode 01:00:01:24"));
    QVERIFY(W.InfoArea->TimecodeLabel->isVisible());
    // 1.2 s is frame 30, or one second and five frames of timecode. The extra millisecond puts the
    // pointer just past the frame's time, away from rounding at the boundary.
    const QString Hover = W.PlotsArea->HoverText(0, QPointF(1.2 + 0.001, 100));
    QVERIFY2(Hover.startsWith(QStringLiteral("Frame 30  00:00:01.200  TC 01:00:01:05")),
             qPrintable(Hover));
    QTableWidget* Table = W.SuspectRunsList->Table;
    QVERIFY(Table->rowCount() > 0);
    QCOMPARE(Table->item(0, 3)->text(), QStringLiteral("00:00:00.000  01:00:00:00"));
    // The end of a run is its last frame, not the moment after it: 1.960 s for frame 49, although
    // the clip lasts 2 s.
    QCOMPARE(Table->item(0, 4)->text(), QStringLiteral("00:00:01.960  01:00:01:24"));
}

void EndToEndTest::ThumbnailsFillAndPlaybackReachesTheLastFrame()
{
    QTemporaryDir Dir;
    QVERIFY(MakeClip(Dir.path(), QStringLiteral("play.mkv"),
                     QStringLiteral("testsrc=size=320x240:rate=25:duration=2")));
    MainWindow W;
    W.FileName = Dir.filePath(QStringLiteral("play.mkv"));
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), 60000);
    FileRecord* Record = W.Files.at(0);
    QVERIFY(Record->Thumbnails);
    // Thumbnails have their own counter and may lag behind the statistics, so "Parsing complete"
    // does not yet mean that all 50 exist.
    QTRY_COMPARE_WITH_TIMEOUT(Record->Thumbnails->CreatedCount.load(), 50u, ThumbnailBound);
    QVERIFY(W.PreviewArea && W.ControlArea && W.InfoArea);
    W.ControlArea->on_P2_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(W.ControlArea->Position, 49, 10000);
    QCOMPARE(W.ControlArea->TimeLabel->text(), QStringLiteral("00:00:01.960 (Frame 49)"));
    // On the last frame there is nothing to step forward to, so only the step back stays enabled.
    QVERIFY(!W.ControlArea->Plus1->isEnabled() && W.ControlArea->Minus1->isEnabled());
    QCOMPARE(W.PreviewArea->Position, 49);
    QCOMPARE(W.InfoArea->Position, 49);
    QCOMPARE(W.InfoArea->ValueLabels[Stat_YMAX]->text(),
             QStringLiteral("YMAX= ") + QString::number(int(Record->Stats->y[Stat_YMAX][49])));
    // The last frame is in the middle; the four slots after it are empty, those before
    // hold thumbnails.
    for (int Slot = 0; Slot < Preview::SlotCount; ++Slot) {
        // The middle picture is the icon of the Labels_Middle button, so this slot is left out of
        // the check on the labels.
        if (Slot == Preview::MiddleSlot)
            continue;
        const bool Empty = W.PreviewArea->Labels[Slot]->pixmap(Qt::ReturnByValue).isNull();
        // A slot shows frame 49 + Slot - MiddleSlot. Right of the middle that would be frame 50 or
        // later, which does not exist.
        QCOMPARE(Empty, Slot > Preview::MiddleSlot);
    }

    // Opened again, the statistics come from their file at once and the thumbnails follow:
    // the strip, left untouched, shows each one once it is made.
    W.ExportStatistics(W.FileName + QLatin1String(StatsFileSuffix));
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), 60000);
    Record = W.Files.at(0);
    QTRY_COMPARE_WITH_TIMEOUT(Record->Thumbnails->CreatedCount.load(), 50u, ThumbnailBound);
    // Compares the picture on screen with the stored JPEG of the same frame. It holds for position
    // 0 only, where the slot MiddleSlot + Frame shows exactly that frame.
    auto Shown = [&](int Frame) {
        QPixmap Made;
        // The table entry is dereferenced unchecked, which relies on the wait above for all 50
        // thumbnails.
        Made.loadFromData(*Record->Thumbnails->JpegTable[Frame].load());
        const QPixmap Slot =
            Frame == 0
                ? W.PreviewArea->Labels_Middle->icon().pixmap(72, 72)
                : W.PreviewArea->Labels[Preview::MiddleSlot + Frame]->pixmap(Qt::ReturnByValue);
        // Both images are brought to one format first, since QImage's comparison takes the format
        // into account as well as the pixels.
        return Slot.toImage().convertToFormat(QImage::Format_RGB32) ==
               Made.toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Retried, because the strip may be repainted only after the counter has reached 50.
    QTRY_VERIFY(Shown(0));
    QTRY_VERIFY(Shown(4));
}

void EndToEndTest::PanelsAndViewerAgreeAcrossGapsAndDamage_data()
{
    ProbedClips::AddRows();
}

// Files as tapes give them (dropped frames, a gap in the times, damaged stretches): after a
// jump, steps across the gap and a jump back, the strip, the control, the info panel, the
// plots and the frame viewer are all on one frame, and the viewer's picture is the one the
// probe measured as that frame's record.
void EndToEndTest::PanelsAndViewerAgreeAcrossGapsAndDamage()
{
    QFETCH(int, Case);
    // Each data row carries only an index into Clips(), so AddRows has to number its rows in the
    // order of that list.
    const ProbedClips::Clip& Clip = ProbedClips::Clips()[size_t(Case)];
    QTemporaryDir Dir;
    QVERIFY(ProbedClips::Make(Dir.path().toStdString(), Clip));
    MainWindow W;
    W.show();
    W.FileName = Dir.filePath(QString::fromLatin1(Clip.Name));
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), 60000);
    FileRecord* Record = W.Files.at(0);
    const ffmpeg_Stats& Stats = *Record->Stats;
    const int Count = int(Stats.ParsedCount);
    // A packet damaged so badly that it decodes to nothing is still counted beforehand.
    QVERIFY(Count > 40 && uint32_t(Count) <= Stats.FrameCount);
    // Only the times are filled in; they are what the search for the jump is given to work on.
    std::vector<ProbedClips::Record> Records(static_cast<size_t>(Count));
    for (int I = 0; I < Count; ++I)
        Records[size_t(I)].Seconds = Stats.x[0][I];
    // Gap is the first frame after a jump in the times, or the middle of the clip if there is
    // none. With more than 40 frames, the middle leaves room for Gap - 2 and Gap + 3: 41 frames
    // give 20, so 18 to 23.
    const int Gap = ProbedClips::FirstAfterJump(Records) > 0
                        ? int(ProbedClips::FirstAfterJump(Records))
                        : Count / 2;

    // The click opens the frame viewer, so FrameViewer is read only afterwards.
    W.PreviewArea->Labels_Middle->click();
    PerPicture* Viewer = W.PreviewArea->FrameViewer;
    QVERIFY(Viewer);
    // Checks the position of all five views first, then the picture itself. Nothing is waited for,
    // so each view has to be up to date when GoTo or click returns.
    auto Agree = [&](int Frame, const char* How) {
        const QString Where = QString("%1 to frame %2").arg(How).arg(Frame);
        QVERIFY2(W.PlotsArea->Position == Frame && W.PreviewArea->Position == Frame &&
                     W.ControlArea->Position == Frame && W.InfoArea->Position == Frame &&
                     Viewer->ShownFrame == Frame,
                 qPrintable(Where + QString(": plots %1, strip %2, control %3, info %4, "
                                            "viewer %5")
                                        .arg(W.PlotsArea->Position)
                                        .arg(W.PreviewArea->Position)
                                        .arg(W.ControlArea->Position)
                                        .arg(W.InfoArea->Position)
                                        .arg(Viewer->ShownFrame)));
        // The engine may be null; the check below tests it first, and its message then prints -1
        // as the time.
        const ffmpeg_FrameEngine* Engine = Viewer->Pictures[Viewer->ViewIndex]->Engine.get();
        // The frame number alone could agree while the viewer decoded a neighbouring picture. The
        // picture's own time has to lie within a millisecond of the record's, far less than the
        // distance between two frames.
        QVERIFY2(Engine && qAbs(Engine->PictureSeconds - Stats.x[0][Frame]) < 0.001,
                 qPrintable(Where + QString(": picture at %1 s, record at %2 s")
                                        .arg(Engine ? Engine->PictureSeconds : -1)
                                        .arg(Stats.x[0][Frame])));
    };
    W.PlotsArea->GoTo(Gap + 3);
    Agree(Gap + 3, "jump");
    W.PlotsArea->GoTo(Gap - 2);
    Agree(Gap - 2, "jump back");
    // The view stands on Gap - 2, so the three clicks land on Gap - 1, Gap and Gap + 1; the second
    // one crosses the gap.
    for (int Frame = Gap - 1; Frame <= Gap + 1; ++Frame) {
        W.ControlArea->Plus1->click();
        Agree(Frame, "step");
    }
    // A jump back to near the start, after the viewer has already decoded pictures beyond the gap.
    W.PlotsArea->GoTo(3);
    Agree(3, "jump to the start");
}

QTEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
