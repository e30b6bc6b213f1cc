#include "EnvelopeCurve.h"

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_point_data.h>
#include <qwt_scale_map.h>
#include <qwt_transform.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

void VisibleSampleRange(const double* X, int From, int To, double XMin, double XMax, int& First,
                        int& Last)
{
    First = 0;
    Last = -1;
    if (!X || From > To)
        return;
    if (XMin > XMax)
        std::swap(XMin, XMax);
    const double* Begin = X + From;
    const double* End = X + To + 1;
    // First sample at or past XMin, then one back; last sample at or before XMax, then one on.
    const int Low = int(std::lower_bound(Begin, End, XMin) - X);
    const int High = int(std::upper_bound(Begin, End, XMax) - X);  // one past the last inside
    First = std::max(From, Low - 1);
    Last = std::min(To, High);
}

namespace {

// QwtScaleMap::transform without the virtual call of a linear scale: the same arithmetic, so
// the same results; other scales go through the map.
struct FastMap {
    explicit FastMap(const QwtScaleMap& Map_) : Map(Map_)
    {
        const QwtTransform* T = Map.transformation();
        Linear = !T || dynamic_cast<const QwtNullTransform*>(T);
        P1 = Map.p1();
        S1 = Map.s1();
        Cnv = 1.0;
        if (Map.s1() != Map.s2())
            Cnv = (Map.p2() - Map.p1()) / (Map.s2() - Map.s1());
    }
    double operator()(double S) const { return Linear ? P1 + (S - S1) * Cnv : Map.transform(S); }

    const QwtScaleMap& Map;
    bool Linear;
    double P1, S1, Cnv;
};

// Takes V as the new lowest (highest) when it is below (above) the one so far: NaN never is,
// and among equal values the first stays.
inline void Extend(double V, int K, double& MinV, int& MinI, double& MaxV, int& MaxI)
{
    if (V < MinV) {
        MinV = V;
        MinI = K;
    }
    if (V > MaxV) {
        MaxV = V;
        MaxI = K;
    }
}

}  // namespace

void BlockExtremes::Update(const double* Y, int Count)
{
    if (Y != Series || Count < SeenCount) {
        Series = Y;
        Summaries.clear();
    }
    SeenCount = Count;
    if (!Y)
        return;
    for (int B = BlockCount(); (B + 1) * qint64(BlockSize) <= Count; ++B) {
        const int Begin = B * BlockSize;
        Block S{qQNaN(), qQNaN(), Begin, Begin};
        int K = Begin;
        while (K < Begin + BlockSize && std::isnan(Y[K]))
            ++K;
        if (K < Begin + BlockSize)
            S = {Y[K], Y[K], K, K};
        for (++K; K < Begin + BlockSize; ++K)
            Extend(Y[K], K, S.Min, S.MinI, S.Max, S.MaxI);
        Summaries.push_back(S);
    }
}

void OrderBreaks::Update(const double* X, int Count)
{
    if (X != Series || Count < SeenCount) {
        Series = X;
        SeenCount = 0;
        Breaks.clear();
    }
    if (!X)
        return;
    for (int K = std::max(SeenCount, 1); K < Count; ++K)
        if (!(X[K] >= X[K - 1]))
            Breaks.push_back(K);
    SeenCount = Count;
}

namespace {

// The steps of a column envelope over one set of samples: where a column ends, its extremes,
// how many points the full polyline keeps in it, and the points it gives.
class ColumnWalker {
public:
    explicit ColumnWalker(const EnvelopeSamples& In_) : In(In_), ToX(In_.XMap), ToY(In_.YMap) {}

    double MapX(int I) const
    {
        const double Px = ToX(In.X[I]);
        return In.Round ? double(qRound(Px)) : Px;
    }

    double MapY(int I) const
    {
        const double Py = ToY(In.Y[I]);
        return In.Round ? double(qRound(Py)) : Py;
    }

    // The column of sample K: its whole-pixel x when rounding, else the integer part of x.
    double ColumnOf(int K) const
    {
        const double Px = MapX(K);
        return In.Round ? Px : std::floor(Px);
    }

    // One past the last sample of the column that starts at sample I. Along the samples the
    // columns follow each other, so the samples of a column are consecutive. Its end is
    // looked for first where the column before (of PreviousCount samples) would put it
    // (columns of evenly spaced frames hold about as many), then by doubling steps away from
    // there, then by halving them; near a good guess the few samples read share cache lines.
    int ColumnEnd(int I, int PreviousCount) const
    {
        const int To = In.To;
        const double Column = ColumnOf(I);
        auto Inside = [&](int K) { return K <= To && ColumnOf(K) == Column; };
        int Found = I;      // known to be in the column
        int Past = To + 1;  // known to be past it
        const int Guess = std::min(To, I + PreviousCount - 1);
        int Step = 1;
        if (Inside(Guess)) {
            Found = Guess;
            while (Inside(Found + Step)) {
                Found += Step;
                Step *= 2;
            }
            Past = std::min(Past, Found + Step);
        } else {
            Past = Guess;
            while (Past - Step > I && !Inside(Past - Step)) {
                Past -= Step;
                Step *= 2;
            }
            Found = std::max(I, Past - Step);
        }
        while (Past - Found > 1) {
            const int Middle = Found + (Past - Found) / 2;
            (Inside(Middle) ? Found : Past) = Middle;
        }
        return Past;
    }

    // The first samples of I .. J - 1 holding the lowest and the highest value, whole blocks
    // read from their summaries. A column that starts with NaN keeps it (nothing compares
    // below it), so only its first and last samples are drawn.
    void Extremes(int I, int J, int& MinI, int& MaxI) const
    {
        constexpr int BlockSize = BlockExtremes::BlockSize;
        const BlockExtremes::Block* Blocks = In.Extremes ? In.Extremes->Blocks() : nullptr;
        const int BlockCount = In.Extremes ? In.Extremes->BlockCount() : 0;
        double MinV = In.Y[I];
        double MaxV = In.Y[I];
        MinI = MaxI = I;
        for (int K = I + 1; K < J;) {
            const int B = K / BlockSize;
            if (K % BlockSize == 0 && B < BlockCount && K + BlockSize <= J) {
                const BlockExtremes::Block& S = Blocks[B];
                if (S.Min < MinV) {
                    MinV = S.Min;
                    MinI = S.MinI;
                }
                if (S.Max > MaxV) {
                    MaxV = S.Max;
                    MaxI = S.MaxI;
                }
                K += BlockSize;
                continue;
            }
            // Up to the next block boundary (or the column's end) sample by sample.
            const int End = std::min(J, (B + 1) * BlockSize);
            for (; K < End; ++K)
                Extend(In.Y[K], K, MinV, MinI, MaxV, MaxI);
        }
    }

    // The points the full polyline keeps in the column I .. J - 1 once rounded points that
    // repeat the one before are dropped, as the base class does on raster devices; counted
    // up to 7, the most the stroke count tells apart.
    int KeptPoints(int I, int J) const
    {
        int Kept = 1;
        double LastPy = MapY(I);
        double PrevPx = MapX(I);
        for (int K = I + 1; K < J && Kept <= 6; ++K) {
            const double Px = MapX(K);
            const double Py = MapY(K);
            Kept += Py != LastPy || Px != PrevPx;
            LastPy = Py;
            PrevPx = Px;
        }
        return Kept;
    }

    // Appends the column's first point, its extremes in the order they occur, and its last
    // point, each once; Breaks receives the indices of the extremes.
    void AddColumn(int I, int J, int MinI, int MaxI, const EnvelopeOut& Out) const
    {
        const int LastI = J - 1;
        Add(I, Out);
        const int A = std::min(MinI, MaxI);
        const int B = std::max(MinI, MaxI);
        if (A != I && A != LastI) {
            if (Out.Breaks)
                Out.Breaks->push_back(Out.Points.size());
            Add(A, Out);
        }
        if (B != A && B != I && B != LastI) {
            if (Out.Breaks)
                Out.Breaks->push_back(Out.Points.size());
            Add(B, Out);
        }
        if (LastI != I)
            Add(LastI, Out);
    }

private:
    void Add(int I, const EnvelopeOut& Out) const { Out.Points.append(QPointF(MapX(I), MapY(I))); }

    const EnvelopeSamples& In;
    const FastMap ToX;
    const FastMap ToY;
};

}  // namespace

void ColumnEnvelope(const EnvelopeSamples& In, const EnvelopeOut& Out)
{
    const ColumnWalker Walker(In);
    int PreviousCount = 1;  // samples in the column before
    for (int I = In.From; I <= In.To;) {
        const int J = Walker.ColumnEnd(I, PreviousCount);
        PreviousCount = J - I;
        int MinI = I;
        int MaxI = I;
        Walker.Extremes(I, J, MinI, MaxI);
        if (Out.Runs) {
            // The full polyline is stroked in pieces of 6 segments whose antialiased edges add
            // up where they overlap: ceil(Kept / 6) pieces cover this column, at most 2 counted
            // (more overshoots: the pieces rarely all cross the same pixel).
            const int Passes = std::clamp((Walker.KeptPoints(I, J) + 5) / 6, 1, 2);
            if (Out.Runs->empty() || Out.Runs->back().Passes != Passes)
                Out.Runs->push_back({Out.Points.size(), Passes});
        }
        Walker.AddColumn(I, J, MinI, MaxI, Out);
        I = J;
    }
}

EnvelopeCurve::EnvelopeCurve(const QString& Title) : QwtPlotCurve(Title) {}

void EnvelopeCurve::drawLines(QPainter* Painter, const QwtScaleMap& XMap, const QwtScaleMap& YMap,
                              const QRectF& CanvasRect, int From, int To) const
{
    // Only raw samples are read in place; any other series is drawn by the base class.
    const auto* Raw = dynamic_cast<const QwtCPointerData*>(data());
    if (!Raw || From > To || testCurveAttribute(Fitted) || brush().style() != Qt::NoBrush) {
        QwtPlotCurve::drawLines(Painter, XMap, YMap, CanvasRect, From, To);
        return;
    }
    const double* X = Raw->xData();
    Extremes.Update(Raw->yData(), int(Raw->size()));
    Order.Update(X, int(Raw->size()));
    const std::vector<int>& Starts = Order.Starts();
    auto Begin = std::upper_bound(Starts.begin(), Starts.end(), From);
    const auto End = std::upper_bound(Starts.begin(), Starts.end(), To);
    if (Begin == End) {
        DrawOrdered(Painter, XMap, YMap, CanvasRect, From, To);
        return;
    }
    // x goes back somewhere in the range. With more runs than canvas columns, every point is
    // drawn (a full scan, as the base class does); otherwise each run of non-decreasing x is
    // drawn on its own, and the line from its last sample to the next run's first.
    const double Columns = std::abs(XMap.p2() - XMap.p1()) + 1;
    if (End - Begin >= Columns) {
        QwtPlotCurve::drawLines(Painter, XMap, YMap, CanvasRect, From, To);
        return;
    }
    const double XMin = std::min(XMap.s1(), XMap.s2());
    const double XMax = std::max(XMap.s1(), XMap.s2());
    int First = From;
    for (;; ++Begin) {
        const int Last = Begin == End ? To : *Begin - 1;
        // A sample without an x (NaN) is a run of its own, and is not drawn.
        if (!std::isnan(X[First]))
            DrawOrdered(Painter, XMap, YMap, CanvasRect, First, Last);
        if (Begin == End)
            break;
        const double A = X[Last];
        const double B = X[Last + 1];
        // The joining line, unless it lies wholly on one side of the view (the base class
        // clips it to the canvas).
        if (!std::isnan(A) && !std::isnan(B) && !(A < XMin && B < XMin) && !(A > XMax && B > XMax))
            QwtPlotCurve::drawLines(Painter, XMap, YMap, CanvasRect, Last, Last + 1);
        First = Last + 1;
    }
}

void EnvelopeCurve::DrawOrdered(QPainter* Painter, const QwtScaleMap& XMap, const QwtScaleMap& YMap,
                                const QRectF& CanvasRect, int From, int To) const
{
    const auto* Raw = static_cast<const QwtCPointerData*>(data());
    int First = 0;
    int Last = -1;
    // The base class clips to the canvas widened by the pen width; samples up to there (and
    // one beyond) can reach the border columns.
    const double Margin = (std::max(qreal(1.0), Painter->pen().widthF()) + 1) *
                          std::abs(XMap.sDist()) / std::max(1.0, std::abs(XMap.pDist()));
    VisibleSampleRange(Raw->xData(), From, To, std::min(XMap.s1(), XMap.s2()) - Margin,
                       std::max(XMap.s1(), XMap.s2()) + Margin, First, Last);
    if (First > Last)
        return;

    const double Columns = std::abs(XMap.p2() - XMap.p1()) + 1;
    if (Last - First + 1 <= Columns) {
        // Fewer samples than columns: every point, as the base class draws them.
        QwtPlotCurve::drawLines(Painter, XMap, YMap, CanvasRect, First, Last);
        return;
    }

    Points.resize(0);
    Runs.clear();
    Breaks.clear();
    ColumnEnvelope({Raw->xData(), Raw->yData(), First, Last, XMap, YMap,
                    QwtPainter::roundingAlignment(Painter), &Extremes},
                   {Points, &Runs, &Breaks});
    const qreal Width = std::max(qreal(1.0), Painter->pen().widthF());
    const QRectF ClipRect = CanvasRect.adjusted(-Width, -Width, Width, Width);
    // Each run of columns is stroked from its first point to the first point of the next run.
    // The stroke is broken at the lowest and highest points, whose ends the full polyline's
    // pieces cap in the same way. Where the full polyline's pieces overlap (runs of 2 passes),
    // the path through the first and last points of the columns is stroked once more: the
    // pieces overlap there, around the extremes they do not.
    size_t NextBreak = 0;
    for (size_t R = 0; R < Runs.size(); ++R) {
        const int Begin = Runs[R].First;
        const int End = R + 1 < Runs.size() ? Runs[R + 1].First + 1 : Points.size();
        QPainterPath Path;
        QPolygonF Middle;
        auto AddPart = [&](QPolygonF Part) {
            if (testPaintAttribute(ClipPolygons))
                Part = QwtClipper::clipPolygonF(ClipRect, Part, false);
            if (Part.size() > 1)
                Path.addPolygon(Part);
        };
        int Start = Begin;
        const size_t RunBreaks = NextBreak;
        for (; NextBreak < Breaks.size() && Breaks[NextBreak] < End - 1; ++NextBreak) {
            if (Breaks[NextBreak] <= Start)
                continue;
            AddPart(Points.mid(Start, Breaks[NextBreak] - Start + 1));
            Start = Breaks[NextBreak];
        }
        AddPart(Points.mid(Start, End - Start));
        QwtPainter::drawPath(Painter, Path);
        if (Runs[R].Passes < 2)
            continue;
        size_t B = RunBreaks;
        for (int K = Begin; K < End; ++K) {
            if (B < Breaks.size() && Breaks[B] == K) {
                ++B;
                continue;
            }
            Middle.append(Points[K]);
        }
        Path = QPainterPath();
        AddPart(Middle);
        QwtPainter::drawPath(Painter, Path);
    }
}
