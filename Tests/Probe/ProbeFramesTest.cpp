// The probe's frame records: layout, values against Debian's signalstats and against values
// known by construction, damaged files, and names that must stay names.
#include "FrameStats.h"
#include "ProbeOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

struct Format {
    const char* PixelFormat;
    const char* Planar;    // the same samples as planar YUV
    int ChromaW, ChromaH;  // chroma plane size of a 512 x 240 picture
};

// 12 frames of 512 x 240 (VREP is comparable with signalstats at width 512): moving test
// pattern, frames 3-5 noisy (speckle, out-of-range pixels), frames 6-8 with rows 100-139
// repeating every four rows, frame 9 with stretched levels.
std::vector<std::string> CrossCheckClip(const Format& F, const std::string& Name)
{
    return {"-f",
            "lavfi",
            "-i",
            "testsrc2=size=512x240:rate=25:duration=0.48",
            "-vf",
            "format=yuv444p,"
            "geq=lum='if(between(N,6,8)*between(Y,100,139),lum(X,100+mod(Y-100,4)),lum(X,Y))'"
            ":cb='cb(X,Y)':cr='cr(X,Y)',"
            "noise=alls=60:allf=t:enable='between(n,3,5)',"
            "lutyuv=y='clip(val*1.4-30,0,255)':u='clip(val*1.4-50,0,255)':enable='eq(n,9)',"
            "format=" +
                std::string(F.PixelFormat),
            "-c:v",
            "rawvideo",
            Name};
}

}  // namespace

TEST(ProbeFrames, AgreesWithSignalstatsOnEightBitFormats)
{
    const Format Formats[] = {{"yuv420p", "yuv420p", 256, 120},
                              {"yuv422p", "yuv422p", 256, 240},
                              {"yuv411p", "yuv411p", 128, 240},
                              {"yuv444p", "yuv444p", 512, 240},
                              {"uyvy422", "yuv422p", 256, 240}};
    const char* Compared[] = {"YMIN", "YLOW", "YAVG", "YMAX", "UMIN", "ULOW",
                              "UAVG", "UMAX", "VMIN", "VLOW", "VAVG", "VMAX",
                              "YDIF", "UDIF", "VDIF", "TOUT", "VREP", "BRNG"};
    TempFolder Folder;
    for (const Format& F : Formats) {
        SCOPED_TRACE(F.PixelFormat);
        const std::string Name = std::string(F.PixelFormat) + ".nut";
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), CrossCheckClip(F, Name)));
        const ProcessResult R = ProbeFrames(Folder.Path(), Name);
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const auto Records = ParseRecords(R.Out);
        const auto Reference = SignalstatsOf(Folder.Path(), Name);
        const size_t LumaBytes = 512 * 240, ChromaBytes = size_t(F.ChromaW) * F.ChromaH;
        const auto Raw = RawFramesOf(Folder.Path(), Name, F.Planar, LumaBytes + 2 * ChromaBytes);
        ASSERT_EQ(Records.size(), 12u);
        ASSERT_EQ(Reference.size(), 12u);
        ASSERT_EQ(Raw.size(), 12u);

        bool SawOutliers = false, SawRepeats = false, SawOutOfRange = false;
        for (size_t I = 0; I < Records.size(); ++I) {
            SCOPED_TRACE("frame " + std::to_string(I));
            EXPECT_EQ(Records[I][13], "512");
            EXPECT_EQ(Records[I][14], "240");
            EXPECT_EQ(Records[I][15], F.PixelFormat);
            for (const char* Key : Compared) {
                const int Index =
                    int(std::find_if(StatNames, StatNames + StatCount,
                                     [&](const char* N) { return std::string(N) == Key; }) -
                        StatNames);
                ASSERT_TRUE(Reference[I].count(Key)) << Key;
                EXPECT_EQ(Printed(Stat(Records[I], Index)), Reference[I].at(Key)) << Key;
            }
            EXPECT_EQ(Stat(Records[I], Stat_YHIGH), Percentile95(Raw[I].substr(0, LumaBytes)));
            EXPECT_EQ(Stat(Records[I], Stat_UHIGH),
                      Percentile95(Raw[I].substr(LumaBytes, ChromaBytes)));
            EXPECT_EQ(Stat(Records[I], Stat_VHIGH),
                      Percentile95(Raw[I].substr(LumaBytes + ChromaBytes, ChromaBytes)));
            SawOutliers |= Stat(Records[I], Stat_TOUT) > 0;
            SawRepeats |= Stat(Records[I], Stat_VREP) > 0;
            SawOutOfRange |= Stat(Records[I], Stat_BRNG) > 0;
        }
        // The clip exercises every compared measurement.
        EXPECT_TRUE(SawOutliers && SawRepeats && SawOutOfRange);
    }
}

TEST(ProbeFrames, TenBitSourcesDropTheirLowBits)
{
    // Luma X * 4 + 3 reads back as X; chroma 514 and 603 as 128 and 150. The ramp keeps
    // off the codes 0-3 and 1020-1023, which v210 reserves.
    const std::string Picture = "color=size=256x16:rate=25:duration=0.2,format=yuv422p10le,"
                                "geq=lum='clip(X,1,254)*4+3':cb='514':cr='603'";
    struct Case {
        const char* Name;
        const char* Codec;
        const char* Format;
    };
    const Case Cases[] = {{"ramp.mov", "v210", "yuv422p10le"}, {"ramp.mkv", "ffv1", "yuv422p10le"}};
    TempFolder Folder;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_TRUE(
            MakeWithFfmpeg(Folder.Path(), {"-f", "lavfi", "-i", Picture, "-c:v", C.Codec, C.Name}));
        const ProcessResult R = ProbeFrames(Folder.Path(), C.Name);
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const auto Records = ParseRecords(R.Out);
        ASSERT_EQ(Records.size(), 5u);
        for (const auto& Record : Records) {
            EXPECT_EQ(Record[15], C.Format);
            // 4096 luma samples, 16 of each value (32 of 1 and 254): the 410th is 25, the
            // 3891st is 243.
            const double Expected[StatCount] = {1,   25,  127.5, 243, 254, 128, 128, 128,
                                                128, 128, 150,   150, 150, 150, 150, 0,
                                                0,   0,   0,     0,   0,   0,   1,   0};
            for (int S = 0; S < StatCount; ++S) {
                if (S == Stat_VREP || S == Stat_BRNG || S == Stat_HEAD)
                    continue;  // checked below
                EXPECT_EQ(Stat(Record, S), Expected[S]) << StatNames[S];
            }
            // Every row is the same ramp: all rows from the fifth repeat; luma 0-15 and
            // 236-255 are outside the broadcast range.
            EXPECT_EQ(Stat(Record, Stat_VREP), 12.0 / 16);
            EXPECT_EQ(Stat(Record, Stat_BRNG), 36.0 / 256);
            EXPECT_EQ(Stat(Record, Stat_HEAD), 0);
        }
    }
}

TEST(ProbeFrames, HeadRisesOnlyWhenTheBottomLinesAreShifted)
{
    // From frame 5 the bottom lines are shifted 16 pixels: 8 lines, then from frame 8 a tenth
    // of the picture (48 lines).
    TempFolder Folder;
    const std::string Torn = "gte(N,5)*gte(Y,H-if(gte(N,8),48,8))";
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "lavfi", "-i",
                                "smptebars=size=720x486:rate=30000/1001:duration=0.34", "-vf",
                                "format=yuv422p,geq=lum='if(" + Torn +
                                    ",lum(mod(X+16,W),Y),lum(X,Y))'"
                                    ":cb='if(" +
                                    Torn + ",cb(mod(X+8,W),Y),cb(X,Y))':cr='cr(X,Y)'",
                                "-frames:v", "10", "-c:v", "ffv1", "head.mkv"}));
    const ProcessResult R = ProbeFrames(Folder.Path(), "head.mkv");
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    const auto Records = ParseRecords(R.Out);
    ASSERT_EQ(Records.size(), 10u);
    // HEAD is the tear's displacement in pixels: the bars' lines match exactly once aligned,
    // so a straight tear reads its shift, whatever its height.
    for (size_t I = 0; I < Records.size(); ++I)
        EXPECT_EQ(Stat(Records[I], Stat_HEAD), I < 5 ? 0 : 16) << I;

    // The moving test pattern while the bottom edge of its grey box passes through the bottom
    // lines (around frame 584): a horizontal edge of the picture, not a head switch.
    ASSERT_TRUE(MakeWithFfmpeg(
        Folder.Path(), {"-f", "lavfi", "-i",
                        "testsrc2=size=720x486:rate=30000/1001,trim=start_frame=575:end_frame=600",
                        "-vf", "format=yuv422p", "-c:v", "ffv1", "moving.mkv"}));
    const ProcessResult Moving = ProbeFrames(Folder.Path(), "moving.mkv");
    ASSERT_EQ(Moving.ExitCode, 0) << Moving.Err;
    const auto MovingRecords = ParseRecords(Moving.Out);
    ASSERT_EQ(MovingRecords.size(), 25u);
    for (size_t I = 0; I < MovingRecords.size(); ++I)
        EXPECT_LT(Stat(MovingRecords[I], Stat_HEAD), 1) << "frame " << 575 + I;
}

TEST(ProbeFrames, ATruncatedFileGivesTheFramesThatDecoded)
{
    TempFolder Folder;
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2",
                                "-c:v", "ffv1", "whole.mkv"}));
    const std::string Whole = Folder / "whole.mkv";
    const auto Size = std::filesystem::file_size(Whole);
    std::filesystem::copy_file(Whole, Folder / "cut.mkv");
    std::filesystem::resize_file(Folder / "cut.mkv", Size / 2);

    const ProcessResult R = ProbeFrames(Folder.Path(), "cut.mkv");
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    const auto Records = ParseRecords(R.Out);
    EXPECT_GE(Records.size(), 10u);
    EXPECT_LT(Records.size(), 50u);
}

TEST(ProbeFrames, HostileNamesAreMeasuredAsExactlyThatFile)
{
    // Each name holds a different number of frames, so a probe that opened the wrong file
    // (the name cut at a comma, a protocol, a second input) would count wrongly.
    struct Case {
        std::string Name;
        int Frames;
    };
    const Case Cases[] = {
        {"x.mkv", 3},
        {"x.mkv,negate", 4},
        {"x.mkv;movie=x.mkv", 5},
        {"a,b;c[d]=e'f\"g\\h:i \xC3\xA9.mkv", 6},
        {"-dash.mkv", 7},
        {"http:x.mkv", 8},
        {"concat:x.mkv|x.mkv", 9},
    };
    TempFolder Folder;
    for (const Case& C : Cases) {
        const std::string Source =
            "testsrc=size=64x48:rate=25:duration=" + std::to_string(C.Frames / 25.0);
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), {"-f", "lavfi", "-i", Source, "-c:v", "ffv1",
                                                   "-f", "matroska", "made.tmp"}));
        std::filesystem::rename(Folder / "made.tmp", Folder / C.Name);
    }
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const ProcessResult Basic = ProbeBasicInfo(Folder.Path(), C.Name);
        ASSERT_EQ(Basic.ExitCode, 0) << Basic.Err;
        EXPECT_EQ(FirstValue(Basic.Out, "nb_frames"), std::to_string(C.Frames));
        const ProcessResult Frames = ProbeFrames(Folder.Path(), C.Name);
        ASSERT_EQ(Frames.ExitCode, 0) << Frames.Err;
        EXPECT_EQ(ParseRecords(Frames.Out).size(), size_t(C.Frames));
    }
}
