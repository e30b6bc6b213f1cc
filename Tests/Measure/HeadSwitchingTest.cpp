// HEAD on luma planes built in memory: tears of every height from one line to a tenth of the
// picture, clean and moving content that must not count, and a slow reference written here from
// the definition.
#include "HeadSwitching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A luma plane that owns its samples. Each row is followed by padding bytes (pairs of 0 and
// 255) that would disturb the measure if it read them.
struct Luma {
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    std::vector<uint8_t> Samples;

    Luma(int width, int height, int padding = 3)
        : Width(width), Height(height), Stride(width + padding), Samples(size_t(Stride) * height)
    {
        for (size_t i = 0; i < Samples.size(); ++i)
            Samples[i] = (i / 2) % 2 ? 255 : 0;
    }

    uint8_t& At(int x, int y) { return Samples[size_t(y) * Stride + x]; }
    uint8_t At(int x, int y) const { return Samples[size_t(y) * Stride + x]; }
    uint8_t* Line(int y) { return &At(0, y); }

    Plane View() const { return {Samples.data(), Stride, Width, Height}; }
};

// Every test runs on every path of the kernel the processor runs, the portable one included.
class HeadSwitching : public testing::TestWithParam<KernelPath> {
protected:
    double Head(const Luma& luma) { return MeasureContext(GetParam()).Head(luma.View()); }
};

uint8_t Clamp(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Noise of about +-Level (the mean of four uniform draws, so nearly Gaussian, sigma about
// Level / 1.6); 0 for none.
int Noise(std::mt19937& rng, int level)
{
    int sum = 0;
    for (int i = 0; level > 0 && i < 4; ++i)
        sum += int(rng() % unsigned(2 * level + 1)) - level;
    return sum / 2;
}

const int BarLevels[8] = {235, 210, 170, 145, 106, 81, 41, 16};

// Vertical 100% bars over 720 x Height.
Luma Bars(int height, int noise, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    Luma t(720, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 720; ++x)
            t.At(x, y) = Clamp(BarLevels[x / 90] + Noise(rng, noise));
    return t;
}

// Smooth content with detail in every direction, diagonal gratings included, as in a scene.
Luma Scene(int height, int noise, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    Luma t(720, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 720; ++x) {
            const double v = 120 + 40 * std::sin(x * 0.05 + y * 0.02) +
                             30 * std::sin(x * 0.013 - y * 0.031 + 1) +
                             20 * std::sin(x * 0.21 + y * 0.17);
            t.At(x, y) = Clamp(int(v) + Noise(rng, noise));
        }
    return t;
}

// The bottom Lines lines torn: line k of them (from the top of the run) starts Shift + k * Step
// pixels late (black before) or, for a negative value, early (the start wrapping round to the
// end); or, with Broken, every line is random levels.
struct Tear {
    const char* Name;
    int Shift, Step;
    bool Broken;

    Luma Apply(Luma t, int lines) const
    {
        std::mt19937 rng(5);
        for (int k = 0; k < lines; ++k) {
            uint8_t* row = t.Line(t.Height - lines + k);
            const int s = Shift + k * Step;
            if (Broken)
                std::generate_n(row, t.Width, [&] { return uint8_t(16 + rng() % 220); });
            else if (s > 0) {
                std::copy_backward(row, row + t.Width - s, row + t.Width);
                std::fill_n(row, s, 16);
            } else {
                std::rotate(row, row - s, row + t.Width);
            }
        }
        return t;
    }
};

TEST_P(HeadSwitching, BandLines)
{
    struct Case {
        int Height, Bottom, Reference;
    };
    const Case cases[] = {{486, 61, 61}, {576, 72, 72}, {1080, 135, 135},
                          {10, 2, 2},    {1, 2, 2},     {8000, 768, 768}};
    for (const Case& c : cases) {
        const HeadBands bands = HeadBandLines(c.Height);
        EXPECT_EQ(bands.Bottom, c.Bottom) << c.Height;
        EXPECT_EQ(bands.Reference, c.Reference) << c.Height;
    }
}

// Every tear height from one line to a tenth of the picture (and a little more), shifted either
// way, skewed, or broken into noise, on clean and noisy content.
TEST_P(HeadSwitching, RisesOnTearsFromOneLineToATenthOfThePicture)
{
    const Tear tears[] = {
        {"24 pixels right", 24, 0, false},
        {"24 pixels left", -24, 0, false},
        {"12 pixels right, 1 more each line down", 12, 1, false},
        {"broken into noise", 0, 0, true},
    };
    struct Picture {
        std::string Name;
        Luma Plane;
        bool ShiftsShow;
    };
    for (int height : {486, 576}) {
        const Picture pictures[] = {
            {"scene", Scene(height, 0), true},
            {"noisy scene", Scene(height, 3), true},
            {"very noisy scene", Scene(height, 6, 2), true},
            // Eight bars hold too few edges for a shift to read above 8; noise shows on them.
            {"noisy bars", Bars(height, 3), false},
        };
        std::vector<int> lines = {1, 2, 4, 8, 12, 16, 24, 32, 48};
        if (height == 576)
            lines.push_back(58);
        for (const Picture& picture : pictures) {
            EXPECT_LT(Head(picture.Plane), 1) << picture.Name << ", " << height << " lines";
            for (const Tear& tear : tears) {
                if (!tear.Broken && !picture.ShiftsShow)
                    continue;
                for (int n : lines)
                    EXPECT_GT(Head(tear.Apply(picture.Plane, n)), 8)
                        << tear.Name << ", " << n << " lines of " << height << ", " << picture.Name;
            }
        }
    }
    // Clean bars shifted right: line 478 against line 476 misses 16 pixels of each of the 7
    // steps between the bars (219 levels in all) over the 660 columns [30, 690); offset 16
    // aligns it fully, leaving nothing unexplained and nothing to break up.
    const Tear sixteen{"16 pixels right", 16, 0, false};
    EXPECT_DOUBLE_EQ(Head(sixteen.Apply(Bars(486, 0), 8)), 219 * 16 / 660.0);
}

// Text of 5 x 7 cells drawn Scale pixels to a cell, Level on the picture, its top at Top; with
// Soft, its edges blurred over three pixels as a character generator would.
void DrawText(Luma& t, int top, int scale, bool soft, int level)
{
    static const char* const glyphs[] = {
        " ### #   ##   #######   ##   ##   #", "#### #   ##### #   ##   ##   ##### ",
        " #####    #    #    #    #     ####", "######    #### #    #    #    #####",
        "#   ### ### # ##   ##   ##   ##   #", " ### #   ##   ##   ##   ##   # ### ",
        "#####  #    #    #    #    #    #  ", "#   ##   # # #  # #   #    #    #  ",
    };
    const int height = 7 * scale;
    std::vector<int> mask(size_t(t.Width) * (height + 2), 0);  // one line of margin each side
    int glyph = 0;
    for (int x0 = 24; x0 + 6 * scale < t.Width - 24; x0 += 6 * scale, glyph += 3) {
        if (glyph % 5 == 4)
            continue;  // a space between words
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (glyphs[glyph % 8][r * 5 + c] == '#')
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            mask[size_t(r * scale + dy + 1) * t.Width + x0 + c * scale + dx] = 255;
    }
    for (int my = 0; my < height + 2; ++my) {
        const int y = top - 1 + my;
        if (y < 0 || y >= t.Height)
            continue;
        for (int x = 1; x + 1 < t.Width; ++x) {
            int a = mask[size_t(my) * t.Width + x];
            if (soft) {
                int sum = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (my + dy >= 0 && my + dy < height + 2) {
                            sum += mask[size_t(my + dy) * t.Width + x + dx];
                            ++n;
                        }
                a = sum / n;
            }
            t.At(x, y) = Clamp((t.At(x, y) * (255 - a) + level * a) / 255);
        }
    }
}

// Levels Level (plus the low bits of what was there, so noise stays noise) over the lines
// [top, bottom) and the columns [x0, x1).
void Fill(Luma& t, int top, int bottom, int x0, int x1, int level)
{
    for (int y = std::max(0, top); y < std::min(bottom, t.Height); ++y)
        for (int x = x0; x < x1; ++x)
            t.At(x, y) = Clamp(level + t.At(x, y) % 8);
}

// Content moving down through the bottom of the picture, one position every third line from
// above the reference band to past the last line: its edges cross every line that HEAD reads.
TEST_P(HeadSwitching, NearZeroOnCleanAndMovingContent)
{
    struct Content {
        const char* Name;
        void (*Draw)(Luma&, int edge);
    };
    const Content contents[] = {
        {"grey box", [](Luma& t, int e) { Fill(t, e - 100, e, 200, 460, 128); }},
        {"bright sky above a horizon", [](Luma& t, int e) { Fill(t, 0, e, 0, t.Width, 200); }},
        {"dark ground below a horizon", [](Luma& t, int e) { Fill(t, e, t.Height, 0, 720, 30); }},
        {"white text", [](Luma& t, int e) { DrawText(t, e - 21, 3, false, 235); }},
        {"soft white text", [](Luma& t, int e) { DrawText(t, e - 21, 3, true, 235); }},
        {"soft black text, larger", [](Luma& t, int e) { DrawText(t, e - 28, 4, true, 16); }},
    };
    for (int height : {486, 576}) {
        const HeadBands bands = HeadBandLines(height);
        const std::pair<std::string, Luma> pictures[] = {{"bars", Bars(height, 0)},
                                                         {"noisy bars", Bars(height, 3)},
                                                         {"scene", Scene(height, 0)},
                                                         {"noisy scene", Scene(height, 3)}};
        for (const auto& [name, plane] : pictures) {
            Luma stripes = plane;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < 720; ++x)
                    stripes.At(x, y) = Clamp(stripes.At(x, y) + (x / 3 % 2 ? 60 : -20));
            EXPECT_LT(Head(stripes), 1) << "vertical stripes on " << name;
            for (const Content& content : contents)
                for (int edge = height - bands.Bottom - 4 * bands.Reference; edge <= height + 30;
                     edge += 3) {
                    Luma t = plane;
                    content.Draw(t, edge);
                    const double head = Head(t);
                    EXPECT_GE(head, 0);
                    EXPECT_LT(head, 2) << content.Name << " to line " << edge << " of " << height
                                       << ", on " << name;
                }
        }
    }
}

// Noise as a generator that reuses one table makes it: every line adds the same run of levels
// within +-Level, read from a random place in the table, so that two lines a few pixels apart
// in the table carry the same noise slid sideways.
void AddTableNoise(Luma& t, int level, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<int> table(t.Width + 1024);
    for (int& v : table)
        v = int(rng() % unsigned(2 * level + 1)) - level;
    for (int y = 0; y < t.Height; ++y) {
        const int start = int(rng() % 1024);
        for (int x = 0; x < t.Width; ++x)
            t.At(x, y) = Clamp(t.At(x, y) + table[start + x]);
    }
}

// A horizontal ramp from 16 to 235.
Luma Ramp(int height)
{
    Luma t(720, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 720; ++x)
            t.At(x, y) = uint8_t(16 + x * 219 / 719);
    return t;
}

// A one-dimensional cellular automaton, one generation per line from a random first line: cells
// of one pixel, black or white, their patterns drifting sideways from line to line.
Luma Automaton(int height, int rule, unsigned seed)
{
    std::mt19937 rng(seed);
    Luma t(720, height);
    std::vector<int> cells(720), next(720);
    for (int& c : cells)
        c = int(rng() % 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 720; ++x)
            t.At(x, y) = cells[x] ? 235 : 16;
        for (int x = 0; x < 720; ++x) {
            const int left = cells[(x + 719) % 720], right = cells[(x + 1) % 720];
            next[x] = rule >> (4 * left + 2 * cells[x] + right) & 1;
        }
        cells.swap(next);
    }
    return t;
}

// Cells of 2 x 2 pixels, each at random black, a grey or white, as a field of living cells.
Luma Cells(int height, unsigned seed)
{
    std::mt19937 rng(seed);
    Luma t(720, height);
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < 720; x += 2) {
            const uint8_t level = uint8_t(rng() % 3 == 0 ? 16 + rng() % 220 : 16);
            for (int k = 0; k < 4; ++k)
                t.At(x + k % 2, std::min(height - 1, y + k / 2)) = level;
        }
    return t;
}

// Clean pictures with strong noise or with texture all over, different on every line: both
// bands see the same, and the bottom region's larger share of lines must not read as a tear.
TEST_P(HeadSwitching, NearZeroOnNoiseAndTextureAllOver)
{
    for (int height : {486, 576})
        for (unsigned seed = 1; seed <= 6; ++seed) {
            Luma bars = Bars(height, 0), ramp = Ramp(height), scene = Scene(height, 0);
            AddTableNoise(bars, 6, seed);
            AddTableNoise(ramp, 6, seed);
            AddTableNoise(scene, 6, seed);
            const std::pair<std::string, Luma> pictures[] = {
                {"bars, table noise", bars},
                {"ramp, table noise", ramp},
                {"scene, table noise", scene},
                {"scene, noise", Scene(height, 6, seed)},
                {"automaton 110", Automaton(height, 110, seed)},
                {"automaton 30", Automaton(height, 30, seed)},
                {"cells", Cells(height, seed)},
            };
            for (const auto& [name, plane] : pictures)
                EXPECT_LT(Head(plane), 2) << name << ", " << height << " lines, seed " << seed;
        }
}

TEST_P(HeadSwitching, SmallestMeasuredPicture)
{
    // With N = R = 2 the bands need 10 lines; with S = 2, three blocks of 8 need 32 columns.
    struct Size {
        int W, H;
        bool Measured;
    };
    const Size sizes[] = {{32, 10, true}, {32, 9, false}, {31, 10, false}, {100, 30, true}};
    for (const Size& size : sizes) {
        Luma t(size.W, size.H);
        for (int y = 0; y < size.H; ++y)
            for (int x = 0; x < size.W; ++x)
                t.At(x, y) = uint8_t(y >= size.H - 2 ? (x * 97) % 256 : BarLevels[x * 8 / size.W]);
        const double head = Head(t);
        EXPECT_TRUE(size.Measured ? head > 5 : head == 0)
            << size.W << "x" << size.H << ": " << head;
    }
}

// ---- The reference: HEAD from its definition, one obvious loop per step ----

struct ReferencePair {
    int64_t Straight, Aligned, BreakUp;
};

ReferencePair ReferenceCompare(const Luma& t, int y, int range)
{
    const int w = t.Width;
    // The lines smoothed over 4 pixels, the samples beyond either end repeating the end one.
    auto smooth = [&](int x, int line) {
        int sum = 2;
        for (int k = x - 1; k <= x + 2; ++k)
            sum += t.At(std::clamp(k, 0, w - 1), line);
        return sum / 4;
    };
    auto sad = [&](int rowShift, int aboveShift) {
        int64_t sum = 0;
        for (int x = range; x < w - range; x += 2)
            sum += std::abs(smooth(x + rowShift, y) - smooth(x + aboveShift, y - 2));
        return sum;
    };
    // The best offset: the smallest sum, then the smallest |s|, then the negative one.
    std::tuple<int64_t, int, bool, int> best{sad(0, 0), 0, false, 0};
    for (int s = -range; s <= range; ++s)
        best = std::min(best, std::make_tuple(sad(s, 0), std::abs(s), s > 0, s));
    const int s = std::get<3>(best);
    const int64_t straight = sad(0, 0);
    const int64_t aligned = std::min(straight, std::max(std::get<0>(best), sad(0, -s)));
    auto r = [&](int x) { return t.At(x, y) - t.At(x, y - 2); };
    auto q = [&](int x) { return std::abs(r(x - 1) - 2 * r(x) + r(x + 1)); };
    auto m = [&](int x) { return std::min({q(x - 1), q(x), q(x + 1)}); };
    const int blocks = (w - 2 * range - 4) / 8;
    std::vector<int64_t> blockSums(blocks, 0);
    for (int b = 0; b < blocks; ++b)
        for (int x = range + 2 + 8 * b; x < range + 2 + 8 * (b + 1); ++x)
            blockSums[b] += m(x);
    int64_t breakUp = 0;
    for (int b = 1; b + 1 < blocks; ++b)
        breakUp += std::min({blockSums[b - 1], blockSums[b], blockSums[b + 1]});
    return {straight, aligned, breakUp};
}

double ReferenceHead(const Luma& t)
{
    const int w = t.Width, h = t.Height;
    const int bottom = std::max(2, (h + 7) / 8), reference = bottom;
    const int range = std::max(2, w / 24);
    const int64_t count = w - 2 * range, blocks = (count - 4) / 8, samples = (count + 1) / 2;
    if (h < bottom + 3 * reference + 2 || blocks < 3)
        return 0.0;
    std::vector<int> lines;
    for (int i = 0; i < reference; ++i)
        lines.push_back(h - bottom - 3 * reference + 3 * i);
    for (int y = h - bottom; y < h; ++y)
        lines.push_back(y);
    std::vector<ReferencePair> pairs;
    int64_t floor = INT64_MAX;
    for (int y : lines) {
        pairs.push_back(ReferenceCompare(t, y, range));
        floor = std::min(floor, pairs.back().Aligned);
    }
    // e of each line, times samples * 16 * (blocks - 2) so that it stays an integer: the shift
    // per compared sample, and half the break-up per column.
    std::vector<int64_t> referenceE, bottomE;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const ReferencePair& p = pairs[i];
        const int64_t shift =
            std::max<int64_t>(0, p.Straight - p.Aligned - std::max<int64_t>(0, p.Aligned - floor));
        const int64_t e = shift * 16 * (blocks - 2) + p.BreakUp * samples;
        (int(i) < reference ? referenceE : bottomE).push_back(e);
    }
    std::sort(referenceE.begin(), referenceE.end());
    const int64_t excess =
        bottomE.empty() ? 0 : *std::max_element(bottomE.begin(), bottomE.end()) - referenceE.back();
    if (excess <= 0)
        return 0.0;
    // Over 4 levels, the median e of the reference (the upper middle one) takes the place of 1.
    const int64_t median = referenceE[referenceE.size() / 2], unit = samples * 16 * (blocks - 2);
    if (median > 4 * unit)
        return double(excess) * 4.0 / double(median);
    return double(excess) / double(unit);
}

// The kernel against the reference, exactly: on pictures of two levels, where many offsets give
// the same sum and the tie decides which offset the other line is slid by, and on noisy torn
// pictures, from the smallest measured size to SD.
TEST_P(HeadSwitching, MatchesReference)
{
    std::mt19937 rng(11);
    int sawHead = 0;
    for (int round = 0; round < 40; ++round) {
        const int w = 32 + int(rng() % 90), h = 10 + int(rng() % 40);
        Luma t(w, h, int(rng() % 9));
        const int period = 1 + int(rng() % 6);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                t.At(x, y) =
                    rng() % 4 ? uint8_t(x / period % 2 ? 100 : 20) : uint8_t(rng() % 2 ? 100 : 20);
        const double head = Head(t);
        EXPECT_EQ(head, ReferenceHead(t)) << w << "x" << h << " period " << period;
        sawHead += head > 0;
    }
    EXPECT_GT(sawHead, 10);
    const Tear tear{"skewed", 10, 1, false};
    for (const Luma& t : {tear.Apply(Scene(486, 4), 20), tear.Apply(Bars(576, 2), 40),
                          Tear{"broken", 0, 0, true}.Apply(Scene(130, 3), 5)}) {
        const double head = Head(t);
        EXPECT_GT(head, 2);
        EXPECT_EQ(head, ReferenceHead(t)) << t.Width << "x" << t.Height;
    }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(EveryPath, HeadSwitching, testing::ValuesIn(RunnableKernelPaths()),
                         [](const testing::TestParamInfo<KernelPath>& info) {
                             return std::string(KernelPathName(info.param));
                         });
