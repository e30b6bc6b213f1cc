#include "Plots.h"

#include "Control.h"
#include "EnvelopeCurve.h"
#include "FileRecord.h"
#include "FrameStats.h"
#include "FrameTime.h"
#include "Info.h"
#include "PlotItems.h"
#include "Preview.h"
#include "SoundCurves.h"
#include "SuspectReport.h"
#include "ValueText.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qwt_legend.h>
#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Curve pens of group G, from the Okabe-Ito palette, so that the curves sharing a plot stay
// apart for the common colour-vision deficiencies (protanopia, deuteranopia, tritanopia):
// blue and vermillion differ along the blue-yellow axis and in lightness, and both stand
// well off black. The level plots draw their outer pair (MIN, MAX) in vermillion, their
// inner pair (LOW, HIGH) in blue and the average in black; a pair of curves told apart (the
// two heads' differences YDIF1 and YDIF2, the chroma differences UDIF and VDIF after YDIF)
// is blue and vermillion.
QColor CurveColor(int G, int J)
{
    const QColor Blue(0, 114, 178);
    const QColor Vermillion(213, 94, 0);
    const QColor Black(0, 0, 0);
    switch (PlotGroups[G].Pens) {
    case Pens_Levels: {
        const QColor Colors[5] = {Vermillion, Blue, Black, Blue, Vermillion};
        return Colors[std::min(J, 4)];
    }
    case Pens_Pair:
        return J == 0 ? Blue : Vermillion;
    case Pens_OneAndPair:
        return J == 0 ? Black : J == 1 ? Blue : Vermillion;
    case Pens_Single:
        break;
    }
    return Black;
}

// The pens of the sound's curves: a colour per channel, pair or stream (the Okabe-Ito
// palette, round again past eight), so that channels beside each other stay apart; a level
// group draws its channel's peak solid and its RMS dotted, in the channel's colour.
QPen SoundPen(GroupSound Sound, int J)
{
    static const QColor Colors[] = {{0, 114, 178}, {213, 94, 0},  {0, 158, 115},  {204, 121, 167},
                                    {0, 0, 0},     {230, 159, 0}, {86, 180, 233}, {160, 140, 20}};
    const int Index = Sound == Sound_Levels ? J / 2 : J;
    QPen Pen(Colors[Index % int(std::size(Colors))], 0,
             Sound == Sound_Levels && J % 2 ? Qt::DotLine : Qt::SolidLine);
    return Pen;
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
    SetBottomScale(PlotWidgets[G], 0, Max);
}

void Plots::SetBottomScale(QwtPlot* Plot, double A, double B)
{
    const int MaxMajor = Plot->axisMaxMajor(QwtPlot::xBottom);
    const double Step =
        XAxisKind == 0 ? TimeAxisStep(B - A, MaxMajor) : FrameAxisStep(B - A, MaxMajor);
    Plot->setAxisScale(QwtPlot::xBottom, A, B, B > A ? Step : 0);
}

double Plots::FrameX(long long Frame) const
{
    if (XAxisKind == 1)
        return double(Frame);
    return FrameTime(Record, int(std::clamp<long long>(Frame, 0, INT32_MAX)));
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
    if (GroupCurveCount[G] > 3 || PlotGroups[G].Sound == Sound_Levels)
        Plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* Grid = new QwtPlotGrid;
    Grid->enableXMin(true);
    Grid->enableYMin(true);
    Grid->setMajorPen(QColor(128, 128, 128), 0, Qt::DotLine);
    Grid->setMinorPen(QColor(160, 160, 164), 0, Qt::DotLine);
    Grid->attach(Plot);

    if (G != AxisGroup) {
        Bands[G] = new SuspectRunBands([this] {
            std::vector<std::pair<double, double>> Ranges;
            Ranges.reserve(SuspectRunFrames.size());
            const double Half = XAxisKind == 1 ? 0.5 : 0;
            for (const auto& [First, Last] : SuspectRunFrames)
                Ranges.emplace_back(FrameX(First) - Half, FrameX(Last) + Half);
            return Ranges;
        });
        Bands[G]->attach(Plot);
        Markers[G] = new FrameLine(Plot);
    }
    Plot->setAxisScaleDraw(QwtPlot::xBottom, XAxisKind == 0
                                                 ? static_cast<QwtScaleDraw*>(new TimeScaleDraw)
                                                 : new FrameScaleDraw);
    Plot->canvas()->installEventFilter(this);

    if (PlotGroups[G].Unit == Unit_Percent)
        Plot->setAxisScaleDraw(QwtPlot::yLeft, new PercentScaleDraw);
    else if (PlotGroups[G].Unit == Unit_Codes)
        Plot->setAxisScaleDraw(QwtPlot::yLeft, new FieldCodeScaleDraw);
    for (int J = 0; J < GroupCurveCount[G]; ++J) {
        QwtPlotCurve* Curve =
            new EnvelopeCurve(QString::fromLatin1(SeriesName(GroupFirstStat[G] + J)));
        Curve->setPen(CurveColor(G, J), 0, Qt::SolidLine);
        // A code holds until the next frame's.
        if (PlotGroups[G].Unit == Unit_Codes)
            Curve->setStyle(QwtPlotCurve::Steps);
        Curve->setRenderHint(QwtPlotItem::RenderAntialiased);
        Curve->setZ(Curve->z() - J);  // earlier curves are drawn over later ones
        Curve->attach(Plot);
        Curves[G][J] = Curve;
    }

    // The legend is a widget of its own in the row, fed by the plot.
    // Its entries take the columns its height needs (FitLegend on every resize).
    auto* Legend = new CompactLegend(this);
    Legends[G] = Legend;
    Legend->hide();
    Legend->setMinimumHeight(1);
    Legend->setMaxColumns(1);
    QFont Font = Legend->font();
    Font.setPointSize(6);
    Legend->setFont(Font);
    Legend->installEventFilter(this);
    connect(Plot, &QwtPlot::legendDataChanged, Legend, &QwtLegend::updateLegend);
    for (QwtPlotItem* Item : Plot->itemList())
        Plot->updateLegend(Item);

    QwtPlotPicker* Picker = new ReadoutPicker(
        Plot->canvas(), [this, G](const QPointF& Pos) { return HoverText(G, Pos); });
    Pickers[G] = Picker;
    connect(Picker, QOverload<const QPointF&>::of(&QwtPlotPicker::moved), this, &Plots::plot_moved);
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
    if (PlotGroups[G].Sound != Sound_None) {
        BindSoundCurves(G);
        return;
    }
    for (int J = 0; J < GroupCurveCount[G]; ++J)
        Curves[G][J]->setRawSamples(Stats->x[XAxisKind], Stats->y[GroupFirstStat[G] + J],
                                    int(Stats->ShownCount(GroupFirstStat[G] + J)));
}

void Plots::BindSoundCurves(int G)
{
    const ffmpeg_Stats* Stats = Record->Stats;
    const GroupSound Sound = PlotGroups[G].Sound;
    std::vector<int> Columns = SoundCurveColumns(Stats->Audio.Layout, Sound);
    QwtPlot* Plot = PlotWidgets[G];
    if (Columns != SoundColumns[G]) {
        for (QwtPlotCurve* Curve : SoundCurves[G])
            delete Curve;  // detaches it, and its legend entry with it
        SoundCurves[G].clear();
        const std::vector<std::string> Names = Stats->Audio.Layout.ColumnNames();
        for (size_t J = 0; J < Columns.size(); ++J) {
            auto* Curve = new EnvelopeCurve(QString::fromStdString(Names[size_t(Columns[J])]));
            Curve->setPen(SoundPen(Sound, int(J)));
            Curve->setRenderHint(QwtPlotItem::RenderAntialiased);
            Curve->setZ(Curve->z() - double(J));
            Curve->attach(Plot);
            SoundCurves[G].push_back(Curve);
        }
        SoundColumns[G] = std::move(Columns);
        FitLegend(G);
        AlignSoon();
    }
    for (size_t J = 0; J < SoundCurves[G].size(); ++J)
        SoundCurves[G][J]->setRawSamples(Stats->x[XAxisKind], CurveValues(G, int(J)),
                                         int(std::min(Stats->ParsedCount, Stats->AudioCount)));
}

int Plots::CurveCount(int G) const
{
    return PlotGroups[G].Sound == Sound_None ? GroupCurveCount[G] : int(SoundCurves[G].size());
}

const double* Plots::CurveValues(int G, int J) const
{
    const ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    if (!Stats)
        return nullptr;
    if (PlotGroups[G].Sound == Sound_None)
        return Stats->y[GroupFirstStat[G] + J];
    const size_t Column = size_t(SoundColumns[G][size_t(J)]);
    if (Column >= Stats->AudioPlotY.size() || Stats->AudioPlotY[Column].empty())
        return nullptr;
    return Stats->AudioPlotY[Column].data();
}

QString Plots::CurveText(int G, int J, int Frame) const
{
    const ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    if (PlotGroups[G].Sound == Sound_None)
        return StatValueText(GroupFirstStat[G] + J, Stats, Frame);
    return AudioValueText(Stats, SoundColumns[G][size_t(J)], Frame);
}

void Plots::RefreshPlot(int G)
{
    ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    QwtPlot* Plot = PlotWidgets[G];
    double M = Stats ? Stats->GroupMax[G] : 0;
    if (PlotGroups[G].Sound != Sound_None) {
        const SoundAxisRange Range = SoundAxis(PlotGroups[G].Sound);
        if (LeftStep[G] != Range.Step) {
            LeftBottom[G] = Range.Bottom;
            LeftTop[G] = Range.Top;
            LeftStep[G] = Range.Step;
            ApplyLeftScale(G);
        }
    } else if (M == 0) {
        LeftTop[G] = 1;
        LeftStep[G] = 1;
        ApplyLeftScale(G);
    } else if (M > LastYMax[G]) {
        double Step = RoundedStep(M / PlotGroups[G].LeftSteps);
        // The difference groups are capped at the 8-bit range.
        if (PlotGroups[G].Scale == Scale_Differences && M > 255) {
            Stats->GroupMax[G] = 255;
            M = 255;
            Step = 83;
        }
        if (Step != 0) {
            LastYMax[G] = M;
            LeftTop[G] = M;
            LeftStep[G] = Step;
            ApplyLeftScale(G);
        }
    }
    BindCurves(G);
    Plot->replot();
}

void Plots::ApplyLeftScale(int G)
{
    QwtPlot* Plot = PlotWidgets[G];
    const double Top = LeftTop[G];
    const double Bottom = LeftBottom[G];
    if (!(LeftStep[G] > 0) || !(Top > Bottom))
        return;
    // The plot's layout keeps half a label's height of the canvas beyond each end of the
    // scale, for the end labels: the scale is the canvas less one label height. Until the plot
    // is on screen it has no height of its own: the full step.
    const QwtScaleWidget* Axis = Plot->axisWidget(QwtPlot::yLeft);
    const int LabelHeight =
        int(std::ceil(Axis->scaleDraw()->labelSize(Axis->font(), Top).height()));
    const int CanvasHeight = Plot->canvas()->contentsRect().height();
    const double Length = Plot->isVisible() ? std::max(0, CanvasHeight - LabelHeight) : -1;
    const double Step = FittedLeftStep(Top - Bottom, LeftStep[G], Length, LabelHeight);
    // Labels that are not numbers (the field codes, percentages) change the axis's width
    // with its scale: the plots are lined up again once it is laid out.
    if (PlotGroups[G].Unit != Unit_Plain)
        AlignSoon();
    if (Step > 0) {
        Plot->setAxisScale(QwtPlot::yLeft, Bottom, Top, Step);
    } else {
        // Not even two labels fit: the top alone names the scale, or none where not even
        // one does (the hover readout still gives the values).
        QList<double> Ticks;
        if (CanvasHeight >= LabelHeight)
            Ticks.append(RoundedStep(Top) > 0 ? RoundedStep(Top) : Top);
        Plot->setAxisScaleDiv(QwtPlot::yLeft,
                              QwtScaleDiv(Bottom, Top, QList<double>(), QList<double>(), Ticks));
    }
}

void Plots::FitLegend(int G)
{
    auto* Legend = static_cast<CompactLegend*>(Legends[G]);
    if (G == AxisGroup || !Legend->FitColumns(CurveCount(G), Legend->height()))
        return;
    AlignSoon();
}

void Plots::AlignSoon()
{
    if (AlignPending)
        return;
    AlignPending = true;
    QTimer::singleShot(0, this, [this] {
        AlignPending = false;
        AlignPlots();
    });
}

void Plots::SetVisibleStart(int Start)
{
    const uint32_t Visible = FrameCount / std::max<uint32_t>(ZoomFactor, 1);
    uint32_t First = Start > 0 ? uint32_t(Start) : 0;
    if (uint64_t(First) + Visible > FrameCount)
        First = FrameCount - Visible;
    VisibleFirst = First;

    double A = First;
    double W = Visible;
    if (XAxisKind == 0) {
        const double Rate = AverageRate(Record);
        A = Rate > 0 ? First / Rate : 0;
        W = Rate > 0 ? Visible / Rate : 0;
    }
    for (QwtPlot* Plot : PlotWidgets) {
        SetBottomScale(Plot, A, A + W);
        const QwtInterval Y = Plot->axisInterval(QwtPlot::yLeft);
        Plot->setAxisScale(QwtPlot::yLeft, Y.minValue(), Y.maxValue());
        Plot->replot();
    }

    std::fill(std::begin(LastYMax), std::end(LastYMax), 0.0);
    RefreshPlots();
    PlaceMarkers();  // the axis now maps the current frame elsewhere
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

    // The widest legend by its hint, which follows its columns (a fixed width holds the
    // last one).
    int L = XAxis_Kind->sizeHint().width();
    for (int G = 0; G < AxisGroup; ++G)
        if (Legends[G]->isVisibleTo(this))
            L = std::max(L, Legends[G]->sizeHint().width());
    for (int G = 0; G < AxisGroup; ++G)
        Legends[G]->setFixedWidth(L);
    XAxis_Kind->setFixedWidth(L);

    for (QwtPlot* Plot : PlotWidgets)
        Plot->replot();
}

void Plots::plot_moved(const QPointF& Pos)
{
    // A pick from a plot's own picker snaps to the extreme near it; one without a picker
    // (a caller naming a place) lands where it is.
    int G = -1;
    for (int P = 0; P < GroupCount; ++P)
        if (sender() && sender() == Pickers[P])
            G = P;
    const int64_t Frame = G >= 0 ? SnappedFrame(G, Pos.x()) : FrameAt(Pos.x());
    if (Frame >= 0)
        GoTo(double(Frame));
}

int64_t Plots::FrameAt(double X) const
{
    if (X < 0)
        X = 0;
    // Without frames, or in seconds without a record time or a duration, no frame can be
    // named.
    if (FrameCount == 0 || std::isnan(X))
        return -1;
    if (XAxisKind == 0)
        // The frame drawn nearest the pointer, by the record times the curves are drawn at.
        return Times.Find(Record, X);
    if (XAxisKind == 1)
        return int64_t(std::min(std::trunc(X), 9e18));
    return -1;
}

void Plots::GoTo(double Frame)
{
    if (FrameCount == 0 || std::isnan(Frame))
        return;
    const double Last = std::min<double>(FrameCount - 1, std::numeric_limits<int32_t>::max());
    SetCurrentFrame(int32_t(std::clamp(Frame, 0.0, Last)));  // also catches an infinite Frame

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
        PlotWidgets[G]->setAxisScaleDraw(
            QwtPlot::xBottom,
            XAxisKind == 0 ? static_cast<QwtScaleDraw*>(new TimeScaleDraw) : new FrameScaleDraw);
        SetFullBottomScale(G);
        BindCurves(G);
        PlotWidgets[G]->replot();
    }

    const uint32_t Half = (FrameCount / std::max<uint32_t>(ZoomFactor, 1)) / 2;
    const int Start = Position > 0 && uint32_t(Position) > Half ? int(Position - Half) : 0;
    PlaceMarkers();
    SetVisibleStart(Start);
}

void Plots::PlaceMarkers()
{
    const double X = FrameX(Position);
    for (FrameLine* Marker : Markers)
        if (Marker)
            Marker->SetX(X);
}

void Plots::SetCurrentFrame(int Frame)
{
    Position = Frame;
    FollowCurrentFrame();
    PlaceMarkers();
}

bool Plots::Dragging() const
{
    for (const QwtPlotPicker* Picker : Pickers)
        if (Picker && Picker->isActive())
            return true;
    return false;
}

double Plots::CurrentPlace() const
{
    if (XAxisKind == 1)
        return Position;
    return FrameTime(Record, Position) * AverageRate(Record);
}

void Plots::FollowCurrentFrame()
{
    if (ZoomFactor <= 1 || FrameCount == 0 || Dragging())
        return;
    const double Visible = FrameCount / ZoomFactor;
    const double Place = CurrentPlace();
    const double First = VisibleFirst;
    if (!std::isfinite(Place) || (Place >= First && Place <= First + Visible - 1))
        return;
    // Ahead or back by a page when the frame is just past an end (a step, the playback),
    // keeping a tenth of the view of what went before; centred after a jump.
    double Wanted = Place - Visible / 2;
    if (Place > First + Visible - 1 && Place < First + 2 * Visible)
        Wanted = Place - Visible / 10;
    else if (Place < First && Place >= First - Visible)
        Wanted = Place - Visible * 9 / 10;
    const int Start = int(std::clamp(std::floor(Wanted), 0.0, double(FrameCount) - Visible));
    SetVisibleStart(Start);
    emit Followed(int(VisibleFirst));
}

void Plots::SetSuspectRuns(const std::vector<SuspectRun>& Runs)
{
    std::vector<std::pair<long long, long long>> Frames;
    Frames.reserve(Runs.size());
    for (const SuspectRun& Run : Runs)
        Frames.emplace_back(Run.First, Run.Last);
    ShownRuns = Runs;
    if (Frames == SuspectRunFrames)
        return;
    SuspectRunFrames = std::move(Frames);
    for (int G = 0; G < AxisGroup; ++G)
        if (PlotWidgets[G]->isVisibleTo(this))
            PlotWidgets[G]->replot();
}

int Plots::Zoom(bool In, double Anchor, double Fraction)
{
    if (FrameCount == 0)
        return -1;
    if (In) {
        // Stop before the visible range would fall below 2 frames.
        if (ZoomFactor > UINT32_MAX / 2 || FrameCount / (ZoomFactor * 2) < 2)
            return -1;
        ZoomFactor *= 2;
    } else if (ZoomFactor > 1) {
        ZoomFactor /= 2;
    } else {
        return -1;
    }
    const uint32_t Visible = FrameCount / ZoomFactor;
    const double Wanted = std::floor(Anchor - std::clamp(Fraction, 0.0, 1.0) * Visible + 0.5);
    const int Start = int(std::clamp(Wanted, 0.0, double(FrameCount - Visible)));
    SetVisibleStart(Start);
    return Start;
}

void Plots::ZoomToFit()
{
    ZoomFactor = 1;
    SetVisibleStart(0);
}

bool Plots::eventFilter(QObject* Object, QEvent* Event)
{
    if (Event->type() == QEvent::Resize) {
        for (int G = 0; G < GroupCount; ++G) {
            if (Object == Legends[G])
                FitLegend(G);
            else if (Object == PlotWidgets[G]->canvas() && PlotWidgets[G]->isVisible()) {
                ApplyLeftScale(G);
                PlotWidgets[G]->replot();
            }
        }
        return QWidget::eventFilter(Object, Event);
    }
    if (Event->type() != QEvent::Wheel)
        return QWidget::eventFilter(Object, Event);
    auto* Wheel = static_cast<QWheelEvent*>(Event);
    int G = -1;
    for (int P = 0; P < GroupCount; ++P)
        if (PlotWidgets[P]->canvas() == Object)
            G = P;
    const int Delta = Wheel->angleDelta().y();
    if (G < 0 || Delta == 0)
        return false;
    const QwtScaleMap Map = PlotWidgets[G]->canvasMap(QwtPlot::xBottom);
    const double Px = Wheel->position().x();
    // The place under the pointer in frames, as SetVisibleStart places the visible range.
    double Anchor = Map.invTransform(Px);
    if (XAxisKind == 0) {
        const double Rate = AverageRate(Record);
        if (!(Rate > 0))
            return true;
        Anchor *= Rate;
    }
    // Where the pointer stands across the visible range.
    const double Fraction = Map.pDist() != 0 ? (Px - Map.p1()) / Map.pDist() : 0.5;
    const int Start = Zoom(Delta > 0, Anchor, Fraction);
    if (Start >= 0)
        emit ZoomChanged(Start);
    return true;
}

int64_t Plots::SnappedFrame(int G, double X) const
{
    const int64_t Frame = FrameAt(X);
    const ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    if (Frame < 0 || !Stats || G < 0 || G >= AxisGroup)
        return Frame;
    const double Px = PlotWidgets[G]->canvasMap(QwtPlot::xBottom).transform(X);
    const int64_t OnRun = RunSnappedFrame(G, Px, Frame);
    if (OnRun >= 0)
        return OnRun;
    return CurveSnappedFrame(G, X, Frame);
}

bool Plots::RunOfGroup(const SuspectRun& Run, int G) const
{
    if (PlotGroups[G].Sound != Sound_None)
        return false;
    for (int J = 0; J < GroupCurveCount[G]; ++J)
        if (Run.Kind.find(SeriesName(GroupFirstStat[G] + J)) != std::string::npos)
            return true;
    return false;
}

int64_t Plots::RunSnappedFrame(int G, double Px, int64_t Frame) const
{
    const QwtScaleMap XMap = PlotWidgets[G]->canvasMap(QwtPlot::xBottom);
    const double Half = XAxisKind == 1 ? 0.5 : 0;
    // The best run the pointer is on, and the best worst frame within reach: a run of the
    // plot's own statistics first, then the nearest.
    const SuspectRun* On = nullptr;
    const SuspectRun* Peak = nullptr;
    double OnRank = 0, PeakRank = 0;
    for (const SuspectRun& Run : ShownRuns) {
        double P1 = XMap.transform(FrameX(Run.First) - Half);
        double P2 = XMap.transform(FrameX(Run.Last) + Half);
        if (P1 > P2)
            std::swap(P1, P2);
        const double Middle = (P1 + P2) / 2;
        const double Reach = std::max(P2 - P1, double(SuspectRunBands::MinWidth)) / 2;
        const bool Inside =
            (Frame >= Run.First && Frame <= Run.Last) || std::abs(Px - Middle) <= Reach;
        const double Distance = std::abs(XMap.transform(FrameX(Run.PeakFrame)) - Px);
        const double Own = RunOfGroup(Run, G) ? 0 : 1e9;
        if (Inside && (!On || Own + Distance < OnRank)) {
            On = &Run;
            OnRank = Own + Distance;
        }
        if ((Distance <= SnapPixels || Frame == Run.PeakFrame) &&
            (!Peak || Own + Distance < PeakRank)) {
            Peak = &Run;
            PeakRank = Own + Distance;
        }
    }
    // On a run, its own worst frame, or another's within reach, else the frame under the
    // pointer kept inside the run.
    if (Peak &&
        (!On || Peak == On || (Peak->PeakFrame >= On->First && Peak->PeakFrame <= On->Last)))
        return Peak->PeakFrame;
    if (On)
        return std::clamp<int64_t>(Frame, On->First, On->Last);
    return Peak ? Peak->PeakFrame : -1;
}

int64_t Plots::CurveSnappedFrame(int G, double X, int64_t Frame) const
{
    const ffmpeg_Stats* Stats = Record->Stats;
    if (CurveCount(G) == 0)
        return Frame;
    const QwtPlot* Plot = PlotWidgets[G];
    const QwtScaleMap XMap = Plot->canvasMap(QwtPlot::xBottom);
    const QwtScaleMap YMap = Plot->canvasMap(QwtPlot::yLeft);
    const double Px = XMap.transform(X);
    const int64_t Parsed = std::min(Stats->ParsedCount, Stats->FrameCount);
    auto Clamped = [&](int64_t F) { return std::clamp<int64_t>(F, 0, Parsed - 1); };
    if (Parsed == 0)
        return Frame;
    const int64_t Lo = Clamped(FrameAt(XMap.invTransform(Px - SnapPixels)));
    const int64_t Hi = Clamped(FrameAt(XMap.invTransform(Px + SnapPixels)));
    if (Hi <= Lo)
        return Frame;
    const int64_t UsualLo =
        Clamped(std::min(FrameAt(XMap.invTransform(Px - UsualPixels)), Frame - UsualFrames));
    const int64_t UsualHi =
        Clamped(std::max(FrameAt(XMap.invTransform(Px + UsualPixels)), Frame + UsualFrames));

    // The usual level of each curve there is its median over the frames around the pointer;
    // the frame near the pointer furthest from it, in pixels, is the extreme.
    double Best = SnapPixels;
    int64_t BestFrame = -1;
    std::vector<double> Values;
    for (int J = 0; J < CurveCount(G); ++J) {
        const double* Y = CurveValues(G, J);
        if (!Y)
            continue;
        Values.clear();
        for (int64_t F = UsualLo; F <= UsualHi; ++F)
            if (std::isfinite(Y[F]))
                Values.push_back(Y[F]);
        if (Values.size() < 2)
            continue;
        std::nth_element(Values.begin(), Values.begin() + Values.size() / 2, Values.end());
        const double Usual = YMap.transform(Values[Values.size() / 2]);
        for (int64_t F = Lo; F <= Hi; ++F) {
            if (!std::isfinite(Y[F]))
                continue;
            const double Distance = std::abs(YMap.transform(Y[F]) - Usual);
            if (Distance > Best) {
                Best = Distance;
                BestFrame = F;
            }
        }
    }
    return BestFrame >= 0 ? BestFrame : Frame;
}

QString Plots::HoverText(int G, const QPointF& Pos) const
{
    const int64_t Found = FrameAt(Pos.x());
    if (Found < 0 || G < 0 || G >= GroupCount)
        return QString();
    const int Frame = int(std::min<int64_t>(Found, FrameCount - 1));
    QString Text = tr("Frame %1  %2").arg(Frame).arg(AxisTimeText(FrameTime(Record, Frame), 0.001));
    const QString Timecode = FrameTimecode(Record, Frame);
    if (!Timecode.isEmpty())
        Text += QStringLiteral("  TC ") + Timecode;
    for (int J = 0; J < CurveCount(G); ++J)
        Text += (J == 0 ? QStringLiteral("\n") : QStringLiteral("  ")) + CurveText(G, J, Frame);
    return Text;
}
