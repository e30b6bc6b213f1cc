// The measurement kernel on small pictures built in memory, against values worked out by hand
// and against a slow per-pixel reference written here from the definitions.
#include "MeasurePlanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// A picture that owns its three planes. Each row is followed by padding bytes (pairs of 0 and
// 255) that would change the levels, BRNG and the differences if the kernel read them.
struct TestPicture {
    int ShiftX = 0;
    int ShiftY = 0;
    int Width[3] = {};
    int Height[3] = {};
    std::ptrdiff_t Stride[3] = {};
    std::vector<uint8_t> Samples[3];

    TestPicture(int W, int H, int ChromaShiftX, int ChromaShiftY, int Padding = 3)
        : ShiftX(ChromaShiftX), ShiftY(ChromaShiftY)
    {
        for (int P = 0; P < 3; ++P) {
            const int Sx = P ? ChromaShiftX : 0;
            const int Sy = P ? ChromaShiftY : 0;
            Width[P] = (W + (1 << Sx) - 1) >> Sx;
            Height[P] = (H + (1 << Sy) - 1) >> Sy;
            Stride[P] = Width[P] + Padding;
            Samples[P].resize(Stride[P] * Height[P]);
            for (size_t I = 0; I < Samples[P].size(); ++I)
                Samples[P][I] = (I / 2) % 2 ? 255 : 0;
            Fill(P, 128);
        }
    }

    uint8_t& At(int P, int X, int Y) { return Samples[P][Y * Stride[P] + X]; }
    uint8_t At(int P, int X, int Y) const { return Samples[P][Y * Stride[P] + X]; }

    void Fill(int P, uint8_t Value)
    {
        for (int Y = 0; Y < Height[P]; ++Y)
            std::fill_n(&At(P, 0, Y), Width[P], Value);
    }

    PlanarPicture View() const
    {
        PlanarPicture Picture;
        for (int P = 0; P < 3; ++P)
            Picture.Planes[P] = {Samples[P].data(), Stride[P], Width[P], Height[P]};
        Picture.ChromaShiftX = ShiftX;
        Picture.ChromaShiftY = ShiftY;
        return Picture;
    }
};

// Every test runs on every path of the kernel the processor runs, the portable one included.
class MeasurePlanes : public testing::TestWithParam<KernelPath> {
protected:
    FrameStats Measure(const TestPicture& Current, const TestPicture* Previous = nullptr)
    {
        MeasureContext Context(GetParam());
        const PlanarPicture Before = Previous ? Previous->View() : PlanarPicture{};
        return Context.Measure(Current.View(), Previous ? &Before : nullptr);
    }
};

// ---- The reference: one obvious loop per value ----

using Values = std::array<double, StatCount>;

void ReferenceLevels(const TestPicture& Picture, int P, double* Out)
{
    std::vector<int> Samples;
    for (int Y = 0; Y < Picture.Height[P]; ++Y)
        for (int X = 0; X < Picture.Width[P]; ++X)
            Samples.push_back(Picture.At(P, X, Y));
    std::sort(Samples.begin(), Samples.end());
    const int64_t N = Samples.size();
    int64_t Sum = 0;
    for (int V : Samples)
        Sum += V;
    // The first level whose running count reaches T is the T-th smallest sample; T is
    // N * Percent / 100 rounded to nearest, an exact half to even, as lrint rounds.
    auto Percentile = [&](int Percent) {
        const int64_t T = std::lrint(double(N * Percent) / 100.0);
        return T == 0 ? 0 : Samples[T - 1];
    };
    Out[0] = Samples.front();
    Out[1] = Percentile(10);
    Out[2] = double(Sum) / double(N);
    Out[3] = Percentile(95);
    Out[4] = Samples.back();
}

// Mean |current - previous| over the rows Y0, Y0 + Step, ...
double ReferenceDiff(const TestPicture& A, const TestPicture& B, int P, int Y0, int Step)
{
    int64_t Sum = 0, N = 0;
    for (int Y = Y0; Y < A.Height[P]; Y += Step)
        for (int X = 0; X < A.Width[P]; ++X, ++N)
            Sum += std::abs(A.At(P, X, Y) - B.At(P, X, Y));
    return N ? double(Sum) / double(N) : 0.0;
}

bool ReferenceOutlier(const TestPicture& Picture, int X, int Y, int J)
{
    const int A = Picture.At(0, X, Y - J), B = Picture.At(0, X, Y), C = Picture.At(0, X, Y + J);
    return ((std::abs(A - B) + std::abs(C - B)) / 2) - std::abs(C - A) > 4;
}

int64_t ReferenceOutlierCount(const TestPicture& Picture)
{
    const int W = Picture.Width[0], H = Picture.Height[0];
    int64_t Count = 0;
    for (int Y = 1; Y + 1 < H; ++Y)
        for (int X = 1; X + 1 < W; ++X) {
            bool Hit = true;
            for (int I = -1; I <= 1; ++I) {
                Hit = Hit && ReferenceOutlier(Picture, X + I, Y, 1);
                if (Y >= 2 && Y + 2 < H)
                    Hit = Hit && ReferenceOutlier(Picture, X + I, Y, 2);
            }
            Count += Hit;
        }
    return Count;
}

int64_t ReferenceRowDiff(const TestPicture& Picture, int Y, int Above)
{
    int64_t Sum = 0;
    for (int X = 0; X < Picture.Width[0]; ++X)
        Sum += std::abs(Picture.At(0, X, Y) - Picture.At(0, X, Y - Above));
    return Sum;
}

int64_t ReferenceOutOfRange(const TestPicture& Picture)
{
    int64_t Count = 0;
    for (int Y = 0; Y < Picture.Height[0]; ++Y)
        for (int X = 0; X < Picture.Width[0]; ++X) {
            const int L = Picture.At(0, X, Y);
            const int U = Picture.At(1, X >> Picture.ShiftX, Y >> Picture.ShiftY);
            const int V = Picture.At(2, X >> Picture.ShiftX, Y >> Picture.ShiftY);
            Count += L < 16 || L > 235 || U < 16 || U > 240 || V < 16 || V > 240;
        }
    return Count;
}

Values Reference(const TestPicture& Picture, const TestPicture* Previous)
{
    Values V{};
    for (int P = 0; P < 3; ++P) {
        ReferenceLevels(Picture, P, &V[Stat_YMIN + 5 * P]);
        V[Stat_YDIF + P] = Previous ? ReferenceDiff(Picture, *Previous, P, 0, 1) : 0.0;
    }
    V[Stat_YDIF1] = Previous ? ReferenceDiff(Picture, *Previous, 0, 0, 2) : 0.0;
    V[Stat_YDIF2] = Previous ? ReferenceDiff(Picture, *Previous, 0, 1, 2) : 0.0;
    const int64_t W = Picture.Width[0], H = Picture.Height[0];
    int64_t Repeated = 0;
    for (int Y = 4; Y < H; ++Y)
        Repeated += ReferenceRowDiff(Picture, Y, 4) < 512;
    V[Stat_TOUT] = double(ReferenceOutlierCount(Picture)) / double(W * H);
    V[Stat_VREP] = double(Repeated * W) / double(W * H);
    V[Stat_BRNG] = double(ReferenceOutOfRange(Picture)) / double(W * H);
    // HeadSwitchingTest has the reference of HEAD.
    V[Stat_HEAD] = MeasureContext(KernelPath::Portable).Head(Picture.View().Planes[0]);
    return V;
}

// ---- Pictures ----

uint8_t Clamp(int V)
{
    return static_cast<uint8_t>(std::clamp(V, 0, 255));
}

// Gradient and noise with the faults the measures look for: speckle runs, repeated and nearly
// repeated lines, levels out of range, a torn bottom.
TestPicture RandomPicture(int W, int H, int Sx, int Sy, std::mt19937& Rng)
{
    auto Draw = [&](int N) { return int(Rng() % unsigned(N)); };
    TestPicture Picture(W, H, Sx, Sy, Draw(10));
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            Picture.At(0, X, Y) =
                Draw(50) ? Clamp(20 + (X * 7 + Y * 3) % 200 + Draw(13) - 6) : uint8_t(Draw(256));
    for (int Y = 4; Y < H; ++Y)
        if (Draw(5) == 0)
            for (int X = 0; X < W; ++X)
                Picture.At(0, X, Y) =
                    Clamp(Picture.At(0, X, Y - 4) + (Draw(W / 8 + 1) ? 0 : Draw(30) - 15));
    for (int Runs = Draw(H + 1); Runs > 0; --Runs) {
        const int Y = Draw(H), X0 = Draw(W), End = std::min(W, X0 + 1 + Draw(5));
        std::fill(&Picture.At(0, 0, Y) + X0, &Picture.At(0, 0, Y) + End, Draw(2) ? 250 : 5);
    }
    for (int Y = std::max(0, H - 3); Y < H && Draw(2); ++Y)
        for (int X = W - 1; X >= 0; --X)
            Picture.At(0, X, Y) = X >= 5 ? Picture.At(0, X - 5, Y) : 16;
    for (int P = 1; P < 3; ++P)
        for (int Y = 0; Y < Picture.Height[P]; ++Y)
            for (int X = 0; X < Picture.Width[P]; ++X)
                Picture.At(P, X, Y) = Draw(40) ? uint8_t(108 + Draw(41)) : uint8_t(Draw(256));
    return Picture;
}

// The picture before: the same with noise on about half the samples, more in the second field.
TestPicture PreviousOf(const TestPicture& Picture, std::mt19937& Rng)
{
    TestPicture Before = Picture;
    for (int P = 0; P < 3; ++P)
        for (int Y = 0; Y < Picture.Height[P]; ++Y)
            for (int X = 0; X < Picture.Width[P]; ++X)
                if (Rng() % 2)
                    Before.At(P, X, Y) = Clamp(Picture.At(P, X, Y) + int(Rng() % (Y % 2 ? 41 : 9)) -
                                               (Y % 2 ? 20 : 4));
    return Before;
}

std::string Name(int Index)
{
    return StatNames[Index];
}

// ---- Tests ----

TEST_P(MeasurePlanes, FlatPicture)
{
    TestPicture Picture(16, 12, 1, 1);
    Picture.Fill(0, 235);
    const TestPicture* const PreviousPictures[] = {nullptr, &Picture};
    for (const TestPicture* Previous : PreviousPictures) {
        const Values V = Measure(Picture, Previous).Values;
        for (int I = Stat_YMIN; I <= Stat_YMAX; ++I)
            EXPECT_EQ(V[I], 235) << Name(I);
        for (int I = Stat_UMIN; I <= Stat_VMAX; ++I)
            EXPECT_EQ(V[I], 128) << Name(I);
        for (int I : {Stat_YDIF, Stat_UDIF, Stat_VDIF, Stat_YDIF1, Stat_YDIF2, Stat_TOUT, Stat_BRNG,
                      Stat_HEAD})
            EXPECT_EQ(V[I], 0) << Name(I);
        // Every line from the fifth on repeats the line 4 above.
        EXPECT_DOUBLE_EQ(V[Stat_VREP], 8.0 / 12);
    }
}

// Distinct levels First, First + 1, ... in shuffled order on one line: the k-th smallest is
// First + k - 1, and a percentile whose count rounds to 0 is level 0.
TEST_P(MeasurePlanes, LevelsAndPercentiles)
{
    struct Case {
        int N, First, Low, High;
    };
    const Case Cases[] = {
        {4, 10, 0, 13},    // low count 0.4 rounds to 0
        {5, 10, 0, 14},    // 0.5 rounds to even 0: level 0, as for 0.4
        {15, 10, 11, 23},  // 1.5 rounds to 2, 14.25 to 14
        {25, 10, 11, 33},  // 2.5 rounds to even 2, 23.75 to 24
        {30, 10, 12, 37},  // 3, and 28.5 rounds to even 28
        {45, 10, 13, 52},  // 4.5 rounds to even 4, 42.75 to 43
        {100, 0, 9, 94},  {256, 0, 25, 242},
    };
    std::mt19937 Rng(7);
    for (const Case& C : Cases) {
        TestPicture Picture(C.N, 1, 0, 0);
        std::vector<int> Levels(C.N);
        for (int P = 0; P < 3; ++P) {
            for (int I = 0; I < C.N; ++I)
                Levels[I] = C.First + I;
            std::shuffle(Levels.begin(), Levels.end(), Rng);
            for (int X = 0; X < C.N; ++X)
                Picture.At(P, X, 0) = uint8_t(Levels[X]);
        }
        const Values V = Measure(Picture).Values;
        for (int P = 0; P < 3; ++P) {
            SCOPED_TRACE("N " + std::to_string(C.N) + " plane " + std::to_string(P));
            EXPECT_EQ(V[Stat_YMIN + 5 * P], C.First);
            EXPECT_EQ(V[Stat_YLOW + 5 * P], C.Low);
            EXPECT_DOUBLE_EQ(V[Stat_YAVG + 5 * P], C.First + (C.N - 1) / 2.0);
            EXPECT_EQ(V[Stat_YHIGH + 5 * P], C.High);
            EXPECT_EQ(V[Stat_YMAX + 5 * P], C.First + C.N - 1);
        }
    }
}

// Luma 100 (previous) against 100 + Delta on the even or the odd lines (current); one U sample
// differs by 10.
TEST_P(MeasurePlanes, DifferencesPerField)
{
    struct Case {
        int Height;
        int ChangedParity;
        double Ydif, Ydif1, Ydif2;
    };
    const Case Cases[] = {
        {5, 1, 3.0 * 2 / 5, 0, 3},
        {5, 0, 3.0 * 3 / 5, 3, 0},
        {1, 0, 3, 3, 0},  // no second field
        {1, 1, 0, 0, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE("height " + std::to_string(C.Height) + " parity " +
                     std::to_string(C.ChangedParity));
        TestPicture Before(6, C.Height, 1, 0, 5);
        Before.Fill(0, 100);
        TestPicture Picture = Before;
        for (int Y = C.ChangedParity; Y < C.Height; Y += 2)
            std::fill_n(&Picture.At(0, 0, Y), 6, 103);
        Picture.At(1, 2, 0) = 138;
        const Values V = Measure(Picture, &Before).Values;
        EXPECT_DOUBLE_EQ(V[Stat_YDIF], C.Ydif);
        EXPECT_DOUBLE_EQ(V[Stat_YDIF1], C.Ydif1);
        EXPECT_DOUBLE_EQ(V[Stat_YDIF2], C.Ydif2);
        EXPECT_DOUBLE_EQ(V[Stat_UDIF], 10.0 / (3 * C.Height));
        EXPECT_EQ(V[Stat_VDIF], 0);
        EXPECT_EQ(Measure(Picture).Values[Stat_YDIF], 0);
    }
}

// A 9 x 5 picture (odd sizes: the last chroma column covers one luma column in 4:2:x, one in
// 4:1:1) at mid levels with marked samples; 16, 235 and 240 are in range.
TEST_P(MeasurePlanes, OutOfRangeCountsCoSitedChroma)
{
    struct Mark {
        int Plane, X, Y, Level;
    };
    struct Case {
        const char* Name;
        int ShiftX, ShiftY;
        std::vector<Mark> Marks;
        int Count;
    };
    const Case Cases[] = {
        {"4:4:4 luma", 0, 0, {{0, 0, 0, 15}, {0, 8, 4, 236}, {0, 1, 1, 16}, {0, 2, 2, 235}}, 2},
        {"4:4:4 chroma", 0, 0, {{1, 3, 3, 241}, {2, 3, 3, 15}, {1, 4, 4, 240}}, 1},
        {"4:2:2", 1, 0, {{1, 0, 0, 15}, {2, 4, 2, 241}, {1, 1, 1, 240}, {2, 2, 1, 16}}, 3},
        {"4:2:0", 1, 1, {{1, 1, 1, 241}, {0, 2, 2, 236}, {2, 4, 2, 15}}, 5},
        {"4:2:0 both chroma", 1, 1, {{1, 0, 0, 15}, {2, 0, 0, 241}, {0, 1, 1, 0}}, 4},
        {"4:1:1", 2, 0, {{1, 0, 3, 15}, {2, 2, 0, 241}, {0, 5, 0, 15}}, 6},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TestPicture Picture(9, 5, C.ShiftX, C.ShiftY);
        for (const Mark& M : C.Marks)
            Picture.At(M.Plane, M.X, M.Y) = uint8_t(M.Level);
        EXPECT_DOUBLE_EQ(Measure(Picture).Values[Stat_BRNG], C.Count / 45.0);
    }
}

// Runs of Level on a 12 x 9 luma plane of 100: a pixel counts when it and its two neighbours
// stand out from the lines 1 and (away from the edges) 2 above and below.
TEST_P(MeasurePlanes, TemporalOutliers)
{
    struct Run {
        int Y, X, Length, Level;
    };
    struct Case {
        const char* Name;
        std::vector<Run> Runs;
        int Count;
    };
    const Case Cases[] = {
        {"single pixel", {{4, 5, 1, 200}}, 0},
        {"three in a row", {{4, 4, 3, 200}}, 1},
        {"five in a row", {{4, 3, 5, 200}}, 3},
        {"dark run", {{4, 3, 5, 20}}, 3},
        {"whole line, edges excluded", {{4, 0, 12, 200}}, 10},
        {"vertical stripe",
         {{0, 4, 3, 200},
          {1, 4, 3, 200},
          {2, 4, 3, 200},
          {3, 4, 3, 200},
          {4, 4, 3, 200},
          {5, 4, 3, 200},
          {6, 4, 3, 200},
          {7, 4, 3, 200},
          {8, 4, 3, 200}},
         0},
        {"line 1, lines 1 away only", {{1, 4, 3, 200}}, 1},
        {"line H-2, lines 1 away only", {{7, 4, 3, 200}}, 1},
        {"line 0", {{0, 4, 3, 200}}, 0},
        {"line H-1", {{8, 4, 3, 200}}, 0},
        {"fails 2 away", {{4, 4, 3, 200}, {2, 4, 3, 200}}, 0},
        {"fails 1 away", {{4, 4, 3, 200}, {5, 4, 3, 200}}, 0},
        {"margin 4", {{4, 4, 3, 104}}, 0},
        {"margin 5", {{4, 4, 3, 105}}, 1},
        // Below at 101: ((6 + 5) / 2) - 1 = 4 in integers.
        {"halving rounds down", {{5, 0, 12, 101}, {6, 0, 12, 101}, {4, 4, 3, 106}}, 0},
        {"halving above margin", {{5, 0, 12, 101}, {6, 0, 12, 101}, {4, 4, 3, 107}}, 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TestPicture Picture(12, 9, 1, 0);
        Picture.Fill(0, 100);
        for (const Run& R : C.Runs)
            std::fill_n(&Picture.At(0, R.X, R.Y), R.Length, uint8_t(R.Level));
        EXPECT_DOUBLE_EQ(Measure(Picture).Values[Stat_TOUT], C.Count / 108.0);
    }
}

TEST_P(MeasurePlanes, RepeatedLines)
{
    std::mt19937 Rng(3);
    auto Noise = [&](TestPicture& Picture) {
        for (int Y = 0; Y < Picture.Height[0]; ++Y)
            for (int X = 0; X < Picture.Width[0]; ++X)
                Picture.At(0, X, Y) = uint8_t(20 + Rng() % 180);
    };
    TestPicture Repeating(64, 12, 1, 0);
    Noise(Repeating);
    EXPECT_EQ(Measure(Repeating).Values[Stat_VREP], 0);
    for (int Y = 4; Y < 12; ++Y)
        std::copy_n(&Repeating.At(0, 0, Y - 4), 64, &Repeating.At(0, 0, Y));
    EXPECT_DOUBLE_EQ(Measure(Repeating).Values[Stat_VREP], 8.0 / 12);

    // Lines 4 to 7 repeat; line 8 differs from line 4 by Total spread over the line.
    for (int Total : {511, 512}) {
        TestPicture Picture(64, 9, 1, 0);
        Noise(Picture);
        for (int Y = 4; Y < 9; ++Y)
            std::copy_n(&Picture.At(0, 0, Y - 4), 64, &Picture.At(0, 0, Y));
        for (int X = 0; X < 64; ++X)
            Picture.At(0, X, 8) = uint8_t(Picture.At(0, X, 8) + Total / 64 + (X < Total % 64));
        EXPECT_DOUBLE_EQ(Measure(Picture).Values[Stat_VREP], (Total < 512 ? 5 : 4) / 9.0) << Total;
    }
}

// The fast kernel against the reference, every value exactly, over geometries from 1 x 1 to
// SD (odd sizes, every chroma subsampling, strides larger than the width), with and without a
// previous picture, reusing one context as pictures grow and shrink.
TEST_P(MeasurePlanes, MatchesReference)
{
    struct Geometry {
        int W, H, ShiftX, ShiftY;
    };
    const Geometry Geometries[] = {
        {720, 486, 1, 0}, {7, 5, 1, 1},   {33, 17, 2, 0}, {16, 24, 0, 0}, {512, 40, 1, 1},
        {2, 2, 1, 1},     {1, 1, 0, 0},   {3, 3, 2, 0},   {13, 64, 2, 1}, {720, 576, 1, 1},
        {101, 13, 1, 0},  {45, 19, 2, 2}, {29, 7, 3, 0},
    };
    std::mt19937 Rng(20240611);
    MeasureContext Context(GetParam());
    for (const Geometry& G : Geometries)
        for (int Round = 0; Round < 2; ++Round) {
            SCOPED_TRACE(std::to_string(G.W) + "x" + std::to_string(G.H) + " shifts " +
                         std::to_string(G.ShiftX) + "," + std::to_string(G.ShiftY));
            const TestPicture Picture = RandomPicture(G.W, G.H, G.ShiftX, G.ShiftY, Rng);
            const TestPicture Before = PreviousOf(Picture, Rng);
            const PlanarPicture Previous = Before.View();
            const Values Expected = Reference(Picture, Round ? &Before : nullptr);
            const Values Got = Context.Measure(Picture.View(), Round ? &Previous : nullptr).Values;
            for (int I = 0; I < StatCount; ++I)
                EXPECT_EQ(Got[I], Expected[I]) << Name(I);
            if (G.W == 720) {  // the pictures do exercise every measure
                for (int I : {Stat_TOUT, Stat_VREP, Stat_BRNG})
                    EXPECT_GT(Expected[I], 0) << Name(I);
            }
        }
}

// ---- Planes the kernel reduces itself ----

// A plane of Picture in another layout: each sample at every Step-th position of its row, with
// random bytes between and after, and deep samples as (value << (Depth - 8)) plus random
// low bits, byte-swapped when asked.
struct EncodedPlane {
    std::vector<uint8_t> Bytes;
    Plane View;
};

EncodedPlane Encode(const TestPicture& Picture, int P, int Depth, int Step, bool Swapped,
                    std::mt19937& Rng)
{
    const int WordBytes = Depth > 8 ? 2 : 1;
    const int W = Picture.Width[P], H = Picture.Height[P];
    const std::ptrdiff_t Stride = std::ptrdiff_t(W) * Step * WordBytes + 2 * WordBytes;
    EncodedPlane E;
    E.Bytes.resize(size_t(Stride) * H);
    for (uint8_t& B : E.Bytes)
        B = uint8_t(Rng());
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            uint8_t* Sample = E.Bytes.data() + Stride * Y + size_t(X) * Step * WordBytes;
            if (Depth == 8) {
                *Sample = Picture.At(P, X, Y);
                continue;
            }
            const int Low = Depth - 8;
            const uint16_t Word =
                uint16_t((Picture.At(P, X, Y) << Low) | (Rng() & ((1u << Low) - 1)));
            const uint8_t Lo = uint8_t(Word & 0xFF), Hi = uint8_t(Word >> 8);
            const uint16_t Probe = 1;
            const bool LittleEndian = *reinterpret_cast<const uint8_t*>(&Probe) == 1;
            const bool LowFirst = LittleEndian != Swapped;
            Sample[0] = LowFirst ? Lo : Hi;
            Sample[1] = LowFirst ? Hi : Lo;
        }
    E.View = {E.Bytes.data(), Stride, W, H, Depth, Step, Swapped};
    return E;
}

// 9 to 16 bits, either byte order, interleaved with other samples: measured exactly as the
// 8-bit picture of their top eight bits, with and without a previous picture, in one context.
TEST_P(MeasurePlanes, DeepAndInterleavedSamplesMeasureAsTheirTopEightBits)
{
    struct Layout {
        int Depth, Step;
        bool Swapped;
    };
    const Layout Layouts[] = {{10, 1, false}, {10, 1, true}, {16, 1, false}, {12, 2, false},
                              {9, 4, true},   {14, 1, true}, {8, 2, false},  {8, 4, false},
                              {8, 3, false},  {16, 2, true}, {11, 3, false}};
    std::mt19937 Rng(99);
    MeasureContext Context(GetParam());
    for (const Layout& L : Layouts) {
        SCOPED_TRACE("depth " + std::to_string(L.Depth) + " step " + std::to_string(L.Step) +
                     (L.Swapped ? " swapped" : ""));
        const TestPicture Picture = RandomPicture(37, 21, 1, 1, Rng);
        const TestPicture Before = PreviousOf(Picture, Rng);
        EncodedPlane Now[3], Then[3];
        PlanarPicture Current = Picture.View(), Previous = Before.View();
        for (int P = 0; P < 3; ++P) {
            Now[P] = Encode(Picture, P, L.Depth, L.Step, L.Swapped, Rng);
            Then[P] = Encode(Before, P, L.Depth, L.Step, L.Swapped, Rng);
            Current.Planes[P] = Now[P].View;
            Previous.Planes[P] = Then[P].View;
        }
        const Values Expected = Reference(Picture, &Before);
        const Values Got = Context.Measure(Current, &Previous).Values;
        for (int I = 0; I < StatCount; ++I)
            EXPECT_EQ(Got[I], Expected[I]) << Name(I);
        // The plain picture as previous: each side is reduced on its own.
        const PlanarPicture PlainBefore = Before.View();
        const Values Mixed = Context.Measure(Current, &PlainBefore).Values;
        for (int I = 0; I < StatCount; ++I)
            EXPECT_EQ(Mixed[I], Expected[I]) << Name(I);
    }
}

// A run of consecutive frames measured in one context, each with the frame before as the
// previous picture and PreviousWasLast, as the probe measures them: the same values as the
// reference, for deep, interleaved, mixed and plain planes. The kept reduction is what is
// read: frame 0's deep luma overwritten after it was measured leaves frame 1's differences
// as they were. A previous picture that does not lie where the last Current did is reduced
// despite the flag, and so is the first after a picture the context could not measure.
TEST_P(MeasurePlanes, ConsecutiveFramesReuseTheLastReduction)
{
    struct Layout {
        int Depth, Step;
        bool Swapped;
    };
    const Layout Layouts[] = {
        {10, 1, false}, {16, 1, true}, {12, 2, false}, {8, 2, false}, {8, 1, false}};
    std::mt19937 Rng(7);
    for (const Layout& L : Layouts) {
        SCOPED_TRACE("depth " + std::to_string(L.Depth) + " step " + std::to_string(L.Step));
        MeasureContext Context(GetParam());
        std::vector<TestPicture> Frames{RandomPicture(41, 23, 1, 0, Rng)};
        for (int I = 1; I < 5; ++I)
            Frames.push_back(PreviousOf(Frames.back(), Rng));
        // One more: frame 1 encoded a second time, elsewhere in memory.
        std::vector<std::array<EncodedPlane, 3>> Encoded(Frames.size() + 1);
        std::vector<PlanarPicture> Views;
        for (size_t I = 0; I <= Frames.size(); ++I) {
            const TestPicture& Picture = Frames[I < Frames.size() ? I : 1];
            PlanarPicture Planar = Picture.View();
            for (int P = 0; P < 3; ++P) {
                // Luma deep, chroma plain in the first layout: a mixed picture.
                const bool Plain = L.Depth == 10 && P > 0;
                Encoded[I][P] =
                    Encode(Picture, P, Plain ? 8 : L.Depth, Plain ? 1 : L.Step, L.Swapped, Rng);
                Planar.Planes[P] = Encoded[I][P].View;
            }
            Views.push_back(Planar);
        }
        const bool LumaReduced = L.Depth > 8 || L.Step > 1;
        for (size_t I = 0; I < Frames.size(); ++I) {
            // Frame 4 after the copy of frame 1, flagged as the last though it is not.
            const PlanarPicture* Previous = I == 0   ? nullptr
                                            : I == 4 ? &Views.back()
                                                     : &Views[I - 1];
            const size_t Before = I == 4 ? 1 : I - 1;
            if (I == 1 && LumaReduced)
                std::fill(Encoded[0][0].Bytes.begin(), Encoded[0][0].Bytes.end(), 0xFF);
            if (I == 3)
                Context.Measure(PlanarPicture{}, nullptr);  // nothing to measure
            const Values Got = Context.Measure(Views[I], Previous, true).Values;
            const Values Expected = Reference(Frames[I], I ? &Frames[Before] : nullptr);
            for (int K = 0; K < StatCount; ++K)
                EXPECT_EQ(Got[K], Expected[K]) << "frame " << I << " " << Name(K);
        }
    }
}

// Without chroma planes the chroma is neutral: the values of the same luma with every U and V
// sample 128, so BRNG counts the luma alone.
TEST_P(MeasurePlanes, GreyPicturesHaveNeutralChroma)
{
    std::mt19937 Rng(17);
    MeasureContext Context(GetParam());
    for (int Round = 0; Round < 3; ++Round) {
        TestPicture Picture = RandomPicture(29 + Round * 40, 19, 0, 0, Rng);
        TestPicture Before = PreviousOf(Picture, Rng);
        for (int P = 1; P < 3; ++P) {
            Picture.Fill(P, 128);
            Before.Fill(P, 128);
        }
        PlanarPicture Grey = Picture.View(), GreyBefore = Before.View();
        for (int P = 1; P < 3; ++P)
            Grey.Planes[P] = GreyBefore.Planes[P] = Plane{};
        const Values Expected = Reference(Picture, &Before);
        const Values Got = Context.Measure(Grey, Round ? &GreyBefore : nullptr).Values;
        const Values First = Reference(Picture, nullptr);
        for (int I = 0; I < StatCount; ++I)
            EXPECT_EQ(Got[I], (Round ? Expected : First)[I]) << Name(I);
        EXPECT_GT(Got[Stat_BRNG], 0);
        for (int I = Stat_UMIN; I <= Stat_VMAX; ++I)
            EXPECT_EQ(Got[I], 128) << Name(I);
    }
}

// Packed pictures unpacked by the kernel against the planar picture of the same samples:
// v210 (10-bit 4:2:2) and uyyvyy411 (8-bit 4:1:1), widths that leave a partial last group,
// rows padded to their usual alignment with random bytes.
TEST_P(MeasurePlanes, PackedPicturesMeasureAsTheirPlanarForm)
{
    std::mt19937 Rng(5);
    MeasureContext Context(GetParam());
    UnpackedPicture Unpacked;
    for (int W : {1, 2, 5, 6, 7, 11, 13, 47, 48, 49, 96, 720}) {
        SCOPED_TRACE("v210 width " + std::to_string(W));
        const int H = 14, CW = (W + 1) / 2;
        // 10-bit samples; luma follows a ramp so that TOUT and VREP see structure.
        std::vector<uint16_t> Samples[3] = {std::vector<uint16_t>(size_t(W) * H),
                                            std::vector<uint16_t>(size_t(CW) * H),
                                            std::vector<uint16_t>(size_t(CW) * H)};
        for (int P = 0; P < 3; ++P)
            for (uint16_t& V : Samples[P])
                V = uint16_t(P == 0 && Rng() % 3 ? (&V - Samples[0].data()) * 37 % 1024
                                                 : Rng() % 1024);
        const std::ptrdiff_t Stride = (W + 47) / 48 * 128;
        std::vector<uint8_t> Packed(size_t(Stride) * H);
        for (uint8_t& B : Packed)
            B = uint8_t(Rng());
        for (int Y = 0; Y < H; ++Y) {
            // Stored order per six pixels: Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5, three
            // ten-bit samples to a little-endian word.
            std::vector<uint16_t> Order;
            for (int G = 0; G < (W + 5) / 6; ++G)
                for (int K = 0; K < 12; ++K) {
                    const int Kind = K % 2 ? 0 : (K % 4 == 0 ? 1 : 2);
                    const int X = Kind ? 3 * G + K / 4 : 6 * G + K / 2;
                    const int Width = Kind ? CW : W;
                    Order.push_back(X < Width ? Samples[Kind][size_t(Y) * Width + X] : 0);
                }
            for (size_t Word = 0; Word < Order.size() / 3; ++Word) {
                const uint32_t V = Order[3 * Word] | uint32_t(Order[3 * Word + 1]) << 10 |
                                   uint32_t(Order[3 * Word + 2]) << 20;
                for (int B = 0; B < 4; ++B)
                    Packed[size_t(Stride) * Y + 4 * Word + B] = uint8_t(V >> (8 * B));
            }
        }
        PlanarPicture Planar;
        Planar.ChromaShiftX = 1;
        for (int P = 0; P < 3; ++P) {
            const int PW = P ? CW : W;
            Planar.Planes[P] = {reinterpret_cast<const uint8_t*>(Samples[P].data()),
                                std::ptrdiff_t(PW) * 2, PW, H, 10};
        }
        const Values Expected = Context.Measure(Planar, nullptr).Values;
        const Values Got =
            Context.Measure(Unpacked.FromV210(Context, Packed.data(), Stride, W, H), nullptr)
                .Values;
        for (int I = 0; I < StatCount; ++I)
            EXPECT_EQ(Got[I], Expected[I]) << Name(I);
    }
    for (int W : {4, 5, 7, 8, 13, 720}) {
        SCOPED_TRACE("uyyvyy411 width " + std::to_string(W));
        const TestPicture Picture = RandomPicture(W, 16, 2, 0, Rng);
        const std::ptrdiff_t Stride = (W + 3) / 4 * 6 + 5;
        std::vector<uint8_t> Packed(size_t(Stride) * 16);
        for (uint8_t& B : Packed)
            B = uint8_t(Rng());
        for (int Y = 0; Y < 16; ++Y)
            for (int X = 0; X < W; ++X) {
                uint8_t* Group = Packed.data() + Stride * Y + (X / 4) * 6;
                static const int LumaAt[4] = {1, 2, 4, 5};
                Group[LumaAt[X % 4]] = Picture.At(0, X, Y);
                Group[0] = Picture.At(1, X / 4, Y);
                Group[3] = Picture.At(2, X / 4, Y);
            }
        const Values Expected = Reference(Picture, nullptr);
        const Values Got =
            Context.Measure(Unpacked.FromUyyvyy411(Context, Packed.data(), Stride, W, 16), nullptr)
                .Values;
        for (int I = 0; I < StatCount; ++I)
            EXPECT_EQ(Got[I], Expected[I]) << Name(I);
    }
}

}  // namespace

// The AVX2 build of the row loops against the portable build, every value to the bit, over
// pictures that stress the vector loops' edges: widths just off multiples of 16, 32 and 64,
// odd heights, every chroma subsampling and grey, strides larger than the width, levels all 0,
// all 255, alternating extremes, random noise, rows of a few levels up to forty (some rows of
// every plane counted level by level), and deep samples reduced by the loops, some with
// every bit of their words random (levels beyond their depth); SD sizes where HEAD is measured,
// with a torn bottom. Each picture is measured twice in a run, without
// and with a previous picture.
TEST_P(MeasurePlanes, FastPathMatchesPortable)
{
    if (GetParam() == KernelPath::Portable)
        GTEST_SKIP() << "the portable path is the reference";
    enum Fill { Random, Zero, Full, Extremes, Noise, WildWords, Narrow };
    struct Case {
        int W, H, ShiftX, ShiftY;
        Fill Content;
        int Padding;
        bool Grey;
        int Depth;
    };
    const Case Cases[] = {
        {720, 486, 1, 0, Random, 0, false, 8},   {720, 480, 2, 0, Noise, 16, false, 8},
        {720, 576, 1, 1, Random, 3, false, 10},  {703, 487, 0, 0, Extremes, 5, false, 8},
        {721, 485, 1, 1, Noise, 1, true, 8},     {65, 63, 2, 0, Zero, 7, false, 8},
        {63, 65, 1, 0, Full, 0, false, 8},       {33, 31, 0, 0, Extremes, 32, false, 8},
        {31, 33, 1, 1, Noise, 2, false, 12},     {17, 15, 2, 0, Random, 9, false, 8},
        {15, 17, 1, 0, Full, 1, true, 8},        {1, 3, 0, 0, Noise, 0, false, 8},
        {129, 99, 1, 1, Zero, 4, true, 8},       {1920, 135, 1, 0, Noise, 64, false, 16},
        {97, 23, 1, 0, WildWords, 0, false, 10}, {720, 9, 2, 0, WildWords, 0, false, 12},
        {720, 64, 1, 0, Narrow, 3, false, 8},    {8200, 5, 0, 0, Narrow, 0, false, 8},
        {203, 41, 2, 1, Narrow, 1, false, 10},
    };
    std::mt19937 Rng(4242);
    MeasureContext Fast(GetParam()), Portable(KernelPath::Portable);
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H) + " shifts " +
                     std::to_string(C.ShiftX) + "," + std::to_string(C.ShiftY) + " fill " +
                     std::to_string(C.Content) + " depth " + std::to_string(C.Depth));
        TestPicture Picture = RandomPicture(C.W, C.H, C.ShiftX, C.ShiftY, Rng);
        for (int P = 0; P < 3; ++P)
            for (int Y = 0; Y < Picture.Height[P]; ++Y)
                for (int X = 0; X < Picture.Width[P]; ++X) {
                    uint8_t& V = Picture.At(P, X, Y);
                    V = C.Content == Zero       ? 0
                        : C.Content == Full     ? 255
                        : C.Content == Extremes ? uint8_t((X + Y) % 3 ? 0 : 255)
                        : C.Content == Noise    ? uint8_t(Rng())
                        : C.Content == Narrow   ? uint8_t(100 + Y % 7 + Rng() % (1 + Y % 40))
                                                : V;
                }
        if (C.Content == Random)  // a torn bottom: the last lines slid sideways
            for (int Y = C.H - C.H / 20; Y < C.H; ++Y)
                for (int X = C.W - 1; X >= 7; --X)
                    Picture.At(0, X, Y) = Picture.At(0, X - 7, Y);
        TestPicture Before = PreviousOf(Picture, Rng);
        for (TestPicture* Unpadded : {&Picture, &Before}) {  // stride beyond the width, bytes in it
            TestPicture Padded(C.W, C.H, C.ShiftX, C.ShiftY, C.Padding);
            for (int P = 0; P < 3; ++P)
                for (int Y = 0; Y < Picture.Height[P]; ++Y)
                    for (int X = 0; X < Picture.Width[P]; ++X)
                        Padded.At(P, X, Y) = Unpadded->At(P, X, Y);
            *Unpadded = Padded;
        }
        EncodedPlane Now[3], Then[3];
        PlanarPicture Current = Picture.View(), Previous = Before.View();
        for (int P = 0; P < 3; ++P) {
            if (C.Grey && P > 0) {
                Current.Planes[P] = Previous.Planes[P] = Plane{};
                continue;
            }
            if (C.Depth == 8)
                continue;
            Now[P] = Encode(Picture, P, C.Depth, 1, C.Content == WildWords && P == 1, Rng);
            Then[P] = Encode(Before, P, C.Depth, 1, false, Rng);
            if (C.Content == WildWords)
                for (uint8_t& B : Now[P].Bytes)
                    B = uint8_t(Rng());
            Current.Planes[P] = Now[P].View;
            Previous.Planes[P] = Then[P].View;
        }
        for (int Round = 0; Round < 2; ++Round) {
            const PlanarPicture* Last = Round ? &Previous : nullptr;
            const Values Expected = Portable.Measure(Current, Last).Values;
            const Values Got = Fast.Measure(Current, Last).Values;
            for (int I = 0; I < StatCount; ++I)
                EXPECT_EQ(Got[I], Expected[I]) << Name(I) << " round " << Round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, MeasurePlanes, testing::ValuesIn(RunnableKernelPaths()),
                         [](const testing::TestParamInfo<KernelPath>& Info) {
                             return std::string(KernelPathName(Info.param));
                         });
