// The parts the plot panel draws besides the curves: the bands of the suspect runs, the
// bottom axis labels (times as hh:mm:ss, frames as whole numbers) and their steps, and the
// picker that shows the values under the pointer. GUI thread only, like the plots.
#pragma once

#include <qwt_legend.h>
#include <qwt_plot_item.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_draw.h>
#include <qwt_widget_overlay.h>

#include <QColor>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

// The label of Seconds on the time axis for ticks Step seconds apart: hh:mm:ss, followed by
// as many decimals as the step needs (at most 3) when it is below a second. Negative times
// keep their '-'.
QString AxisTimeText(double Seconds, double Step);

// The step between labelled ticks of a time axis spanning Width seconds with at most
// MaxMajor of them: 1, 2 or 5 tenths (down to a millisecond) below a second, then 1, 2, 5, 10,
// 15, 30 seconds, 1, 2, 5, 10, 15, 30 minutes, 1, 2, 3, 6, 12 hours and whole days.
double TimeAxisStep(double Width, int MaxMajor);

// The step of a frame axis spanning Width frames with at most MaxMajor labelled ticks: 1, 2
// or 5 times a power of ten, never below one frame.
double FrameAxisStep(double Width, int MaxMajor);

// The largest step of the form floor(B * 10^k) / 10^k, k = 0 .. 6, that is not 0; 0 when
// every one is 0.
double RoundedStep(double B);

// The step of the left axis over 0 .. Top that keeps its labels apart on a scale Length
// pixels long with labels LabelHeight pixels high: Step itself when its labels stand at least
// 1.1 label heights apart, else the first of the steps for three labels (RoundedStep of
// Top / 2) and for two (RoundedStep of Top) whose labels do; 0 when not even two labels fit, where
// the axis shows its top only (or no label at all below one label's height). A negative
// Length (not laid out yet) keeps Step.
double FittedLeftStep(double Top, double Step, double Length, double LabelHeight);

// A legend of few short entries beside a plot: labels without margins, close together, in as
// many columns as it takes for every entry to show in the legend's height (see FitColumns),
// never scrolling.
class CompactLegend : public QwtLegend {
public:
    explicit CompactLegend(QWidget* Parent) : QwtLegend(Parent) {}
    // Sets the columns for Entries entries to fit Height pixels, at most MaxColumns, and hides
    // the entries beyond the rows that fit (all of them below one row); true when the count
    // of columns changed (the legend's width hint with it).
    bool FitColumns(int Entries, int Height);
    // The height of one entry's row.
    int RowHeight() const;
    static constexpr int MaxColumns = 3;

protected:
    QWidget* createWidget(const QwtLegendData& Data) const override;
};

// Labels of the seconds axis.
class TimeScaleDraw : public QwtScaleDraw {
public:
    QwtText label(double Value) const override;
};

// Labels of the frames axis: whole frames only, a tick between frames has none.
class FrameScaleDraw : public QwtScaleDraw {
public:
    QwtText label(double Value) const override;
};

// Labels of a left axis of fractions, as percentages.
class PercentScaleDraw : public QwtScaleDraw {
public:
    QwtText label(double Value) const override;
};

// Labels of the left axis of the field codes (ExtraStats.h): 0 (undetermined, neither), then
// the field named by 1 and 2 (top, bottom: first, or repeated) and 3 progressive.
class FieldCodeScaleDraw : public QwtScaleDraw {
public:
    QwtText label(double Value) const override;
};

// The suspect runs as shaded bands across the canvas, under the grid and the curves. Bands
// gives each run's x range (in the axis unit of the moment) when drawn; a band is at least
// MinWidth pixels wide, so a run of one frame stays visible at any zoom. Overlapping runs
// shade deeper.
class SuspectRunBands : public QwtPlotItem {
public:
    static constexpr int MinWidth = 3;

    explicit SuspectRunBands(std::function<std::vector<std::pair<double, double>>()> Bands);
    int rtti() const override { return Rtti_PlotUserItem + 1; }
    void draw(QPainter* Painter, const QwtScaleMap& XMap, const QwtScaleMap& YMap,
              const QRectF& CanvasRect) const override;

    QColor Color = QColor(230, 159, 0, 56);

private:
    std::function<std::vector<std::pair<double, double>>()> Bands;
};

// The current-frame line across a plot's canvas, drawn on an overlay so that moving it (every
// step of the playback) repaints the canvas from its backing store instead of replotting the
// curves. Owned by the canvas.
class FrameLine : public QwtWidgetOverlay {
public:
    explicit FrameLine(QwtPlot* Plot);

    // Moves the line to X (bottom axis units); also redraws it where the axis now maps X.
    void SetX(double X);
    double X() const { return Value; }

    QColor Color = QColor(204, 0, 153);

protected:
    // Where the axis maps X when painted, so a zoom or a canvas of another width moves it.
    void drawOverlay(QPainter* Painter) const override;

private:
    // The canvas column of the line; false when it falls outside the canvas.
    bool Column(int& Px) const;

    QwtPlot* Plot;
    double Value = 0;
};

// A picker whose tracker text is given by Readout (frame, time and values at the pointer),
// drawn dark on a light box so that it reads over the curves and the grid.
class ReadoutPicker : public QwtPlotPicker {
public:
    ReadoutPicker(QWidget* Canvas, std::function<QString(const QPointF&)> Readout);

    // The readout at Pos (plot coordinates), as the tracker draws it.
    QwtText trackerTextF(const QPointF& Pos) const override;

private:
    std::function<QString(const QPointF&)> Readout;
};
