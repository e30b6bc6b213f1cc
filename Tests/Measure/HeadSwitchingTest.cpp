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

    Luma(int W, int H, int Padding = 3)
        : Width(W), Height(H), Stride(W + Padding), Samples(size_t(Stride) * H)
    {
        for (size_t I = 0; I < Samples.size(); ++I)
            Samples[I] = (I / 2) % 2 ? 255 : 0;
    }

    uint8_t& At(int X, int Y) { return Samples[size_t(Y) * Stride + X]; }
    uint8_t At(int X, int Y) const { return Samples[size_t(Y) * Stride + X]; }
    uint8_t* Line(int Y) { return &At(0, Y); }

    Plane View() const { return {Samples.data(), Stride, Width, Height}; }
};

// Every test runs on every path of the kernel the processor runs, the portable one included.
class HeadSwitching : public testing::TestWithParam<KernelPath> {
protected:
    double Head(const Luma& Picture) { return MeasureContext(GetParam()).Head(Picture.View()); }
};

uint8_t Clamp(int V)
{
    return static_cast<uint8_t>(std::clamp(V, 0, 255));
}

// Noise of about +-Level (the mean of four uniform draws, so nearly Gaussian, sigma about
// Level / 1.6); 0 for none.
int Noise(std::mt19937& Rng, int Level)
{
    int Sum = 0;
    for (int I = 0; Level > 0 && I < 4; ++I)
        Sum += int(Rng() % unsigned(2 * Level + 1)) - Level;
    return Sum / 2;
}

const int BarLevels[8] = {235, 210, 170, 145, 106, 81, 41, 16};

// Vertical 100% bars over 720 x Height.
Luma Bars(int Height, int NoiseLevel, unsigned Seed = 1)
{
    std::mt19937 Rng(Seed);
    Luma Picture(720, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < 720; ++X)
            Picture.At(X, Y) = Clamp(BarLevels[X / 90] + Noise(Rng, NoiseLevel));
    return Picture;
}

// Smooth content with detail in every direction, diagonal gratings included, as in a scene.
Luma Scene(int Height, int NoiseLevel, unsigned Seed = 1)
{
    std::mt19937 Rng(Seed);
    Luma Picture(720, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < 720; ++X) {
            const double V = 120 + 40 * std::sin(X * 0.05 + Y * 0.02) +
                             30 * std::sin(X * 0.013 - Y * 0.031 + 1) +
                             20 * std::sin(X * 0.21 + Y * 0.17);
            Picture.At(X, Y) = Clamp(int(V) + Noise(Rng, NoiseLevel));
        }
    return Picture;
}

// The bottom Lines lines torn: line K of them (from the top of the run) starts Shift + K * Step
// pixels late (black before) or, for a negative value, early (the start wrapping round to the
// end); or, with Broken, every line is random levels.
struct Tear {
    const char* Name;
    int Shift, Step;
    bool Broken;

    Luma Apply(Luma Picture, int Lines) const
    {
        std::mt19937 Rng(5);
        for (int K = 0; K < Lines; ++K) {
            uint8_t* Row = Picture.Line(Picture.Height - Lines + K);
            const int S = Shift + K * Step;
            if (Broken)
                std::generate_n(Row, Picture.Width, [&] { return uint8_t(16 + Rng() % 220); });
            else if (S > 0) {
                std::copy_backward(Row, Row + Picture.Width - S, Row + Picture.Width);
                std::fill_n(Row, S, 16);
            } else {
                std::rotate(Row, Row - S, Row + Picture.Width);
            }
        }
        return Picture;
    }
};

TEST_P(HeadSwitching, BandLines)
{
    struct Case {
        int Height, Bottom, Reference;
    };
    const Case Cases[] = {{486, 61, 61}, {576, 72, 72}, {1080, 135, 135},
                          {10, 2, 2},    {1, 2, 2},     {8000, 768, 768}};
    for (const Case& C : Cases) {
        const HeadBands Bands = HeadBandLines(C.Height);
        EXPECT_EQ(Bands.Bottom, C.Bottom) << C.Height;
        EXPECT_EQ(Bands.Reference, C.Reference) << C.Height;
    }
}

// Every tear height from one line to a tenth of the picture (and a little more), shifted either
// way, skewed, or broken into noise, on clean and noisy content.
TEST_P(HeadSwitching, RisesOnTearsFromOneLineToATenthOfThePicture)
{
    const Tear Tears[] = {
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
    for (int Height : {486, 576}) {
        const Picture Pictures[] = {
            {"scene", Scene(Height, 0), true},
            {"noisy scene", Scene(Height, 3), true},
            {"very noisy scene", Scene(Height, 6, 2), true},
            // Eight bars hold too few edges for a shift to read above 8; noise shows on them.
            {"noisy bars", Bars(Height, 3), false},
        };
        std::vector<int> Lines = {1, 2, 4, 8, 12, 16, 24, 32, 48};
        if (Height == 576)
            Lines.push_back(58);
        for (const Picture& Untorn : Pictures) {
            EXPECT_LT(Head(Untorn.Plane), 1) << Untorn.Name << ", " << Height << " lines";
            for (const Tear& Fault : Tears) {
                if (!Fault.Broken && !Untorn.ShiftsShow)
                    continue;
                for (int N : Lines)
                    EXPECT_GT(Head(Fault.Apply(Untorn.Plane, N)), 8)
                        << Fault.Name << ", " << N << " lines of " << Height << ", " << Untorn.Name;
            }
        }
    }
    // Clean bars shifted right: line 478 against line 476 misses 16 pixels of each of the 7
    // steps between the bars (219 levels in all) over the 660 columns [30, 690); offset 16
    // aligns it fully, leaving nothing unexplained and nothing to break up.
    const Tear Sixteen{"16 pixels right", 16, 0, false};
    EXPECT_DOUBLE_EQ(Head(Sixteen.Apply(Bars(486, 0), 8)), 219 * 16 / 660.0);
}

// Text of 5 x 7 cells drawn Scale pixels to a cell, Level on the picture, its top at Top; with
// Soft, its edges blurred over three pixels as a character generator would.
void DrawText(Luma& Picture, int Top, int Scale, bool Soft, int Level)
{
    static const char* const Glyphs[] = {
        " ### #   ##   #######   ##   ##   #", "#### #   ##### #   ##   ##   ##### ",
        " #####    #    #    #    #     ####", "######    #### #    #    #    #####",
        "#   ### ### # ##   ##   ##   ##   #", " ### #   ##   ##   ##   ##   # ### ",
        "#####  #    #    #    #    #    #  ", "#   ##   # # #  # #   #    #    #  ",
    };
    const int Height = 7 * Scale;
    std::vector<int> Mask(size_t(Picture.Width) * (Height + 2), 0);  // one line of margin each side
    int Glyph = 0;
    for (int X0 = 24; X0 + 6 * Scale < Picture.Width - 24; X0 += 6 * Scale, Glyph += 3) {
        if (Glyph % 5 == 4)
            continue;  // a space between words
        for (int R = 0; R < 7; ++R)
            for (int C = 0; C < 5; ++C)
                if (Glyphs[Glyph % 8][R * 5 + C] == '#')
                    for (int Dy = 0; Dy < Scale; ++Dy)
                        for (int Dx = 0; Dx < Scale; ++Dx)
                            Mask[size_t(R * Scale + Dy + 1) * Picture.Width + X0 + C * Scale + Dx] =
                                255;
    }
    for (int MaskY = 0; MaskY < Height + 2; ++MaskY) {
        const int Y = Top - 1 + MaskY;
        if (Y < 0 || Y >= Picture.Height)
            continue;
        for (int X = 1; X + 1 < Picture.Width; ++X) {
            int A = Mask[size_t(MaskY) * Picture.Width + X];
            if (Soft) {
                int Sum = 0, N = 0;
                for (int Dy = -1; Dy <= 1; ++Dy)
                    for (int Dx = -1; Dx <= 1; ++Dx)
                        if (MaskY + Dy >= 0 && MaskY + Dy < Height + 2) {
                            Sum += Mask[size_t(MaskY + Dy) * Picture.Width + X + Dx];
                            ++N;
                        }
                A = Sum / N;
            }
            Picture.At(X, Y) = Clamp((Picture.At(X, Y) * (255 - A) + Level * A) / 255);
        }
    }
}

// Levels Level (plus the low bits of what was there, so noise stays noise) over the lines
// [Top, Bottom) and the columns [X0, X1).
void Fill(Luma& Picture, int Top, int Bottom, int X0, int X1, int Level)
{
    for (int Y = std::max(0, Top); Y < std::min(Bottom, Picture.Height); ++Y)
        for (int X = X0; X < X1; ++X)
            Picture.At(X, Y) = Clamp(Level + Picture.At(X, Y) % 8);
}

// Content moving down through the bottom of the picture, one position every third line from
// above the reference band to past the last line: its edges cross every line that HEAD reads.
TEST_P(HeadSwitching, NearZeroOnCleanAndMovingContent)
{
    struct Content {
        const char* Name;
        void (*Draw)(Luma&, int Edge);
    };
    const Content Contents[] = {
        {"grey box", [](Luma& Picture, int E) { Fill(Picture, E - 100, E, 200, 460, 128); }},
        {"bright sky above a horizon",
         [](Luma& Picture, int E) { Fill(Picture, 0, E, 0, Picture.Width, 200); }},
        {"dark ground below a horizon",
         [](Luma& Picture, int E) { Fill(Picture, E, Picture.Height, 0, 720, 30); }},
        {"white text", [](Luma& Picture, int E) { DrawText(Picture, E - 21, 3, false, 235); }},
        {"soft white text", [](Luma& Picture, int E) { DrawText(Picture, E - 21, 3, true, 235); }},
        {"soft black text, larger",
         [](Luma& Picture, int E) { DrawText(Picture, E - 28, 4, true, 16); }},
    };
    for (int Height : {486, 576}) {
        const HeadBands Bands = HeadBandLines(Height);
        const std::pair<std::string, Luma> Pictures[] = {{"bars", Bars(Height, 0)},
                                                         {"noisy bars", Bars(Height, 3)},
                                                         {"scene", Scene(Height, 0)},
                                                         {"noisy scene", Scene(Height, 3)}};
        for (const auto& [Name, Background] : Pictures) {
            Luma Stripes = Background;
            for (int Y = 0; Y < Height; ++Y)
                for (int X = 0; X < 720; ++X)
                    Stripes.At(X, Y) = Clamp(Stripes.At(X, Y) + (X / 3 % 2 ? 60 : -20));
            EXPECT_LT(Head(Stripes), 1) << "vertical stripes on " << Name;
            for (const Content& Moving : Contents)
                for (int Edge = Height - Bands.Bottom - 4 * Bands.Reference; Edge <= Height + 30;
                     Edge += 3) {
                    Luma Picture = Background;
                    Moving.Draw(Picture, Edge);
                    const double HeadValue = Head(Picture);
                    EXPECT_GE(HeadValue, 0);
                    EXPECT_LT(HeadValue, 2) << Moving.Name << " to line " << Edge << " of "
                                            << Height << ", on " << Name;
                }
        }
    }
}

// Noise as a generator that reuses one table makes it: every line adds the same run of levels
// within +-Level, read from a random place in the table, so that two lines a few pixels apart
// in the table carry the same noise slid sideways.
void AddTableNoise(Luma& Picture, int Level, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    std::vector<int> Table(Picture.Width + 1024);
    for (int& V : Table)
        V = int(Rng() % unsigned(2 * Level + 1)) - Level;
    for (int Y = 0; Y < Picture.Height; ++Y) {
        const int Start = int(Rng() % 1024);
        for (int X = 0; X < Picture.Width; ++X)
            Picture.At(X, Y) = Clamp(Picture.At(X, Y) + Table[Start + X]);
    }
}

// A horizontal ramp from 16 to 235.
Luma Ramp(int Height)
{
    Luma Picture(720, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < 720; ++X)
            Picture.At(X, Y) = uint8_t(16 + X * 219 / 719);
    return Picture;
}

// A one-dimensional cellular automaton, one generation per line from a random first line: cells
// of one pixel, black or white, their patterns drifting sideways from line to line.
Luma Automaton(int Height, int Rule, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    Luma Picture(720, Height);
    std::vector<int> Generation(720), Next(720);
    for (int& C : Generation)
        C = int(Rng() % 2);
    for (int Y = 0; Y < Height; ++Y) {
        for (int X = 0; X < 720; ++X)
            Picture.At(X, Y) = Generation[X] ? 235 : 16;
        for (int X = 0; X < 720; ++X) {
            const int Left = Generation[(X + 719) % 720], Right = Generation[(X + 1) % 720];
            Next[X] = Rule >> (4 * Left + 2 * Generation[X] + Right) & 1;
        }
        Generation.swap(Next);
    }
    return Picture;
}

// Cells of 2 x 2 pixels, each at random black, a grey or white, as a field of living cells.
Luma Cells(int Height, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    Luma Picture(720, Height);
    for (int Y = 0; Y < Height; Y += 2)
        for (int X = 0; X < 720; X += 2) {
            const uint8_t Level = uint8_t(Rng() % 3 == 0 ? 16 + Rng() % 220 : 16);
            for (int K = 0; K < 4; ++K)
                Picture.At(X + K % 2, std::min(Height - 1, Y + K / 2)) = Level;
        }
    return Picture;
}

// Clean pictures with strong noise or with texture all over, different on every line: both
// bands see the same, and the bottom region's larger share of lines must not read as a tear.
TEST_P(HeadSwitching, NearZeroOnNoiseAndTextureAllOver)
{
    for (int Height : {486, 576})
        for (unsigned Seed = 1; Seed <= 6; ++Seed) {
            Luma TableBars = Bars(Height, 0), TableRamp = Ramp(Height),
                 TableScene = Scene(Height, 0);
            AddTableNoise(TableBars, 6, Seed);
            AddTableNoise(TableRamp, 6, Seed);
            AddTableNoise(TableScene, 6, Seed);
            const std::pair<std::string, Luma> Pictures[] = {
                {"bars, table noise", TableBars},
                {"ramp, table noise", TableRamp},
                {"scene, table noise", TableScene},
                {"scene, noise", Scene(Height, 6, Seed)},
                {"automaton 110", Automaton(Height, 110, Seed)},
                {"automaton 30", Automaton(Height, 30, Seed)},
                {"cells", Cells(Height, Seed)},
            };
            for (const auto& [Name, Picture] : Pictures)
                EXPECT_LT(Head(Picture), 2) << Name << ", " << Height << " lines, seed " << Seed;
        }
}

TEST_P(HeadSwitching, SmallestMeasuredPicture)
{
    // With N = R = 2 the bands need 10 lines; with S = 2, three blocks of 8 need 32 columns.
    struct Size {
        int W, H;
        bool Measured;
    };
    const Size Sizes[] = {{32, 10, true}, {32, 9, false}, {31, 10, false}, {100, 30, true}};
    for (const Size& Case : Sizes) {
        Luma Picture(Case.W, Case.H);
        for (int Y = 0; Y < Case.H; ++Y)
            for (int X = 0; X < Case.W; ++X)
                Picture.At(X, Y) =
                    uint8_t(Y >= Case.H - 2 ? (X * 97) % 256 : BarLevels[X * 8 / Case.W]);
        const double HeadValue = Head(Picture);
        EXPECT_TRUE(Case.Measured ? HeadValue > 5 : HeadValue == 0)
            << Case.W << "x" << Case.H << ": " << HeadValue;
    }
}

// ---- The reference: HEAD from its definition, one obvious loop per step ----

struct ReferencePair {
    int64_t Straight, Aligned, BreakUp;
};

ReferencePair ReferenceCompare(const Luma& Picture, int Y, int Range)
{
    const int W = Picture.Width;
    // The lines smoothed over 4 pixels, the samples beyond either end repeating the end one.
    auto Smooth = [&](int X, int Line) {
        int Sum = 2;
        for (int K = X - 1; K <= X + 2; ++K)
            Sum += Picture.At(std::clamp(K, 0, W - 1), Line);
        return Sum / 4;
    };
    auto Sad = [&](int RowShift, int AboveShift) {
        int64_t Sum = 0;
        for (int X = Range; X < W - Range; X += 2)
            Sum += std::abs(Smooth(X + RowShift, Y) - Smooth(X + AboveShift, Y - 2));
        return Sum;
    };
    // The best offset: the smallest sum, then the smallest |S|, then the negative one.
    std::tuple<int64_t, int, bool, int> Best{Sad(0, 0), 0, false, 0};
    for (int S = -Range; S <= Range; ++S)
        Best = std::min(Best, std::make_tuple(Sad(S, 0), std::abs(S), S > 0, S));
    const int S = std::get<3>(Best);
    const int64_t Straight = Sad(0, 0);
    const int64_t Aligned = std::min(Straight, std::max(std::get<0>(Best), Sad(0, -S)));
    auto R = [&](int X) { return Picture.At(X, Y) - Picture.At(X, Y - 2); };
    auto Q = [&](int X) { return std::abs(R(X - 1) - 2 * R(X) + R(X + 1)); };
    auto M = [&](int X) { return std::min({Q(X - 1), Q(X), Q(X + 1)}); };
    const int Blocks = (W - 2 * Range - 4) / 8;
    std::vector<int64_t> BlockSums(Blocks, 0);
    for (int B = 0; B < Blocks; ++B)
        for (int X = Range + 2 + 8 * B; X < Range + 2 + 8 * (B + 1); ++X)
            BlockSums[B] += M(X);
    int64_t BreakUp = 0;
    for (int B = 1; B + 1 < Blocks; ++B)
        BreakUp += std::min({BlockSums[B - 1], BlockSums[B], BlockSums[B + 1]});
    return {Straight, Aligned, BreakUp};
}

double ReferenceHead(const Luma& Picture)
{
    const int W = Picture.Width, H = Picture.Height;
    const int Bottom = std::max(2, (H + 7) / 8), Reference = Bottom;
    const int Range = std::max(2, W / 24);
    const int64_t Count = W - 2 * Range, Blocks = (Count - 4) / 8, Samples = (Count + 1) / 2;
    if (H < Bottom + 3 * Reference + 2 || Blocks < 3)
        return 0.0;
    std::vector<int> Lines;
    for (int I = 0; I < Reference; ++I)
        Lines.push_back(H - Bottom - 3 * Reference + 3 * I);
    for (int Y = H - Bottom; Y < H; ++Y)
        Lines.push_back(Y);
    std::vector<ReferencePair> Pairs;
    int64_t Floor = INT64_MAX;
    for (int Y : Lines) {
        Pairs.push_back(ReferenceCompare(Picture, Y, Range));
        Floor = std::min(Floor, Pairs.back().Aligned);
    }
    // E of each line, times Samples * 16 * (Blocks - 2) so that it stays an integer: the shift
    // per compared sample, and half the break-up per column.
    std::vector<int64_t> ReferenceE, BottomE;
    for (size_t I = 0; I < Pairs.size(); ++I) {
        const ReferencePair& P = Pairs[I];
        const int64_t Shift =
            std::max<int64_t>(0, P.Straight - P.Aligned - std::max<int64_t>(0, P.Aligned - Floor));
        const int64_t E = Shift * 16 * (Blocks - 2) + P.BreakUp * Samples;
        (int(I) < Reference ? ReferenceE : BottomE).push_back(E);
    }
    std::sort(ReferenceE.begin(), ReferenceE.end());
    const int64_t Excess =
        BottomE.empty() ? 0 : *std::max_element(BottomE.begin(), BottomE.end()) - ReferenceE.back();
    if (Excess <= 0)
        return 0.0;
    // Over 4 levels, the median E of the reference (the upper middle one) takes the place of 1.
    const int64_t Median = ReferenceE[ReferenceE.size() / 2], Unit = Samples * 16 * (Blocks - 2);
    if (Median > 4 * Unit)
        return double(Excess) * 4.0 / double(Median);
    return double(Excess) / double(Unit);
}

// The kernel against the reference, exactly: on pictures of two levels, where many offsets give
// the same sum and the tie decides which offset the other line is slid by, and on noisy torn
// pictures, from the smallest measured size to SD.
TEST_P(HeadSwitching, MatchesReference)
{
    std::mt19937 Rng(11);
    int SawHead = 0;
    for (int Round = 0; Round < 40; ++Round) {
        const int W = 32 + int(Rng() % 90), H = 10 + int(Rng() % 40);
        Luma Picture(W, H, int(Rng() % 9));
        const int Period = 1 + int(Rng() % 6);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                Picture.At(X, Y) =
                    Rng() % 4 ? uint8_t(X / Period % 2 ? 100 : 20) : uint8_t(Rng() % 2 ? 100 : 20);
        const double HeadValue = Head(Picture);
        EXPECT_EQ(HeadValue, ReferenceHead(Picture)) << W << "x" << H << " period " << Period;
        SawHead += HeadValue > 0;
    }
    EXPECT_GT(SawHead, 10);
    const Tear Skewed{"skewed", 10, 1, false};
    for (const Luma& Picture : {Skewed.Apply(Scene(486, 4), 20), Skewed.Apply(Bars(576, 2), 40),
                                Tear{"broken", 0, 0, true}.Apply(Scene(130, 3), 5)}) {
        const double HeadValue = Head(Picture);
        EXPECT_GT(HeadValue, 2);
        EXPECT_EQ(HeadValue, ReferenceHead(Picture)) << Picture.Width << "x" << Picture.Height;
    }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(EveryPath, HeadSwitching, testing::ValuesIn(RunnableKernelPaths()),
                         [](const testing::TestParamInfo<KernelPath>& Info) {
                             return std::string(KernelPathName(Info.param));
                         });
