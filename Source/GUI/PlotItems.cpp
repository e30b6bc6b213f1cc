/*
 * Chooses axis steps, writes tick labels and draws the extras around the curves of a Qwt plot:
 * legend, bands, frame line and pointer readout. The step functions turn an axis width and a limit
 * on major ticks into a round step; the scale draws then label the ticks, and the time labels take
 * their decimals from the distance between the ticks in use. The bands and the frame line are
 * mapped through the plot's scales when painted, so they follow a change of scale without being
 * told.
 */
#include "PlotItems.h"

#include <qwt_dyngrid_layout.h>
#include <qwt_legend_label.h>
#include <qwt_painter.h>
#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

// The distance between the first two major ticks of a scale division; 0 with fewer ticks.
double MajorStep(const QwtScaleDiv& Div)
{
    const QList<double> Ticks = Div.ticks(QwtScaleDiv::MajorTick);
    return Ticks.size() > 1 ? std::abs(Ticks[1] - Ticks[0]) : 0;
}

// The smallest of 1, 2, 5 times a power of ten at or above Raw.
double NiceDecimalStep(double Raw)
{
    if (!(Raw > 0))
        return 1;
    // For Raw 30 the power is 10 and the result 50. The small tolerance below keeps a Raw that is
    // a rounding error above 0.2 from jumping to 0.5.
    const double Power = std::pow(10.0, std::floor(std::log10(Raw)));
    for (double M : {1.0, 2.0, 5.0, 10.0})
        if (M * Power >= Raw * (1 - 1e-9))
            return M * Power;
    return 10 * Power;
}

}  // namespace

double RoundedStep(double B)
{
    double Step = std::floor(B);
    for (double Scale = 10; Step == 0 && Scale <= 1000000; Scale *= 10)
        Step = std::floor(B * Scale) / Scale;
    return Step;
}

// Keeps Step while its labels have room, else tries about half of Top, then about all of it. With
// Top 255, Step 50, Length 60 and LabelHeight 15, labels need 16.5 pixels but get 11.8, so the
// step becomes 127, with 29.9 pixels.
double FittedLeftStep(double Top, double Step, double Length, double LabelHeight)
{
    if (Length < 0 || !(Top > 0) || !(Step > 0))
        return Step;
    const double Least = 1.1 * LabelHeight;  // label centres apart, in pixels
    auto Fits = [&](double S) { return S > 0 && Length * S / Top >= Least; };
    if (Fits(Step))
        return Step;
    for (double S : {RoundedStep(Top / 2), RoundedStep(Top)})
        if (S > Step && Fits(S))
            return S;
    // Zero tells the caller that no candidate leaves room for the labels.
    return 0;
}

QWidget* CompactLegend::createWidget(const QwtLegendData& Data) const
{
    QWidget* Widget = QwtLegend::createWidget(Data);
    if (auto* Label = qobject_cast<QwtLegendLabel*>(Widget)) {
        Label->setMargin(0);
        Label->setIndent(0);
        Label->setSpacing(2);
    }
    return Widget;
}

int CompactLegend::RowHeight() const
{
    // Stays 0 for a legend without entries, which FitColumns takes as nothing to lay out.
    int Row = 0;
    if (const QLayout* Layout = contentsWidget()->layout())
        for (int I = 0; I < Layout->count(); ++I)
            if (const QWidget* Widget = Layout->itemAt(I)->widget())
                Row = std::max(Row, Widget->sizeHint().height());
    return Row;
}

bool CompactLegend::FitColumns(int Entries, int Height)
{
    auto* Grid = qobject_cast<QwtDynGridLayout*>(contentsWidget()->layout());
    const int Row = RowHeight();
    if (!Grid || Row <= 0 || Entries <= 0)
        return false;
    Grid->setSpacing(0);
    Grid->setContentsMargins(0, 0, 0, 0);
    // The legend never scrolls: the entries beyond the rows that fit are hidden (the hover
    // readout still names every curve).
    if (auto* Area = findChild<QScrollArea*>())
        Area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int Rows = std::max(1, Height / Row);
    // Division rounded up: 7 entries in 3 rows need 3 columns. The cap can leave fewer cells than
    // entries.
    const int Columns = std::clamp((Entries + Rows - 1) / Rows, 1, MaxColumns);
    // A height below one row hides every entry, although Rows is still 1.
    const int Shown = Height >= Row ? Rows * Columns : 0;
    for (int I = 0; I < Grid->count(); ++I)
        if (QWidget* Widget = Grid->itemAt(I)->widget())
            Widget->setVisible(I < Shown);
    // True is returned only for a changed column count; the visibility above is updated either
    // way.
    if (int(maxColumns()) == Columns)
        return false;
    setMaxColumns(uint(Columns));
    return true;
}

QString AxisTimeText(double Seconds, double Step)
{
    if (!std::isfinite(Seconds))
        return QString();
    // The sign is dropped when the value rounds to zero, so -0.0004 at a step of 0.001 reads
    // 00:00:00.000.
    if (Seconds < 0) {
        const QString Text = AxisTimeText(-Seconds, Step);
        return Text == AxisTimeText(0, Step) ? Text : QLatin1Char('-') + Text;
    }
    // Decimals for a step below a second: 1 for tenths, 2 for hundredths, 3 below.
    int Decimals = 0;
    if (Step > 0 && Step < 1 - 1e-9)
        Decimals = std::clamp(int(std::ceil(-std::log10(Step) - 1e-9)), 1, 3);
    const double Scale = std::pow(10.0, Decimals);
    // Rounding to whole units before splitting lets the carry reach the minutes: 59.96 at a step
    // of 0.1 is 600 tenths, hence 00:01:00.0.
    const long long Units = std::llround(Seconds * Scale);
    const long long Whole = Units / (long long)Scale;
    QString Text = QStringLiteral("%1:%2:%3")
                       .arg(Whole / 3600, 2, 10, QLatin1Char('0'))
                       .arg(Whole / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(Whole % 60, 2, 10, QLatin1Char('0'));
    if (Decimals > 0)
        Text += QLatin1Char('.') +
                QStringLiteral("%1").arg(Units % (long long)Scale, Decimals, 10, QLatin1Char('0'));
    return Text;
}

// Steps from one second up follow clock divisions: 3600 seconds with at most 8 ticks is 450 raw,
// so 600. Beyond a day the step is a whole number of days.
double TimeAxisStep(double Width, int MaxMajor)
{
    const double Raw = std::abs(Width) / std::max(1, MaxMajor);
    // One millisecond is the floor because AxisTimeText shows three decimals at most.
    if (Raw < 1)
        return std::max(0.001, NiceDecimalStep(Raw));
    static const double Steps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                   600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    for (double S : Steps)
        if (S >= Raw)
            return S;
    return 86400 * std::ceil(Raw / 86400);
}

double FrameAxisStep(double Width, int MaxMajor)
{
    // Frames are whole, so the step never drops below 1; 1000 frames over 8 ticks give 125 raw,
    // hence 200.
    return std::max(1.0, NiceDecimalStep(std::abs(Width) / std::max(1, MaxMajor)));
}

QwtText TimeScaleDraw::label(double Value) const
{
    return QwtText(AxisTimeText(Value, MajorStep(scaleDiv())));
}

QwtText FrameScaleDraw::label(double Value) const
{
    // Ticks between two frames stay unlabelled.
    if (Value != std::floor(Value))
        return QwtText();
    return QwtText(QString::number((long long)Value));
}

QwtText PercentScaleDraw::label(double Value) const
{
    return QwtText(QString::number(Value * 100, 'g', 4) + QStringLiteral(" %"));
}

QwtText FieldCodeScaleDraw::label(double Value) const
{
    static const char* const Names[] = {"0", "top", "bottom", "prog."};
    const long long Code = std::llround(Value);
    // The range test also guards the array index below.
    if (Value != double(Code) || Code < 0 || Code > 3)
        return QwtText();
    return QwtText(QString::fromLatin1(Names[Code]));
}

SuspectRunBands::SuspectRunBands(std::function<std::vector<std::pair<double, double>>()> Bands_)
    : Bands(std::move(Bands_))
{
    setZ(5);  // under the grid (10) and the curves (20)
    // Keeps the bands from stretching the axes when Qwt scales them automatically.
    setItemAttribute(QwtPlotItem::AutoScale, false);
    setItemAttribute(QwtPlotItem::Legend, false);
}

void SuspectRunBands::draw(QPainter* Painter, const QwtScaleMap& XMap, const QwtScaleMap&,
                           const QRectF& CanvasRect) const
{
    if (!Bands)
        return;
    Painter->save();
    Painter->setPen(Qt::NoPen);
    Painter->setBrush(Color);
    const double Left = CanvasRect.left();
    const double Right = CanvasRect.right();
    // The runs are asked for at each paint, in axis units.
    for (const auto& [A, B] : Bands()) {
        double P1 = XMap.transform(A);
        double P2 = XMap.transform(B);
        if (P1 > P2)
            std::swap(P1, P2);
        // A run too narrow to see is widened evenly about its middle, before clipping, so one at
        // the canvas edge may still come out narrower.
        if (P2 - P1 < MinWidth) {
            const double Middle = (P1 + P2) / 2;
            P1 = Middle - MinWidth / 2.0;
            P2 = Middle + MinWidth / 2.0;
        }
        P1 = std::max(P1, Left);
        P2 = std::min(P2, Right);
        if (P2 <= P1)
            continue;
        Painter->drawRect(QRectF(P1, CanvasRect.top(), P2 - P1, CanvasRect.height()));
    }
    Painter->restore();
}

FrameLine::FrameLine(QwtPlot* Plot_) : QwtWidgetOverlay(Plot_->canvas()), Plot(Plot_)
{
    setObjectName(QStringLiteral("FrameLine"));
    // Clicks and the wheel go through to the canvas and its picker.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a mask the overlay is repainted whole, always where the axis maps X now.
    setMaskMode(QwtWidgetOverlay::NoMask);
}

void FrameLine::SetX(double X)
{
    Value = X;
    updateOverlay();
}

bool FrameLine::Column(int& Px) const
{
    const double P = Plot->canvasMap(QwtPlot::xBottom).transform(Value);
    // One pixel of slack at either side keeps a line on the very edge despite rounding; beyond it
    // Px is left untouched.
    if (!std::isfinite(P) || P < -1 || P > width() + 1)
        return false;
    Px = int(std::lround(P));
    return true;
}

void FrameLine::drawOverlay(QPainter* Painter) const
{
    int Px = 0;
    if (!Column(Px))
        return;
    Painter->setPen(QPen(Color, 1));
    Painter->drawLine(Px, 0, Px, height());
}

ReadoutPicker::ReadoutPicker(QWidget* Canvas, std::function<QString(const QPointF&)> Readout_)
    : QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::CrossRubberBand,
                    QwtPicker::AlwaysOn, Canvas),
      Readout(std::move(Readout_))
{
    // The selection starts on a button press, follows the drag and ends on release.
    setStateMachine(new QwtPickerDragPointMachine);
    setRubberBandPen(QPen(QColor(0, 158, 115)));
    setTrackerPen(QPen(Qt::black));
}

QwtText ReadoutPicker::trackerTextF(const QPointF& Pos) const
{
    QwtText Text(Readout ? Readout(Pos) : QString());
    // An empty readout is returned before any styling, so no box is set up for it.
    if (Text.isEmpty())
        return Text;
    Text.setColor(Qt::black);
    Text.setBackgroundBrush(QColor(255, 255, 255, 235));
    Text.setBorderPen(QPen(QColor(96, 96, 96)));
    Text.setBorderRadius(2);
    Text.setRenderFlags(Qt::AlignLeft | Qt::AlignVCenter);
    return Text;
}
