// Line jitter on luma planes built in memory: lines displaced as a failing time base displaces
// them (a random walk, a random scatter, a few displaced lines, a skew of the top lines), and
// clean pictures of many kinds that must read near 0, as a table of cases with the range each
// value must fall in; then clips made by Debian's ffmpeg, clean ones whose every frame must stay
// under a ceiling far below the report's level and a jittered one that must read above it.
#include "ExtraStats.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Width = 720, Height = 486;
constexpr double Pi = 3.14159265358979323846;

// Content as a level at (x, y), x in pixels possibly fractional, and the sideways displacement
// of each picture line (0 for a clean picture).
using Content = std::function<double(double X, int Y)>;
using Displacement = std::function<double(int Y)>;

// A texture that changes from column to column and slowly from line to line, as most
// pictures: smooth random levels every 3 pixels, linearly between, plus a slow vertical
// drift of its contrast.
Content Detail(unsigned Seed)
{
    auto Levels = std::make_shared<std::vector<double>>(Width / 3 + 40);
    std::mt19937 Rng(Seed);
    for (double& L : *Levels)
        L = 40 + Rng() % 180;
    return [Levels](double X, int Y) {
        const double At = X / 3 + 10;
        const int I = std::clamp(int(std::floor(At)), 0, int(Levels->size()) - 2);
        const double F = At - I;
        const double Base = (*Levels)[size_t(I)] * (1 - F) + (*Levels)[size_t(I) + 1] * F;
        return 128 + (Base - 128) * (0.8 + 0.2 * std::sin(Y / 40.0));
    };
}

struct Case {
    const char* Name;
    Content Picture;
    Displacement Shift;
    int Noise;  // uniform noise of +- Noise levels
    double MaxLow, MaxHigh, MedLow, MedHigh;
};

std::vector<uint8_t> Render(const Case& C, unsigned Seed)
{
    std::vector<uint8_t> Samples(size_t(Width) * Height);
    std::mt19937 Rng(Seed);
    for (int Y = 0; Y < Height; ++Y) {
        const double Shift = C.Shift ? C.Shift(Y) : 0;
        for (int X = 0; X < Width; ++X) {
            const int Noise = C.Noise ? int(Rng() % unsigned(2 * C.Noise + 1)) - C.Noise : 0;
            Samples[size_t(Y) * Width + X] =
                uint8_t(std::clamp(std::lround(C.Picture(X - Shift, Y)) + Noise, 0L, 255L));
        }
    }
    return Samples;
}

// Per picture line, a random walk of steps of 1 to 4 pixels either way, kept within +-12: the
// top lines then stand up to about 20 pixels off the path of the lines below them.
Displacement RandomWalk(unsigned Seed)
{
    auto Walk = std::make_shared<std::vector<double>>(Height);
    std::mt19937 Rng(Seed);
    double At = 0;
    for (double& W : *Walk) {
        const double Step = 1 + Rng() % 4;
        At += (At > 8 ? -1 : At < -8 ? 1 : (Rng() & 1) ? 1 : -1) * Step;
        W = At;
    }
    return [Walk](int Y) { return (*Walk)[size_t(Y)]; };
}

// Each line on its own, uniformly within +-Spread pixels.
Displacement Scatter(double Spread, unsigned Seed)
{
    auto Lines = std::make_shared<std::vector<double>>(Height);
    std::mt19937 Rng(Seed);
    for (double& L : *Lines)
        L = Spread * (double(Rng() % 2001) / 1000 - 1);
    return [Lines](int Y) { return (*Lines)[size_t(Y)]; };
}

// One line in about twelve displaced by Pixels, the others in place: a time base corrector
// that fails now and then.
Displacement FewLines(double Pixels, unsigned Seed)
{
    auto Lines = std::make_shared<std::vector<double>>(Height);
    std::mt19937 Rng(Seed);
    for (double& L : *Lines)
        L = Rng() % 12 == 0 ? Pixels : 0;
    return [Lines](int Y) { return (*Lines)[size_t(Y)]; };
}

std::vector<Case> Cases()
{
    const Content Bars = [](double X, int) { return 16 + 30 * std::floor(X * 8 / Width); };
    const Content Diagonal = [](double X, int Y) {
        return 128 + 90 * std::sin(2 * Pi * (X + 0.7 * Y) / 23);
    };
    const Content ZonePlate = [](double X, int Y) {
        const double Dx = X - Width / 2.0, Dy = Y - Height / 2.0;
        return 128 + 100 * std::cos(Pi * (Dx * Dx + Dy * Dy) / 1400);
    };
    // Lines of text: rows of strokes, each glyph a few vertical and horizontal bars.
    const Content Text = [](double X, int Y) {
        const int Row = Y / 24, InRow = Y % 24, Column = int(std::floor(X)) / 12;
        const int InGlyph = int(std::floor(X)) % 12;
        if (InRow < 4 || InRow > 19 || Column % 7 == 6)
            return 20.0;
        const unsigned Glyph = unsigned(Row * 131 + Column * 17) % 5;
        const bool Stroke = InGlyph == 2 || InGlyph == 3 || (Glyph > 1 && InGlyph == 8) ||
                            (Glyph == 3 && (InRow == 11 || InRow == 12));
        return Stroke ? 230.0 : 20.0;
    };
    const Content Flat = [](double, int) { return 100.0; };
    const Content Noise = [](double, int) { return 128.0; };
    const Content Circle = [](double X, int Y) {
        const double Dx = X - Width / 2.0, Dy = Y - Height / 2.0;
        return Dx * Dx + Dy * Dy < 200.0 * 200.0 ? 200.0 : 40.0;
    };
    // Interlaced motion: the second field's content 6 pixels to the right of the first's.
    const Content Detailed = Detail(7);
    const Content Pan = [Detailed](double X, int Y) { return Detailed(X - (Y & 1) * 6, Y); };
    const Displacement Skew = [](int Y) { return Y < 24 ? 0.5 * (24 - Y) : 0.0; };
    const Displacement Slant = [](int Y) { return 0.8 * Y - 200; };
    return {
        // name, picture, displacement, noise, JITMAX low high, JITMED low high
        {"CleanDetail", Detailed, nullptr, 0, 0, 0.3, 0, 0.1},
        {"NoisyDetail", Detailed, nullptr, 6, 0, 0.6, 0, 0.2},
        {"Bars", Bars, nullptr, 4, 0, 0.3, 0, 0.1},
        {"Diagonal", Diagonal, nullptr, 2, 0, 0.6, 0, 0.2},
        {"SlantedDetail", Detailed, Slant, 2, 0, 0.6, 0, 0.2},
        {"ZonePlate", ZonePlate, nullptr, 0, 0, 0.6, 0, 0.2},
        {"Text", Text, nullptr, 3, 0, 0.6, 0, 0.2},
        {"Circle", Circle, nullptr, 2, 0, 0.6, 0, 0.2},
        {"InterlacedPan", Pan, nullptr, 2, 0, 0.6, 0, 0.2},
        {"Flat", Flat, nullptr, 0, 0, 0, 0, 0},
        {"PureNoise", Noise, nullptr, 60, 0, 0.6, 0, 0.2},
        {"RandomWalk", Detailed, RandomWalk(3), 2, 4, 24, 0.8, 3.5},
        {"RandomWalkBars", Bars, RandomWalk(5), 2, 4, 24, 0.5, 3.5},
        // The top lines of a scatter stand off the path of those below them too.
        {"Scatter2", Detailed, Scatter(2, 9), 2, 2.5, 7, 0.8, 2},
        {"FewLines3", Detailed, FewLines(3, 13), 2, 2.5, 3.5, 0, 0.2},
        {"TopSkew", Detailed, Skew, 2, 10, 13, 0, 0.2},
    };
}

class LineJitter : public testing::TestWithParam<KernelPath> {};

TEST_P(LineJitter, TableOfCases)
{
    std::vector<int32_t> Scratch;
    for (const Case& C : Cases()) {
        SCOPED_TRACE(C.Name);
        const std::vector<uint8_t> Samples = Render(C, 11);
        double Out[2] = {-1, -1};
        MeasureJitter({Samples.data(), Width, Width, Height}, Scratch, Out, GetParam());
        EXPECT_GE(Out[0], C.MaxLow);
        EXPECT_LE(Out[0], C.MaxHigh);
        EXPECT_GE(Out[1], C.MedLow);
        EXPECT_LE(Out[1], C.MedHigh);
    }
}

// Pictures too small to search hold no evidence; the padding past each row is never read.
TEST_P(LineJitter, SmallPicturesAndStride)
{
    std::vector<int32_t> Scratch;
    std::vector<uint8_t> Samples(64 * 64, 0);
    for (size_t I = 0; I < Samples.size(); ++I)
        Samples[I] = uint8_t(I * 37);
    double Out[2] = {-1, -1};
    MeasureJitter({Samples.data(), 64, 64, 64}, Scratch, Out, GetParam());
    EXPECT_EQ(Out[0], 0);
    EXPECT_EQ(Out[1], 0);
    // A detailed picture with its rows padded by bytes that would read as jitter.
    Case Clean{"Clean", Detail(4), nullptr, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> Tight = Render(Clean, 1);
    const int Stride = Width + 48;
    std::vector<uint8_t> Padded(size_t(Stride) * Height);
    for (size_t I = 0; I < Padded.size(); ++I)
        Padded[I] = uint8_t((I * 7919) >> 3);
    for (int Y = 0; Y < Height; ++Y)
        std::copy_n(Tight.begin() + Y * Width, Width, Padded.begin() + Y * Stride);
    double Expected[2], Got[2];
    MeasureJitter({Tight.data(), Width, Width, Height}, Scratch, Expected, GetParam());
    MeasureJitter({Padded.data(), Stride, Width, Height}, Scratch, Got, GetParam());
    EXPECT_EQ(Got[0], Expected[0]);
    EXPECT_EQ(Got[1], Expected[1]);
}

// Every path gives the same values, on every case.
TEST(LineJitterPaths, SameOnEveryPath)
{
    std::vector<int32_t> Scratch;
    for (const Case& C : Cases()) {
        SCOPED_TRACE(C.Name);
        const std::vector<uint8_t> Samples = Render(C, 5);
        double First[2], Other[2];
        MeasureJitter({Samples.data(), Width, Width, Height}, Scratch, First, KernelPath::Portable);
        for (KernelPath Path : RunnableKernelPaths()) {
            MeasureJitter({Samples.data(), Width, Width, Height}, Scratch, Other, Path);
            EXPECT_EQ(Other[0], First[0]);
            EXPECT_EQ(Other[1], First[1]);
        }
    }
}

// A clip made by Debian's ffmpeg from a lavfi graph (and a codec, whose copy is decoded again),
// its luma as raw 720x486 planes.
struct Clip {
    const char* Name;
    std::string Graph;
    std::vector<std::string> Codec;  // empty: the graph's pictures as they are
    double MaxCeiling, MedCeiling;   // every frame under these; or, for a fault:
    double MaxFloor = 0;             // every frame's JITMAX at least this
};

std::vector<std::vector<uint8_t>> LumaFrames(const TempFolder& Folder, const Clip& C)
{
    const std::string Raw = std::string(C.Name) + ".y";
    std::vector<std::string> Make = {"-f", "lavfi", "-i", C.Graph};
    if (C.Codec.empty()) {
        Make.insert(Make.end(), {"-vf", "format=yuv422p,extractplanes=y", "-f", "rawvideo", Raw});
        EXPECT_TRUE(MakeWithFfmpeg(Folder.Path(), Make));
    } else {
        const std::string Copy = std::string(C.Name) + ".mkv";
        Make.insert(Make.end(), C.Codec.begin(), C.Codec.end());
        Make.push_back(Copy);
        EXPECT_TRUE(MakeWithFfmpeg(Folder.Path(), Make));
        EXPECT_TRUE(MakeWithFfmpeg(Folder.Path(),
                                   {"-i", Copy, "-vf", "extractplanes=y", "-f", "rawvideo", Raw}));
    }
    std::ifstream In(Folder / Raw, std::ios::binary);
    const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), {});
    std::vector<std::vector<uint8_t>> Frames;
    const size_t FrameBytes = size_t(Width) * Height;
    for (size_t At = 0; At + FrameBytes <= Bytes.size(); At += FrameBytes)
        Frames.emplace_back(Bytes.begin() + long(At), Bytes.begin() + long(At + FrameBytes));
    return Frames;
}

// Clean material of the kinds users measure, each frame under a ceiling far below the JITTER
// level of 3 pixels (and its floor of 1.5), on every path; and a test card whose lines a
// failing time base displaces, above it on every frame.
TEST(LineJitterClips, CleanClipsStayLowAndJitterReads)
{
    const std::string Card = "testsrc2=size=720x486:rate=25:duration=6,"
                             "eq=saturation=0.6:contrast=0.85,noise=alls=12:allf=t";
    const std::string Tame = "lutyuv=u='128+(val-128)*0.93':v='128+(val-128)*0.93'";
    const std::vector<std::string> H264 = {"-c:v", "libx264", "-crf", "23", "-pix_fmt", "yuv420p"};
    const Clip Clips[] = {
        {"card", Card, {}, 1, 0.3},
        {"card-h264", Card, H264, 1, 0.3},
        {"plain", "testsrc2=size=720x486:rate=25:duration=2", {}, 1, 0.3},
        {"digits", "testsrc=size=720x486:rate=25:duration=2,noise=alls=4:allf=t", {}, 1, 0.3},
        {"fractal", "mandelbrot=size=720x486:rate=25,trim=end_frame=50", {}, 1, 0.5},
        {"bars", "smptebars=size=720x486:rate=25:duration=1,noise=alls=6:allf=t", {}, 1, 0.3},
        {"pan",
         "testsrc2=size=3400x486:rate=30000/1001:duration=0.04," + Tame +
             ",loop=loop=-1:size=1,trim=end_frame=60,crop=720:486:x='2*n+6*n*n/300':y=0,"
             "noise=alls=4:allf=t",
         {},
         1,
         0.3},
        {"letterbox",
         "testsrc2=size=720x360:rate=30000/1001:duration=2," + Tame +
             ",noise=alls=6:allf=t,pad=720:486:0:63:black",
         {},
         1,
         0.3},
        // Each line moved by 0 to 4 pixels, its own amount.
        {"jittered",
         "testsrc2=size=720x486:rate=25:duration=1,format=yuv422p,"
         "geq=lum='lum(X-mod(Y*Y*7+Y*3,5),Y)':cb='cb(X,Y)':cr='cr(X,Y)'",
         {},
         0,
         0,
         3},
    };
    TempFolder Folder;
    std::vector<int32_t> Scratch;
    for (const Clip& C : Clips) {
        SCOPED_TRACE(C.Name);
        const std::vector<std::vector<uint8_t>> Frames = LumaFrames(Folder, C);
        ASSERT_FALSE(Frames.empty());
        for (size_t N = 0; N < Frames.size(); ++N) {
            SCOPED_TRACE("frame " + std::to_string(N));
            const Plane Luma{Frames[N].data(), Width, Width, Height};
            double First[2];
            MeasureJitter(Luma, Scratch, First, KernelPath::Portable);
            if (C.MaxFloor > 0) {
                EXPECT_GE(First[0], C.MaxFloor);
            } else {
                EXPECT_LE(First[0], C.MaxCeiling);
                EXPECT_LE(First[1], C.MedCeiling);
            }
            for (KernelPath Path : RunnableKernelPaths()) {
                double Other[2];
                MeasureJitter(Luma, Scratch, Other, Path);
                EXPECT_EQ(Other[0], First[0]);
                EXPECT_EQ(Other[1], First[1]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, LineJitter, testing::ValuesIn(RunnableKernelPaths()),
                         [](const testing::TestParamInfo<KernelPath>& Info) {
                             return std::string(KernelPathName(Info.param));
                         });

}  // namespace
