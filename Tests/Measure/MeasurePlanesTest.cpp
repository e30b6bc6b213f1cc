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

    TestPicture(int width, int height, int shiftX, int shiftY, int padding = 3)
        : ShiftX(shiftX), ShiftY(shiftY)
    {
        for (int p = 0; p < 3; ++p) {
            const int sx = p ? shiftX : 0;
            const int sy = p ? shiftY : 0;
            Width[p] = (width + (1 << sx) - 1) >> sx;
            Height[p] = (height + (1 << sy) - 1) >> sy;
            Stride[p] = Width[p] + padding;
            Samples[p].resize(Stride[p] * Height[p]);
            for (size_t i = 0; i < Samples[p].size(); ++i)
                Samples[p][i] = (i / 2) % 2 ? 255 : 0;
            Fill(p, 128);
        }
    }

    uint8_t& At(int p, int x, int y) { return Samples[p][y * Stride[p] + x]; }
    uint8_t At(int p, int x, int y) const { return Samples[p][y * Stride[p] + x]; }

    void Fill(int p, uint8_t value)
    {
        for (int y = 0; y < Height[p]; ++y)
            std::fill_n(&At(p, 0, y), Width[p], value);
    }

    PlanarPicture View() const
    {
        PlanarPicture picture;
        for (int p = 0; p < 3; ++p)
            picture.Planes[p] = {Samples[p].data(), Stride[p], Width[p], Height[p]};
        picture.ChromaShiftX = ShiftX;
        picture.ChromaShiftY = ShiftY;
        return picture;
    }
};

// Every test runs on every path of the kernel the processor runs, the portable one included.
class MeasurePlanes : public testing::TestWithParam<KernelPath> {
protected:
    FrameStats Measure(const TestPicture& current, const TestPicture* previous = nullptr)
    {
        MeasureContext context(GetParam());
        const PlanarPicture before = previous ? previous->View() : PlanarPicture{};
        return context.Measure(current.View(), previous ? &before : nullptr);
    }
};

// ---- The reference: one obvious loop per value ----

using Values = std::array<double, StatCount>;

void ReferenceLevels(const TestPicture& picture, int p, double* out)
{
    std::vector<int> samples;
    for (int y = 0; y < picture.Height[p]; ++y)
        for (int x = 0; x < picture.Width[p]; ++x)
            samples.push_back(picture.At(p, x, y));
    std::sort(samples.begin(), samples.end());
    const int64_t n = samples.size();
    int64_t sum = 0;
    for (int v : samples)
        sum += v;
    // The first level whose running count reaches t is the t-th smallest sample; t is
    // N * p / 100 rounded to nearest, an exact half to even, as lrint rounds.
    auto percentile = [&](int p) {
        const int64_t t = std::lrint(double(n * p) / 100.0);
        return t == 0 ? 0 : samples[t - 1];
    };
    out[0] = samples.front();
    out[1] = percentile(10);
    out[2] = double(sum) / double(n);
    out[3] = percentile(95);
    out[4] = samples.back();
}

// Mean |current - previous| over the rows y0, y0 + step, ...
double ReferenceDiff(const TestPicture& a, const TestPicture& b, int p, int y0, int step)
{
    int64_t sum = 0, n = 0;
    for (int y = y0; y < a.Height[p]; y += step)
        for (int x = 0; x < a.Width[p]; ++x, ++n)
            sum += std::abs(a.At(p, x, y) - b.At(p, x, y));
    return n ? double(sum) / double(n) : 0.0;
}

bool ReferenceOutlier(const TestPicture& t, int x, int y, int j)
{
    const int a = t.At(0, x, y - j), b = t.At(0, x, y), c = t.At(0, x, y + j);
    return ((std::abs(a - b) + std::abs(c - b)) / 2) - std::abs(c - a) > 4;
}

int64_t ReferenceOutlierCount(const TestPicture& t)
{
    const int w = t.Width[0], h = t.Height[0];
    int64_t count = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            bool hit = true;
            for (int i = -1; i <= 1; ++i) {
                hit = hit && ReferenceOutlier(t, x + i, y, 1);
                if (y >= 2 && y + 2 < h)
                    hit = hit && ReferenceOutlier(t, x + i, y, 2);
            }
            count += hit;
        }
    return count;
}

int64_t ReferenceRowDiff(const TestPicture& t, int y, int above)
{
    int64_t sum = 0;
    for (int x = 0; x < t.Width[0]; ++x)
        sum += std::abs(t.At(0, x, y) - t.At(0, x, y - above));
    return sum;
}

int64_t ReferenceOutOfRange(const TestPicture& t)
{
    int64_t count = 0;
    for (int y = 0; y < t.Height[0]; ++y)
        for (int x = 0; x < t.Width[0]; ++x) {
            const int l = t.At(0, x, y);
            const int u = t.At(1, x >> t.ShiftX, y >> t.ShiftY);
            const int v = t.At(2, x >> t.ShiftX, y >> t.ShiftY);
            count += l < 16 || l > 235 || u < 16 || u > 240 || v < 16 || v > 240;
        }
    return count;
}

Values Reference(const TestPicture& t, const TestPicture* previous)
{
    Values v{};
    for (int p = 0; p < 3; ++p) {
        ReferenceLevels(t, p, &v[Stat_YMIN + 5 * p]);
        v[Stat_YDIF + p] = previous ? ReferenceDiff(t, *previous, p, 0, 1) : 0.0;
    }
    v[Stat_YDIF1] = previous ? ReferenceDiff(t, *previous, 0, 0, 2) : 0.0;
    v[Stat_YDIF2] = previous ? ReferenceDiff(t, *previous, 0, 1, 2) : 0.0;
    const int64_t w = t.Width[0], h = t.Height[0];
    int64_t repeated = 0;
    for (int y = 4; y < h; ++y)
        repeated += ReferenceRowDiff(t, y, 4) < 512;
    v[Stat_TOUT] = double(ReferenceOutlierCount(t)) / double(w * h);
    v[Stat_VREP] = double(repeated * w) / double(w * h);
    v[Stat_BRNG] = double(ReferenceOutOfRange(t)) / double(w * h);
    // HeadSwitchingTest has the reference of HEAD.
    v[Stat_HEAD] = MeasureContext(KernelPath::Portable).Head(t.View().Planes[0]);
    return v;
}

// ---- Pictures ----

uint8_t Clamp(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Gradient and noise with the faults the measures look for: speckle runs, repeated and nearly
// repeated lines, levels out of range, a torn bottom.
TestPicture RandomPicture(int w, int h, int sx, int sy, std::mt19937& rng)
{
    auto draw = [&](int n) { return int(rng() % unsigned(n)); };
    TestPicture t(w, h, sx, sy, draw(10));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.At(0, x, y) =
                draw(50) ? Clamp(20 + (x * 7 + y * 3) % 200 + draw(13) - 6) : uint8_t(draw(256));
    for (int y = 4; y < h; ++y)
        if (draw(5) == 0)
            for (int x = 0; x < w; ++x)
                t.At(0, x, y) = Clamp(t.At(0, x, y - 4) + (draw(w / 8 + 1) ? 0 : draw(30) - 15));
    for (int runs = draw(h + 1); runs > 0; --runs) {
        const int y = draw(h), x0 = draw(w), end = std::min(w, x0 + 1 + draw(5));
        std::fill(&t.At(0, 0, y) + x0, &t.At(0, 0, y) + end, draw(2) ? 250 : 5);
    }
    for (int y = std::max(0, h - 3); y < h && draw(2); ++y)
        for (int x = w - 1; x >= 0; --x)
            t.At(0, x, y) = x >= 5 ? t.At(0, x - 5, y) : 16;
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < t.Height[p]; ++y)
            for (int x = 0; x < t.Width[p]; ++x)
                t.At(p, x, y) = draw(40) ? uint8_t(108 + draw(41)) : uint8_t(draw(256));
    return t;
}

// The picture before: the same with noise on about half the samples, more in the second field.
TestPicture PreviousOf(const TestPicture& t, std::mt19937& rng)
{
    TestPicture before = t;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < t.Height[p]; ++y)
            for (int x = 0; x < t.Width[p]; ++x)
                if (rng() % 2)
                    before.At(p, x, y) =
                        Clamp(t.At(p, x, y) + int(rng() % (y % 2 ? 41 : 9)) - (y % 2 ? 20 : 4));
    return before;
}

std::string Name(int index)
{
    return StatNames[index];
}

// ---- Tests ----

TEST_P(MeasurePlanes, FlatPicture)
{
    TestPicture t(16, 12, 1, 1);
    t.Fill(0, 235);
    const TestPicture* const previousPictures[] = {nullptr, &t};
    for (const TestPicture* previous : previousPictures) {
        const Values v = Measure(t, previous).Values;
        for (int i = Stat_YMIN; i <= Stat_YMAX; ++i)
            EXPECT_EQ(v[i], 235) << Name(i);
        for (int i = Stat_UMIN; i <= Stat_VMAX; ++i)
            EXPECT_EQ(v[i], 128) << Name(i);
        for (int i : {Stat_YDIF, Stat_UDIF, Stat_VDIF, Stat_YDIF1, Stat_YDIF2, Stat_TOUT, Stat_BRNG,
                      Stat_HEAD})
            EXPECT_EQ(v[i], 0) << Name(i);
        // Every line from the fifth on repeats the line 4 above.
        EXPECT_DOUBLE_EQ(v[Stat_VREP], 8.0 / 12);
    }
}

// Distinct levels First, First + 1, ... in shuffled order on one line: the k-th smallest is
// First + k - 1, and a percentile whose count rounds to 0 is level 0.
TEST_P(MeasurePlanes, LevelsAndPercentiles)
{
    struct Case {
        int N, First, Low, High;
    };
    const Case cases[] = {
        {4, 10, 0, 13},    // low count 0.4 rounds to 0
        {5, 10, 0, 14},    // 0.5 rounds to even 0: level 0, as for 0.4
        {15, 10, 11, 23},  // 1.5 rounds to 2, 14.25 to 14
        {25, 10, 11, 33},  // 2.5 rounds to even 2, 23.75 to 24
        {30, 10, 12, 37},  // 3, and 28.5 rounds to even 28
        {45, 10, 13, 52},  // 4.5 rounds to even 4, 42.75 to 43
        {100, 0, 9, 94},  {256, 0, 25, 242},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        TestPicture t(c.N, 1, 0, 0);
        std::vector<int> levels(c.N);
        for (int p = 0; p < 3; ++p) {
            for (int i = 0; i < c.N; ++i)
                levels[i] = c.First + i;
            std::shuffle(levels.begin(), levels.end(), rng);
            for (int x = 0; x < c.N; ++x)
                t.At(p, x, 0) = uint8_t(levels[x]);
        }
        const Values v = Measure(t).Values;
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE("N " + std::to_string(c.N) + " plane " + std::to_string(p));
            EXPECT_EQ(v[Stat_YMIN + 5 * p], c.First);
            EXPECT_EQ(v[Stat_YLOW + 5 * p], c.Low);
            EXPECT_DOUBLE_EQ(v[Stat_YAVG + 5 * p], c.First + (c.N - 1) / 2.0);
            EXPECT_EQ(v[Stat_YHIGH + 5 * p], c.High);
            EXPECT_EQ(v[Stat_YMAX + 5 * p], c.First + c.N - 1);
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
    const Case cases[] = {
        {5, 1, 3.0 * 2 / 5, 0, 3},
        {5, 0, 3.0 * 3 / 5, 3, 0},
        {1, 0, 3, 3, 0},  // no second field
        {1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("height " + std::to_string(c.Height) + " parity " +
                     std::to_string(c.ChangedParity));
        TestPicture before(6, c.Height, 1, 0, 5);
        before.Fill(0, 100);
        TestPicture t = before;
        for (int y = c.ChangedParity; y < c.Height; y += 2)
            std::fill_n(&t.At(0, 0, y), 6, 103);
        t.At(1, 2, 0) = 138;
        const Values v = Measure(t, &before).Values;
        EXPECT_DOUBLE_EQ(v[Stat_YDIF], c.Ydif);
        EXPECT_DOUBLE_EQ(v[Stat_YDIF1], c.Ydif1);
        EXPECT_DOUBLE_EQ(v[Stat_YDIF2], c.Ydif2);
        EXPECT_DOUBLE_EQ(v[Stat_UDIF], 10.0 / (3 * c.Height));
        EXPECT_EQ(v[Stat_VDIF], 0);
        EXPECT_EQ(Measure(t).Values[Stat_YDIF], 0);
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
    const Case cases[] = {
        {"4:4:4 luma", 0, 0, {{0, 0, 0, 15}, {0, 8, 4, 236}, {0, 1, 1, 16}, {0, 2, 2, 235}}, 2},
        {"4:4:4 chroma", 0, 0, {{1, 3, 3, 241}, {2, 3, 3, 15}, {1, 4, 4, 240}}, 1},
        {"4:2:2", 1, 0, {{1, 0, 0, 15}, {2, 4, 2, 241}, {1, 1, 1, 240}, {2, 2, 1, 16}}, 3},
        {"4:2:0", 1, 1, {{1, 1, 1, 241}, {0, 2, 2, 236}, {2, 4, 2, 15}}, 5},
        {"4:2:0 both chroma", 1, 1, {{1, 0, 0, 15}, {2, 0, 0, 241}, {0, 1, 1, 0}}, 4},
        {"4:1:1", 2, 0, {{1, 0, 3, 15}, {2, 2, 0, 241}, {0, 5, 0, 15}}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestPicture t(9, 5, c.ShiftX, c.ShiftY);
        for (const Mark& m : c.Marks)
            t.At(m.Plane, m.X, m.Y) = uint8_t(m.Level);
        EXPECT_DOUBLE_EQ(Measure(t).Values[Stat_BRNG], c.Count / 45.0);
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
    const Case cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestPicture t(12, 9, 1, 0);
        t.Fill(0, 100);
        for (const Run& r : c.Runs)
            std::fill_n(&t.At(0, r.X, r.Y), r.Length, uint8_t(r.Level));
        EXPECT_DOUBLE_EQ(Measure(t).Values[Stat_TOUT], c.Count / 108.0);
    }
}

TEST_P(MeasurePlanes, RepeatedLines)
{
    std::mt19937 rng(3);
    auto noise = [&](TestPicture& t) {
        for (int y = 0; y < t.Height[0]; ++y)
            for (int x = 0; x < t.Width[0]; ++x)
                t.At(0, x, y) = uint8_t(20 + rng() % 180);
    };
    TestPicture repeating(64, 12, 1, 0);
    noise(repeating);
    EXPECT_EQ(Measure(repeating).Values[Stat_VREP], 0);
    for (int y = 4; y < 12; ++y)
        std::copy_n(&repeating.At(0, 0, y - 4), 64, &repeating.At(0, 0, y));
    EXPECT_DOUBLE_EQ(Measure(repeating).Values[Stat_VREP], 8.0 / 12);

    // Lines 4 to 7 repeat; line 8 differs from line 4 by Total spread over the line.
    for (int total : {511, 512}) {
        TestPicture t(64, 9, 1, 0);
        noise(t);
        for (int y = 4; y < 9; ++y)
            std::copy_n(&t.At(0, 0, y - 4), 64, &t.At(0, 0, y));
        for (int x = 0; x < 64; ++x)
            t.At(0, x, 8) = uint8_t(t.At(0, x, 8) + total / 64 + (x < total % 64));
        EXPECT_DOUBLE_EQ(Measure(t).Values[Stat_VREP], (total < 512 ? 5 : 4) / 9.0) << total;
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
    const Geometry geometries[] = {
        {720, 486, 1, 0}, {7, 5, 1, 1},   {33, 17, 2, 0}, {16, 24, 0, 0}, {512, 40, 1, 1},
        {2, 2, 1, 1},     {1, 1, 0, 0},   {3, 3, 2, 0},   {13, 64, 2, 1}, {720, 576, 1, 1},
        {101, 13, 1, 0},  {45, 19, 2, 2}, {29, 7, 3, 0},
    };
    std::mt19937 rng(20240611);
    MeasureContext context(GetParam());
    for (const Geometry& g : geometries)
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::to_string(g.W) + "x" + std::to_string(g.H) + " shifts " +
                         std::to_string(g.ShiftX) + "," + std::to_string(g.ShiftY));
            const TestPicture t = RandomPicture(g.W, g.H, g.ShiftX, g.ShiftY, rng);
            const TestPicture before = PreviousOf(t, rng);
            const PlanarPicture previous = before.View();
            const Values expected = Reference(t, round ? &before : nullptr);
            const Values got = context.Measure(t.View(), round ? &previous : nullptr).Values;
            for (int i = 0; i < StatCount; ++i)
                EXPECT_EQ(got[i], expected[i]) << Name(i);
            if (g.W == 720) {  // the pictures do exercise every measure
                for (int i : {Stat_TOUT, Stat_VREP, Stat_BRNG})
                    EXPECT_GT(expected[i], 0) << Name(i);
            }
        }
}

// ---- Planes the kernel reduces itself ----

// A plane of T in another layout: each sample at every Step-th position of its row, with
// random bytes between and after, and deep samples as (value << (Depth - 8)) plus random
// low bits, byte-swapped when asked.
struct EncodedPlane {
    std::vector<uint8_t> Bytes;
    Plane View;
};

EncodedPlane Encode(const TestPicture& t, int p, int depth, int step, bool swapped,
                    std::mt19937& rng)
{
    const int wordBytes = depth > 8 ? 2 : 1;
    const int w = t.Width[p], h = t.Height[p];
    const std::ptrdiff_t stride = std::ptrdiff_t(w) * step * wordBytes + 2 * wordBytes;
    EncodedPlane e;
    e.Bytes.resize(size_t(stride) * h);
    for (uint8_t& b : e.Bytes)
        b = uint8_t(rng());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* at = e.Bytes.data() + stride * y + size_t(x) * step * wordBytes;
            if (depth == 8) {
                *at = t.At(p, x, y);
                continue;
            }
            const int low = depth - 8;
            const uint16_t word = uint16_t((t.At(p, x, y) << low) | (rng() & ((1u << low) - 1)));
            const uint8_t lo = uint8_t(word & 0xFF), hi = uint8_t(word >> 8);
            const uint16_t probe = 1;
            const bool littleEndian = *reinterpret_cast<const uint8_t*>(&probe) == 1;
            const bool lowFirst = littleEndian != swapped;
            at[0] = lowFirst ? lo : hi;
            at[1] = lowFirst ? hi : lo;
        }
    e.View = {e.Bytes.data(), stride, w, h, depth, step, swapped};
    return e;
}

// 9 to 16 bits, either byte order, interleaved with other samples: measured exactly as the
// 8-bit picture of their top eight bits, with and without a previous picture, in one context.
TEST_P(MeasurePlanes, DeepAndInterleavedSamplesMeasureAsTheirTopEightBits)
{
    struct Layout {
        int Depth, Step;
        bool Swapped;
    };
    const Layout layouts[] = {{10, 1, false}, {10, 1, true}, {16, 1, false}, {12, 2, false},
                              {9, 4, true},   {14, 1, true}, {8, 2, false},  {8, 4, false},
                              {8, 3, false},  {16, 2, true}, {11, 3, false}};
    std::mt19937 rng(99);
    MeasureContext context(GetParam());
    for (const Layout& l : layouts) {
        SCOPED_TRACE("depth " + std::to_string(l.Depth) + " step " + std::to_string(l.Step) +
                     (l.Swapped ? " swapped" : ""));
        const TestPicture t = RandomPicture(37, 21, 1, 1, rng);
        const TestPicture before = PreviousOf(t, rng);
        EncodedPlane now[3], then[3];
        PlanarPicture current = t.View(), previous = before.View();
        for (int p = 0; p < 3; ++p) {
            now[p] = Encode(t, p, l.Depth, l.Step, l.Swapped, rng);
            then[p] = Encode(before, p, l.Depth, l.Step, l.Swapped, rng);
            current.Planes[p] = now[p].View;
            previous.Planes[p] = then[p].View;
        }
        const Values expected = Reference(t, &before);
        const Values got = context.Measure(current, &previous).Values;
        for (int i = 0; i < StatCount; ++i)
            EXPECT_EQ(got[i], expected[i]) << Name(i);
        // The plain picture as previous: each side is reduced on its own.
        const PlanarPicture plainBefore = before.View();
        const Values mixed = context.Measure(current, &plainBefore).Values;
        for (int i = 0; i < StatCount; ++i)
            EXPECT_EQ(mixed[i], expected[i]) << Name(i);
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
    const Layout layouts[] = {
        {10, 1, false}, {16, 1, true}, {12, 2, false}, {8, 2, false}, {8, 1, false}};
    std::mt19937 rng(7);
    for (const Layout& l : layouts) {
        SCOPED_TRACE("depth " + std::to_string(l.Depth) + " step " + std::to_string(l.Step));
        MeasureContext context(GetParam());
        std::vector<TestPicture> frames{RandomPicture(41, 23, 1, 0, rng)};
        for (int i = 1; i < 5; ++i)
            frames.push_back(PreviousOf(frames.back(), rng));
        // One more: frame 1 encoded a second time, elsewhere in memory.
        std::vector<std::array<EncodedPlane, 3>> encoded(frames.size() + 1);
        std::vector<PlanarPicture> views;
        for (size_t i = 0; i <= frames.size(); ++i) {
            const TestPicture& t = frames[i < frames.size() ? i : 1];
            PlanarPicture view = t.View();
            for (int p = 0; p < 3; ++p) {
                // Luma deep, chroma plain in the first layout: a mixed picture.
                const bool plain = l.Depth == 10 && p > 0;
                encoded[i][p] =
                    Encode(t, p, plain ? 8 : l.Depth, plain ? 1 : l.Step, l.Swapped, rng);
                view.Planes[p] = encoded[i][p].View;
            }
            views.push_back(view);
        }
        const bool lumaReduced = l.Depth > 8 || l.Step > 1;
        for (size_t i = 0; i < frames.size(); ++i) {
            // Frame 4 after the copy of frame 1, flagged as the last though it is not.
            const PlanarPicture* previous = i == 0   ? nullptr
                                            : i == 4 ? &views.back()
                                                     : &views[i - 1];
            const size_t before = i == 4 ? 1 : i - 1;
            if (i == 1 && lumaReduced)
                std::fill(encoded[0][0].Bytes.begin(), encoded[0][0].Bytes.end(), 0xFF);
            if (i == 3)
                context.Measure(PlanarPicture{}, nullptr);  // nothing to measure
            const Values got = context.Measure(views[i], previous, true).Values;
            const Values expected = Reference(frames[i], i ? &frames[before] : nullptr);
            for (int k = 0; k < StatCount; ++k)
                EXPECT_EQ(got[k], expected[k]) << "frame " << i << " " << Name(k);
        }
    }
}

// Without chroma planes the chroma is neutral: the values of the same luma with every U and V
// sample 128, so BRNG counts the luma alone.
TEST_P(MeasurePlanes, GreyPicturesHaveNeutralChroma)
{
    std::mt19937 rng(17);
    MeasureContext context(GetParam());
    for (int round = 0; round < 3; ++round) {
        TestPicture t = RandomPicture(29 + round * 40, 19, 0, 0, rng);
        TestPicture before = PreviousOf(t, rng);
        for (int p = 1; p < 3; ++p) {
            t.Fill(p, 128);
            before.Fill(p, 128);
        }
        PlanarPicture grey = t.View(), greyBefore = before.View();
        for (int p = 1; p < 3; ++p)
            grey.Planes[p] = greyBefore.Planes[p] = Plane{};
        const Values expected = Reference(t, &before);
        const Values got = context.Measure(grey, round ? &greyBefore : nullptr).Values;
        const Values first = Reference(t, nullptr);
        for (int i = 0; i < StatCount; ++i)
            EXPECT_EQ(got[i], (round ? expected : first)[i]) << Name(i);
        EXPECT_GT(got[Stat_BRNG], 0);
        for (int i = Stat_UMIN; i <= Stat_VMAX; ++i)
            EXPECT_EQ(got[i], 128) << Name(i);
    }
}

// Packed pictures unpacked by the kernel against the planar picture of the same samples:
// v210 (10-bit 4:2:2) and uyyvyy411 (8-bit 4:1:1), widths that leave a partial last group,
// rows padded to their usual alignment with random bytes.
TEST_P(MeasurePlanes, PackedPicturesMeasureAsTheirPlanarForm)
{
    std::mt19937 rng(5);
    MeasureContext context(GetParam());
    UnpackedPicture unpacked;
    for (int w : {1, 2, 5, 6, 7, 11, 13, 47, 48, 49, 96, 720}) {
        SCOPED_TRACE("v210 width " + std::to_string(w));
        const int h = 14, cw = (w + 1) / 2;
        // 10-bit samples; luma follows a ramp so that TOUT and VREP see structure.
        std::vector<uint16_t> planes[3] = {std::vector<uint16_t>(size_t(w) * h),
                                           std::vector<uint16_t>(size_t(cw) * h),
                                           std::vector<uint16_t>(size_t(cw) * h)};
        for (int p = 0; p < 3; ++p)
            for (uint16_t& v : planes[p])
                v = uint16_t(p == 0 && rng() % 3 ? (&v - planes[0].data()) * 37 % 1024
                                                 : rng() % 1024);
        const std::ptrdiff_t stride = (w + 47) / 48 * 128;
        std::vector<uint8_t> packed(size_t(stride) * h);
        for (uint8_t& b : packed)
            b = uint8_t(rng());
        for (int y = 0; y < h; ++y) {
            // Stored order per six pixels: Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5, three
            // ten-bit samples to a little-endian word.
            std::vector<uint16_t> order;
            for (int g = 0; g < (w + 5) / 6; ++g)
                for (int k = 0; k < 12; ++k) {
                    const int kind = k % 2 ? 0 : (k % 4 == 0 ? 1 : 2);
                    const int x = kind ? 3 * g + k / 4 : 6 * g + k / 2;
                    const int width = kind ? cw : w;
                    order.push_back(x < width ? planes[kind][size_t(y) * width + x] : 0);
                }
            for (size_t word = 0; word < order.size() / 3; ++word) {
                const uint32_t v = order[3 * word] | uint32_t(order[3 * word + 1]) << 10 |
                                   uint32_t(order[3 * word + 2]) << 20;
                for (int b = 0; b < 4; ++b)
                    packed[size_t(stride) * y + 4 * word + b] = uint8_t(v >> (8 * b));
            }
        }
        PlanarPicture planar;
        planar.ChromaShiftX = 1;
        for (int p = 0; p < 3; ++p) {
            const int pw = p ? cw : w;
            planar.Planes[p] = {reinterpret_cast<const uint8_t*>(planes[p].data()),
                                std::ptrdiff_t(pw) * 2, pw, h, 10};
        }
        const Values expected = context.Measure(planar, nullptr).Values;
        const Values got =
            context.Measure(unpacked.FromV210(context, packed.data(), stride, w, h), nullptr)
                .Values;
        for (int i = 0; i < StatCount; ++i)
            EXPECT_EQ(got[i], expected[i]) << Name(i);
    }
    for (int w : {4, 5, 7, 8, 13, 720}) {
        SCOPED_TRACE("uyyvyy411 width " + std::to_string(w));
        const TestPicture t = RandomPicture(w, 16, 2, 0, rng);
        const std::ptrdiff_t stride = (w + 3) / 4 * 6 + 5;
        std::vector<uint8_t> packed(size_t(stride) * 16);
        for (uint8_t& b : packed)
            b = uint8_t(rng());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* group = packed.data() + stride * y + (x / 4) * 6;
                static const int lumaAt[4] = {1, 2, 4, 5};
                group[lumaAt[x % 4]] = t.At(0, x, y);
                group[0] = t.At(1, x / 4, y);
                group[3] = t.At(2, x / 4, y);
            }
        const Values expected = Reference(t, nullptr);
        const Values got =
            context.Measure(unpacked.FromUyyvyy411(context, packed.data(), stride, w, 16), nullptr)
                .Values;
        for (int i = 0; i < StatCount; ++i)
            EXPECT_EQ(got[i], expected[i]) << Name(i);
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
    const Case cases[] = {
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
    std::mt19937 rng(4242);
    MeasureContext fast(GetParam()), portable(KernelPath::Portable);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " shifts " +
                     std::to_string(c.ShiftX) + "," + std::to_string(c.ShiftY) + " fill " +
                     std::to_string(c.Content) + " depth " + std::to_string(c.Depth));
        TestPicture t = RandomPicture(c.W, c.H, c.ShiftX, c.ShiftY, rng);
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < t.Height[p]; ++y)
                for (int x = 0; x < t.Width[p]; ++x) {
                    uint8_t& v = t.At(p, x, y);
                    v = c.Content == Zero       ? 0
                        : c.Content == Full     ? 255
                        : c.Content == Extremes ? uint8_t((x + y) % 3 ? 0 : 255)
                        : c.Content == Noise    ? uint8_t(rng())
                        : c.Content == Narrow   ? uint8_t(100 + y % 7 + rng() % (1 + y % 40))
                                                : v;
                }
        if (c.Content == Random)  // a torn bottom: the last lines slid sideways
            for (int y = c.H - c.H / 20; y < c.H; ++y)
                for (int x = c.W - 1; x >= 7; --x)
                    t.At(0, x, y) = t.At(0, x - 7, y);
        TestPicture before = PreviousOf(t, rng);
        for (TestPicture* picture : {&t, &before}) {  // stride beyond the width, bytes in it
            TestPicture padded(c.W, c.H, c.ShiftX, c.ShiftY, c.Padding);
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < t.Height[p]; ++y)
                    for (int x = 0; x < t.Width[p]; ++x)
                        padded.At(p, x, y) = picture->At(p, x, y);
            *picture = padded;
        }
        EncodedPlane now[3], then[3];
        PlanarPicture current = t.View(), previous = before.View();
        for (int p = 0; p < 3; ++p) {
            if (c.Grey && p > 0) {
                current.Planes[p] = previous.Planes[p] = Plane{};
                continue;
            }
            if (c.Depth == 8)
                continue;
            now[p] = Encode(t, p, c.Depth, 1, c.Content == WildWords && p == 1, rng);
            then[p] = Encode(before, p, c.Depth, 1, false, rng);
            if (c.Content == WildWords)
                for (uint8_t& b : now[p].Bytes)
                    b = uint8_t(rng());
            current.Planes[p] = now[p].View;
            previous.Planes[p] = then[p].View;
        }
        for (int round = 0; round < 2; ++round) {
            const PlanarPicture* last = round ? &previous : nullptr;
            const Values expected = portable.Measure(current, last).Values;
            const Values got = fast.Measure(current, last).Values;
            for (int i = 0; i < StatCount; ++i)
                EXPECT_EQ(got[i], expected[i]) << Name(i) << " round " << round;
            if (c.W >= 720 && c.Content == Random) {
                EXPECT_GT(expected[Stat_HEAD], 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, MeasurePlanes, testing::ValuesIn(RunnableKernelPaths()),
                         [](const testing::TestParamInfo<KernelPath>& info) {
                             return std::string(KernelPathName(info.param));
                         });
