// Saturation, hue and gamut: against Debian's signalstats on clips its ffmpeg makes, and the
// gamut against cases worked out by hand and against colour bars. Every test runs on every path
// of the kernel the processor runs.
#include "ExtraStats.h"

#include "FfmpegReference.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A picture that owns its planes, in the planar layout ffmpeg's rawvideo writes them. Each row
// is followed by padding bytes of 255, far out of gamut, that would show if they were read.
struct TestPicture {
    std::vector<uint8_t> Samples[3];
    PlanarPicture View;

    TestPicture(int W, int H, int ShiftX, int ShiftY, bool Grey = false)
    {
        View.ChromaShiftX = ShiftX;
        View.ChromaShiftY = ShiftY;
        for (int P = 0; P < (Grey ? 1 : 3); ++P) {
            const int Pw = P ? (W + (1 << ShiftX) - 1) >> ShiftX : W;
            const int Ph = P ? (H + (1 << ShiftY) - 1) >> ShiftY : H;
            Samples[P].assign(size_t(Pw + 5) * Ph, 255);
            for (int Y = 0; Y < Ph; ++Y)
                std::fill_n(Samples[P].begin() + (Pw + 5) * Y, Pw, 128);
            View.Planes[P] = {Samples[P].data(), Pw + 5, Pw, Ph};
        }
    }

    // The planes from a frame of ffmpeg's planar rawvideo.
    void Load(const std::string& Frame)
    {
        size_t At = 0;
        for (int P = 0; P < 3; ++P) {
            const Plane& Pl = View.Planes[P];
            for (int Y = 0; Y < Pl.Height; ++Y, At += Pl.Width)
                std::copy_n(Frame.begin() + At, Pl.Width, Samples[P].begin() + Pl.Stride * Y);
        }
    }

    uint8_t& At(int P, int X, int Y) { return Samples[P][View.Planes[P].Stride * Y + X]; }

    size_t FrameBytes() const
    {
        size_t Bytes = 0;
        for (const Plane& Pl : View.Planes)
            Bytes += size_t(Pl.Width) * Pl.Height;
        return Bytes;
    }
};

std::string Printed(double Value)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "%g", Value);
    return Text;
}

class ColourStats : public testing::TestWithParam<KernelPath> {
protected:
    std::array<double, ExtraCount> Measure(const TestPicture& Picture,
                                           ColourMatrix Matrix = ColourMatrix::Bt601)
    {
        std::array<double, ExtraCount> Values{};
        Values.fill(-1);
        MeasureColour(Picture.View, Matrix, Scratch, Values.data(), GetParam());
        return Values;
    }
    std::vector<uint32_t> Scratch;
};

struct Layout {
    const char* Format;
    int ShiftX, ShiftY;
};

const Layout Layouts[] = {
    {"yuv422p", 1, 0}, {"yuv420p", 1, 1}, {"yuv411p", 2, 0}, {"yuv444p", 0, 0}};

}  // namespace

// Random chroma over every (U, V) pair and over a few, and natural-like pictures (smooth colour
// sweeps, a test card, moving), in every layout and at odd sizes, where the percentile counts fall
// on halves: every value as signalstats prints it, on every frame.
TEST_P(ColourStats, SaturationAndHueAgreeWithSignalstats)
{
    const char* const Random = ",geq=lum='random(1)*255':cb='mod(random(1)*1000,256)'"
                               ":cr='mod(random(1)*3000,256)'";
    struct Case {
        const char* Source;
        const char* Filters;
        int W, H;
    };
    // Chroma over a few levels only, counted in couples of neighbouring samples where the
    // random chroma is counted as saturation and hue; over 11 by 13 levels, counted in couples
    // in 4:2:2 and 4:4:4 and pair by pair in 4:2:0 and 4:1:1, whose fewer samples would not
    // pay for the walk over the couples.
    const char* const Narrow = ",geq=lum='random(1)*255':cb='100+mod(random(1)*1000,3)'"
                               ":cr='150+mod(random(1)*3000,3)'";
    const char* const Box = ",geq=lum='random(1)*255':cb='100+mod(random(1)*1000,11)'"
                            ":cr='150+mod(random(1)*3000,13)'";
    const Case Cases[] = {
        {"nullsrc", Random, 45, 3},   {"nullsrc", Random, 15, 7}, {"nullsrc", Random, 64, 33},
        {"nullsrc", Narrow, 121, 50}, {"nullsrc", Box, 301, 137}, {"testsrc2", "", 96, 62},
        {"gradients", "", 71, 45},    {"smptebars", "", 41, 23},  {"mandelbrot", "", 39, 31},
    };
    const char* const Keys[] = {"SATMIN", "SATLOW", "SATAVG", "SATHIGH",
                                "SATMAX", "HUEMED", "HUEAVG"};
    TempFolder Folder;
    for (const Case& C : Cases)
        for (const Layout& L : Layouts) {
            const std::string Size = std::to_string(C.W) + "x" + std::to_string(C.H);
            const std::string Name = std::string(C.Source) + Size + L.Format + ".nut";
            SCOPED_TRACE(Name);
            ASSERT_TRUE(
                MakeWithFfmpeg(Folder.Path(), {"-f", "lavfi", "-i",
                                               std::string(C.Source) + "=size=" + Size +
                                                   ":rate=25,format=" + L.Format + C.Filters,
                                               "-frames:v", "3", "-c:v", "rawvideo", Name}));
            const auto Tags =
                FrameTagsOf(Folder.Path(), "movie=" + Name + ",signalstats", "signalstats.");
            TestPicture Picture(C.W, C.H, L.ShiftX, L.ShiftY);
            const auto Frames = RawFramesOf(Folder.Path(), Name, L.Format, Picture.FrameBytes());
            ASSERT_EQ(Tags.size(), 3u);
            ASSERT_EQ(Frames.size(), 3u);
            for (size_t I = 0; I < Frames.size(); ++I) {
                SCOPED_TRACE("frame " + std::to_string(I));
                Picture.Load(Frames[I]);
                const auto Values = Measure(Picture);
                for (int K = 0; K <= Extra_HUEAVG; ++K)
                    EXPECT_EQ(Printed(Values[K]), Tags[I].at(Keys[K])) << Keys[K];
            }
        }
}

// Every chroma pair, one frame per U level, one column per V level: a saturation or hue wrong
// by one on a single pair moves that frame's mean by 1 / 256, which its six printed digits show.
TEST_P(ColourStats, EveryChromaPairAgreesWithSignalstats)
{
    TempFolder Folder;
    ASSERT_TRUE(
        MakeWithFfmpeg(Folder.Path(), {"-f", "lavfi", "-i",
                                       "nullsrc=size=256x1:rate=25,format=yuv444p,"
                                       "geq=lum=128:cb='N':cr='X'",
                                       "-frames:v", "256", "-c:v", "rawvideo", "pairs.nut"}));
    const auto Tags = FrameTagsOf(Folder.Path(), "movie=pairs.nut,signalstats", "signalstats.");
    TestPicture Picture(256, 1, 0, 0);
    const auto Frames = RawFramesOf(Folder.Path(), "pairs.nut", "yuv444p", Picture.FrameBytes());
    ASSERT_EQ(Tags.size(), 256u);
    ASSERT_EQ(Frames.size(), 256u);
    for (size_t I = 0; I < Frames.size(); ++I) {
        SCOPED_TRACE("U " + std::to_string(I));
        Picture.Load(Frames[I]);
        ASSERT_EQ(Picture.At(1, 0, 0), I);
        const auto Values = Measure(Picture);
        EXPECT_EQ(Printed(Values[Extra_SATAVG]), Tags[I].at("SATAVG"));
        EXPECT_EQ(Printed(Values[Extra_HUEAVG]), Tags[I].at("HUEAVG"));
        EXPECT_EQ(Printed(Values[Extra_HUEMED]), Tags[I].at("HUEMED"));
    }
}

// One pixel each, R', G', B' worked out by hand from y = (Y - 16) / 219, b = (Cb - 128) / 224,
// r = (Cr - 128) / 224. BT.601: R' = y + 1.402 r, G' = y - 0.344136 b - 0.714136 r,
// B' = y + 1.772 b; BT.709: R' = y + 1.5748 r, G' = y - 0.187324 b - 0.468124 r,
// B' = y + 1.8556 b.
TEST_P(ColourStats, GamutOfSinglePixels)
{
    struct Case {
        int Y, Cb, Cr;
        bool Out601, Out709;
        const char* Why;
    };
    const Case Cases[] = {
        {128, 128, 128, false, false, "grey"},
        {16, 128, 128, false, false, "black"},
        {235, 128, 128, false, false, "white"},
        {6, 128, 128, false, false, "y -4.57 %"},
        {5, 128, 128, true, true, "y -5.02 %"},
        {245, 128, 128, false, false, "y 104.57 %"},
        {246, 128, 128, true, true, "y 105.02 %"},
        {81, 90, 240, false, true, "100 % red of BT.601: R' 99.8 % (601), 108.4 % (709)"},
        {81, 90, 255, true, true, "red pushed: R' 109.2 % (601), 112.0 % (709)"},
        {60, 128, 220, true, false, "G' -9.2 % (601), 0.9 % (709)"},
        {120, 200, 128, false, true, "B' 104.4 % (601), 107.1 % (709)"},
        {30, 200, 128, false, false, "G' -4.67 % (601)"},
        {29, 200, 128, true, false, "G' -5.13 % (601), -0.09 % (709)"},
        {0, 0, 0, true, true, "all codes 0"},
        {255, 255, 255, true, true, "all codes 255"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        TestPicture Picture(1, 1, 0, 0);
        Picture.At(0, 0, 0) = uint8_t(C.Y);
        Picture.At(1, 0, 0) = uint8_t(C.Cb);
        Picture.At(2, 0, 0) = uint8_t(C.Cr);
        EXPECT_EQ(Measure(Picture, ColourMatrix::Bt601)[Extra_GAMUT], C.Out601 ? 1.0 : 0.0);
        EXPECT_EQ(Measure(Picture, ColourMatrix::Bt709)[Extra_GAMUT], C.Out709 ? 1.0 : 0.0);
    }
}

// Each luma sample is checked with the chroma sample it shares: under BT.601 chroma (200, 128)
// passes Y' 30 to 121, neutral chroma Y' 6 to 245. The pixels run through the levels just
// below, at and just above both ends, so half lie outside, and a pixel checked with its
// neighbour's chroma would read otherwise.
TEST_P(ColourStats, GamutTakesEachPixelWithItsOwnChromaSample)
{
    for (const Layout& L : Layouts) {
        SCOPED_TRACE(L.Format);
        // Two chroma columns and rows, each chroma sample covering its block of luma.
        const int W = 2 << L.ShiftX, H = 2 << L.ShiftY;
        TestPicture Picture(W, H, L.ShiftX, L.ShiftY);
        Picture.At(1, 0, 0) = Picture.At(1, 1, 1) = 200;
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                const bool Coloured = (X >> L.ShiftX) == (Y >> L.ShiftY);
                const int Levels[2][4] = {{5, 6, 245, 246}, {29, 30, 121, 122}};
                Picture.At(0, X, Y) = uint8_t(Levels[Coloured][(X + Y * W) % 4]);
            }
        EXPECT_EQ(Measure(Picture)[Extra_GAMUT], 0.5);
    }
}

// Patches of random colour with a little noise, in every layout and at odd sizes, against a
// per-pixel check in floating point written from the definition: the patches fall inside,
// outside and across the edges of the gamut, and across the blocks that are judged together.
TEST_P(ColourStats, GamutAgreesWithAPerPixelCheck)
{
    struct Matrix {
        ColourMatrix Id;
        double Kr, Kb;
    };
    const Matrix Matrices[] = {{ColourMatrix::Bt601, 0.299, 0.114},
                               {ColourMatrix::Bt709, 0.2126, 0.0722}};
    std::mt19937 Random(7);
    for (const Layout& L : Layouts)
        for (const int W : {77, 301}) {
            SCOPED_TRACE(std::string(L.Format) + " width " + std::to_string(W));
            const int H = 37;
            TestPicture Picture(W, H, L.ShiftX, L.ShiftY);
            // A patch is 23 luma columns and 5 rows; its base levels are random.
            std::vector<std::array<int, 3>> Bases(size_t((W / 23 + 1) * (H / 5 + 1)));
            for (auto& Base : Bases)
                Base = {int(Random() % 256), int(Random() % 256), int(Random() % 256)};
            auto Level = [&](int P, int X, int Y) {
                const int Sx = P ? L.ShiftX : 0, Sy = P ? L.ShiftY : 0;
                const int Patch = ((Y << Sy) / 5) * (W / 23 + 1) + (X << Sx) / 23;
                return uint8_t(
                    std::clamp(Bases[size_t(Patch)][size_t(P)] + int(Random() % 7) - 3, 0, 255));
            };
            for (int P = 0; P < 3; ++P)
                for (int Y = 0; Y < Picture.View.Planes[P].Height; ++Y)
                    for (int X = 0; X < Picture.View.Planes[P].Width; ++X)
                        Picture.At(P, X, Y) = Level(P, X, Y);
            for (const Matrix& M : Matrices) {
                int Outside = 0;
                for (int Y = 0; Y < H; ++Y)
                    for (int X = 0; X < W; ++X) {
                        const double Luma = (Picture.At(0, X, Y) - 16) / 219.0;
                        const double B =
                            (Picture.At(1, X >> L.ShiftX, Y >> L.ShiftY) - 128) / 224.0;
                        const double R =
                            (Picture.At(2, X >> L.ShiftX, Y >> L.ShiftY) - 128) / 224.0;
                        const double Kg = 1 - M.Kr - M.Kb;
                        const double Rgb[3] = {
                            Luma + 2 * (1 - M.Kr) * R,
                            Luma - (2 * M.Kb * (1 - M.Kb) * B + 2 * M.Kr * (1 - M.Kr) * R) / Kg,
                            Luma + 2 * (1 - M.Kb) * B};
                        bool Out = false;
                        for (const double C : Rgb)
                            Out |= C < -0.05 || C > 1.05;
                        Outside += Out;
                    }
                EXPECT_GT(Outside, W * H / 10);
                EXPECT_LT(Outside, W * H * 9 / 10);
                EXPECT_EQ(Measure(Picture, M.Id)[Extra_GAMUT], double(Outside) / (W * H));
            }
        }
}

// Colour bars as ffmpeg draws them: legal bars read 0 under their own matrix (SD bars under
// BT.601, the 75 % bars at the top of HD bars under BT.709), and so does a grey picture; bars
// with super-white or over-saturated colours read more. (The luma ramp lower down the HD bars
// runs from code 0 to 255 by design, and reads outside.)
TEST_P(ColourStats, ColourBars)
{
    struct Case {
        const char* Graph;
        int W, H;
        ColourMatrix Matrix;
        bool Legal;
    };
    const Case Cases[] = {
        {"smptebars", 180, 120, ColourMatrix::Bt601, true},
        {"smptehdbars", 192, 60, ColourMatrix::Bt709, true},
        {"color=c=0x808080", 32, 16, ColourMatrix::Bt601, true},
        {"smptebars", 180, 120, ColourMatrix::Bt601, false},
        {"smptehdbars", 192, 60, ColourMatrix::Bt709, false},
    };
    TempFolder Folder;
    for (const Case& C : Cases) {
        const std::string Size = std::to_string(C.W) + "x" + std::to_string(C.H);
        const std::string Drawn = C.Matrix == ColourMatrix::Bt709 ? "192x108" : Size;
        // Illegal: luma raised 10 % (white 235 to 255), chroma 30 % further from neutral.
        const std::string Graph =
            std::string(C.Graph) + (C.Graph[0] == 'c' ? ":" : "=") + "size=" + Drawn +
            ",crop=" + std::to_string(C.W) + ":" + std::to_string(C.H) + ":0:0,format=yuv422p" +
            (C.Legal ? ""
                     : ",lutyuv=y='min(val*1.1,255)':u='clip((val-128)*1.3+128,0,255)'"
                       ":v='clip((val-128)*1.3+128,0,255)'");
        SCOPED_TRACE(Graph);
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), {"-f", "lavfi", "-i", Graph, "-frames:v", "1",
                                                   "-c:v", "rawvideo", "bars.nut"}));
        TestPicture Picture(C.W, C.H, 1, 0);
        const auto Frames = RawFramesOf(Folder.Path(), "bars.nut", "yuv422p", Picture.FrameBytes());
        ASSERT_EQ(Frames.size(), 1u);
        Picture.Load(Frames[0]);
        const double Gamut = Measure(Picture, C.Matrix)[Extra_GAMUT];
        if (C.Legal)
            EXPECT_EQ(Gamut, 0);
        else
            EXPECT_GT(Gamut, 0.3);
    }
}

// A grey picture has neutral chroma: saturation 0, hue 180 as signalstats reads neutral chroma,
// and its luma alone decides the gamut.
TEST_P(ColourStats, GreyPictures)
{
    TestPicture Picture(6, 2, 1, 1, true);
    for (int X = 0; X < 6; ++X) {
        Picture.At(0, X, 0) = uint8_t(16 + 40 * X);              // 16 ... 216, all inside
        Picture.At(0, X, 1) = uint8_t(X < 3 ? 5 + X : 244 + X);  // 5 6 7 | 247 248 249
    }
    const auto Values = Measure(Picture);
    for (int K = Extra_SATMIN; K <= Extra_SATMAX; ++K)
        EXPECT_EQ(Values[K], 0);
    EXPECT_EQ(Values[Extra_HUEMED], 180);
    EXPECT_EQ(Values[Extra_HUEAVG], 180);
    EXPECT_EQ(Values[Extra_GAMUT], 4.0 / 12);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, ColourStats, testing::ValuesIn(RunnableKernelPaths()),
                         [](const testing::TestParamInfo<KernelPath>& Info) {
                             return std::string(KernelPathName(Info.param));
                         });
