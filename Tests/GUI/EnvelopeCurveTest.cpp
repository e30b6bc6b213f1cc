// The column envelope of the plot curves: the reduction against a brute-force envelope over a
// table of sample runs, the visible range against a linear scan, finite points at the canvas
// borders, and pictures drawn with the envelope against pictures of every point.
#include "EnvelopeCurve.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

struct Run {
    std::vector<double> X;
    std::vector<double> Y;
};

// Frame numbers 0 .. Count - 1 with values from Value(i).
Run Frames(int Count, const std::function<double(int)>& Value)
{
    Run R;
    for (int I = 0; I < Count; ++I) {
        R.X.push_back(I);
        R.Y.push_back(Value(I));
    }
    return R;
}

double Noise(int I)
{
    // A fixed pseudo-random sequence, the same on every run.
    static std::vector<double> Values = [] {
        std::mt19937 Generator(12345);
        std::uniform_real_distribution<double> Dist(0, 255);
        std::vector<double> V(200000);
        for (double& Value : V)
            Value = Dist(Generator);
        return V;
    }();
    return Values[size_t(I) % Values.size()];
}

QwtScaleMap Map(double S1, double S2, double P1, double P2)
{
    QwtScaleMap M;
    M.setScaleInterval(S1, S2);
    M.setPaintInterval(P1, P2);
    return M;
}

// The envelope computed the slow way: samples grouped by column in a map, then for each column
// the set of its first, lowest, highest and last sample, in index order.
// With Round, points are whole pixels and the column is the rounded x.
std::vector<QPointF> BruteEnvelope(const Run& R, int From, int To, const QwtScaleMap& XMap,
                                   const QwtScaleMap& YMap, bool Round)
{
    auto Pixel = [Round](double P) { return Round ? double(qRound(P)) : P; };
    std::map<double, std::vector<int>> Columns;
    for (int I = From; I <= To; ++I)
        Columns[std::floor(Pixel(XMap.transform(R.X[I])))].push_back(I);
    std::vector<QPointF> Points;
    for (const auto& Column : Columns) {
        const std::vector<int>& Indices = Column.second;
        auto ByValue = [&](int A, int B) { return R.Y[A] < R.Y[B]; };
        std::set<int> Chosen = {Indices.front(), Indices.back(),
                                *std::min_element(Indices.begin(), Indices.end(), ByValue),
                                *std::max_element(Indices.begin(), Indices.end(), ByValue)};
        for (int I : Chosen)
            Points.emplace_back(Pixel(XMap.transform(R.X[I])), Pixel(YMap.transform(R.Y[I])));
    }
    return Points;
}

bool AllFinite(const QPolygonF& Points)
{
    return std::all_of(Points.begin(), Points.end(), [](const QPointF& P) {
        return std::isfinite(P.x()) && std::isfinite(P.y());
    });
}

struct EnvelopeCase {
    const char* Name;
    Run Samples;
    double S1, S2;  // visible x range
    double P1, P2;  // canvas columns it maps to
};

std::vector<EnvelopeCase> EnvelopeCases()
{
    std::vector<EnvelopeCase> Cases;
    // Two columns per sample: every column holds one sample or none.
    Cases.push_back({"one sample per column", Frames(50, Noise), 0, 50, 0, 100});
    // Twenty samples per column.
    Cases.push_back({"several samples per column", Frames(2000, Noise), 0, 2000, 0, 100});
    // Clusters far apart: most columns are empty, a few hold many samples.
    {
        Run R;
        int I = 0;
        for (double Centre : {10.0, 40.0, 41.0, 90.0})
            for (int K = 0; K < 30; ++K, ++I) {
                R.X.push_back(Centre + K / 100.0);
                R.Y.push_back(Noise(I));
            }
        Cases.push_back({"empty columns between clusters", R, 0, 100, 0, 100});
    }
    Cases.push_back({"constant values", Frames(1000, [](int) { return 7.0; }), 0, 1000, 0, 100});
    Cases.push_back(
        {"equal extremes", Frames(1000, [](int I) { return double(I % 2); }), 0, 1000, 0, 100});
    Cases.push_back(
        {"rising values", Frames(1000, [](int I) { return I * 0.25; }), 0, 1000, 0, 100});
    Cases.push_back({"one spike per column",
                     Frames(1000, [](int I) { return I % 10 == 3 ? 255.0 : 16.0; }), 0, 1000, 0,
                     100});
    // Hundreds of samples per column: whole blocks of samples inside each column.
    Cases.push_back({"many samples per column", Frames(20000, Noise), 0, 20000, 0, 100});
    Cases.push_back({"equal extremes across blocks",
                     Frames(20000, [](int I) { return double((I / 7) % 2); }), 0, 20000, 0, 100});
    Cases.push_back(
        {"extremes at block edges",
         Frames(20000, [](int I) { return I % 64 == 0    ? 250.0
                                          : I % 64 == 63 ? 3.0
                                                         : 100.0; }), 0,
         20000, 0, 100});
    Cases.push_back({"single sample", Frames(1, Noise), 0, 1, 0, 100});
    Cases.push_back({"two samples in one column", Frames(2, Noise), 0, 1000, 0, 100});
    // Time stamps with repeats (missing stamps are stored as 0) and a fractional step.
    {
        Run R;
        for (int I = 0; I < 3000; ++I) {
            R.X.push_back(I < 5 ? 0.0 : I / 29.97);
            R.Y.push_back(Noise(I));
        }
        Cases.push_back({"time stamps with repeats", R, 0, 3000 / 29.97, 0, 160});
    }
    // Zoomed into the middle: samples lie beyond both borders.
    Cases.push_back({"zoomed range inside the samples", Frames(10000, Noise), 4000, 4500, 10, 60});
    // The visible range reaches past the samples on both sides.
    Cases.push_back({"visible range past the samples", Frames(500, Noise), -300, 900, 0, 120});
    return Cases;
}

struct PictureCase {
    const char* Name;
    std::function<double(int)> Value;
    QColor Color;
};

// The same curve drawn as the plot panel draws it (pen width 0, antialiased) onto a white
// picture of the canvas size, either with the column envelope or with every point.
QImage DrawCurve(QwtPlotCurve& Curve, const Run& R, const QColor& Color, double S1, double S2,
                 QSize Size)
{
    Curve.setRawSamples(R.X.data(), R.Y.data(), int(R.X.size()));
    Curve.setPen(Color, 0, Qt::SolidLine);
    Curve.setRenderHint(QwtPlotItem::RenderAntialiased);
    QImage Image(Size, QImage::Format_ARGB32);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF Canvas(QPointF(0, 0), QSizeF(Size));
    Curve.draw(&Painter, Map(S1, S2, 0, Size.width() - 1), Map(0, 255, Size.height() - 1, 0),
               Canvas);
    return Image;
}

// Pixels where some colour channel differs by more than Tolerance.
int DifferingPixels(const QImage& A, const QImage& B, int Tolerance)
{
    int Count = 0;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X) {
            const QRgb P = A.pixel(X, Y);
            const QRgb Q = B.pixel(X, Y);
            const int D = std::max({std::abs(qRed(P) - qRed(Q)), std::abs(qGreen(P) - qGreen(Q)),
                                    std::abs(qBlue(P) - qBlue(Q))});
            Count += D > Tolerance;
        }
    return Count;
}

}  // namespace

class EnvelopeCurveTest : public QObject {
    Q_OBJECT

private slots:
    void EnvelopeMatchesBruteForce();
    void BlockSummariesChangeNothing();
    void VisibleRangeMatchesLinearScan();
    void DegenerateMapsGiveFinitePoints();
    void PictureMatchesEveryPoint();
    void ZoomedInDrawsEveryPoint();
    void TimesGoingBackwardsLoseNoSample();
};

void EnvelopeCurveTest::EnvelopeMatchesBruteForce()
{
    for (const EnvelopeCase& Case : EnvelopeCases()) {
        const Run& R = Case.Samples;
        const QwtScaleMap XMap = Map(Case.S1, Case.S2, Case.P1, Case.P2);
        const QwtScaleMap YMap = Map(0, 255, 99, 0);
        int First = 0;
        int Last = -1;
        VisibleSampleRange(R.X.data(), 0, int(R.X.size()) - 1, Case.S1, Case.S2, First, Last);
        QVERIFY2(First <= Last, Case.Name);

        // Without block summaries, with summaries of every sample, and with summaries of
        // only the first samples (a series still growing).
        BlockExtremes All;
        All.Update(R.Y.data(), int(R.Y.size()));
        BlockExtremes Some;
        Some.Update(R.Y.data(), int(R.Y.size()) / 3);
        for (bool Round : {false, true})
            for (const BlockExtremes* Extremes : {(BlockExtremes*)nullptr, &All, &Some}) {
                QPolygonF Points;
                ColumnEnvelope({R.X.data(), R.Y.data(), First, Last, XMap, YMap, Round, Extremes},
                               {Points});
                const std::vector<QPointF> Expected =
                    BruteEnvelope(R, First, Last, XMap, YMap, Round);
                QVERIFY2(AllFinite(Points), Case.Name);
                QCOMPARE(std::vector<QPointF>(Points.begin(), Points.end()), Expected);

                // At most four points per column, and the ends are the first and last samples.
                QVERIFY2(Points.size() <= 4 * (std::abs(Case.P2 - Case.P1) + 3), Case.Name);
                QCOMPARE(Points.first().x(),
                         Round ? qRound(XMap.transform(R.X[First])) : XMap.transform(R.X[First]));
                QCOMPARE(Points.last().x(),
                         Round ? qRound(XMap.transform(R.X[Last])) : XMap.transform(R.X[Last]));
            }
    }
}

void EnvelopeCurveTest::BlockSummariesChangeNothing()
{
    // NaN samples (a column starting with one, a whole block of them, scattered ones) and
    // signed zeros: the envelope read through block summaries is the one read sample by sample.
    Run R = Frames(20000, Noise);
    for (int I = 0; I < 20000; ++I) {
        if (I % 200 == 0 || (I >= 6400 && I < 6528) || I % 37 == 5)
            R.Y[I] = qQNaN();
        else if (I % 50 == 1)
            R.Y[I] = I % 100 == 1 ? -0.0 : 0.0;
    }
    BlockExtremes Extremes;
    Extremes.Update(R.Y.data(), 20000);
    const QwtScaleMap YMap = Map(0, 255, 99, 0);
    for (const QwtScaleMap& XMap :
         {Map(0, 20000, 0, 100), Map(0, 20000, 0, 37), Map(1000, 9000, 0, 60)}) {
        int First = 0;
        int Last = -1;
        VisibleSampleRange(R.X.data(), 0, 19999, XMap.s1(), XMap.s2(), First, Last);
        QPolygonF Plain;
        QPolygonF Summarised;
        ColumnEnvelope({R.X.data(), R.Y.data(), First, Last, XMap, YMap}, {Plain});
        ColumnEnvelope({R.X.data(), R.Y.data(), First, Last, XMap, YMap, false, &Extremes},
                       {Summarised});
        QCOMPARE(Summarised.size(), Plain.size());
        for (int K = 0; K < Plain.size(); ++K) {
            // NaN y compares unequal to itself: compare the bits.
            QCOMPARE(Summarised[K].x(), Plain[K].x());
            QVERIFY(std::memcmp(&Summarised[K], &Plain[K], sizeof(QPointF)) == 0);
        }
    }

    // The summaries follow the series bound: more samples add blocks; another series, or a
    // shorter one (started again), is summarised anew.
    std::vector<double> A(300, 5.0);
    std::vector<double> B(300, 9.0);
    BlockExtremes S;
    S.Update(A.data(), 100);
    QCOMPARE(S.BlockCount(), 1);
    S.Update(A.data(), 300);
    QCOMPARE(S.BlockCount(), 4);
    S.Update(B.data(), 300);
    QCOMPARE(S.BlockCount(), 4);
    QCOMPARE(S.Blocks()[0].Max, 9.0);
    B[10] = 1.0;
    S.Update(B.data(), 64);
    S.Update(B.data(), 200);
    QCOMPARE(S.BlockCount(), 3);
    QCOMPARE(S.Blocks()[0].Min, 1.0);
    QCOMPARE(S.Blocks()[0].MinI, 10);
}

void EnvelopeCurveTest::VisibleRangeMatchesLinearScan()
{
    std::vector<double> X;
    for (int I = 0; I < 200; ++I)
        X.push_back(I < 10 ? 0.0 : (I / 4) * 0.5);  // repeated values, as time stamps can be
    const double Ranges[][2] = {{0, 100},   {-5, 200}, {3.0, 7.25},  {7.25, 3.0}, {-10, -1},
                                {150, 160}, {0, 0},    {24.5, 24.5}, {10.1, 10.2}};
    const int Bounds[][2] = {{0, 199}, {20, 150}, {199, 199}, {5, 4}};
    for (const auto& Range : Ranges)
        for (const auto& Bound : Bounds) {
            const double Lo = std::min(Range[0], Range[1]);
            const double Hi = std::max(Range[0], Range[1]);
            const int From = Bound[0];
            const int To = Bound[1];
            // Linear scan: the samples inside, widened by one on each side.
            int ExpectFirst = 0;
            int ExpectLast = -1;
            if (From <= To) {
                int Low = From;
                while (Low <= To && X[Low] < Lo)
                    ++Low;
                int High = From;
                while (High <= To && X[High] <= Hi)
                    ++High;
                ExpectFirst = std::max(From, Low - 1);
                ExpectLast = std::min(To, High);
            }
            int First = -7;
            int Last = -7;
            VisibleSampleRange(X.data(), From, To, Range[0], Range[1], First, Last);
            const QByteArray Where = QByteArray::number(Range[0]) + ".." +
                                     QByteArray::number(Range[1]) + " in " +
                                     QByteArray::number(From) + ".." + QByteArray::number(To);
            QVERIFY2(First == ExpectFirst && Last == ExpectLast, Where.constData());
            if (First <= Last) {
                QVERIFY(First >= From && Last <= To);
            }
        }
}

void EnvelopeCurveTest::DegenerateMapsGiveFinitePoints()
{
    const Run R = Frames(1000, Noise);
    const QwtScaleMap YMap = Map(0, 255, 99, 0);
    struct {
        const char* Name;
        QwtScaleMap XMap;
    } Maps[] = {
        {"empty visible range", Map(500, 500, 0, 200)},
        {"canvas without width", Map(0, 1000, 50, 50)},
        {"far beyond the samples", Map(1e9, 1e9 + 10, 0, 200)},
        {"far before the samples", Map(-1e9, -1e9 + 10, 0, 200)},
    };
    for (const auto& M : Maps) {
        int First = 0;
        int Last = -1;
        VisibleSampleRange(R.X.data(), 0, 999, M.XMap.s1(), M.XMap.s2(), First, Last);
        QPolygonF Points;
        ColumnEnvelope({R.X.data(), R.Y.data(), First, Last, M.XMap, YMap}, {Points});
        QVERIFY2(AllFinite(Points), M.Name);
        QVERIFY2(Points.size() <= 8, M.Name);  // a column or two, at most four points each
    }
    // Nothing to draw gives nothing.
    QPolygonF Points;
    const QwtScaleMap Empty = Map(0, 10, 0, 10);
    ColumnEnvelope({R.X.data(), R.Y.data(), 5, 4, Empty, YMap}, {Points});
    QVERIFY(Points.isEmpty());
}

void EnvelopeCurveTest::PictureMatchesEveryPoint()
{
    // 20,000 samples on a 200 x 100 canvas: a hundred per column. Both curves touch the same
    // pixels, but the plain curve strokes its polyline in pieces of six segments whose
    // antialiased edges add up where they overlap, so the shade of a half-covered pixel depends
    // on how many pieces cross it; the envelope only estimates that count per column. Such
    // shade differences stay at the edges of the strokes, while a missing or extra stroke
    // changes whole runs of pixels by nearly the full range. Tolerance: no channel may differ
    // by more than 64 (a quarter of the range) on 1.5 % of the pixels (300) or more; the shapes
    // below differ on at most about 1 %, a dropped stroke of one spike adds about 0.5 %.
    const QSize Size(200, 100);
    const int Tolerance = 64;
    const int Allowed = Size.width() * Size.height() * 15 / 1000;
    const PictureCase Cases[] = {
        {"noise", Noise, Qt::black},
        {"random walk", [](int I) { return 128 + 100 * std::sin(I / 900.0) + Noise(I) / 20; },
         QColor(0, 102, 0)},
        {"rare spikes", [](int I) { return I % 997 == 0 ? 250.0 : 20 + Noise(I) / 50; },
         QColor(255, 0, 0)},
        {"steps", [](int I) { return double((I / 1500) % 2 ? 200 : 40); }, Qt::black},
        {"slow ramp", [](int I) { return I / 20000.0 * 255; }, QColor(128, 128, 128)},
    };
    for (const PictureCase& Case : Cases) {
        const Run R = Frames(20000, Case.Value);
        QwtPlotCurve Plain;
        EnvelopeCurve Envelope;
        const QImage Expected = DrawCurve(Plain, R, Case.Color, 0, 20000, Size);
        const QImage Actual = DrawCurve(Envelope, R, Case.Color, 0, 20000, Size);
        const int Differing = DifferingPixels(Expected, Actual, Tolerance);
        const QByteArray Message = QByteArray(Case.Name) + ": " + QByteArray::number(Differing) +
                                   " pixels differ by more than " + QByteArray::number(Tolerance);
        QVERIFY2(Differing < Allowed, Message.constData());
        // The picture is not blank: the comparison looked at a drawn curve.
        QImage White(Size, QImage::Format_ARGB32);
        White.fill(Qt::white);
        QVERIFY2(DifferingPixels(Expected, White, Tolerance) > Size.width(), Case.Name);
    }
}

void EnvelopeCurveTest::ZoomedInDrawsEveryPoint()
{
    // 150 frames visible on 200 columns: the picture is exactly that of every point.
    const QSize Size(200, 100);
    const Run R = Frames(20000, Noise);
    for (double Start : {0.0, 7000.5, 19850.0}) {
        QwtPlotCurve Plain;
        EnvelopeCurve Envelope;
        const QImage Expected = DrawCurve(Plain, R, Qt::black, Start, Start + 150, Size);
        const QImage Actual = DrawCurve(Envelope, R, Qt::black, Start, Start + 150, Size);
        QCOMPARE(DifferingPixels(Expected, Actual, 0), 0);
    }
}

void EnvelopeCurveTest::TimesGoingBackwardsLoseNoSample()
{
    // Record times that go back: two recordings joined (each from 0 s), a clock reset in the
    // middle, times that jitter back every other frame, and frames without a time. The first
    // half lies higher than the second; a burst of high values lies in the second, over times
    // the first covers too. Full view
    // and zoomed views must show what drawing every point shows, burst included: the bound of
    // PictureMatchesEveryPoint, on pixels apart by half the range (the runs drawn apart shade
    // their overlapping edges a little differently; a lost stroke turns black to white).
    const QSize Size(200, 100);
    const int Allowed = Size.width() * Size.height() * 15 / 1000;
    auto Burst = [](int I) {
        if (I >= 15000 && I < 15040)
            return 250.0;
        return (I < 10000 ? 60 : 20) + Noise(I) / 50;  // the parts apart, to tell them apart
    };
    struct TimesCase {
        const char* Name;
        std::function<double(int)> Time;  // of sample I of 20,000, seconds
        double BurstTime;                 // of sample 15,000
    };
    const TimesCase Cases[] = {
        {"joined recordings", [](int I) { return (I % 10000) * 0.04; }, 200},
        {"clock reset", [](int I) { return I < 12000 ? I * 0.04 : (I - 12000) * 0.04 + 80; }, 200},
        {"jitter back", [](int I) { return I * 0.04 - (I % 2) * 0.06; }, 600},
        {"missing times", [](int I) { return I % 3000 == 7 ? qQNaN() : (I % 10000) * 0.04; }, 200},
    };
    for (const TimesCase& Case : Cases) {
        Run R;
        for (int I = 0; I < 20000; ++I) {
            R.X.push_back(Case.Time(I));
            R.Y.push_back(Burst(I));
        }
        const double B = Case.BurstTime;
        const std::pair<double, double> Views[] = {
            {0, 800}, {B - 50, B + 50}, {B - 10, B + 10}, {B - 1, B + 3}};
        for (const auto& [S1, S2] : Views) {
            QwtPlotCurve Plain;
            EnvelopeCurve Envelope;
            const QImage Expected = DrawCurve(Plain, R, Qt::black, S1, S2, Size);
            const QImage Actual = DrawCurve(Envelope, R, Qt::black, S1, S2, Size);
            const int Differing = DifferingPixels(Expected, Actual, 128);
            const QByteArray Message = QByteArray(Case.Name) + " over " + QByteArray::number(S1) +
                                       ".." + QByteArray::number(S2) + ": " +
                                       QByteArray::number(Differing) + " pixels differ";
            QVERIFY2(Differing < Allowed, Message.constData());
            // The burst (above 200 of 255) is drawn wherever every point draws it.
            auto BurstPixels = [&](const QImage& Image) {
                int Count = 0;
                for (int Y = 0; Y < Size.height() / 5; ++Y)
                    for (int X = 0; X < Size.width(); ++X)
                        Count += qGray(Image.pixel(X, Y)) < 128;
                return Count;
            };
            QVERIFY2(BurstPixels(Actual) >= BurstPixels(Expected) * 9 / 10, Message.constData());
            QVERIFY2(BurstPixels(Expected) > 0, Message.constData());
        }
    }
}

QTEST_MAIN(EnvelopeCurveTest)
#include "EnvelopeCurveTest.moc"
