#include "Plots.h"

#include "Control.h"
#include "EnvelopeCurve.h"
#include "FileRecord.h"
#include "FrameTime.h"
#include "FrameStats.h"
#include "Info.h"
#include "Preview.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <qwt_legend.h>
#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Curve pens by the number of curves in the group.
QColor CurveColor(int Curves, int J)
{
    if (Curves == 5) {
        const QColor Colors[5] = {QColor(255, 0, 0), QColor(0, 102, 0), QColor(0, 0, 0),
                                  QColor(0, 255, 0), QColor(255, 0, 0)};
        return Colors[J];
    }
    if (Curves == 3 && J > 0)
        return QColor(128, 128, 128);
    return QColor(0, 0, 0);
}

// The largest step of the form floor(B * 10^k) / 10^k, k = 0 .. 6, that is not 0; 0 when
// every one is 0.
double RoundedStep(double B)
{
    double Step = std::floor(B);
    for (double Scale = 10; Step == 0 && Scale <= 1000000; Scale *= 10)
        Step = std::floor(B * Scale) / Scale;
    return Step;
}

}  // namespace

Plots::Plots(QWidget* Parent, FileRecord* Record_) : QWidget(Parent), Record(Record_)
{
    std::fill(std::begin(GroupVisible), std::end(GroupVisible), true);
    for (int G = 0; G < GroupCount; ++G)
        CreatePlot(G);

    XAxis_Kind = new QComboBox(this);
    XAxis_Kind->setObjectName(QStringLiteral("XAxis_Kind"));
    XAxis_Kind->hide();
    XAxis_Kind->addItem(tr("Seconds"));
    XAxis_Kind->addItem(tr("Frames"));
    XAxis_Kind->setCurrentIndex(XAxisKind);
    connect(XAxis_Kind, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Plots::on_XAxis_Kind_currentIndexChanged);
}

Plots::~Plots()
{
    for (int G = 0; G < GroupCount; ++G) {
        delete Rows[G];
        delete Fillers[G];
        delete PlotWidgets[G];
        delete Legends[G];
    }
}

void Plots::SetFullBottomScale(int G)
{
    const ffmpeg_BasicInfo* Info = Record ? Record->BasicInfo : nullptr;
    double Max = 0;
    if (Info)
        Max = XAxisKind == 0 ? Info->Duration : double(Info->FrameCount);
    PlotWidgets[G]->setAxisScale(QwtPlot::xBottom, 0, Max);
}

void Plots::CreatePlot(int G)
{
    if (!Fillers[G]) {
        Fillers[G] = new QWidget(this);
        Fillers[G]->hide();
    }

    QwtPlot* Plot = new QwtPlot(this);
    PlotWidgets[G] = Plot;
    Plot->hide();
    Plot->setMinimumHeight(1);
    Plot->enableAxis(QwtPlot::xBottom, G == AxisGroup);
    Plot->setAxisMaxMajor(QwtPlot::yLeft, 1);
    Plot->setAxisMaxMinor(QwtPlot::yLeft, 0);
    SetFullBottomScale(G);
    if (GroupCurveCount[G] > 3)
        Plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* Grid = new QwtPlotGrid;
    Grid->enableXMin(true);
    Grid->enableYMin(true);
    Grid->setMajorPen(QColor(128, 128, 128), 0, Qt::DotLine);
    Grid->setMinorPen(QColor(160, 160, 164), 0, Qt::DotLine);
    Grid->attach(Plot);

    for (int J = 0; J < GroupCurveCount[G]; ++J) {
        QwtPlotCurve* Curve =
            new EnvelopeCurve(QString::fromLatin1(StatNames[GroupFirstStat[G] + J]));
        Curve->setPen(CurveColor(GroupCurveCount[G], J), 0, Qt::SolidLine);
        Curve->setRenderHint(QwtPlotItem::RenderAntialiased);
        Curve->setZ(Curve->z() - J);  // earlier curves are drawn over later ones
        Curve->attach(Plot);
        Curves[G][J] = Curve;
    }

    // The legend is a widget of its own in the row, fed by the plot.
    QwtLegend* Legend = new QwtLegend(this);
    Legends[G] = Legend;
    Legend->hide();
    Legend->setMinimumHeight(1);
    Legend->setMaxColumns(1);
    QFont Font = Legend->font();
    Font.setPointSize(6);
    Legend->setFont(Font);
    connect(Plot, &QwtPlot::legendDataChanged, Legend, &QwtLegend::updateLegend);
    for (QwtPlotItem* Item : Plot->itemList())
        Plot->updateLegend(Item);

    QwtPlotPicker* Picker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft,
                                              QwtPicker::CrossRubberBand,
                                              QwtPicker::AlwaysOn, Plot->canvas());
    Pickers[G] = Picker;
    Picker->setStateMachine(new QwtPickerDragPointMachine);
    Picker->setRubberBandPen(QPen(QColor(0, 255, 0)));
    Picker->setTrackerPen(QPen(Qt::white));
    connect(Picker, QOverload<const QPointF&>::of(&QwtPlotPicker::moved), this,
            &Plots::plot_moved);
    connect(Picker, QOverload<const QPointF&>::of(&QwtPlotPicker::selected), this,
            &Plots::plot_moved);
}

void Plots::RefreshPlots()
{
    for (int G = 0; G < GroupCount; ++G)
        if (PlotWidgets[G]->isVisibleTo(this))
            RefreshPlot(G);
}

void Plots::BindCurves(int G)
{
    const ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    if (!Stats)
        return;
    for (int J = 0; J < GroupCurveCount[G]; ++J)
        Curves[G][J]->setRawSamples(Stats->x[XAxisKind], Stats->y[GroupFirstStat[G] + J],
                                    int(Stats->ParsedCount));
}

void Plots::RefreshPlot(int G)
{
    ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    QwtPlot* Plot = PlotWidgets[G];
    double M = Stats ? Stats->GroupMax[G] : 0;
    if (M == 0) {
        Plot->setAxisScale(QwtPlot::yLeft, 0, 1, 1);
    } else if (M > LastYMax[G]) {
        double Step = RoundedStep(G == 7 ? M / 2 : M / 3);
        // The difference groups (YDiff .. Diffs) are capped at the 8-bit range.
        if (G >= 3 && G <= 7 && M > 255) {
            Stats->GroupMax[G] = 255;
            M = 255;
            Step = 83;
        }
        if (Step != 0) {
            LastYMax[G] = M;
            Plot->setAxisScale(QwtPlot::yLeft, 0, M, Step);
        }
    }
    BindCurves(G);
    Plot->replot();
}

void Plots::SetVisibleStart(int Start)
{
    const uint32_t Visible = FrameCount / std::max<uint32_t>(ZoomFactor, 1);
    uint32_t First = Start > 0 ? uint32_t(Start) : 0;
    if (uint64_t(First) + Visible > FrameCount)
        First = FrameCount - Visible;

    double A = First;
    double W = Visible;
    if (XAxisKind == 0) {
        const double Duration = Record && Record->BasicInfo ? Record->BasicInfo->Duration : 0;
        A = FrameCount ? First * Duration / FrameCount : 0;
        W = FrameCount ? Visible * Duration / FrameCount : 0;
    }
    for (QwtPlot* Plot : PlotWidgets) {
        Plot->setAxisScale(QwtPlot::xBottom, A, A + W);
        const QwtInterval Y = Plot->axisInterval(QwtPlot::yLeft);
        Plot->setAxisScale(QwtPlot::yLeft, Y.minValue(), Y.maxValue());
        Plot->replot();
    }

    std::fill(std::begin(LastYMax), std::end(LastYMax), 0.0);
    RefreshPlots();
}

void Plots::RebuildLayout()
{
    if (!Layout) {
        Layout = new QVBoxLayout(this);
        Layout->setSpacing(0);
        Layout->setContentsMargins(0, 0, 0, 0);
    }

    int R = 0;
    for (int G = 0; G < GroupCount; ++G) {
        if (GroupVisible[G] || G == AxisGroup) {
            if (!Rows[G]) {
                Rows[G] = new QHBoxLayout;
                Rows[G]->setSpacing(0);
                Rows[G]->setContentsMargins(0, 0, 0, 0);
                Rows[G]->addWidget(Fillers[G]);
                Rows[G]->addWidget(PlotWidgets[G], 1);
                RefreshPlot(G);
                QWidget* Right = Legends[G];
                if (G == AxisGroup) {
                    // The axis row is only as high as its bottom axis.
                    PlotWidgets[G]->setMaximumHeight(
                        PlotWidgets[G]->axisWidget(QwtPlot::xBottom)->height());
                    Right = XAxis_Kind;
                }
                Right->setContentsMargins(0, 0, 0, 0);
                Rows[G]->addWidget(Right);
                Layout->insertLayout(R, Rows[G], G == AxisGroup ? 0 : 1);
                Fillers[G]->show();
                PlotWidgets[G]->show();
                Right->show();
            }
            ++R;
        } else {
            Fillers[G]->hide();
            PlotWidgets[G]->hide();
            Legends[G]->hide();
            if (Rows[G]) {
                Layout->removeItem(Rows[G]);
                delete Rows[G];
                Rows[G] = nullptr;
            }
        }
    }
    setLayout(Layout);  // already the panel's layout: no change

    RefreshPlots();
}

void Plots::AlignPlots()
{
    int W = 0;
    for (QwtPlot* Plot : PlotWidgets)
        W = std::max(W, Plot->axisWidget(QwtPlot::yLeft)->width());
    for (int G = 0; G < GroupCount; ++G)
        Fillers[G]->setFixedWidth(W - PlotWidgets[G]->axisWidget(QwtPlot::yLeft)->width());

    int L = XAxis_Kind->width();
    for (int G = 0; G < AxisGroup; ++G)
        L = std::max(L, Legends[G]->width());
    for (int G = 0; G < AxisGroup; ++G)
        Legends[G]->setFixedWidth(L);
    XAxis_Kind->setFixedWidth(L);

    for (QwtPlot* Plot : PlotWidgets)
        Plot->replot();
}

void Plots::plot_moved(const QPointF& Pos)
{
    double X = Pos.x();
    if (X < 0)
        X = 0;
    // Without frames, or in seconds without a record time or a duration, no frame can be
    // named.
    if (FrameCount == 0 || std::isnan(X))
        return;
    double Frame;
    if (XAxisKind == 0) {
        // The frame drawn nearest the pointer, by the record times the curves are drawn at.
        const int64_t Found = Times.Find(Record, X);
        if (Found < 0)
            return;
        Frame = double(Found);
    } else if (XAxisKind == 1) {
        Frame = std::trunc(X);
    } else {
        return;
    }
    GoTo(Frame);
}

void Plots::GoTo(double Frame)
{
    if (FrameCount == 0 || std::isnan(Frame))
        return;
    const double Last = std::min<double>(FrameCount - 1, std::numeric_limits<int32_t>::max());
    Position = int32_t(std::clamp(Frame, 0.0, Last));  // also catches an infinite Frame

    MoveNeighbours(Position);
    emit FramePicked(Position);
}

void Plots::MoveNeighbours(int Frame)
{
    if (PreviewPanel) {
        PreviewPanel->Position = Frame;
        // With a frame viewer open, a pick pauses the playback first.
        if (PreviewPanel->FrameViewer && ControlPanel)
            ControlPanel->on_OM_clicked();
        PreviewPanel->Update();
    }
    if (ControlPanel) {
        ControlPanel->Position = Frame;
        ControlPanel->Update();
    }
    if (InfoPanel) {
        InfoPanel->Position = Frame;
        InfoPanel->Update();
    }
}

void Plots::on_XAxis_Kind_currentIndexChanged(int index)
{
    if (index != 0 && index != 1)  // no item selected: the axis stays as it is
        return;
    XAxisKind = index;
    for (int G = 0; G < GroupCount; ++G) {
        SetFullBottomScale(G);
        BindCurves(G);
        PlotWidgets[G]->replot();
    }

    const uint32_t Half = (FrameCount / std::max<uint32_t>(ZoomFactor, 1)) / 2;
    const int Start = Position > 0 && uint32_t(Position) > Half ? int(Position - Half) : 0;
    SetVisibleStart(Start);
}
