// The plot panel over a hand-made record: left-axis steps, picking, visible ranges, group rows
// and the axis kind selector.
#include "Plots.h"
#include "FileRecord.h"
#include "FrameStats.h"
#include "StatsText.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_point_data.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// One frame record as the probe prints it: the time stamp in its field, the 24 values after
// the leading fields.
QByteArray RecordLine(double Time, int Frame)
{
    // Each leading field brings its own comma, so the first statistic lands right at
    // RecordFirstStatField.
    QByteArray Line;
    for (int F = 0; F < RecordFirstStatField; ++F) {
        Line += F == RecordTimeField ? QByteArray::number(Time, 'f', 6)
                : F == 1             ? QByteArray("video")
                                     : QByteArray("frame");
        Line += ',';
    }
    // Each statistic gets its own phase S, so the curves differ. Value runs from 50 to 150; from
    // Stat_YDIF on it is divided by 1000 and runs from 0.05 to 0.15. Frame 0 writes 100.000000 for
    // statistic 0. The last value gets no comma after it.
    for (int S = 0; S < StatCount; ++S) {
        const double Value = 100 + 50 * std::sin(Frame / 50.0 + S);
        Line += QByteArray::number(S < Stat_YDIF ? Value : Value / 1000, 'f', 6);
        if (S + 1 < StatCount)
            Line += ',';
    }
    return Line;
}

// A record with basic information and statistics set by hand, Parsed frames parsed from
// synthetic records, and a plot panel over it whose frame count is set as the main window
// sets it.
struct Fixture {
    FileRecord Record;
    std::unique_ptr<Plots> Panel;  // destroyed before the record

    // Duration defaults to 40 and Parsed to 0, which leaves the arrays at zero and the panel
    // without record times. Callers keep Parsed at or below Frames, the length of each array.
    explicit Fixture(uint32_t Frames, double Duration = 40, uint32_t Parsed = 0)
    {
        Record.BasicInfo = new ffmpeg_BasicInfo;
        Record.BasicInfo->FrameCount = Frames;
        Record.BasicInfo->Duration = Duration;
        ffmpeg_Stats* Stats = new ffmpeg_Stats;
        Record.Stats = Stats;
        Stats->FrameCount = Frames;
        // The empty parentheses set the elements to zero, so frames beyond Parsed hold defined
        // values. With Frames 0 the arrays are empty but still valid to allocate.
        for (double*& A : Stats->x)
            A = new double[Frames]();
        for (double*& A : Stats->y)
            A = new double[Frames]();
        for (int G = 0; G < GroupCount; ++G)
            Stats->GroupMax[G] = StartingGroupMax(G);
        for (uint32_t I = 0; I < Parsed; ++I) {
            // Times are evenly spaced at the average rate: with 1000 frames over 40 s, frame 250
            // gets 10 s. The test of Frames keeps a file without frames from dividing by zero.
            const QByteArray Line = RecordLine(Frames ? I * Duration / Frames : 0, int(I));
            Stats->ParseRecord(Line.constData(), Line.constData() + Line.size());
            double Measures[ExtraCount];
            // The measures from Extra_FORDER on are codes, cycling through 0, 1 and 2 with the
            // frame; the ones before it swing between 10 and 90.
            for (int E = 0; E < ExtraCount; ++E)
                Measures[E] = E >= Extra_FORDER ? I % 3 : 50 + 40 * std::sin(I / 30.0 + E);
            Stats->StoreMeasures(I, Measures);
        }
        // The panel is made last, over a record whose arrays and maxima are already in place.
        Panel = std::make_unique<Plots>(nullptr, &Record);
        Panel->FrameCount = Frames;
    }

    ffmpeg_Stats* Stats() const { return Record.Stats; }
    QwtPlot* Plot(int G) const { return Panel->PlotWidgets[G]; }

    // The groups whose rows stand in the panel's layout, top to bottom.
    QList<int> RowGroups() const
    {
        // The outer loop walks the layout, so the result is in screen order whatever the group
        // numbers are. Rows[G] is tested for null first, because an item that is not a layout also
        // returns null and would otherwise match each group without a row.
        QList<int> Groups;
        for (int I = 0; I < Panel->Layout->count(); ++I)
            for (int G = 0; G < GroupCount; ++G)
                if (Panel->Rows[G] && Panel->Layout->itemAt(I)->layout() == Panel->Rows[G])
                    Groups.append(G);
        return Groups;
    }

    // Shows the given groups and the axis row, hiding the rest. The flags alone change nothing on
    // the panel until RebuildLayout applies them. The order of the list has no effect on the order
    // of the rows.
    void ShowOnly(std::initializer_list<int> Groups)
    {
        for (int G = 0; G < GroupCount; ++G)
            Panel->GroupVisible[G] = G == AxisGroup;
        for (int G : Groups)
            Panel->GroupVisible[G] = true;
        Panel->RebuildLayout();
    }
};

// Finds a group's number by its name in the table, or -1 when no group has it. The result serves
// as an index, so the name has to be in the table.
int GroupNamed(const char* Name)
{
    for (int G = 0; G < GroupCount; ++G)
        if (qstrcmp(PlotGroups[G].Name, Name) == 0)
            return G;
    return -1;
}

// QCOMPARE on doubles allows a small relative error, but against an expected 0 it is exact. A
// failure returns from this helper only: the test is marked as failed and its caller runs on.
void CompareInterval(const QwtInterval& Actual, double Lo, double Hi)
{
    QCOMPARE(Actual.minValue(), Lo);
    QCOMPARE(Actual.maxValue(), Hi);
}

}  // namespace

// Drives a panel through its own members and checks the state it leaves in the plots, curves,
// legends and layout. Each test builds its own Fixture, so no test depends on another, and the
// functions ending in _data supply the rows for the test of the same name. Only the canvas test
// shows the panel on screen; the others call its methods directly and ask for visibility relative
// to the panel.
class PlotsTest : public QObject {
    Q_OBJECT

private slots:
    void GroupsDrawTheirStatistics();
    void EveryStatisticFeedsTheGroupsThatDrawIt_data();
    void EveryStatisticFeedsTheGroupsThatDrawIt();
    void LeftAxisScale_data();
    void LeftAxisScale();
    void LeftAxisGrowsOnlyUntilRangeChanges();
    void PickToFrame_data();
    void PickToFrame();
    void PressAndDragOnCanvasPick();
    void PickLandsOnTheNearestRecordTime_data();
    void PickLandsOnTheNearestRecordTime();
    void VisibleRange_data();
    void VisibleRange();
    void RowsFollowGroupOrder();
    void AxisKindRebindsCurves_data();
    void AxisKindRebindsCurves();
};

// Curve titles, pens, drawing order and legends, against the group table written out.
void PlotsTest::GroupsDrawTheirStatistics()
{
    // The position in this list is the group number that other tests use: YDIF alone is 3, the
    // three differences together are 7, and the empty last entry is a group without curves.
    const QStringList Expected[GroupCount] = {{"YMIN", "YLOW", "YAVG", "YHIGH", "YMAX"},
                                              {"UMIN", "ULOW", "UAVG", "UHIGH", "UMAX"},
                                              {"VMIN", "VLOW", "VAVG", "VHIGH", "VMAX"},
                                              {"YDIF"},
                                              {"YDIF1", "YDIF2"},
                                              {"UDIF"},
                                              {"VDIF"},
                                              {"YDIF", "UDIF", "VDIF"},
                                              {"TOUT"},
                                              {"VREP"},
                                              {"HEAD"},
                                              {"BRNG"},
                                              {"SATMIN", "SATLOW", "SATAVG", "SATHIGH", "SATMAX"},
                                              {"HUEMED", "HUEAVG"},
                                              {"GAMUT"},
                                              {"JITMAX", "JITMED"},
                                              {"FORDER", "FREPEAT"},
                                              {}};
    // The outer and inner pairs of Y, U and V, the two heads' differences and the two chroma
    // differences in vermillion and blue.
    const QColor Blue(0, 114, 178), Vermillion(213, 94, 0);
    // Indexed by curve: the outermost two share a colour, the next two share another, and the
    // average in the middle is black.
    const QList<QColor> FivePens = {Vermillion, Blue, Qt::black, Blue, Vermillion};
    const QList<QColor> HeadPens = {Blue, Vermillion};
    const QList<QColor> DiffsPens = {Qt::black, Blue, Vermillion};

    // No frame is parsed, since titles, pens and legends do not depend on data.
    Fixture F(100);
    for (int G = 0; G < GroupCount; ++G) {
        QwtPlot* Plot = F.Plot(G);
        QCOMPARE(Plot->axisEnabled(QwtPlot::xBottom), G == AxisGroup);
        QVERIFY(Plot->axisEnabled(QwtPlot::yLeft));
        // Asking for curves only keeps other items attached to the plot out of the count.
        QCOMPARE(Plot->itemList(QwtPlotItem::Rtti_PlotCurve).size(), Expected[G].size());
        for (int J = 0; J < Expected[G].size(); ++J) {
            QwtPlotCurve* Curve = F.Panel->Curves[G][J];
            QCOMPARE(Curve->title().text(), Expected[G][J]);
            // The palette follows from the number of curves, so HUEMED and HUEAVG take the same
            // two colours as YDIF1 and YDIF2.
            const QColor Pen = Expected[G].size() == 5   ? FivePens[J]
                               : Expected[G].size() == 2 ? HeadPens[J]
                               : Expected[G].size() == 3 ? DiffsPens[J]
                                                         : QColor(Qt::black);
            QCOMPARE(Curve->pen().color(), Pen);
            // A strictly falling z draws each curve above the one that follows it in the group.
            if (J > 0)
                QVERIFY(Curve->z() < F.Panel->Curves[G][J - 1]->z());
            // The legend, a widget of its own, holds a label for the curve.
            auto* Label = qobject_cast<QwtLegendLabel*>(
                F.Panel->Legends[G]->legendWidget(Plot->itemToInfo(Curve)));
            QVERIFY2(Label, qPrintable(Expected[G][J]));
            QCOMPARE(Label->text().text(), Expected[G][J]);
        }
    }
    // The field codes hold from frame to frame and their axis names them; the gamut's
    // fractions read as percentages.
    const int Fields = GroupNamed("Fields");
    // A code has no meaning between two frames, so its curve must not slope from one value to the
    // next. The jitter curve below is the contrast, drawn with plain lines.
    for (int J = 0; J < 2; ++J)
        QCOMPARE(F.Panel->Curves[Fields][J]->style(), QwtPlotCurve::Steps);
    QCOMPARE(F.Panel->Curves[GroupNamed("Jitter")][0]->style(), QwtPlotCurve::Lines);
    const QwtScaleDraw* Codes = F.Plot(Fields)->axisScaleDraw(QwtPlot::yLeft);
    QCOMPARE(Codes->label(1).text(), QString("top"));
    QCOMPARE(Codes->label(2).text(), QString("bottom"));
    QCOMPARE(Codes->label(3).text(), QString("prog."));
    // A tick that falls between two codes gets no text.
    QCOMPARE(Codes->label(0.5).text(), QString());
    QCOMPARE(F.Plot(GroupNamed("Gamut"))->axisScaleDraw(QwtPlot::yLeft)->label(0.015).text(),
             QString("1.5 %"));
    // These positions are the axis kinds used throughout: 0 for seconds and 1 for frames. The same
    // number picks the array of x values the curves read.
    QCOMPARE(F.Panel->XAxis_Kind->count(), 2);
    QCOMPARE(F.Panel->XAxis_Kind->itemText(0), QString("Seconds"));
    QCOMPARE(F.Panel->XAxis_Kind->itemText(1), QString("Frames"));
    QCOMPARE(F.Panel->XAxis_Kind->currentIndex(), 0);
}

void PlotsTest::EveryStatisticFeedsTheGroupsThatDrawIt_data()
{
    QTest::addColumn<int>("Stat");
    // Runs over the record's statistics and the extra measures alike, with the series name as the
    // row's tag.
    for (int S = 0; S < SeriesCount; ++S)
        QTest::newRow(SeriesName(S)) << S;
}

// One record with the statistic at 200 (a measure at 2, a field code), the others 0: the
// maximum of every group that draws it (by its curves' titles) takes it in, so that its curve
// stays inside the left axis, and no other group's maximum moves. The level groups hold their
// 8-bit range from the start, hue its 360 degrees and the field codes their 3.
void PlotsTest::EveryStatisticFeedsTheGroupsThatDrawIt()
{
    QFETCH(int, Stat);
    Fixture F(4, 4);
    // A copy, because parsing the record below raises the maxima in place.
    const std::vector<double> Before(std::begin(F.Stats()->GroupMax),
                                     std::end(F.Stats()->GroupMax));
    // Here each value is preceded by its comma, so the line again has RecordFirstStatField leading
    // fields and no comma at its end. The time stamp is 0.
    QByteArray Line = "frame,video";
    for (int Field = 2; Field < RecordFirstStatField; ++Field)
        Line += ",0";
    // For an extra measure Stat is at least StatCount, so no value matches and the whole record is
    // zero.
    for (int S = 0; S < StatCount; ++S)
        Line += S == Stat ? ",200" : ",0";
    QVERIFY(F.Stats()->ParseRecord(Line.constData(), Line.constData() + Line.size()));
    const double Value = IsExtraSeries(Stat) ? 2 : 200;
    double Measures[ExtraCount] = {};
    // The extra measures are numbered after the record's statistics, so subtracting StatCount
    // gives the place in Measures.
    if (IsExtraSeries(Stat))
        Measures[Stat - StatCount] = Value;
    // Stored for a record statistic too, then with zeros, to show that the measures leave its
    // groups' maxima alone.
    F.Stats()->StoreMeasures(0, Measures);

    int Drawing = 0;
    for (int G = 0; G < GroupCount; ++G) {
        bool Draws = false;
        // The drawing groups are found by the titles on screen and not by the group table, so the
        // check does not rest on the table it tests. YDIF, for example, is found in groups 3 and
        // 7.
        for (QwtPlotItem* Curve : F.Plot(G)->itemList(QwtPlotItem::Rtti_PlotCurve))
            Draws = Draws || Curve->title().text() == QLatin1String(SeriesName(Stat));
        Drawing += Draws;
        const QByteArray Where = QByteArray("group ") + QByteArray::number(G);
        // The maximum is compared before RefreshPlot runs, because a refresh may change it:
        // LeftAxisScale has rows where 300 becomes 255. A group already at 255 stays there when
        // 200 arrives, while one that started lower rises to exactly 200.
        QVERIFY2(F.Stats()->GroupMax[G] == (Draws ? std::max(Before[G], Value) : Before[G]),
                 Where.constData());
        F.Panel->RefreshPlot(G);
        if (Draws)
            QVERIFY2(F.Plot(G)->axisInterval(QwtPlot::yLeft).maxValue() >= Value,
                     Where.constData());
    }
    QVERIFY(Drawing > 0);  // every statistic is drawn somewhere
}

void PlotsTest::LeftAxisScale_data()
{
    QTest::addColumn<int>("Group");
    QTest::addColumn<double>("Max");
    QTest::addColumn<bool>("Scaled");  // false: the left axis is left alone
    QTest::addColumn<double>("Top");
    QTest::addColumn<double>("Step");
    QTest::addColumn<double>("MaxAfter");  // the group maximum afterwards

    // A third of 255 is exactly 85, so the ticks 0, 85, 170 and 255 end on the top of the axis.
    QTest::newRow("Y at 255: thirds") << 0 << 255.0 << true << 255.0 << 85.0 << 255.0;
    QTest::newRow("U at 255") << 1 << 255.0 << true << 255.0 << 85.0 << 255.0;
    QTest::newRow("V at 255") << 2 << 255.0 << true << 255.0 << 85.0 << 255.0;
    QTest::newRow("YDiff 300: capped") << 3 << 300.0 << true << 255.0 << 83.0 << 255.0;
    QTest::newRow("YDiffX 300: capped") << 4 << 300.0 << true << 255.0 << 83.0 << 255.0;
    QTest::newRow("Diffs 300: capped") << 7 << 300.0 << true << 255.0 << 83.0 << 255.0;
    // The limit of 255 holds for the difference groups above but not for this one, whose axis
    // follows its maximum to 300.
    QTest::newRow("HEAD 300: not capped") << 10 << 300.0 << true << 300.0 << 100.0 << 300.0;
    // A third of 100 is 33.33, cut to 33, so the last tick is at 99, just below the top of the
    // axis.
    QTest::newRow("YDiff 100: thirds") << 3 << 100.0 << true << 100.0 << 33.0 << 100.0;
    // This group takes halves where group 3 takes thirds of the same maximum.
    QTest::newRow("Diffs 100: halves") << 7 << 100.0 << true << 100.0 << 50.0 << 100.0;
    // A third of 0.5 is 0.167, which cut to whole numbers would be 0; one decimal gives 0.1. In
    // the next row a third of 0.05 is 0.0167 and needs two decimals to give 0.01.
    QTest::newRow("BRNG 0.5: one decimal") << 11 << 0.5 << true << 0.5 << 0.1 << 0.5;
    QTest::newRow("TOUT 0.05: two decimals") << 8 << 0.05 << true << 0.05 << 0.01 << 0.05;
    // No number of decimals tried gives a step above 0, so the axis is not scaled. Top and Step
    // are not read in this row.
    QTest::newRow("VREP 1e-6: every rounding 0") << 9 << 1e-6 << false << 0.0 << 0.0 << 1e-6;
    // With nothing to show the axis runs from 0 to 1, but the group's maximum stays 0 and does not
    // take on the 1.
    QTest::newRow("TOUT 0: unit axis") << 8 << 0.0 << true << 1.0 << 1.0 << 0.0;
    QTest::newRow("axis row: unit axis") << AxisGroup << 0.0 << true << 1.0 << 1.0 << 0.0;
    QTest::newRow("Hue 360: quarters")
        << GroupNamed("Hue") << 360.0 << true << 360.0 << 90.0 << 360.0;
    QTest::newRow("Fields 3: every code")
        << GroupNamed("Fields") << 3.0 << true << 3.0 << 1.0 << 3.0;
    // A third of 0.02 is 0.0067, cut to three decimals.
    QTest::newRow("Gamut 0.02") << GroupNamed("Gamut") << 0.02 << true << 0.02 << 0.006 << 0.02;
}

void PlotsTest::LeftAxisScale()
{
    QFETCH(int, Group);
    QFETCH(double, Max);
    QFETCH(bool, Scaled);
    QFETCH(double, Top);
    QFETCH(double, Step);
    QFETCH(double, MaxAfter);

    Fixture F(100, 4, 100);
    // Set after the fixture has parsed its records, so that this value replaces the one they left.
    F.Stats()->GroupMax[Group] = Max;
    // Refreshes the one group directly, so the test needs no rows in the layout.
    F.Panel->RefreshPlot(Group);

    QwtPlot* Plot = F.Plot(Group);
    // The limit is written back into the statistics as well as applied to the axis.
    QCOMPARE(F.Stats()->GroupMax[Group], MaxAfter);
    if (!Scaled) {
        // Setting a scale on a Qwt axis switches its automatic scaling off, so automatic scaling
        // still being on shows that no scale was set.
        QVERIFY(Plot->axisAutoScale(QwtPlot::yLeft));
        QCOMPARE(F.Panel->LastYMax[Group], 0.0);
        return;
    }
    QVERIFY(!Plot->axisAutoScale(QwtPlot::yLeft));
    CompareInterval(Plot->axisInterval(QwtPlot::yLeft), 0, Top);
    QCOMPARE(Plot->axisStepSize(QwtPlot::yLeft), Step);
    // The step size is only what was asked for; the ticks show what Qwt made of it.
    const QList<double> Ticks = Plot->axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick);
    // Has to pass before Ticks[1] is read.
    QVERIFY(Ticks.size() >= 2);
    QCOMPARE(Ticks[0], 0.0);
    QCOMPARE(Ticks[1], Step);
    // A maximum of 0 leaves the applied maximum where it was.
    QCOMPARE(F.Panel->LastYMax[Group], Max == 0 ? 0.0 : Top);
}

void PlotsTest::LeftAxisGrowsOnlyUntilRangeChanges()
{
    Fixture F(1000, 40, 1000);
    F.Panel->RebuildLayout();
    // Points at the live maxima, so a write through it acts like new frames raising or lowering
    // them.
    double* Max = F.Stats()->GroupMax;
    auto Check = [&](int G, double Top, double Step) {
        CompareInterval(F.Plot(G)->axisInterval(QwtPlot::yLeft), 0, Top);
        QCOMPARE(F.Plot(G)->axisStepSize(QwtPlot::yLeft), Step);
    };

    Max[3] = 100;
    F.Panel->RefreshPlots();
    Check(3, 100, 33);
    Max[3] = 50;  // a smaller maximum keeps the scale
    F.Panel->RefreshPlots();
    Check(3, 100, 33);
    Max[3] = 200;
    F.Panel->RefreshPlots();
    // A third of 200 is 66.67, cut to 66.
    Check(3, 200, 66);

    // A range change clears the applied maxima: shown groups are scaled anew, a hidden group
    // keeps its range (with an automatic step) until it is shown again.
    F.Panel->GroupVisible[3] = false;
    F.Panel->RebuildLayout();
    Max[3] = 50;
    Max[7] = 40;
    // Start 0 is where the view already stands; the call matters here because it clears the
    // applied maxima.
    F.Panel->SetVisibleStart(0);
    QCOMPARE(F.Panel->LastYMax[3], 0.0);
    Check(3, 200, 0);
    Check(7, 40, 20);
    F.Panel->GroupVisible[3] = true;
    F.Panel->RebuildLayout();
    // The axis comes down from 200 to 50, which the refreshes above refused. A third of 50 is
    // 16.67, cut to 16.
    Check(3, 50, 16);
}

void PlotsTest::PickToFrame_data()
{
    QTest::addColumn<int>("Kind");
    QTest::addColumn<uint>("Frames");
    QTest::addColumn<double>("Duration");
    QTest::addColumn<double>("X");
    QTest::addColumn<int>("Expected");  // -1: nothing changes

    // 1000 frames in 40 s are 25 a second, so 10 s is frame 250.
    QTest::newRow("seconds: 10 s of 40") << 0 << 1000u << 40.0 << 10.0 << 250;
    // 10.039 s is 250.975 frames, still frame 250.
    QTest::newRow("seconds: truncated") << 0 << 1000u << 40.0 << 10.039 << 250;
    QTest::newRow("seconds: left of origin") << 0 << 1000u << 40.0 << -3.0 << 0;
    QTest::newRow("seconds: past the end") << 0 << 1000u << 40.0 << 45.0 << 999;
    QTest::newRow("frames: truncated") << 1 << 1000u << 40.0 << 12.9 << 12;
    QTest::newRow("frames: left of origin") << 1 << 1000u << 40.0 << -0.5 << 0;
    // The axis reaches 1000 but frames count from 0, so its right end belongs to frame 999.
    QTest::newRow("frames: at the count") << 1 << 1000u << 40.0 << 1000.0 << 999;
    // 1e12 does not fit an int, so the limit has to act before the conversion.
    QTest::newRow("frames: far past the end") << 1 << 1000u << 40.0 << 1e12 << 999;
    QTest::newRow("frames: no duration needed") << 1 << 1000u << 0.0 << 12.0 << 12;
    // Without a duration there is no rate to turn seconds into frames, so the pick is dropped. The
    // frames axis needs no rate, as the row above shows.
    QTest::newRow("seconds: no duration") << 0 << 1000u << 0.0 << 10.0 << -1;
    QTest::newRow("seconds: no frames") << 0 << 0u << 40.0 << 10.0 << -1;
    QTest::newRow("frames: no frames") << 1 << 0u << 40.0 << 10.0 << -1;
}

void PlotsTest::PickToFrame()
{
    QFETCH(int, Kind);
    QFETCH(uint, Frames);
    QFETCH(double, Duration);
    QFETCH(double, X);
    QFETCH(int, Expected);

    // Nothing is parsed, so the frame comes from the average rate and is truncated. With parsed
    // times the nearest one wins, as PickLandsOnTheNearestRecordTime shows.
    Fixture F(Frames, Duration);
    F.Panel->XAxis_Kind->setCurrentIndex(Kind);
    QCOMPARE(F.Panel->XAxisKind, Kind);
    // No row expects frame 7, so a pick that is ignored can be told from one that lands.
    F.Panel->Position = 7;
    // Created after the axis kind is set, so only the pick is counted.
    QSignalSpy Picked(F.Panel.get(), &Plots::FramePicked);

    F.Panel->plot_moved(QPointF(X, 0.5));

    if (Expected < 0) {
        QCOMPARE(F.Panel->Position, 7);
        QCOMPARE(Picked.count(), 0);
        return;
    }
    QCOMPARE(F.Panel->Position, Expected);
    QCOMPARE(Picked.count(), 1);
    QCOMPARE(Picked[0][0].toInt(), Expected);
}

void PlotsTest::PickLandsOnTheNearestRecordTime_data()
{
    // 1000 frames over 40 s (25 fps on average), Parsed of them parsed with the record times
    // of Kind, a pick in seconds at X.
    QTest::addColumn<int>("Kind");
    QTest::addColumn<uint>("Parsed");
    QTest::addColumn<double>("X");
    QTest::addColumn<int>("Expected");
    // Frames 250 and 251 are at 10.00 and 10.04 s. Truncating at the average rate would give
    // 250.75 and so frame 250.
    QTest::newRow("steady: the nearer frame") << 0 << 1000u << 10.03 << 251;
    QTest::newRow("steady: halfway is the earlier") << 0 << 1000u << 10.02 << 250;
    QTest::newRow("steady: past the end") << 0 << 1000u << 45.0 << 999;
    QTest::newRow("dropped frames: after the gap") << 1 << 1000u << 25.0 << 500;
    // Frame 499 is at 19.96 s and frame 500 at 25 s, so 22 s is 2.04 s from one and 3 s from the
    // other.
    QTest::newRow("dropped frames: in the gap") << 1 << 1000u << 22.0 << 499;
    // The times start again at frame 500, so they do not rise throughout: frame 100 is at 4.00 s
    // and frame 600 at 4.01 s. The closer one wins wherever it stands in the file.
    QTest::newRow("joined: the second recording") << 2 << 1000u << 4.01 << 600;
    QTest::newRow("joined: the first recording") << 2 << 1000u << 3.999 << 100;
    QTest::newRow("variable rate: 100 fps after 20 s") << 3 << 1000u << 21.0 << 600;
    // Frame 300 has no time. Its neighbours are equally far from 12 s, at 11.96 and 12.04, and the
    // earlier is taken.
    QTest::newRow("a time missing") << 4 << 1000u << 12.0 << 299;
    QTest::newRow("half parsed: beyond, at the average rate") << 0 << 500u << 30.0 << 750;
    // The parsed half ends with frame 499 at 9.98 s. The 2.03 s left make 50.75 frames at 25 a
    // second, which gives 549.75 and so frame 550. Counting from the start of the file would give
    // 300, a frame already parsed with a time of 6 s.
    QTest::newRow("half parsed: beyond a faster part") << 5 << 500u << 12.01 << 550;
    QTest::newRow("half parsed: inside") << 3 << 500u << 10.01 << 250;
}

void PlotsTest::PickLandsOnTheNearestRecordTime()
{
    QFETCH(int, Kind);
    QFETCH(uint, Parsed);
    QFETCH(double, X);
    QFETCH(int, Expected);
    // Indexed by Kind, in the order used by the rows.
    const std::function<double(int)> Times[] = {
        [](int I) { return I * 0.04; },
        [](int I) { return I * 0.04 + (I < 500 ? 0 : 5); },
        [](int I) { return (I % 500) * 0.04 + (I < 500 ? 0 : 0.01); },
        [](int I) { return I < 500 ? I * 0.04 : 20 + (I - 500) * 0.01; },
        [](int I) { return I == 300 ? qQNaN() : I * 0.04; },
        [](int I) { return I * 0.02; },
    };
    Fixture F(1000, 40, Parsed);
    // Replaces the seconds of the parsed frames only. The duration stays at 40 s, so the average
    // rate is still 25 frames a second whatever the times say.
    for (uint32_t I = 0; I < Parsed; ++I)
        F.Stats()->x[0][I] = Times[Kind](int(I));
    QCOMPARE(F.Panel->XAxisKind, 0);
    F.Panel->plot_moved(QPointF(X, 0.5));
    QCOMPARE(F.Panel->Position, Expected);
}

// The pickers of the shown panel report to the panel: a click once on release, a drag on
// every movement and once more on release.
void PlotsTest::PressAndDragOnCanvasPick()
{
    Fixture F(1000, 40, 1000);
    // On the frames axis a position on the canvas maps straight to a frame number, which lets
    // FrameAt work out the expected picks.
    F.Panel->XAxis_Kind->setCurrentIndex(1);
    F.Panel->resize(1200, 700);
    F.Panel->RebuildLayout();
    F.Panel->show();
    // The map from pixels to frames depends on the width of the canvas, so the window is exposed,
    // the plots aligned and pending events handled before the map is read.
    QVERIFY(QTest::qWaitForWindowExposed(F.Panel.get()));
    F.Panel->AlignPlots();
    QCoreApplication::processEvents();

    QwtPlot* Plot = F.Plot(8);
    QWidget* Canvas = Plot->canvas();
    const QwtScaleMap Map = Plot->canvasMap(QwtPlot::xBottom);
    // The canvas reaches a little past the last frame; a pick there selects the last frame.
    auto FrameAt = [&](int Px) { return std::min(int(std::trunc(Map.invTransform(Px))), 999); };
    const int Y = Canvas->height() / 2;
    // C lies three pixels from the right edge, where the axis may already be past the last frame.
    const QPoint A(Canvas->width() / 4, Y), B(Canvas->width() / 2, Y), C(Canvas->width() - 3, Y);
    // Makes sure that A and B stand for different frames and that A is not frame 0, so the picks
    // below can be told apart.
    QVERIFY(FrameAt(A.x()) > 0 && FrameAt(A.x()) < FrameAt(B.x()));

    QSignalSpy Picked(F.Panel.get(), &Plots::FramePicked);
    QTest::mouseClick(Canvas, Qt::LeftButton, Qt::NoModifier, A);
    QCOMPARE(Picked.count(), 1);
    QCOMPARE(Picked[0][0].toInt(), FrameAt(A.x()));
    QCOMPARE(F.Panel->Position, FrameAt(A.x()));

    Picked.clear();
    QTest::mousePress(Canvas, Qt::LeftButton, Qt::NoModifier, A);
    for (const QPoint& P : {B, C}) {
        // A move has no button of its own, but the left one is given as held, which makes it a
        // drag.
        QMouseEvent Move(QEvent::MouseMove, P, Canvas->mapToGlobal(P), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // Delivered at once, so both moves have been handled before the button is released.
        QApplication::sendEvent(Canvas, &Move);
    }
    QTest::mouseRelease(Canvas, Qt::LeftButton, Qt::NoModifier, C);
    // The press adds no pick: one comes from each of the two moves and one from the release, which
    // repeats C.
    QCOMPARE(Picked.count(), 3);
    QCOMPARE(Picked[0][0].toInt(), FrameAt(B.x()));
    QCOMPARE(Picked[1][0].toInt(), FrameAt(C.x()));
    QCOMPARE(Picked[2][0].toInt(), FrameAt(C.x()));
    QCOMPARE(F.Panel->Position, FrameAt(C.x()));
}

void PlotsTest::VisibleRange_data()
{
    QTest::addColumn<int>("Kind");
    QTest::addColumn<uint>("Factor");
    QTest::addColumn<int>("Start");
    QTest::addColumn<double>("Lo");
    QTest::addColumn<double>("Hi");

    QTest::newRow("frames: whole file") << 1 << 1u << 0 << 0.0 << 1000.0;
    // At factor 2 the view is 500 frames wide, so the last possible start is 500 and 900 is
    // brought back to it.
    QTest::newRow("frames: start clamped") << 1 << 2u << 900 << 500.0 << 1000.0;
    // At factor 4 the view is 250 frames wide and fits from 100 to 350.
    QTest::newRow("frames: inside") << 1 << 4u << 100 << 100.0 << 350.0;
    QTest::newRow("frames: negative start") << 1 << 2u << -5 << 0.0 << 500.0;
    QTest::newRow("seconds: start clamped") << 0 << 2u << 900 << 20.0 << 40.0;
    // The same frames 100 to 350 as above, at 25 a second.
    QTest::newRow("seconds: inside") << 0 << 4u << 100 << 4.0 << 14.0;
}

void PlotsTest::VisibleRange()
{
    QFETCH(int, Kind);
    QFETCH(uint, Factor);
    QFETCH(int, Start);
    QFETCH(double, Lo);
    QFETCH(double, Hi);

    Fixture F(1000, 40, 1000);
    F.Panel->RebuildLayout();
    F.Panel->XAxis_Kind->setCurrentIndex(Kind);
    // The factor comes first, since SetVisibleStart derives the width of the view and the last
    // possible start from it.
    F.Panel->ZoomFactor = Factor;
    F.Panel->SetVisibleStart(Start);
    // The bottom range is set on all plots, although only the axis row displays a bottom axis.
    for (int G = 0; G < GroupCount; ++G)
        CompareInterval(F.Plot(G)->axisInterval(QwtPlot::xBottom), Lo, Hi);
    // The left axes keep their range and get their steps back.
    CompareInterval(F.Plot(0)->axisInterval(QwtPlot::yLeft), 0, 255);
    QCOMPARE(F.Plot(0)->axisStepSize(QwtPlot::yLeft), 85.0);
}

void PlotsTest::RowsFollowGroupOrder()
{
    Fixture F(1000, 40, 100);
    QList<int> All;
    for (int G = 0; G < GroupCount; ++G)
        All.append(G);
    // With no flag changed, each group has a row.
    F.Panel->RebuildLayout();
    QCOMPARE(F.RowGroups(), All);

    // Only the axis row is left: its plot and the selector, no legend.
    F.ShowOnly({});
    QCOMPARE(F.RowGroups(), QList<int>{AxisGroup});
    QHBoxLayout* AxisRow = F.Panel->Rows[AxisGroup];
    QCOMPARE(AxisRow->count(), 3);
    QCOMPARE(AxisRow->itemAt(0)->widget(), F.Panel->Fillers[AxisGroup]);
    QCOMPARE(AxisRow->itemAt(1)->widget(), static_cast<QWidget*>(F.Plot(AxisGroup)));
    QCOMPARE(AxisRow->itemAt(2)->widget(), static_cast<QWidget*>(F.Panel->XAxis_Kind));
    // The panel is never shown in this test, so visibility is asked relative to it; isVisible
    // would be false for all its widgets.
    QVERIFY(F.Panel->XAxis_Kind->isVisibleTo(F.Panel.get()));
    QVERIFY(!F.Panel->Legends[AxisGroup]->isVisibleTo(F.Panel.get()));
    for (int G = 0; G < AxisGroup; ++G) {
        // A hidden group has no row at all, not merely an empty one.
        QVERIFY(!F.Panel->Rows[G]);
        QVERIFY(!F.Plot(G)->isVisibleTo(F.Panel.get()));
        QVERIFY(!F.Panel->Legends[G]->isVisibleTo(F.Panel.get()));
    }

    // Listed in reverse on purpose: the rows still come in group order.
    F.ShowOnly({11, 10});
    QCOMPARE(F.RowGroups(), (QList<int>{10, 11, AxisGroup}));
    // Kept so that the next rebuild can be checked for leaving this row in place.
    QHBoxLayout* HeadRow = F.Panel->Rows[10];
    QCOMPARE(HeadRow->itemAt(2)->widget(), static_cast<QWidget*>(F.Panel->Legends[10]));
    QVERIFY(F.Panel->Legends[10]->isVisibleTo(F.Panel.get()));

    // Re-shown groups go to their group position; existing rows stay as they are.
    F.ShowOnly({0, 8, 10, 11});
    QCOMPARE(F.RowGroups(), (QList<int>{0, 8, 10, 11, AxisGroup}));
    // The same pointers as before show that the rows were not made anew when others were inserted
    // around them.
    QCOMPARE(F.Panel->Rows[10], HeadRow);
    QCOMPARE(F.Panel->Rows[AxisGroup], AxisRow);
    // The four plot rows share the spare height equally, and the axis row at the bottom takes none
    // of it.
    for (int I = 0; I < 5; ++I)
        QCOMPARE(F.Panel->Layout->stretch(I), I < 4 ? 1 : 0);

    // A hidden group is not refreshed; showing it refreshes it.
    const double Applied = F.Panel->LastYMax[3];
    F.Stats()->GroupMax[3] = 90;
    F.Panel->RefreshPlots();
    QCOMPARE(F.Panel->LastYMax[3], Applied);
    F.ShowOnly({0, 3, 8, 10, 11});
    QCOMPARE(F.RowGroups(), (QList<int>{0, 3, 8, 10, 11, AxisGroup}));
    // Rebuilding the layout was enough to apply the 90; no further refresh was called.
    QCOMPARE(F.Panel->LastYMax[3], 90.0);
}

void PlotsTest::AxisKindRebindsCurves_data()
{
    QTest::addColumn<uint>("Factor");
    QTest::addColumn<int>("Position");
    QTest::addColumn<double>("FramesLo");
    QTest::addColumn<double>("FramesHi");

    QTest::newRow("whole file") << 1u << 0 << 0.0 << 1000.0;
    // The view is 500 frames wide and centred on the position, from 300 - 250 to 300 + 250.
    QTest::newRow("zoomed around the position") << 2u << 300 << 50.0 << 550.0;
    // Centring on 900 would give 650 to 1150, so the view is moved back to end at frame 1000.
    QTest::newRow("zoomed near the end") << 2u << 900 << 500.0 << 1000.0;
}

void PlotsTest::AxisKindRebindsCurves()
{
    QFETCH(uint, Factor);
    QFETCH(int, Position);
    QFETCH(double, FramesLo);
    QFETCH(double, FramesHi);

    // Only 600 of the 1000 frames are parsed: the curves hold 600 points while the bottom axes
    // still span the whole file.
    Fixture F(1000, 40, 600);
    F.Panel->RebuildLayout();
    // Set directly and without SetVisibleStart, so the range checked below comes from the change
    // of axis kind alone.
    F.Panel->ZoomFactor = Factor;
    F.Panel->Position = Position;
    // Every curve, shown or not, reads the statistics arrays in place.
    auto CheckBinding = [&](int Kind) {
        for (int G = 0; G < GroupCount; ++G)
            for (int J = 0; J < GroupCurveCount[G]; ++J) {
                // This Qwt type keeps the pointers it is given and copies nothing, so comparing
                // addresses proves the curve reads the live arrays.
                auto* Data = dynamic_cast<QwtCPointerData*>(F.Panel->Curves[G][J]->data());
                QVERIFY(Data);
                QCOMPARE(Data->xData(), static_cast<const double*>(F.Stats()->x[Kind]));
                // The curves of a group are consecutive series, counted from the group's first.
                QCOMPARE(Data->yData(),
                         static_cast<const double*>(F.Stats()->y[GroupFirstStat[G] + J]));
                QCOMPARE(Data->size(), size_t(600));
            }
    };
    auto CheckRange = [&](double Lo, double Hi) {
        for (int G = 0; G < GroupCount; ++G)
            CompareInterval(F.Plot(G)->axisInterval(QwtPlot::xBottom), Lo, Hi);
    };

    // One group is hidden so that the checks also cover plots without a row.
    F.Panel->GroupVisible[5] = false;
    F.Panel->RebuildLayout();
    F.Panel->XAxis_Kind->setCurrentIndex(1);
    QCOMPARE(F.Panel->XAxisKind, 1);
    CheckBinding(1);
    CheckRange(FramesLo, FramesHi);
    // Changing the axis kind moves the view but not the selected frame.
    QCOMPARE(F.Panel->Position, Position);

    F.Panel->XAxis_Kind->setCurrentIndex(0);
    QCOMPARE(F.Panel->XAxisKind, 0);
    CheckBinding(0);
    // The same frames in seconds: 50 to 550 become 2 to 22.
    CheckRange(FramesLo * 40 / 1000, FramesHi * 40 / 1000);
}

// Supplies a main function with the QApplication that widgets need. The moc output is included
// because the class is declared in a source file.
QTEST_MAIN(PlotsTest)
#include "PlotsTest.moc"
