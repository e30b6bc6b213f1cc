// What the probe measures on sources of every pixel format: grey sources on their own luma
// codes, odd picture sizes against Debian's signalstats, packed, semi-planar and deep formats
// against the planar form of the same samples, and the formats it refuses.
#include "FrameStats.h"
#include "ProbeOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// The 24 statistics of each record, as printed.
std::vector<std::vector<std::string>> StatsOf(const std::vector<std::vector<std::string>>& R)
{
    std::vector<std::vector<std::string>> Stats;
    for (const auto& Record : R)
        Stats.emplace_back(Record.begin() + 21, Record.end());
    return Stats;
}

}  // namespace

// Grey clips made losslessly from a 4:4:4 clip whose chroma is neutral (128): the luma values
// agree with signalstats on the 4:4:4 clip, U and V read 128 and never differ, and BRNG sees
// the luma codes below 16 and above 235 that the picture holds.
TEST(ProbePixelFormats, GreySourcesAreMeasuredOnTheirOwnCodes)
{
    TempFolder Folder;
    // 512 x 240 (VREP is comparable with signalstats at width 512), levels stretched past
    // both ends of the broadcast range, moving, frames 3-5 with luma noise, frames 6-8 with
    // rows 100-139 repeating every four rows.
    ASSERT_TRUE(MakeWithFfmpeg(
        Folder.Path(),
        {"-f", "lavfi", "-i", "testsrc2=size=512x240:rate=25:duration=0.48", "-vf",
         "format=yuv444p,"
         "geq=lum='clip(if(between(N,6,8)*between(Y,100,139),lum(X,100+mod(Y-100,4)),"
         "lum(X,Y))*1.3-30,0,255)':cb=128:cr=128,"
         "noise=c0s=60:c0f=t:enable='between(n,3,5)'",
         "-c:v", "rawvideo", "ref.nut"}));
    struct Grey {
        const char* Name;
        std::vector<std::string> Make;
        const char* Format;
    };
    const Grey Clips[] = {
        {"grey.mkv", {"-vf", "extractplanes=y", "-c:v", "ffv1"}, "gray"},
        {"grey10.mkv", {"-vf", "format=yuv444p10le,extractplanes=y", "-c:v", "ffv1"}, "gray10le"},
        {"grey16be.nut",
         {"-vf", "extractplanes=y,format=gray16be", "-c:v", "rawvideo"},
         "gray16be"},
        {"ya8.nut", {"-vf", "extractplanes=y,format=ya8", "-c:v", "rawvideo"}, "ya8"},
    };
    const auto Reference = SignalstatsOf(Folder.Path(), "ref.nut");
    const auto Planes = RawFramesOf(Folder.Path(), "ref.nut", "yuv444p", 3 * 512 * 240);
    ASSERT_EQ(Reference.size(), 12u);
    ASSERT_EQ(Planes.size(), 12u);
    const char* Compared[] = {"YMIN", "YLOW", "YAVG", "YMAX", "YDIF", "TOUT", "VREP", "BRNG"};
    for (const Grey& G : Clips) {
        SCOPED_TRACE(G.Name);
        std::vector<std::string> Arguments = {"-i", "ref.nut"};
        Arguments.insert(Arguments.end(), G.Make.begin(), G.Make.end());
        Arguments.push_back(G.Name);
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), Arguments));
        const ProcessResult R = ProbeFrames(Folder.Path(), G.Name);
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const auto Records = ParseRecords(R.Out);
        ASSERT_EQ(Records.size(), 12u);
        bool SawOutOfRange = false, SawOutliers = false;
        for (size_t I = 0; I < Records.size(); ++I) {
            SCOPED_TRACE("frame " + std::to_string(I));
            EXPECT_EQ(Records[I][15], G.Format);
            for (const char* Key : Compared)
                EXPECT_EQ(Printed(Stat(Records[I], StatIndexOf(Key))), Reference[I].at(Key)) << Key;
            EXPECT_EQ(Stat(Records[I], Stat_YHIGH), Percentile95(Planes[I].substr(0, 512 * 240)));
            for (int S = Stat_UMIN; S <= Stat_VMAX; ++S)
                EXPECT_EQ(Stat(Records[I], S), 128) << StatNames[S];
            EXPECT_EQ(Stat(Records[I], Stat_UDIF), 0);
            EXPECT_EQ(Stat(Records[I], Stat_VDIF), 0);
            SawOutOfRange |= Reference[I].at("YMIN") < "16" && Stat(Records[I], Stat_BRNG) > 0;
            SawOutliers |= Stat(Records[I], Stat_TOUT) > 0;
        }
        EXPECT_TRUE(SawOutOfRange && SawOutliers);
    }
}

// Small odd sizes, where the percentile counts fall on exact halves: 45 samples give 4.5 for
// the 10th percentile, which signalstats rounds to even.
TEST(ProbePixelFormats, OddSizesAgreeWithSignalstats)
{
    struct Size {
        int W, H;
    };
    struct Layout {
        const char* Format;
        int ShiftX, ShiftY;
    };
    const Size Sizes[] = {{45, 1}, {45, 3}, {15, 7}};
    const Layout Layouts[] = {{"yuv444p", 0, 0}, {"yuv422p", 1, 0}, {"yuv420p", 1, 1}};
    const char* Compared[] = {"YMIN", "YLOW", "YAVG", "YMAX", "UMIN", "ULOW",
                              "UAVG", "UMAX", "VMIN", "VLOW", "VAVG", "VMAX"};
    TempFolder Folder;
    for (const Size& S : Sizes)
        for (const Layout& L : Layouts) {
            const std::string Name =
                std::to_string(S.W) + "x" + std::to_string(S.H) + "_" + L.Format + ".nut";
            SCOPED_TRACE(Name);
            ASSERT_TRUE(MakeWithFfmpeg(
                Folder.Path(), {"-f", "lavfi", "-i",
                                "nullsrc=size=" + std::to_string(S.W) + "x" + std::to_string(S.H) +
                                    ":rate=25:duration=0.2,format=" + L.Format +
                                    ",geq=lum='random(1)*255':cb='mod(random(1)*1000,256)'"
                                    ":cr='mod(random(1)*3000,256)'",
                                "-c:v", "rawvideo", Name}));
            const ProcessResult R = ProbeFrames(Folder.Path(), Name);
            ASSERT_EQ(R.ExitCode, 0) << R.Err;
            const auto Records = ParseRecords(R.Out);
            const auto Reference = SignalstatsOf(Folder.Path(), Name);
            const size_t Luma = size_t(S.W) * S.H;
            const size_t Chroma = size_t((S.W + (1 << L.ShiftX) - 1) >> L.ShiftX) *
                                  ((S.H + (1 << L.ShiftY) - 1) >> L.ShiftY);
            const auto Raw = RawFramesOf(Folder.Path(), Name, L.Format, Luma + 2 * Chroma);
            ASSERT_EQ(Records.size(), 5u);
            ASSERT_EQ(Reference.size(), 5u);
            ASSERT_EQ(Raw.size(), 5u);
            for (size_t I = 0; I < Records.size(); ++I) {
                SCOPED_TRACE("frame " + std::to_string(I));
                for (const char* Key : Compared)
                    EXPECT_EQ(Printed(Stat(Records[I], StatIndexOf(Key))), Reference[I].at(Key))
                        << Key;
                EXPECT_EQ(Stat(Records[I], Stat_YHIGH), Percentile95(Raw[I].substr(0, Luma)));
                EXPECT_EQ(Stat(Records[I], Stat_UHIGH), Percentile95(Raw[I].substr(Luma, Chroma)));
                EXPECT_EQ(Stat(Records[I], Stat_VHIGH),
                          Percentile95(Raw[I].substr(Luma + Chroma, Chroma)));
            }
        }
}

// Each format either gives the very statistics of the planar form of the same samples, or is
// refused by both invocations before anything is printed. Made by Debian's ffmpeg in NUT,
// which keeps these formats.
TEST(ProbePixelFormats, EachFormatIsMeasuredExactlyOrRefused)
{
    struct Case {
        const char* Format;
        const char* Planar;
    };  // Planar null: refused
    const Case Cases[] = {
        {"nv12", "yuv420p"},
        {"nv21", "yuv420p"},
        {"yuyv422", "yuv422p"},
        {"yvyu422", "yuv422p"},
        {"uyvy422", "yuv422p"},
        {"yuva420p", "yuv420p"},
        {"yuva444p16be", "yuv444p16le"},
        {"yuv420p10be", "yuv420p10le"},
        {"yuv422p12be", "yuv422p12le"},
        {"gray16be", "gray16le"},
        {"ya8", "gray"},
        {"monob", nullptr},
        {"monow", nullptr},
        {"xyz12le", nullptr},
    };
    TempFolder Folder;
    // 64 x 32, moving, with levels past both ends of the broadcast range.
    const std::string Source = "testsrc2=size=64x32:rate=25:duration=0.2,format=yuv444p,"
                               "lutyuv=y='clip(val*1.4-30,0,255)':u='clip(val*1.4-50,0,255)'";
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Format);
        const std::string Name = std::string(C.Format) + ".nut";
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), {"-f", "lavfi", "-i", Source, "-pix_fmt",
                                                   C.Format, "-c:v", "rawvideo", Name}));
        const ProcessResult Basic = ProbeBasicInfo(Folder.Path(), Name);
        const ProcessResult Frames = ProbeFrames(Folder.Path(), Name);
        if (!C.Planar) {
            for (const ProcessResult* R : {&Basic, &Frames}) {
                EXPECT_NE(R->ExitCode, 0);
                EXPECT_EQ(R->Out, "");
                EXPECT_NE(R->Err.find(Name + ": cannot measure pixel format " + C.Format),
                          std::string::npos)
                    << R->Err;
            }
            continue;
        }
        ASSERT_EQ(Basic.ExitCode, 0) << Basic.Err;
        EXPECT_EQ(FirstValue(Basic.Out, "pix_fmt"), C.Format);
        ASSERT_EQ(Frames.ExitCode, 0) << Frames.Err;
        // The twin holds the same samples, repacked by Debian's ffmpeg.
        const std::string Twin = std::string(C.Format) + ".planar.nut";
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), {"-i", Name, "-pix_fmt", C.Planar, "-sws_flags",
                                                   "neighbor", "-c:v", "rawvideo", Twin}));
        const ProcessResult Planar = ProbeFrames(Folder.Path(), Twin);
        ASSERT_EQ(Planar.ExitCode, 0) << Planar.Err;
        const auto Records = ParseRecords(Frames.Out);
        ASSERT_EQ(Records.size(), 5u);
        EXPECT_EQ(Records[0][15], C.Format);
        EXPECT_EQ(StatsOf(Records), StatsOf(ParseRecords(Planar.Out)));
        EXPECT_GT(Stat(Records[1], Stat_BRNG), 0);
    }
}

// Packed 4:1:1 (uyyvyy411, as some DV captures are stored raw in AVI) is unpacked by the
// probe: the same statistics as the planar 4:1:1 form of the same samples.
TEST(ProbePixelFormats, PackedFourOneOneIsMeasured)
{
    TempFolder Folder;
    const int W = 64, H = 32, Frames = 5;
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "lavfi", "-i", "testsrc2=size=64x32:rate=25:duration=0.2",
                                "-pix_fmt", "yuv411p", "-f", "rawvideo", "planar.raw"}));
    std::ifstream In(Folder / "planar.raw", std::ios::binary);
    std::string Planar((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const size_t FrameBytes = size_t(W) * H * 3 / 2, ChromaWidth = W / 4;
    ASSERT_EQ(Planar.size(), FrameBytes * Frames);
    std::string Packed;
    for (int F = 0; F < Frames; ++F) {
        const char* Y = Planar.data() + FrameBytes * F;
        const char* U = Y + W * H;
        const char* V = U + ChromaWidth * H;
        for (int Row = 0; Row < H; ++Row)
            for (size_t G = 0; G < ChromaWidth; ++G) {
                const char* L = Y + Row * W + 4 * G;
                const char Group[6] = {U[Row * ChromaWidth + G], L[0], L[1],
                                       V[Row * ChromaWidth + G], L[2], L[3]};
                Packed.append(Group, 6);
            }
    }
    std::ofstream(Folder / "packed.raw", std::ios::binary) << Packed;
    for (const auto& [Format, Raw, Clip] : {std::tuple{"uyyvyy411", "packed.raw", "packed.avi"},
                                            std::tuple{"yuv411p", "planar.raw", "planar.avi"}})
        ASSERT_TRUE(
            MakeWithFfmpeg(Folder.Path(), {"-f", "rawvideo", "-pix_fmt", Format, "-s", "64x32",
                                           "-r", "25", "-i", Raw, "-c:v", "copy", Clip}));
    const ProcessResult Basic = ProbeBasicInfo(Folder.Path(), "packed.avi");
    ASSERT_EQ(Basic.ExitCode, 0) << Basic.Err;
    EXPECT_EQ(FirstValue(Basic.Out, "pix_fmt"), "uyyvyy411");
    const ProcessResult R = ProbeFrames(Folder.Path(), "packed.avi");
    const ProcessResult Reference = ProbeFrames(Folder.Path(), "planar.avi");
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    ASSERT_EQ(Reference.ExitCode, 0) << Reference.Err;
    const auto Records = ParseRecords(R.Out);
    ASSERT_EQ(Records.size(), size_t(Frames));
    EXPECT_EQ(Records[0][15], "uyyvyy411");
    EXPECT_GT(Stat(Records[0], Stat_YAVG), 0);
    EXPECT_EQ(StatsOf(Records), StatsOf(ParseRecords(Reference.Out)));
}

// A stream whose pictures change to a format that cannot be measured (a 1-bit PNG among RGB
// ones): the records before it are written whole, and the run stops there with the reason
// and a non-zero status.
TEST(ProbePixelFormats, AFrameThatCannotBeMeasuredStopsTheRun)
{
    TempFolder Folder;
    for (int I = 1; I <= 4; ++I)
        ASSERT_TRUE(
            MakeWithFfmpeg(Folder.Path(), {"-f", "lavfi", "-i", "testsrc2=size=64x32:rate=25",
                                           "-frames:v", "1", "-pix_fmt", I == 3 ? "monob" : "rgb24",
                                           "picture" + std::to_string(I) + ".png"}));
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), {"-f", "image2", "-framerate", "25", "-i",
                                               "picture%d.png", "-c:v", "copy", "mixed.mkv"}));
    const ProcessResult R = ProbeFrames(Folder.Path(), "mixed.mkv");
    EXPECT_NE(R.ExitCode, 0);
    EXPECT_NE(R.Err.find("mixed.mkv: cannot measure pixel format monob"), std::string::npos)
        << R.Err;
    const auto Records = ParseRecords(R.Out);
    ASSERT_EQ(Records.size(), 2u);
    EXPECT_EQ(Records[1][15], "rgb24");
}
