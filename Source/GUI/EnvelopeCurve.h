// A plot curve that draws only what the pixel columns of the canvas can show: for every column,
// the first, the lowest, the highest and the last sample of the frames that fall in it, so the
// picture matches drawing every point while the cost follows the canvas width. Samples are
// read in place (raw samples bound by the plot panel). x is usually non-decreasing (frame
// numbers, time stamps); time stamps that go backwards (joined streams, a reset clock) split
// the samples into runs of non-decreasing x, each drawn on its own with the lines that join
// them, so no sample of the visible range is lost whatever the order. GUI thread only, like
// the plot that owns it.
#pragma once

#include <qwt_plot_curve.h>

#include <QPolygonF>

#include <vector>

class QwtScaleMap;

// The indices First .. Last (inclusive) of the samples From .. To of X (non-decreasing) that
// are needed to draw the range XMin .. XMax: those inside it plus one neighbour on each side,
// so the lines leaving the canvas are kept. First > Last when no sample is needed.
void VisibleSampleRange(const double* X, int From, int To, double XMin, double XMax, int& First,
                        int& Last);

// The lowest and the highest sample of every whole block of BlockSize samples of a series that
// only grows (the statistics arrays are filled once, in frame order), each with the index of
// the first sample holding it. A column spanning many blocks then reads one summary per block
// instead of every sample, and gets the same extremes.
class BlockExtremes {
public:
    static constexpr int BlockSize = 64;

    struct Block {
        double Min;  // NaN when every sample of the block is NaN
        double Max;
        int MinI;
        int MaxI;
    };

    // Summarises the whole blocks of Y[0 .. Count - 1] not summarised yet. Another series, or
    // fewer samples than before (a series started again), begins anew.
    void Update(const double* Y, int Count);
    const Block* Blocks() const { return Summaries.data(); }
    int BlockCount() const { return int(Summaries.size()); }

private:
    const double* Series = nullptr;
    int SeenCount = 0;
    std::vector<Block> Summaries;
};

// Where a series of x values stops being non-decreasing: the indices K > 0 with X[K] not at or
// above X[K - 1] (a step back, or NaN on either side), found once per sample as the series
// grows, like BlockExtremes.
class OrderBreaks {
public:
    // Looks at X[SeenCount .. Count - 1]. Another series, or fewer samples than before, begins
    // anew.
    void Update(const double* X, int Count);
    // Increasing indices.
    const std::vector<int>& Starts() const { return Breaks; }

private:
    const double* Series = nullptr;
    int SeenCount = 0;
    std::vector<int> Breaks;
};

// A run of consecutive columns of a reduced polyline that is stroked Passes times, starting at
// point First of the polyline.
struct EnvelopeRun {
    int First;
    int Passes;
};

// The samples an envelope is made of: From .. To (inclusive) of X (non-decreasing) and Y,
// mapped by XMap and YMap. With Round, coordinates are rounded to whole pixels as the base
// class does on raster devices. Extremes, when given, must summarise Y; the result is the
// same.
struct EnvelopeSamples {
    const double* X;
    const double* Y;
    int From;
    int To;
    const QwtScaleMap& XMap;
    const QwtScaleMap& YMap;
    bool Round = false;
    const BlockExtremes* Extremes = nullptr;
};

// Where an envelope goes: its points, and when given, the runs of columns by the number of
// times the full polyline's pieces overlap there (1 or 2), for drawing with the same shade,
// and the indices in Points of the lowest and highest points, where the stroke is broken.
struct EnvelopeOut {
    QPolygonF& Points;
    std::vector<EnvelopeRun>* Runs = nullptr;
    std::vector<int>* Breaks = nullptr;
};

// Appends to Out.Points, in paint coordinates, the reduced polyline of the samples: for each
// run of consecutive samples mapped to the same pixel column (the integer part of the mapped
// x; with Round, the rounded x), its first sample, then its lowest and highest samples in the
// order they occur (the first of equal values), then its last sample, each point once (a
// column of one or two samples keeps them). Every point is a real sample, so the lines
// between columns are those of the full polyline.
void ColumnEnvelope(const EnvelopeSamples& In, const EnvelopeOut& Out);

class EnvelopeCurve : public QwtPlotCurve {
public:
    explicit EnvelopeCurve(const QString& Title = QString());

protected:
    // Lines of the visible samples: all of them when they are fewer than the canvas columns,
    // otherwise their column envelope, clipped to the canvas like the base class does.
    void drawLines(QPainter* Painter, const QwtScaleMap& XMap, const QwtScaleMap& YMap,
                   const QRectF& CanvasRect, int From, int To) const override;

private:
    // Samples From .. To, whose x is non-decreasing: the envelope of those in view.
    void DrawOrdered(QPainter* Painter, const QwtScaleMap& XMap, const QwtScaleMap& YMap,
                     const QRectF& CanvasRect, int From, int To) const;

    // Reused buffers, sized by the canvas width, not by the file.
    mutable QPolygonF Points;
    mutable std::vector<EnvelopeRun> Runs;
    mutable std::vector<int> Breaks;
    // 24 bytes per 64 samples bound, each block summarised once.
    mutable BlockExtremes Extremes;
    // 4 bytes per step back of x.
    mutable OrderBreaks Order;
};
