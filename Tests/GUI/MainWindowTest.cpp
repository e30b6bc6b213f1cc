// The main window without a probe: start state, enabling of the actions, zoom and scroll,
// the progress line, closing, and a statistics file opened on its own.
#include "MainWindow.h"
#include "Control.h"
#include "FileRecord.h"
#include "Info.h"
#include "PlotGroups.h"
#include "Plots.h"
#include "Preview.h"
#include "StatisticsFiles.h"
#include "StatsText.h"
#include "ValueText.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"
#include "mainwindow_Ui.h"

#include <QCheckBox>
#include <QComboBox>

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <qwt_plot.h>

#include <algorithm>
#include <functional>

namespace {

// Statistics that cycle through 0 .. 49, each a frame apart from the one before.
double Cycle(int I, int S)
{
    // For S = 0, frame 49 gives 49 and frame 50 gives 0. Neighbouring frames never share a value,
    // so a panel that is one frame off shows a wrong number; frames 50 apart do share one.
    return (I + S) % 50;
}

// The Y values check box, found by its object name as settings and scripts find it.
QCheckBox* LumaBox(MainWindow& W)
{
    return W.findChild<QCheckBox*>(QStringLiteral("check_Y"));
}

// The tests use this text as their signal: parsing advances in the event loop, and "Parsing
// complete" tells that the records are in.
QString Message(MainWindow& W)
{
    return W.statusBar()->currentMessage();
}

// Open is not part of this check, as it stays available without a file. The same check serves a
// new window and one whose file was closed, so closing has to undo all that opening changed here.
bool IsStartState(MainWindow& W)
{
    Ui::MainWindow* Ui = W.ui;
    return !Ui->actionZoomIn->isEnabled() && !Ui->actionZoomOut->isEnabled() &&
           !Ui->actionGoTo->isEnabled() && !Ui->actionCSV->isEnabled() &&
           !Ui->actionPrint->isEnabled() && !Ui->horizontalScrollBar->isEnabled() &&
           Ui->horizontalScrollBar->maximum() == 0 && Ui->fileNamesBox->count() == 0 &&
           !W.PlotsArea;
}

}  // namespace

// A test that opens a file sets FileName, calls OpenFile and then waits with a QTRY macro, which
// keeps the event loop running. Reading the results straight after OpenFile would be too early,
// except for what OpenFile sets itself, such as the window title.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void StartsEmptyWithFileActionsDisabled();
    void ProgressLine_data();
    void ProgressLine();
    void StatisticsFileOnItsOwnShowsItsRecords();
    void EachCheckBoxShowsItsGroup();
    void SlowPaintingLeavesTheTimeToParsing();
    void ZoomAndScrollFollowTheEnablingTable();
    void CloseReturnsToTheStartState();
    void TitleNamesTheShownFile();
    void AMissingProbeIsReported();
    void PlotDocumentHoldsTheLumaCurvesEvenWhenHidden();
    void PanelsAgreeOnTheCurrentFrame_data();
    void PanelsAgreeOnTheCurrentFrame();
    void PlotDocumentKeepsItsAxesAfterTheViewChanges_data();
    void PlotDocumentKeepsItsAxesAfterTheViewChanges();
};

void MainWindowTest::StartsEmptyWithFileActionsDisabled()
{
    MainWindow W;
    QCOMPARE(W.windowTitle(), QStringLiteral("Ferrite"));
    QVERIFY(IsStartState(W));
    QVERIFY(W.ui->actionOpen->isEnabled());
    // The zoom shortcuts do nothing without a file.
    W.on_actionZoomIn_triggered();
    W.on_actionZoomOut_triggered();
    QVERIFY(IsStartState(W));
    QVERIFY(!W.ui->actionOpen->icon().isNull());
}

void MainWindowTest::TitleNamesTheShownFile()
{
    QTemporaryDir Dir;
    MainWindow W;
    W.FileName = WriteStatistics(Dir, QStringLiteral("reel7.csv"), 20, Cycle);
    W.OpenFile();
    // The title is there as soon as OpenFile returns, before parsing ends, and shows the name
    // without its folder.
    QCOMPARE(W.windowTitle(), QStringLiteral("reel7.csv \u2014 Ferrite"));
    QTRY_COMPARE(Message(W), QStringLiteral("Parsing complete"));
    W.CloseFile();
    QCOMPARE(W.windowTitle(), QStringLiteral("Ferrite"));
}

void MainWindowTest::ProgressLine_data()
{
    // The columns are unsigned, hence the u after each number in the rows: QTest requires the type
    // of a value to match its column.
    QTest::addColumn<uint>("Parsed");
    QTest::addColumn<uint>("Made");
    QTest::addColumn<uint>("Total");
    QTest::addColumn<QString>("Line");
    // 1200 / 5000 is 24% and 300 / 5000 is 6%. Both parts are unfinished, so both are shown.
    QTest::newRow("both running") << 1200u << 300u << 5000u
                                  << "Parsing frame 1200/5000 (24%), Creating thumbnail "
                                     "300/5000 (6%)";
    // A part that has reached its total is left out, along with the comma.
    QTest::newRow("parsing done") << 5000u << 4000u << 5000u
                                  << "Creating thumbnail 4000/5000 (80%)";
    // 10 / 5000 is 0.2%, which rounds to 0, yet the part stays in the line because it is not
    // finished.
    QTest::newRow("thumbnails done") << 10u << 5000u << 5000u << "Parsing frame 10/5000 (0%)";
    // 2 / 3 is 66.7%, shown as 67 and not cut to 66. Here 5000 thumbnails exceed the total of 3,
    // and that counts as finished.
    QTest::newRow("rounded") << 2u << 5000u << 3u << "Parsing frame 2/3 (67%)";
    // With a total of 0 the line is empty, and no percentage is worked out that would divide by
    // it.
    QTest::newRow("no frames") << 0u << 0u << 0u << "";
}

void MainWindowTest::ProgressLine()
{
    QFETCH(uint, Parsed);
    QFETCH(uint, Made);
    QFETCH(uint, Total);
    QFETCH(QString, Line);
    // ProgressLine is static, so no window is needed. Parsing and thumbnails have the same total
    // in all rows.
    QCOMPARE(MainWindow::ProgressLine(Parsed, Total, Made, Total, Total), Line);
}

void MainWindowTest::StatisticsFileOnItsOwnShowsItsRecords()
{
    QTemporaryDir Dir;
    MainWindow W;
    W.FileName = WriteStatistics(Dir, QStringLiteral("loose.csv"), 250, Cycle);
    W.OpenFile();
    QCOMPARE(W.ui->fileNamesBox->count(), 1);
    QCOMPARE(W.ui->fileNamesBox->itemText(0), W.FileName);
    // Checked before the event loop runs again, while the opening message still stands.
    QCOMPARE(Message(W), QStringLiteral("Scanning loose.csv..."));
    QTRY_COMPARE(Message(W), QStringLiteral("Parsing complete"));
    FileRecord* Record = W.Files.at(0);
    QCOMPARE(Record->BasicInfo->FrameCount, 250u);
    // 250 records of 0.04 s each make 10 s: the last frame counts with its full length.
    QCOMPARE(Record->BasicInfo->Duration, 250 * 0.04);
    QCOMPARE(Record->Stats->ParsedCount, 250u);
    // The statistics come straight from the file, so no external process may have been started for
    // them.
    QVERIFY(Record->Stats->Process == nullptr);
    QVERIFY(W.PlotsArea);
    QCOMPARE(W.PlotsArea->FrameCount, 250u);
}

// Every check box in the row above the plots shows one plot group, and every group but the
// axis row has one; at the start Y, U, V and Diffs are shown.
void MainWindowTest::EachCheckBoxShowsItsGroup()
{
    QTemporaryDir Dir;
    MainWindow W;
    W.FileName = WriteStatistics(Dir, QStringLiteral("groups.csv"), 20, Cycle);
    W.OpenFile();
    QTRY_COMPARE(Message(W), QStringLiteral("Parsing complete"));
    // The groups are listed in ascending order. The axis group has the highest index and so comes
    // last, which the comparisons below rely on.
    auto Shown = [&] {
        QList<int> Groups;
        for (int G = 0; G < GroupCount; ++G)
            if (W.PlotsArea->GroupVisible[G])
                Groups.append(G);
        return Groups;
    };
    QCOMPARE(Shown(), (QList<int>{0, 1, 2, 7, AxisGroup}));

    // The row may hold other items too; for those the cast gives null and they are skipped.
    QList<QCheckBox*> Boxes;
    for (int I = 0; I < W.ui->horizontalLayout->count(); ++I)
        if (auto* Box = qobject_cast<QCheckBox*>(W.ui->horizontalLayout->itemAt(I)->widget()))
            Boxes.append(Box);
    QCOMPARE(Boxes.size(), GroupCount - 1);
    // Starting with all boxes off lets the loop below tie each group to a single box. The axis row
    // stays, as no box controls it.
    for (QCheckBox* Box : Boxes)
        Box->setChecked(false);
    QCOMPARE(Shown(), QList<int>{AxisGroup});
    QList<int> Controlled;
    for (QCheckBox* Box : Boxes) {
        Box->setChecked(true);
        const QList<int> Groups = Shown();
        // A file without sound hides the boxes of the sound's groups, and never shows those.
        if (Box->isHidden()) {
            QCOMPARE(Groups, QList<int>{AxisGroup});
            Box->setChecked(false);
            continue;
        }
        // Exactly the box's own group and the axis row: Groups[0] is the former, since the axis
        // group sorts last.
        QVERIFY2(Groups.size() == 2, qPrintable(Box->objectName()));
        QCOMPARE(QLatin1String(PlotGroups[Groups[0]].Box.Name), Box->objectName());
        // The main window is never shown in this test, so isVisible would be false for every plot.
        // isVisibleTo asks whether the plot would appear if PlotsArea did.
        QVERIFY(W.PlotsArea->PlotWidgets[Groups[0]]->isVisibleTo(W.PlotsArea));
        Controlled.append(Groups[0]);
        Box->setChecked(false);
    }
    // Sorting makes the check independent of the order of the boxes in the row.
    std::sort(Controlled.begin(), Controlled.end());
    int Index = 0;
    for (int G = 0; G < AxisGroup; ++G)
        if (PlotGroups[G].Sound == Sound_None)
            QCOMPARE(Controlled.value(Index++, -1), G);
    // The loop finds each group without sound once, in order, with -1 standing for a missing
    // entry. Equal sizes then rule out surplus entries, such as two boxes for one group.
    QCOMPARE(Controlled.size(), Index);
}

void MainWindowTest::SlowPaintingLeavesTheTimeToParsing()
{
    // Every plot canvas takes 30 ms to paint, so painting the window takes longer than the
    // interval between refreshes. Drawing must still wait for the painting before it draws
    // again, and leave the passes as much time: a few paints, not one after every pass.
    struct SlowCanvas : QObject {
        QHash<QObject*, int> Paints;  // by canvas
        bool eventFilter(QObject* Object, QEvent* Event) override
        {
            // The canvas is recognised by its class name, which also matches derived classes.
            if (Event->type() == QEvent::Paint && Object->inherits("QwtPlotCanvas")) {
                ++Paints[Object];
                // The delay comes before the canvas handles the event; returning false then lets
                // the normal painting go on.
                QThread::msleep(30);
            }
            return false;
        }
    } Slow;
    // A filter on the application sees the events of all widgets, including the plots that
    // OpenFile creates later.
    qApp->installEventFilter(&Slow);
    QTemporaryDir Dir;
    MainWindow W;
    W.resize(800, 600);
    // A hidden window gets no paint events, so the test has to show it.
    W.show();
    W.FileName = WriteStatistics(Dir, QStringLiteral("long.csv"), 30000, Cycle);  // 300 passes
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(Message(W), QStringLiteral("Parsing complete"), 120000);
    qApp->removeEventFilter(&Slow);
    QCOMPARE(W.Files.at(0)->Stats->ParsedCount, 30000u);
    // One canvas is counted, as a single refresh paints several plots. With 300 passes, a paint
    // after each would give about 300; fewer than 60 shows that most passes ran without one, and
    // more than 0 that the plot was drawn at all.
    const int LumaPaints = Slow.Paints.value(W.PlotsArea->PlotWidgets[0]->canvas());
    QVERIFY2(LumaPaints > 0 && LumaPaints < 60, QByteArray::number(LumaPaints).constData());
}

void MainWindowTest::ZoomAndScrollFollowTheEnablingTable()
{
    QTemporaryDir Dir;
    MainWindow W;
    W.FileName = WriteStatistics(Dir, QStringLiteral("thousand.csv"), 1000, Cycle);
    W.OpenFile();
    // Only the plots are awaited, not the end of parsing: zooming must already work while records
    // are still coming in.
    QTRY_VERIFY(W.PlotsArea);
    Ui::MainWindow* Ui = W.ui;
    QVERIFY(Ui->actionZoomIn->isEnabled() && Ui->actionGoTo->isEnabled());
    QVERIFY(Ui->actionCSV->isEnabled() && Ui->actionPrint->isEnabled());
    QVERIFY(!Ui->actionZoomOut->isEnabled() && !Ui->horizontalScrollBar->isEnabled());

    struct Case {
        int Position;
        int Start;
    };
    // At factor 2, 500 of the 1000 frames are visible and the view is centred on the position: 500
    // - 250 = 250. Near the ends it is limited: 900 - 250 = 650 becomes 500, the last possible
    // start, and 100 - 250 = -150 becomes 0.
    for (const Case C : {Case{900, 500}, Case{100, 0}, Case{500, 250}}) {
        // Back to 1, so that each case zooms exactly once, from 1 to 2.
        W.PlotsArea->ZoomFactor = 1;
        W.PlotsArea->Position = C.Position;
        W.on_actionZoomIn_triggered();
        QCOMPARE(W.PlotsArea->ZoomFactor, 2u);
        // The maximum is the last start that still fills the view: 1000 frames less the 500
        // visible.
        QCOMPARE(Ui->horizontalScrollBar->maximum(), 500);
        QCOMPARE(Ui->horizontalScrollBar->pageStep(), 500);
        QCOMPARE(Ui->horizontalScrollBar->singleStep(), 500);
        QCOMPARE(Ui->horizontalScrollBar->value(), C.Start);
        QVERIFY(Ui->actionZoomOut->isEnabled() && Ui->horizontalScrollBar->isEnabled());
    }
    W.on_actionZoomOut_triggered();
    QCOMPARE(W.PlotsArea->ZoomFactor, 1u);
    QVERIFY(!Ui->actionZoomOut->isEnabled() && !Ui->horizontalScrollBar->isEnabled());
    QCOMPARE(Ui->horizontalScrollBar->maximum(), 0);
    W.on_actionZoomOut_triggered();  // at 1 it stays 1
    QCOMPARE(W.PlotsArea->ZoomFactor, 1u);

    // Zooming in stops before fewer than 2 frames would be visible: 1000 / 512 = 1.
    for (int I = 0; I < 40; ++I)
        W.on_actionZoomIn_triggered();
    // 1000 / 256 = 3 frames are still visible, so 256 is the last factor reached; the remaining
    // calls change nothing.
    QCOMPARE(W.PlotsArea->ZoomFactor, 256u);
    // The limit lies in the zoom itself: the action stays enabled even where it no longer has an
    // effect.
    QVERIFY(Ui->actionZoomIn->isEnabled());
}

void MainWindowTest::CloseReturnsToTheStartState()
{
    QTemporaryDir Dir;
    MainWindow W;
    W.FileName = WriteStatistics(Dir, QStringLiteral("short.csv"), 30, Cycle);
    W.OpenFile();
    QTRY_COMPARE(Message(W), QStringLiteral("Parsing complete"));
    // Closing goes through the menu action, so its connection is tested along with the closing.
    W.ui->actionClose->trigger();
    QVERIFY(IsStartState(W));
    QVERIFY(W.Files.isEmpty());
    // -1 stands for no current file; an index kept from before would point into the empty list.
    QCOMPARE(W.CurrentFileIndex, -1);
    QCOMPARE(Message(W), QString());
}

void MainWindowTest::AMissingProbeIsReported()
{
    // The test program's folder has no probe: the basic-information run cannot start.
    QTemporaryDir Dir;
    const QString Video = Dir.filePath(QStringLiteral("tape.mkv"));
    // This creates an empty file and closes it again as the temporary QFile ends. The video has to
    // exist, so that the failure comes from the probe and not from a missing file.
    QFile(Video).open(QIODevice::WriteOnly);
    MainWindow W;
    W.FileName = Video;
    W.OpenFile();
    // The failed start is reported through the event loop, so the message is awaited.
    QTRY_COMPARE(Message(W), QStringLiteral("Problem"));
    QVERIFY(!W.PlotsArea);
}

void MainWindowTest::PlotDocumentHoldsTheLumaCurvesEvenWhenHidden()
{
    QTemporaryDir Dir;
    MainWindow W;
    W.FileName = WriteStatistics(Dir, QStringLiteral("levels.csv"), 400, Cycle);
    W.OpenFile();
    QTRY_COMPARE(Message(W), QStringLiteral("Parsing complete"));
    // The Y plot is switched off on screen, and its curves must still reach the document.
    LumaBox(W)->setChecked(false);
    const QString Pdf = Dir.filePath(QStringLiteral("levels.pdf"));
    W.ExportPlotDocument(Pdf);
    QVERIFY(QFile::exists(Pdf));

    // One A4 page, with the vermillion and blue level curves drawn on it.
    QProcess Render;
    // At 40 dots per inch an A4 page is about 331 x 468 pixels: quick to scan, yet the curves
    // still leave enough coloured pixels. pdftoppm must be on the search path.
    Render.start(QStringLiteral("pdftoppm"),
                 {"-r", "40", "-png", Pdf, Dir.filePath(QStringLiteral("page"))});
    QVERIFY(Render.waitForFinished(30000));
    // pdftoppm adds the page number to the name, so the files are found by pattern; a second page
    // would show up as a second file.
    QDir Pages(Dir.path(), QStringLiteral("page*.png"));
    QCOMPARE(Pages.count(), 1u);
    const QImage Page(Pages.absoluteFilePath(Pages[0]));
    // The height is scaled to a width of 210 mm and rounded, which absorbs the whole-pixel size:
    // 468 / 331 * 210 = 296.9, so 297.
    QCOMPARE(qRound(double(Page.height()) / Page.width() * 210), 297);
    int Vermillion = 0, Blue = 0;
    // Smoothing blends the thin curves with the background, so a distance below 40 in each channel
    // is accepted. The two colours differ far more than that in red, 213 against 0, and no pixel
    // counts for both.
    auto Near = [](const QColor& C, int R, int G, int B) {
        return std::abs(C.red() - R) < 40 && std::abs(C.green() - G) < 40 &&
               std::abs(C.blue() - B) < 40;
    };
    for (int Y = 0; Y < Page.height(); ++Y)
        for (int X = 0; X < Page.width(); ++X) {
            const QColor C = Page.pixelColor(X, Y);
            Vermillion += Near(C, 213, 94, 0);
            Blue += Near(C, 0, 114, 178);
        }
    QVERIFY2(Vermillion > 50 && Blue > 50,
             qPrintable(QStringLiteral("%1 %2").arg(Vermillion).arg(Blue)));
}

void MainWindowTest::PanelsAgreeOnTheCurrentFrame_data()
{
    // 400 records whose times do not follow the average rate, a pick in seconds at PickTime,
    // the frame whose record time is nearest it, and Go to a frame.
    QTest::addColumn<int>("Kind");  // of record times
    QTest::addColumn<double>("PickTime");
    QTest::addColumn<int>("Picked");
    QTest::addColumn<int>("GoTo");
    // Records lie at I * 0.04 s: frame 75 at 3.00 and frame 76 at 3.04, so 3.03 is nearer to 76.
    QTest::newRow("steady") << 0 << 3.03 << 76 << 50;
    // Frame 100 is at 6.00 s and frame 101 at 6.04, so 6.05 picks 101. Dividing by 0.04 would give
    // 151.
    QTest::newRow("dropped frames: 2 s lost after frame 99") << 1 << 6.05 << 101 << 350;
    // The times start again at frame 200, shifted by 0.02 s, so they do not rise throughout. Frame
    // 75 is at 3.00 s and frame 275 at 3.02; 3.0 meets the first exactly.
    QTest::newRow("joined recordings: the first part") << 2 << 3.0 << 75 << 250;
    // 3.025 is 0.005 s from frame 275 at 3.02 and 0.015 s from frame 76 at 3.04, so the second
    // part wins. A search that assumes rising times could miss it.
    QTest::newRow("joined recordings: the second part") << 2 << 3.025 << 275 << 10;
    // From frame 200 on, the time is 8 + (I - 200) * 0.01, so 9.0 s is frame 300.
    QTest::newRow("variable rate: 100 fps after 8 s") << 3 << 9.0 << 300 << 399;
    // The last record, frame 399, is at 15.96 s and a later pick lands on it. Frame 400 does not
    // exist, as counting starts at 0, so Go to must also end on 399.
    QTest::newRow("go to the frame count") << 0 << 15.99 << 399 << 400;
}

// A pick, a step, Go to and a step back: the strip, the playback control, the info panel and
// the plots are on the same frame each time, and the time shown is the frame's record time.
void MainWindowTest::PanelsAgreeOnTheCurrentFrame()
{
    QFETCH(int, Kind);
    QFETCH(double, PickTime);
    QFETCH(int, Picked);
    QFETCH(int, GoTo);
    // Indexed by Kind. The same function writes the file and later gives the expected time, so new
    // rows need a Kind between 0 and 3.
    const std::function<double(int)> Times[] = {
        [](int I) { return I * 0.04; },
        [](int I) { return I * 0.04 + (I < 100 ? 0 : 2); },
        [](int I) { return (I % 200) * 0.04 + (I < 200 ? 0 : 0.02); },
        [](int I) { return I < 200 ? I * 0.04 : 8 + (I - 200) * 0.01; },
    };
    QTemporaryDir Dir;
    MainWindow W;
    W.FileName = WriteStatistics(Dir, QStringLiteral("times.csv"), 400, Cycle, Times[Kind]);
    W.OpenFile();
    QTRY_COMPARE(Message(W), QStringLiteral("Parsing complete"));
    const ffmpeg_Stats* Stats = W.Files[0]->Stats;
    QCOMPARE(Stats->ParsedCount, 400u);

    auto Agree = [&](int Frame, const char* After) {
        // The step and the frame go into the failure message, since the same checks run four times
        // per row.
        const QByteArray Where = QByteArray(After) + " at frame " + QByteArray::number(Frame);
        QVERIFY2(W.PreviewArea->Position == Frame, Where.constData());
        QVERIFY2(W.ControlArea->Position == Frame, Where.constData());
        QVERIFY2(W.InfoArea->Position == Frame, Where.constData());
        QVERIFY2(W.PlotsArea->Position == Frame, Where.constData());
        QCOMPARE(W.InfoArea->ValueLabels[Stat_YMIN]->text(),
                 StatValueText(Stat_YMIN, Stats, Frame));
        // Rounding to whole milliseconds matters: a product such as I * 0.04 can lie just below
        // the exact value, and cutting it off would lose a millisecond.
        const QString Time = Control::TimeText(std::llround(Times[Kind](Frame) * 1000));
        QCOMPARE(W.ControlArea->TimeLabel->text(), Time + QStringLiteral(" (Frame %1)").arg(Frame));
    };

    // Kind 0 is the axis in seconds, so the x value of the pick below is a time and not a frame
    // number.
    QCOMPARE(W.PlotsArea->XAxisKind, 0);
    W.PlotsArea->plot_moved(QPointF(PickTime, 10));
    Agree(Picked, "a pick");
    // Next on the last frame stays there: in the last row, 399 remains 399.
    const int Stepped = std::min(Picked + 1, 399);
    W.ControlArea->Plus1->click();
    Agree(Stepped, "Next");

    // The dialog proposes the current frame; it is given GoTo and accepted.
    int Proposed = -1;
    // The dialog blocks trigger() until it is closed, so the answer has to be queued first; the
    // timer then fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(Dialog);
        Proposed = Dialog->intValue();
        Dialog->setIntValue(GoTo);
        Dialog->accept();
    });
    W.ui->actionGoTo->trigger();
    // Still -1 here if the dialog never opened.
    QCOMPARE(Proposed, Stepped);
    const int Reached = std::min(GoTo, 399);
    Agree(Reached, "Go to");
    W.ControlArea->Minus1->click();
    Agree(Reached - 1, "Previous");
}

void MainWindowTest::PlotDocumentKeepsItsAxesAfterTheViewChanges_data()
{
    QTest::addColumn<QString>("Change");
    QTest::newRow("hidden before the file was opened") << "none";
    QTest::newRow("zoomed in") << "zoom";
    QTest::newRow("scrolled") << "scroll";
    QTest::newRow("frames") << "frames";
    QTest::newRow("frames and back to seconds") << "seconds";
}

// The Y plot, hidden, printed after the view changed: its left axis keeps the steps of the
// 8-bit range (0 85 170 255), on which its grid lines lie.
void MainWindowTest::PlotDocumentKeepsItsAxesAfterTheViewChanges()
{
    QFETCH(QString, Change);
    QTemporaryDir Dir;
    MainWindow W;
    W.FileName = WriteStatistics(Dir, QStringLiteral("levels.csv"), 400, Cycle);
    // Here the box is off before the plots exist, so the Y plot has not been shown at all when it
    // is printed. In the other rows it is hidden after having been visible.
    if (Change == QLatin1String("none"))
        LumaBox(W)->setChecked(false);
    W.OpenFile();
    QTRY_COMPARE(Message(W), QStringLiteral("Parsing complete"));
    LumaBox(W)->setChecked(false);
    Plots* P = W.PlotsArea;
    if (Change == QLatin1String("none")) {
    } else if (Change == QLatin1String("zoom")) {
        W.on_actionZoomIn_triggered();
    } else if (Change == QLatin1String("scroll")) {
        // Scrolling needs the zoom first, as the scroll bar's maximum is 0 at factor 1. With 200
        // of 400 frames visible the last start is 200, so 150 is a valid value.
        W.on_actionZoomIn_triggered();
        W.ui->horizontalScrollBar->setValue(150);
    } else {
        // Entry 1 of the list is frames and entry 0 seconds; going there and back must leave no
        // trace of the frame scale.
        P->XAxis_Kind->setCurrentIndex(1);
        if (Change == QLatin1String("seconds"))
            P->XAxis_Kind->setCurrentIndex(0);
    }
    const QString Pdf = Dir.filePath(QStringLiteral("levels.pdf"));
    W.ExportPlotDocument(Pdf);

    QProcess Text;
    // The final "-" sends the text to standard output, so no second file is needed. pdftotext must
    // be on the search path.
    Text.start(QStringLiteral("pdftotext"), {"-layout", Pdf, QStringLiteral("-")});
    QVERIFY(Text.waitForFinished(30000));
    const QStringList Words = QString::fromUtf8(Text.readAllStandardOutput())
                                  .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    // The statistics reach 49 at most, so these labels can only come from the fixed 8-bit range;
    // an axis fitted to the data would not have them. Whole words are compared, so 85 is not found
    // inside a longer number.
    for (const char* Label : {"85", "170", "255"})
        QVERIFY2(Words.contains(QLatin1String(Label)), qPrintable(Words.join(' ')));
    // The bottom axis of the printed plot is not drawn; its scale is the view's.
    const QwtInterval Shown = W.PlotsArea->PlotWidgets[AxisGroup]->axisInterval(QwtPlot::xBottom);
    // A hidden plot can miss the changes of scale made while it was hidden. Its curves would then
    // be printed over a different span than the one on the screen.
    const QwtInterval Printed = W.PlotsArea->PlotWidgets[0]->axisInterval(QwtPlot::xBottom);
    QCOMPARE(Printed.minValue(), Shown.minValue());
    QCOMPARE(Printed.maxValue(), Shown.maxValue());
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
