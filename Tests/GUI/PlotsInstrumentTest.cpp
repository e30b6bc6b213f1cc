// The plots as a measuring instrument: the suspect runs list and its bands, picks that snap to a
// near extreme, the current-frame line, zooming, the hover readout and the axis labels.
#include "Control.h"
#include "FerriteVersion.h"
#include "FileRecord.h"
#include "FrameTime.h"
#include "Info.h"
#include "MainWindow.h"
#include "PlotItems.h"
#include "Plots.h"
#include "Preview.h"
#include "StatisticsFiles.h"
#include "StatsText.h"
#include "SuspectReport.h"
#include "SuspectRunFinder.h"
#include "SuspectRuns.h"
#include "SuspectRunsPanel.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"
#include "mainwindow_Ui.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <functional>
#include <memory>

namespace {

constexpr double Rate = 25;

// The value of statistic S at frame I of a picture that moves and stays in range, with the
// faults planted: BRNG over frames 1000 .. 1019 (highest at 1012), black over 2000 .. 2029
// (darkest at 2010).
double Planted(int I, int S)
{
    const bool Black = I >= 2000 && I <= 2029;
    switch (S) {
    case Stat_YAVG:
        return Black ? (I == 2010 ? 10 : 16) : 120 + I % 7;
    case Stat_YHIGH:
        return Black ? 20 : 200;
    case Stat_YMIN:
    case Stat_YLOW:
        return Black ? 16 : 30;
    case Stat_YMAX:
        return Black ? 24 : 230;
    case Stat_YDIF:
    case Stat_YDIF1:
    case Stat_YDIF2:
        return 5 + I % 3;
    case Stat_BRNG:
        return I >= 1000 && I <= 1019 ? (I == 1012 ? 0.3 : 0.2) : 0.001;
    case Stat_TOUT:
    case Stat_VREP:
    case Stat_HEAD:
        return 0;
    default:
        return 128;
    }
}

// A record filled in place with Frames frames at 25 fps, every one parsed, Value(I, S) its
// statistics, and a shown plot panel over it at full zoom-out.
struct Fixture {
    FileRecord Record;
    std::unique_ptr<Plots> Panel;

    Fixture(uint32_t Frames, const std::function<double(int, int)>& Value)
    {
        Record.BasicInfo = new ffmpeg_BasicInfo;
        Record.BasicInfo->FrameCount = Frames;
        Record.BasicInfo->Duration = Frames / Rate;
        auto* Stats = new ffmpeg_Stats;
        Record.Stats = Stats;
        Stats->FrameCount = Frames;
        Stats->ParsedCount = Stats->MeasuredCount = Frames;
        for (double*& A : Stats->x)
            A = new double[Frames];
        for (double*& A : Stats->y)
            A = new double[Frames];
        for (uint32_t I = 0; I < Frames; ++I) {
            Stats->x[0][I] = I / Rate;
            Stats->x[1][I] = I;
            for (int S = 0; S < StatCount; ++S)
                Stats->y[S][I] = Value(int(I), S);
        }
        for (int G = 0; G < GroupCount; ++G)
            Stats->GroupMax[G] = G < 3 ? 255 : 1;
        Panel = std::make_unique<Plots>(nullptr, &Record);
        Panel->FrameCount = Frames;
        Panel->resize(1200, 700);
        Panel->RebuildLayout();
        Panel->show();
    }
};

// The screen point of x on plot G's canvas, halfway down.
QPoint CanvasPoint(QwtPlot* Plot, double X)
{
    const int Px = qRound(Plot->canvasMap(QwtPlot::xBottom).transform(X));
    return QPoint(Px, Plot->canvas()->height() / 2);
}

MainWindow* OpenPlanted(const QTemporaryDir& Dir, int Count, QByteArray* Text = nullptr)
{
    auto* W = new MainWindow;
    W->resize(1300, 800);
    W->show();
    W->FileName = WriteStatistics(
        Dir, QStringLiteral("planted.csv"), Count, Planted, [](int I) { return I / Rate; }, Text);
    W->OpenFile();
    return W;
}

}  // namespace

class PlotsInstrumentTest : public QObject {
    Q_OBJECT

private slots:
    void PickSnapsToASpikeAtFullZoomOut();
    void SuspectRunsListHoldsTheBatchToolsRuns();
    void SuspectRunsAreFoundAtACalmPace();
    void ParsingCompleteComesWithTheSuspectRuns_data();
    void ParsingCompleteComesWithTheSuspectRuns();
    void ARecordWithoutATimeIsNoGap();
    void MarkerFollowsStepsGoToAndAxisKind();
    void ZoomToFitAndWheelZoom();
    void HoverReadsTheFrameUnderThePointer();
    void AxisLabels_data();
    void AxisLabels();
    void AxisTicksOfAZoomedFrameAxisAreWholeFrames();
};

// A record whose time is "N/A" has no time for the suspect runs, as for ferrite-measure's report:
// it neither makes a gap nor reads as 00:00:00.
void PlotsInstrumentTest::ARecordWithoutATimeIsNoGap()
{
    ffmpeg_Stats Stats;
    Stats.Start(QStringLiteral("/nonexistent/never.mkv"), nullptr, 50);
    Stats.Stop();
    for (int I = 0; I < 50; ++I) {
        QByteArray Line = "frame,video,0,1,0,0," +
                          (I == 20 ? QByteArray("N/A") : QByteArray::number(I * 0.04, 'f', 6));
        for (int F = RecordTimeField + 1; F < RecordFirstStatField; ++F)
            Line += ",N/A";
        for (int S = 0; S < StatCount; ++S)
            Line += ',' + QByteArray::number(Planted(I, S));
        QVERIFY(Stats.ParseRecord(Line.constData(), Line.constData() + Line.size()));
    }
    const std::vector<FrameValues> Values = SuspectRunValues(Stats);
    QCOMPARE(Values.size(), size_t(50));
    QCOMPARE(Values[20].Time, -1.0);
    QCOMPARE(Values[21].Time, 21 * 0.04);
    for (const SuspectRun& Run : FindSuspectRuns(Values, 0.04, SuspectThresholds(), nullptr))
        QVERIFY2(Run.Kind != "GAP", qPrintable(QString::number(Run.First)));
}

void PlotsInstrumentTest::PickSnapsToASpikeAtFullZoomOut()
{
    // Two hours at 25 fps on a canvas of about a thousand columns: some 180 frames share a
    // column. One frame of BRNG stands out.
    constexpr int Frames = 2 * 3600 * 25;
    constexpr int Spike = 123457;
    Fixture F(Frames, [](int I, int S) {
        if (S == Stat_BRNG)
            return I == Spike ? 0.9 : 0.01 + (I % 5) * 0.001;
        return 100.0 + I % 5;
    });
    F.Panel->GroupVisible[11] = true;  // BRNG
    F.Panel->RebuildLayout();
    QVERIFY(QTest::qWaitForWindowExposed(F.Panel.get()));
    F.Panel->AlignPlots();
    QCoreApplication::processEvents();
    QwtPlot* Plot = F.Panel->PlotWidgets[11];
    QWidget* Canvas = Plot->canvas();
    const QwtScaleMap Map = Plot->canvasMap(QwtPlot::xBottom);
    QVERIFY(Frames / std::abs(Map.pDist()) > 100);

    const QPoint AtSpike = CanvasPoint(Plot, Spike / Rate);
    struct Case {
        int Dx;
        bool Snaps;
    };
    for (const Case C : {Case{0, true}, Case{3, true}, Case{-3, true}, Case{40, false}}) {
        const QPoint P = AtSpike + QPoint(C.Dx, 0);
        QTest::mouseClick(Canvas, Qt::LeftButton, Qt::NoModifier, P);
        const int Unsnapped = int(F.Panel->FrameAt(Map.invTransform(P.x())));
        QCOMPARE(F.Panel->Position, C.Snaps ? Spike : Unsnapped);
        QVERIFY2(C.Snaps == (F.Panel->Position == Spike), qPrintable(QString::number(C.Dx)));
    }
    // On the Y plot, flat but for the small ripple, a pick stays where it is.
    QwtPlot* Luma = F.Panel->PlotWidgets[0];
    const QPoint P = CanvasPoint(Luma, 1000.0);
    QTest::mouseClick(Luma->canvas(), Qt::LeftButton, Qt::NoModifier, P);
    QCOMPARE(int64_t(F.Panel->Position),
             F.Panel->FrameAt(Luma->canvasMap(QwtPlot::xBottom).invTransform(P.x())));
}

void PlotsInstrumentTest::SuspectRunsListHoldsTheBatchToolsRuns()
{
    QTemporaryDir Dir;
    QByteArray Text;
    std::unique_ptr<MainWindow> W(OpenPlanted(Dir, 3000, &Text));
    QTRY_COMPARE(W->statusBar()->currentMessage(), QStringLiteral("Parsing complete"));
    QTRY_VERIFY(W->SuspectRuns->Complete);

    // The same runs as the batch tool's rules find in the file's text.
    const std::vector<SuspectRun> Expected =
        FindSuspects(ReadFrameValues(Text.toStdString()), SuspectThresholds());
    QTableWidget* Table = W->SuspectRunsList->Table;
    QCOMPARE(Table->rowCount(), int(Expected.size()));
    QCOMPARE(Table->rowCount(), 2);
    const struct {
        const char* Kind;
        int First, Last;
        const char* From;
    } Rows[] = {{"BRNG", 1000, 1019, "00:00:40.000"}, {"BLACK", 2000, 2029, "00:01:20.000"}};
    for (int R = 0; R < 2; ++R) {
        QCOMPARE(Table->item(R, 0)->text(), QLatin1String(Rows[R].Kind));
        QCOMPARE(Table->item(R, 1)->text().toInt(), Rows[R].First);
        QCOMPARE(Table->item(R, 2)->text().toInt(), Rows[R].Last);
        QCOMPARE(Table->item(R, 3)->text(), QLatin1String(Rows[R].From));
    }
    // Shaded on the plots, in seconds.
    QCOMPARE(W->PlotsArea->SuspectRunFrames.size(), size_t(2));

    // A click on a row moves every panel to the run's worst frame.
    struct Choice {
        int Row, Frame;
    };
    for (const Choice C : {Choice{1, 2010}, Choice{0, 1012}}) {
        const QRect Cell = Table->visualItemRect(Table->item(C.Row, 0));
        QTest::mouseClick(Table->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.center());
        QCOMPARE(W->PlotsArea->Position, C.Frame);
        QCOMPARE(W->ControlArea->Position, C.Frame);
        QCOMPARE(W->InfoArea->Position, C.Frame);
        QCOMPARE(W->PreviewArea->Position, C.Frame);
        QCOMPARE(W->PlotsArea->Markers[0]->X(), C.Frame / Rate);
    }

    // File > Export suspect runs writes the batch tool's reports of those runs.
    QVERIFY(W->ui->actionExportSuspectRuns->isEnabled());
    FileReport Report;
    Report.Video = W->FileName.toStdString();
    Report.Runs = Expected;
    Report.Frames = 3000;
    for (const bool Json : {false, true}) {
        const QString Target = Dir.filePath(Json ? "suspects.json" : "suspects.csv");
        QVERIFY(W->ExportSuspectRuns(Target));
        QFile File(Target);
        QVERIFY(File.open(QIODevice::ReadOnly));
        const std::string Written = File.readAll().toStdString();
        // Made with this version and the window's profile, at the time
        // the file gives: the CSV's 14th column, the JSON's "made".
        ReportOrigin Origin{FERRITE_VERSION, "", W->Profile.Path, W->Profile.Thresholds};
        const size_t Row = Written.find('\n') + 1;
        size_t At = Row;
        for (int Comma = 0; Comma < 13; ++Comma)
            At = Written.find(',', At) + 1;
        Origin.Made = Json ? nlohmann::json::parse(Written)[0]["made"].get<std::string>()
                           : Written.substr(At, Written.find(',', At) - At);
        QCOMPARE(Written, Json ? ReportJson({Report}, Origin) : ReportCsv({Report}, Origin));
    }
    // A report that cannot be written says so, with the system's reason, not a silent success.
    const QString Missing = Dir.filePath("missing/suspects.csv");
    QVERIFY(!W->ExportSuspectRuns(Missing));
    const auto* Box = W->findChild<QMessageBox*>(QStringLiteral("WriteFailure"));
    QVERIFY(Box && Box->isVisible());
    QCOMPARE(Box->text(), QStringLiteral("Cannot write ") + Missing +
                              QStringLiteral(": No such file or directory"));

    W->CloseFile();
    QCOMPARE(Table->rowCount(), 0);
    QVERIFY(!W->ui->actionExportSuspectRuns->isEnabled());
}

void PlotsInstrumentTest::SuspectRunsAreFoundAtACalmPace()
{
    Fixture F(3000, Planted);
    ffmpeg_Stats* Stats = F.Record.Stats;
    SuspectRunFinder Finder;
    QSignalSpy Changed(&Finder, &SuspectRunFinder::RunsChanged);
    // Half the records: the first search starts at once and finds the BRNG run only.
    Stats->ParsedCount = 1500;
    Finder.Update(Stats, false);
    QTRY_COMPARE(Changed.count(), 1);
    QCOMPARE(Finder.SearchedCount, 1500u);
    QCOMPARE(Finder.Runs().size(), size_t(1));
    QCOMPARE(Finder.Runs()[0].Kind, std::string("BRNG"));
    QVERIFY(!Finder.Complete);
    // A report of a measurement that stopped there says so, in ferrite-measure's words, and
    // of a probe that failed there, where and why.
    struct Ending {
        bool Failed, Killed;
        int Status;
        const char* Detail;
    };
    for (const Ending& E :
         {Ending{false, false, 0, "1500 of the 3000 frames the container holds"},
          Ending{true, true, 0, "measuring stopped at frame 1500 of 3000: the probe was killed"},
          Ending{true, false, 3,
                 "measuring stopped at frame 1500 of 3000: the probe failed (exit status 3)"}}) {
        Stats->MeasuredCount = 1500;
        Stats->ProbeFailed = E.Failed;
        Stats->ProbeKilled = E.Killed;
        Stats->ProbeExitCode = E.Status;
        const std::string Short = SuspectRunsReport(*Stats, "v.mkv", false, ReportOrigin());
        QVERIFY2(Short.find(",BRNG,1000,1019,") != std::string::npos, Short.c_str());
        const std::string Said = std::string(",short,\"cut short or damaged: 1500 frames "
                                             "measured, ") +
                                 E.Detail + "\",";
        QVERIFY2(Short.find(Said) != std::string::npos, Short.c_str());
    }
    Stats->ProbeFailed = Stats->ProbeKilled = false;
    Stats->MeasuredCount = 3000;
    // More records soon after wait for the calm interval ...
    Stats->ParsedCount = 2500;
    Finder.Update(Stats, false);
    QTest::qWait(SuspectRunFinder::CalmInterval / 4);
    QCOMPARE(Changed.count(), 1);
    // ... but the last ones are searched at once.
    Stats->ParsedCount = 3000;
    Finder.Update(Stats, true);
    QTRY_VERIFY_WITH_TIMEOUT(Finder.Complete, SuspectRunFinder::CalmInterval / 2);
    QCOMPARE(Finder.SearchedCount, 3000u);
    QCOMPARE(Finder.Runs().size(), size_t(2));
    QCOMPARE(Finder.Runs()[1].PeakFrame, 2010LL);

    // Ten frames lost after record 2499 (its times jump, the stream's frame duration given
    // by the basic information): a GAP between the two records, and the report is short.
    Stats->FrameDuration = 1 / Rate;
    for (uint32_t I = 2500; I < 3000; ++I)
        Stats->x[0][I] = (I + 10) / Rate;
    Finder.Update(Stats, true);
    QTRY_COMPARE(Finder.Runs().size(), size_t(3));
    const SuspectRun& Gap = Finder.Runs()[2];
    QCOMPARE(Gap.Kind, std::string("GAP"));
    QCOMPARE(Gap.First, 2499LL);
    QCOMPARE(Gap.Last, 2500LL);
    QCOMPARE(Gap.Peak, 10 / Rate);
    const std::string Report = SuspectRunsReport(*Stats, "v.mkv", false, ReportOrigin());
    QVERIFY2(Report.find(",GAP,2499,2500,00:01:39.960,00:01:40.400,0.4,") != std::string::npos,
             Report.c_str());
    QVERIFY2(Report.find(",short,\"cut short or damaged: 3000 frames measured, 0.400 s "
                         "missing in 1 gap, from 99.960 s\",") != std::string::npos,
             Report.c_str());
}

void PlotsInstrumentTest::ParsingCompleteComesWithTheSuspectRuns_data()
{
    QTest::addColumn<int>("Frames");
    QTest::newRow("the final search alone") << 3000;
    // Long enough for searches to run while the records arrive.
    QTest::newRow("searches while loading") << 60000;
}

// "Parsing complete" is said once, and when it is said the suspect runs list holds the runs
// of the whole file.
void PlotsInstrumentTest::ParsingCompleteComesWithTheSuspectRuns()
{
    QFETCH(int, Frames);
    QTemporaryDir Dir;
    MainWindow W;
    W.resize(1300, 800);
    W.show();
    W.FileName = WriteStatistics(Dir, QStringLiteral("planted.csv"), Frames, Planted,
                                 [](int I) { return I / Rate; });
    QList<int> RowsWhenSaid;
    bool CompleteWhenSaid = false;
    connect(W.statusBar(), &QStatusBar::messageChanged, this, [&](const QString& Text) {
        if (Text != QLatin1String("Parsing complete"))
            return;
        RowsWhenSaid.append(W.SuspectRunsList->Table->rowCount());
        CompleteWhenSaid = W.SuspectRuns->Complete;
    });
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(RowsWhenSaid.size(), 1, 60000);
    QCOMPARE(RowsWhenSaid[0], 2);  // the BRNG and BLACK runs
    QVERIFY(CompleteWhenSaid);
    QCOMPARE(W.SuspectRuns->SearchedCount, uint32_t(Frames));
    QTest::qWait(300);
    QCOMPARE(RowsWhenSaid.size(), 1);
}

void PlotsInstrumentTest::MarkerFollowsStepsGoToAndAxisKind()
{
    QTemporaryDir Dir;
    std::unique_ptr<MainWindow> W(OpenPlanted(Dir, 500));
    QTRY_COMPARE(W->statusBar()->currentMessage(), QStringLiteral("Parsing complete"));
    Plots* P = W->PlotsArea;
    auto MarkersAt = [P](double X) {
        for (int G = 0; G < AxisGroup; ++G)
            if (P->Markers[G]->X() != X)
                return false;
        return true;
    };
    P->GoTo(100);
    QVERIFY(MarkersAt(100 / Rate));
    W->ControlArea->on_Plus1_clicked();
    QCOMPARE(P->Position, 101);
    QVERIFY(MarkersAt(101 / Rate));
    W->ControlArea->on_Minus1_clicked();
    W->ControlArea->on_Minus1_clicked();
    QVERIFY(MarkersAt(99 / Rate));
    P->XAxis_Kind->setCurrentIndex(1);
    QVERIFY(MarkersAt(99));
}

void PlotsInstrumentTest::ZoomToFitAndWheelZoom()
{
    QTemporaryDir Dir;
    std::unique_ptr<MainWindow> W(OpenPlanted(Dir, 1000));
    QTRY_COMPARE(W->statusBar()->currentMessage(), QStringLiteral("Parsing complete"));
    Ui::MainWindow* Ui = W->ui;
    Plots* P = W->PlotsArea;
    // The shortcuts stand in the menu.
    QCOMPARE(Ui->actionZoomIn->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_Plus));
    QCOMPARE(Ui->actionZoomOut->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_Minus));
    QCOMPARE(Ui->actionZoomFit->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_0));
    QVERIFY(Ui->menuView->actions().contains(Ui->actionZoomFit));

    P->Position = 700;
    for (int I = 0; I < 3; ++I)
        W->on_actionZoomIn_triggered();
    QCOMPARE(P->ZoomFactor, 8u);
    QVERIFY(Ui->horizontalScrollBar->isEnabled());
    Ui->actionZoomFit->trigger();
    QCOMPARE(P->ZoomFactor, 1u);
    const QwtInterval Whole = P->PlotWidgets[0]->axisInterval(QwtPlot::xBottom);
    QCOMPARE(Whole.minValue(), 0.0);
    QCOMPARE(Whole.maxValue(), 1000 / Rate);
    QVERIFY(!Ui->horizontalScrollBar->isEnabled() && !Ui->actionZoomOut->isEnabled());

    // The wheel zooms about the pointer: the frame under it stays under it (to a frame a step).
    QwtPlot* Plot = P->PlotWidgets[0];
    QWidget* Canvas = Plot->canvas();
    const QPoint At(Canvas->width() / 4, Canvas->height() / 2);
    const double Before = Plot->canvasMap(QwtPlot::xBottom).invTransform(At.x());
    for (const int Delta : {120, 120, -120}) {
        QWheelEvent Wheel(QPointF(At), QPointF(Canvas->mapToGlobal(At)), QPoint(), QPoint(0, Delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Canvas, &Wheel);
    }
    QCOMPARE(P->ZoomFactor, 2u);
    QVERIFY(Ui->horizontalScrollBar->isEnabled());
    const QwtScaleMap After = Plot->canvasMap(QwtPlot::xBottom);
    QVERIFY2(std::abs(After.invTransform(At.x()) - Before) <= 3 / Rate,
             qPrintable(QString::number(After.invTransform(At.x()) - Before)));
    QCOMPARE(int(std::lround(After.s1() * Rate)), Ui->horizontalScrollBar->value());
}

void PlotsInstrumentTest::HoverReadsTheFrameUnderThePointer()
{
    Fixture F(5000, Planted);
    const QString Luma = F.Panel->HoverText(0, QPointF(1012 / Rate + 0.001, 100));
    QCOMPARE(Luma, QStringLiteral("Frame 1012  00:00:40.480\n"
                                  "YMIN= 30  YLOW= 30  YAVG= 124  YHIGH= 200  YMAX= 230"));
    F.Panel->XAxis_Kind->setCurrentIndex(1);
    const QString Range = F.Panel->HoverText(11, QPointF(1012.4, 0));
    QCOMPARE(Range, QStringLiteral("Frame 1012  00:00:40.480\nBRNG= 0.3"));
    // The tracker draws it dark on a light box.
    auto* Picker = static_cast<ReadoutPicker*>(F.Panel->Pickers[11]);
    const QwtText Text = Picker->trackerTextF(QPointF(1012.4, 0));
    QCOMPARE(Text.text(), Range);
    QVERIFY(Text.color().lightness() < 64);
    QVERIFY(Text.backgroundBrush().color().lightness() > 224);
    QVERIFY(Text.backgroundBrush().color().alpha() > 200);
    // Nowhere to read: nothing shown.
    Fixture Empty(0, Planted);
    QVERIFY(Empty.Panel->HoverText(0, QPointF(1, 1)).isEmpty());
}

void PlotsInstrumentTest::AxisLabels_data()
{
    QTest::addColumn<double>("Seconds");
    QTest::addColumn<double>("Step");
    QTest::addColumn<QString>("Label");
    QTest::newRow("hours") << 3337.82 << 600.0 << "00:55:38";
    QTest::newRow("whole seconds") << 3600.0 << 1.0 << "01:00:00";
    QTest::newRow("tenths") << 62.5 << 0.5 << "00:01:02.5";
    QTest::newRow("hundredths") << 62.52 << 0.02 << "00:01:02.52";
    QTest::newRow("milliseconds") << 1.001 << 0.001 << "00:00:01.001";
    QTest::newRow("a frame step") << 1.04 << 0.04 << "00:00:01.04";
    QTest::newRow("rounds up into the next minute") << 59.9996 << 0.001 << "00:01:00.000";
    QTest::newRow("past 100 hours") << 360000.0 << 3600.0 << "100:00:00";
    QTest::newRow("before the origin") << -2.0 << 1.0 << "-00:00:02";
    QTest::newRow("minus nothing is nothing") << -0.0001 << 1.0 << "00:00:00";
}

void PlotsInstrumentTest::AxisLabels()
{
    QFETCH(double, Seconds);
    QFETCH(double, Step);
    QFETCH(QString, Label);
    QCOMPARE(AxisTimeText(Seconds, Step), Label);
}

void PlotsInstrumentTest::AxisTicksOfAZoomedFrameAxisAreWholeFrames()
{
    // Steps of the axes by the span shown.
    QCOMPARE(FrameAxisStep(5, 8), 1.0);
    QCOMPARE(FrameAxisStep(180000, 8), 50000.0);
    QCOMPARE(TimeAxisStep(7200, 8), 900.0);
    QCOMPARE(TimeAxisStep(40, 8), 5.0);
    QCOMPARE(TimeAxisStep(0.4, 8), 0.05);

    Fixture F(1000, Planted);
    F.Panel->XAxis_Kind->setCurrentIndex(1);
    F.Panel->ZoomFactor = 256;  // 3 frames in view
    F.Panel->SetVisibleStart(500);
    for (int G = 0; G < GroupCount; ++G) {
        const QwtScaleDiv Div = F.Panel->PlotWidgets[G]->axisScaleDiv(QwtPlot::xBottom);
        const QList<double> Ticks = Div.ticks(QwtScaleDiv::MajorTick);
        QVERIFY(!Ticks.isEmpty());
        for (double T : Ticks)
            QCOMPARE(T, std::floor(T));
    }
    const QwtScaleDraw* Draw = F.Panel->PlotWidgets[AxisGroup]->axisScaleDraw(QwtPlot::xBottom);
    QCOMPARE(Draw->label(12).text(), QStringLiteral("12"));
    QVERIFY(Draw->label(12.5).text().isEmpty());
    // In seconds, over the whole file, hh:mm:ss.
    F.Panel->XAxis_Kind->setCurrentIndex(0);
    F.Panel->ZoomFactor = 1;
    F.Panel->SetVisibleStart(0);
    const QwtScaleDraw* Time = F.Panel->PlotWidgets[AxisGroup]->axisScaleDraw(QwtPlot::xBottom);
    QCOMPARE(Time->label(30).text(), QStringLiteral("00:00:30"));
}

QTEST_MAIN(PlotsInstrumentTest)
#include "PlotsInstrumentTest.moc"
