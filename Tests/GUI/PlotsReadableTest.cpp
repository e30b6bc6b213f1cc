// The plots readable for everyone: the pens of the curves sharing a plot stay apart under the
// simulated colour-vision deficiencies, and with every group shown on a desk screen, a laptop
// and a laptop at 200 % each legend shows all of its entries without scrolling and no two
// left-axis labels overlap.
#include "MainWindow.h"
#include "Plots.h"
#include "StatisticsFiles.h"
#include "StatsText.h"
#include "mainwindow_Ui.h"

#include <QCheckBox>
#include <QFile>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Machado, Oliveira and Fernandes (2009) at full severity, on linear RGB.
const Matrix Protanopia = {{{0.152286, 1.052583, -0.204868},
                            {0.114503, 0.786281, 0.099216},
                            {-0.003882, -0.048116, 1.051998}}};
const Matrix Deuteranopia = {{{0.367322, 0.860646, -0.227968},
                              {0.280085, 0.672501, 0.047413},
                              {-0.011820, 0.042940, 0.968881}}};
const Matrix Tritanopia = {{{1.255528, -0.076749, -0.178779},
                            {-0.078411, 0.930809, 0.147602},
                            {0.004733, 0.691367, 0.303900}}};

double Linear(int Code)
{
    const double C = Code / 255.0;
    return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
}

double Encoded(double V)
{
    V = std::clamp(V, 0.0, 1.0);
    return 255 * (V <= 0.0031308 ? 12.92 * V : 1.055 * std::pow(V, 1 / 2.4) - 0.055);
}

// The colour as seen with the deficiency of M, in sRGB codes.
std::array<double, 3> Seen(const QColor& C, const Matrix& M)
{
    const double L[3] = {Linear(C.red()), Linear(C.green()), Linear(C.blue())};
    std::array<double, 3> Out;
    for (int I = 0; I < 3; ++I)
        Out[I] = Encoded(M[I][0] * L[0] + M[I][1] * L[1] + M[I][2] * L[2]);
    return Out;
}

// The smallest distance, in sRGB codes, between A and B as the three deficiencies see them.
double SimulatedDistance(const QColor& A, const QColor& B)
{
    double Least = 1e9;
    for (const Matrix* M : {&Protanopia, &Deuteranopia, &Tritanopia}) {
        const auto SA = Seen(A, *M);
        const auto SB = Seen(B, *M);
        Least = std::min(Least, std::hypot(SA[0] - SB[0], SA[1] - SB[1], SA[2] - SB[2]));
    }
    return Least;
}

// Statistics whose groups span 0 .. 5, 0 .. 0.05 and 0 .. 200: short plots get both many
// natural steps and long labels.
double Spans(int I, int S)
{
    const double Scales[3] = {1, 0.01, 40};
    return (I + S) % 6 * Scales[S % 3];
}

}  // namespace

class PlotsReadableTest : public QObject {
    Q_OBJECT

private slots:
    void PensStayApartForColourBlindUsers_data();
    void PensStayApartForColourBlindUsers();
    void LegendsAndLeftAxesFitEveryScreen_data();
    void LegendsAndLeftAxesFitEveryScreen();
};

void PlotsReadableTest::PensStayApartForColourBlindUsers_data()
{
    QTest::addColumn<int>("Group");
    for (int G = 0; G < AxisGroup; ++G)
        if (GroupCurveCount[G] > 1)
            QTest::newRow(SeriesName(GroupFirstStat[G])) << G;
}

// Curves of one plot with the same pen are one role (the outer or inner pair of Y, U and V);
// pens of different roles differ by at least 100 sRGB codes under each simulation, or in
// line style or width.
void PlotsReadableTest::PensStayApartForColourBlindUsers()
{
    QFETCH(int, Group);
    Plots Panel(nullptr, nullptr);
    double Least = 1e9;
    QString Closest;
    for (int A = 0; A < GroupCurveCount[Group]; ++A)
        for (int B = A + 1; B < GroupCurveCount[Group]; ++B) {
            const QPen PA = Panel.Curves[Group][A]->pen();
            const QPen PB = Panel.Curves[Group][B]->pen();
            if (PA == PB || PA.style() != PB.style() || PA.widthF() != PB.widthF())
                continue;
            const double D = SimulatedDistance(PA.color(), PB.color());
            if (D < Least) {
                Least = D;
                Closest = Panel.Curves[Group][A]->title().text() + QLatin1Char('/') +
                          Panel.Curves[Group][B]->title().text();
            }
        }
    qInfo("%s: least simulated distance %.0f (%s)", SeriesName(GroupFirstStat[Group]), Least,
          qPrintable(Closest));
    QVERIFY2(Least >= 100, qPrintable(Closest + QStringLiteral(": ") + QString::number(Least)));
}

void PlotsReadableTest::LegendsAndLeftAxesFitEveryScreen_data()
{
    QTest::addColumn<QSize>("Size");
    QTest::addColumn<bool>("AllGroups");
    // 1366 x 768 at 200 % lays out in 683 x 384 logical pixels.
    QTest::newRow("1920x1080, all groups") << QSize(1920, 1080) << true;
    QTest::newRow("1366x768, all groups") << QSize(1366, 768) << true;
    QTest::newRow("683x384, all groups") << QSize(683, 384) << true;
    QTest::newRow("683x384, default groups") << QSize(683, 384) << false;
}

void PlotsReadableTest::LegendsAndLeftAxesFitEveryScreen()
{
    QFETCH(QSize, Size);
    QFETCH(bool, AllGroups);
    QTemporaryDir Dir;
    MainWindow W;
    W.FileName = WriteStatistics(Dir, QStringLiteral("levels.csv"), 250, Spans);
    W.OpenFile();
    QTRY_COMPARE(W.statusBar()->currentMessage(), QStringLiteral("Parsing complete"));
    if (AllGroups)
        for (QCheckBox* Box : W.findChildren<QCheckBox*>())
            Box->setChecked(true);
    W.resize(Size);
    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    QTest::qWait(50);  // the legends given their columns, the rows lined up again

    Plots* Panel = W.PlotsArea;
    int Shown = 0;
    for (int G = 0; G < AxisGroup; ++G) {
        if (!Panel->PlotWidgets[G]->isVisible())
            continue;
        ++Shown;
        const QString Name = QString::fromLatin1(SeriesName(GroupFirstStat[G]));
        // The legend never scrolls; the entries it shows lie whole inside it, all of them
        // wherever the rows of its most columns fit (else the hover readout names the rest).
        QwtLegend* Legend = Panel->Legends[G];
        const auto* Area = Legend->findChild<QScrollArea*>();
        QVERIFY(Area);
        QVERIFY2(!Area->verticalScrollBar()->isVisible(), qPrintable(Name));
        const QLayout* Entries = Legend->contentsWidget()->layout();
        QCOMPARE(Entries->count(), GroupCurveCount[G]);
        int Visible = 0, Row = 0;
        for (int I = 0; I < Entries->count(); ++I) {
            const QWidget* Entry = Entries->itemAt(I)->widget();
            Row = std::max(Row, Entry->sizeHint().height());
            if (!Entry->isVisible())
                continue;
            ++Visible;
            const QRect InView(Entry->mapTo(Area->viewport(), QPoint()), Entry->size());
            QVERIFY2(Area->viewport()->rect().contains(InView), qPrintable(Name));
        }
        const int Rows = (GroupCurveCount[G] + 2) / 3;  // in three columns at most
        qInfo("%s: plot %d px high, legend %d x %d, %d of %d entries", qPrintable(Name),
              Panel->PlotWidgets[G]->height(), Legend->width(), Legend->height(), Visible,
              GroupCurveCount[G]);
        if (Area->viewport()->height() >= Rows * Row)
            QVERIFY2(Visible == GroupCurveCount[G], qPrintable(Name));

        // The left axis' labels stand apart by at least their own height, and inside their
        // plot's height, clear of the labels of the plots above and below.
        const QwtPlot* Plot = Panel->PlotWidgets[G];
        const QwtScaleWidget* Axis = Plot->axisWidget(QwtPlot::yLeft);
        const QwtScaleDraw* Draw = Axis->scaleDraw();
        const QwtScaleMap Map = Draw->scaleMap();  // where the axis draws its labels
        const QList<double> Ticks =
            Plot->axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick);
        for (double Tick : Ticks) {
            const double Height = Draw->labelRect(Axis->font(), Tick).height();
            const int Y = Axis->mapTo(Plot, QPoint(0, int(std::lround(Map.transform(Tick))))).y();
            QVERIFY2(Y - Height / 2 >= -1 && Y + Height / 2 <= Plot->height() + 1,
                     qPrintable(QStringLiteral("%1: %2 at %3 of %4 px")
                                    .arg(Name)
                                    .arg(Tick)
                                    .arg(Y)
                                    .arg(Plot->height())));
        }
        for (int I = 1; I < Ticks.size(); ++I) {
            const double Apart = std::abs(Map.transform(Ticks[I]) - Map.transform(Ticks[I - 1]));
            const double Height = Draw->labelRect(Axis->font(), Ticks[I]).height();
            QVERIFY2(Apart >= Height, qPrintable(QStringLiteral("%1: %2 and %3, %4 px apart")
                                                     .arg(Name)
                                                     .arg(Ticks[I - 1])
                                                     .arg(Ticks[I])
                                                     .arg(Apart)));
        }
        // A plot tall enough for three labels keeps at least two.
        if (Plot->canvas()->height() >= 3 * Axis->fontMetrics().height())
            QVERIFY2(Ticks.size() >= 2, qPrintable(Name));
    }
    // The sound's groups stand only for a file with sound.
    const int Picture =
        int(std::count_if(std::begin(PlotGroups), std::begin(PlotGroups) + AxisGroup,
                          [](const PlotGroup& G) { return G.Sound == Sound_None; }));
    QCOMPARE(Shown, AllGroups ? Picture : 4);
}

QTEST_MAIN(PlotsReadableTest)
#include "PlotsReadableTest.moc"
