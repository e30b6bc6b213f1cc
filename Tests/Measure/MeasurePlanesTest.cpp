// The measurement kernel on small pictures built in memory, against values worked out by hand
// and against a slow per-pixel reference written here from the definitions.
#include "MeasurePlanes.h"

#include "HeadSwitching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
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

FrameStats Measure(const TestPicture& current, const TestPicture* previous = nullptr)
{
    MeasureContext context;
    const PlanarPicture before = previous ? previous->View() : PlanarPicture{};
    return context.Measure(current.View(), previous ? &before : nullptr);
}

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
    // The first level whose running count reaches t is the t-th smallest sample.
    auto percentile = [&](int64_t t) { return t == 0 ? 0 : samples[t - 1]; };
    out[0] = samples.front();
    out[1] = percentile((n * 10 + 50) / 100);
    out[2] = double(sum) / double(n);
    out[3] = percentile((n * 95 + 50) / 100);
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

// HEAD from its definition, line by line and offset by offset. Each line's shift + tear is kept
// multiplied by n * (n - 1) (n columns, n - 1 column pairs) so that it stays an integer, and
// the difference of the bands is divided once, as the kernel does.
double ReferenceHead(const TestPicture& t)
{
    const int w = t.Width[0], h = t.Height[0];
    const int b = std::max(2, (h + 63) / 64);
    const int range = std::max(2, w / 24);
    if (h < 5 * b + 2 || w < 2 * range + 4)
        return 0.0;
    const int64_t n = w - 2 * range;
    int64_t bottom = 0, reference = 0;
    for (int y = h - 5 * b; y < h; ++y) {
        auto delta = [&](int s, int x) { return t.At(0, x + s, y) - t.At(0, x, y - 2); };
        auto sad = [&](int s) {
            int64_t sum = 0;
            for (int x = range; x < w - range; ++x)
                sum += std::abs(delta(s, x));
            return sum;
        };
        // The best offset: the smallest sum, then the smallest |s|, then the negative one.
        std::tuple<int64_t, int, bool, int> best{sad(0), 0, false, 0};
        for (int s = -range; s <= range; ++s)
            best = std::min(best, std::make_tuple(sad(s), std::abs(s), s > 0, s));
        const int bestOffset = std::get<3>(best);
        int64_t tear = 0;
        for (int x = range + 1; x < w - range; ++x)
            tear += std::abs(delta(bestOffset, x) - delta(bestOffset, x - 1));
        const int64_t e = (sad(0) - std::get<0>(best)) * (n - 1) + tear * n;
        int64_t& band = y >= h - b ? bottom : reference;
        band = std::max(band, e);
    }
    return std::max(0.0, double(bottom - reference) / double(n * (n - 1)));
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
    v[Stat_HEAD] = ReferenceHead(t);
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
            t.At(0, x, y) = draw(50) ? Clamp(20 + (x * 7 + y * 3) % 200 + draw(13) - 6)
                                     : uint8_t(draw(256));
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
                    before.At(p, x, y) = Clamp(t.At(p, x, y) + int(rng() % (y % 2 ? 41 : 9))
                                               - (y % 2 ? 20 : 4));
    return before;
}

const int BarLevels[8] = {235, 210, 170, 145, 106, 81, 41, 16};

// Vertical 100% bars over 720 x 486, 4:2:2, with noise of up to +-noise levels.
TestPicture Bars(int noise, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    TestPicture t(720, 486, 1, 0);
    for (int y = 0; y < 486; ++y)
        for (int x = 0; x < 720; ++x)
            t.At(0, x, y) = Clamp(BarLevels[x / 90] + int(rng() % (2 * noise + 1)) - noise);
    return t;
}

std::string Name(int index)
{
    return StatNames[index];
}

// ---- Tests ----

TEST(MeasurePlanes, FlatPicture)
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
        for (int i : {Stat_YDIF, Stat_UDIF, Stat_VDIF, Stat_YDIF1, Stat_YDIF2, Stat_TOUT,
                      Stat_BRNG, Stat_HEAD})
            EXPECT_EQ(v[i], 0) << Name(i);
        // Every line from the fifth on repeats the line 4 above.
        EXPECT_DOUBLE_EQ(v[Stat_VREP], 8.0 / 12);
    }
}

// Distinct levels First, First + 1, ... in shuffled order on one line: the k-th smallest is
// First + k - 1, and a percentile whose count rounds to 0 is level 0.
TEST(MeasurePlanes, LevelsAndPercentiles)
{
    struct Case { int N, First, Low, High; };
    const Case cases[] = {
        {4, 10, 0, 13},     // low count (40 + 50) / 100 = 0
        {5, 10, 10, 14},
        {25, 10, 12, 33},   // 2.5 rounds up to 3
        {30, 10, 12, 38},   // 28.5 rounds up to 29
        {100, 0, 9, 94},
        {256, 0, 25, 242},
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
TEST(MeasurePlanes, DifferencesPerField)
{
    struct Case { int Height; int ChangedParity; double Ydif, Ydif1, Ydif2; };
    const Case cases[] = {
        {5, 1, 3.0 * 2 / 5, 0, 3},
        {5, 0, 3.0 * 3 / 5, 3, 0},
        {1, 0, 3, 3, 0},   // no second field
        {1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("height " + std::to_string(c.Height) + " parity "
                     + std::to_string(c.ChangedParity));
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
TEST(MeasurePlanes, OutOfRangeCountsCoSitedChroma)
{
    struct Mark { int Plane, X, Y, Level; };
    struct Case { const char* Name; int ShiftX, ShiftY; std::vector<Mark> Marks; int Count; };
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
TEST(MeasurePlanes, TemporalOutliers)
{
    struct Run { int Y, X, Length, Level; };
    struct Case { const char* Name; std::vector<Run> Runs; int Count; };
    const Case cases[] = {
        {"single pixel", {{4, 5, 1, 200}}, 0},
        {"three in a row", {{4, 4, 3, 200}}, 1},
        {"five in a row", {{4, 3, 5, 200}}, 3},
        {"dark run", {{4, 3, 5, 20}}, 3},
        {"whole line, edges excluded", {{4, 0, 12, 200}}, 10},
        {"vertical stripe", {{0, 4, 3, 200}, {1, 4, 3, 200}, {2, 4, 3, 200}, {3, 4, 3, 200},
                             {4, 4, 3, 200}, {5, 4, 3, 200}, {6, 4, 3, 200}, {7, 4, 3, 200},
                             {8, 4, 3, 200}}, 0},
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

TEST(MeasurePlanes, RepeatedLines)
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

TEST(MeasurePlanes, HeadBandLines)
{
    const std::pair<int, int> cases[] = {{486, 8}, {576, 9}, {1080, 17}, {130, 3}, {64, 2},
                                         {1, 2}};
    for (const auto& [height, lines] : cases)
        EXPECT_EQ(HeadBandLines(height), lines) << height;
}

// Bars with a box of Level over columns [200, 460), from line 380 down to line Bottom - 1, the
// noise of the bars kept on it: its bottom edge is a horizontal edge in the bottom band (lines
// 478-485), its sides are vertical edges.
TestPicture WithBox(TestPicture bars, int level, int bottom)
{
    for (int y = 380; y < bottom; ++y)
        for (int x = 200; x < 460; ++x)
            bars.At(0, x, y) = Clamp(level + bars.At(0, x, y) - BarLevels[x / 90]);
    return bars;
}

TEST(MeasurePlanes, HeadSwitchingNearZeroOnCleanPictures)
{
    TestPicture gradient(720, 486, 1, 0);
    TestPicture vertical(720, 486, 1, 0);
    for (int y = 0; y < 486; ++y)
        for (int x = 0; x < 720; ++x) {
            gradient.At(0, x, y) = uint8_t(16 + (x + y) * 219 / 1205);
            vertical.At(0, x, y) = uint8_t(16 + y * 219 / 485);
        }
    TestPicture blackBottom = Bars(3);  // a capture that ends on three black lines
    for (int y = 483; y < 486; ++y)
        std::fill_n(&blackBottom.At(0, 0, y), 720, uint8_t(16));
    struct Case { const char* Name; TestPicture Picture; double Limit; };
    // A horizontal edge leaves a little tear where the difference to the line above steps:
    // at the sides of the box and at the bars under it.
    const Case cases[] = {
        {"bars", Bars(0), 0.5},
        {"bars with noise", Bars(3), 0.5},
        {"bars with other noise", Bars(3, 9), 0.5},
        {"gradient", gradient, 0.5},
        {"vertical gradient", vertical, 0.5},
        {"grey box ending in the band", WithBox(Bars(0), 128, 482), 1},
        {"white box ending on the first band line", WithBox(Bars(0), 235, 478), 1},
        {"black box ending on the last band line", WithBox(Bars(0), 16, 485), 1},
        {"grey box over noisy bars", WithBox(Bars(3), 128, 481), 1},
        {"white box over noisy bars", WithBox(Bars(3, 9), 235, 482), 1},
        {"black bottom lines", blackBottom, 1},
    };
    for (const Case& c : cases) {
        const double head = Measure(c.Picture).Values[Stat_HEAD];
        EXPECT_GE(head, 0) << c.Name;
        EXPECT_LT(head, c.Limit) << c.Name;
    }
}

// A fault in the bottom 8 lines of a 720 x 486 picture: line 478 + k starts Shift + k * Step
// pixels late (black before) or, for a negative value, early (the start wrapping round to the
// end); or, with Noise, every line is random bytes.
struct BottomFault {
    const char* Name;
    int Shift, Step;
    bool Noise;

    TestPicture Apply(TestPicture t) const
    {
        std::mt19937 rng(5);
        for (int k = 0; k < 8; ++k) {
            uint8_t* row = &t.At(0, 0, 478 + k);
            const int s = Shift + k * Step;
            if (Noise) {
                std::generate_n(row, 720, [&] { return uint8_t(rng()); });
            } else if (s > 0) {
                std::copy_backward(row, row + 720 - s, row + 720);
                std::fill_n(row, s, 16);
            } else {
                std::rotate(row, row - s, row + 720);
            }
        }
        return t;
    }
};

TEST(MeasurePlanes, HeadSwitchingRisesOnTornBottomLines)
{
    const BottomFault faults[] = {
        {"16 pixels right", 16, 0, false},
        {"16 pixels left", -16, 0, false},
        {"16 pixels right, 2 more each line down", 16, 2, false},
        {"16 pixels left, 2 more each line down", -16, -2, false},
        {"noise", 0, 0, true},
    };
    // On noisy bars a shift reads up to about 0.8 lower: the noise hides part of each step on
    // the columns where the steps are misaligned, while it counts in full once the line is
    // aligned, and the tear of the noise varies from line to line.
    for (const BottomFault& fault : faults) {
        EXPECT_GT(Measure(fault.Apply(Bars(0))).Values[Stat_HEAD], 5) << fault.Name;
        EXPECT_GT(Measure(fault.Apply(Bars(3))).Values[Stat_HEAD], 4) << fault.Name << ", noisy";
        EXPECT_GT(Measure(fault.Apply(Bars(3, 9))).Values[Stat_HEAD], 4)
            << fault.Name << ", other noise";
    }
    // Clean bars shifted right: line 478 against line 476 misses 16 pixels of each of the 7
    // steps between the bars (219 levels in all) over the 660 columns [30, 690), and offset 16
    // aligns it fully, leaving no tear.
    EXPECT_DOUBLE_EQ(Measure(faults[0].Apply(Bars(0))).Values[Stat_HEAD], 219 * 16 / 660.0);

    // With b = 2 the bands need 12 lines; with S = 2, 8 columns.
    struct Size { int W, H; bool Measured; };
    const Size sizes[] = {{32, 12, true}, {32, 11, false}, {8, 12, true}, {7, 12, false}};
    for (const Size& size : sizes) {
        TestPicture t(size.W, size.H, 1, 0);
        for (int y = 0; y < size.H; ++y)
            for (int x = 0; x < size.W; ++x)
                t.At(0, x, y) = uint8_t(y >= size.H - 2 ? (x * 97) % 256 : BarLevels[x / 4]);
        const double head = Measure(t).Values[Stat_HEAD];
        EXPECT_TRUE(size.Measured ? head > 5 : head == 0)
            << size.W << "x" << size.H << ": " << head;
    }
}

// Pictures of two levels, where many offsets give the same sum: the choice among them sets
// the tear, so the kernel must break ties exactly as the reference does.
TEST(MeasurePlanes, HeadSwitchingBreaksTiesAsDefined)
{
    std::mt19937 rng(11);
    bool sawHead = false;
    for (int round = 0; round < 40; ++round) {
        const int w = 8 + int(rng() % 90), h = 12 + int(rng() % 20);
        TestPicture t(w, h, 1, 0);
        const int period = 1 + int(rng() % 6);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                t.At(0, x, y) = rng() % 4 ? uint8_t(x / period % 2 ? 100 : 20)
                                          : uint8_t(rng() % 2 ? 100 : 20);
        const double head = Measure(t).Values[Stat_HEAD];
        EXPECT_EQ(head, ReferenceHead(t)) << w << "x" << h << " period " << period;
        sawHead |= head > 0;
    }
    EXPECT_TRUE(sawHead);
}

// The fast kernel against the reference, every value exactly, over geometries from 1 x 1 to
// SD (odd sizes, every chroma subsampling, strides larger than the width), with and without a
// previous picture, reusing one context as pictures grow and shrink.
TEST(MeasurePlanes, MatchesReference)
{
    struct Geometry { int W, H, ShiftX, ShiftY; };
    const Geometry geometries[] = {
        {720, 486, 1, 0}, {7, 5, 1, 1}, {33, 17, 2, 0}, {16, 24, 0, 0}, {512, 40, 1, 1},
        {2, 2, 1, 1}, {1, 1, 0, 0}, {3, 3, 2, 0}, {13, 64, 2, 1}, {720, 576, 1, 1},
        {101, 13, 1, 0}, {45, 19, 2, 2}, {29, 7, 3, 0},
    };
    std::mt19937 rng(20240611);
    MeasureContext context;
    for (const Geometry& g : geometries)
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::to_string(g.W) + "x" + std::to_string(g.H) + " shifts "
                         + std::to_string(g.ShiftX) + "," + std::to_string(g.ShiftY));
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

}  // namespace
