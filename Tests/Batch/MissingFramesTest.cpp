// Frames missing from a file, counted and located by the built ferrite-measure: damaged clips
// that Debian's ffmpeg makes and the test breaks (a DV AVI cut short, one whose index lists
// fewer frames than it holds, MXF and Matroska with a stretch zeroed), and ordinary clean
// clips that must give neither a GAP nor a false short.
#include "ProcessRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

std::string ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& Path, const std::string& Bytes)
{
    std::ofstream(Path, std::ios::binary) << Bytes;
}

void PutLittleEndian32(std::string& Bytes, size_t At, uint32_t Value)
{
    for (int I = 0; I < 4; ++I)
        Bytes[At + size_t(I)] = char((Value >> (8 * I)) & 0xFF);
}

// Keeps the first half of the file, as a capture that died or a copy cut short leaves it.
bool CutInHalf(const std::string& Path)
{
    const std::string Bytes = ReadFile(Path);
    WriteFile(Path, Bytes.substr(0, Bytes.size() / 2));
    return true;
}

// Zeroes the bytes from From to To (fractions of the size), a stretch of the file lost.
std::function<bool(const std::string&)> Zero(double From, double To)
{
    return [=](const std::string& Path) {
        std::string Bytes = ReadFile(Path);
        const size_t Start = size_t(Bytes.size() * From), End = size_t(Bytes.size() * To);
        Bytes.replace(Start, End - Start, End - Start, '\0');
        WriteFile(Path, Bytes);
        return true;
    };
}

// Rewrites an AVI file with only the first ten entries of its idx1 chunk (the last chunk, as
// the libraries write it), the RIFF size set to match: a damaged index.
bool ShortenIndex(const std::string& Path)
{
    const std::string Bytes = ReadFile(Path);
    const size_t Index = Bytes.rfind("idx1");
    const uint32_t Entries = 10;
    if (Index == std::string::npos || Bytes.size() < Index + 8 + 16 * Entries)
        return false;
    std::string Out = Bytes.substr(0, Index + 8 + 16 * Entries);
    PutLittleEndian32(Out, Index + 4, 16 * Entries);
    PutLittleEndian32(Out, 4, uint32_t(Out.size() - 8));
    WriteFile(Path, Out);
    return true;
}

struct Clip {
    const char* Name;
    const char* Source;  // lavfi
    std::vector<std::string> Codec;
    std::function<bool(const std::string&)> Damage;  // null: as made
    const char* Status;
    const char* Says;  // in the detail; "" for an empty detail
    long long Frames;  // records of the statistics file
    int Gaps;          // GAP runs
};

const char* const Sd = "testsrc2=size=720x576:rate=25:duration=4";
const std::vector<std::string> Dv = {"-c:v", "dvvideo", "-pix_fmt", "yuv420p"};
const std::vector<std::string> H264 = {"-c:v", "libx264", "-bf",      "3",
                                       "-g",   "50",      "-pix_fmt", "yuv420p"};

const std::vector<Clip>& Clips()
{
    static const std::vector<Clip> All = {
        // Without its index the headers' frame count is what the file declares.
        {"cut dv.avi", Sd, Dv, CutInHalf, "short", "of the 4.000 s the container declares", 49, 0},
        // The frames past the index are counted: all of them, neither short nor grown.
        {"short index dv.avi", Sd, Dv, ShortenIndex, "measured", "", 100, 0},
        {"zeroed.mxf",
         Sd,
         {"-c:v", "mpeg2video", "-g", "1", "-b:v", "30M", "-pix_fmt", "yuv422p"},
         Zero(0.4, 0.6),
         "short",
         "0.800 s missing in 1 gap, from 1.640 s",
         80,
         1},
        {"zeroed.mkv",
         Sd,
         {"-c:v", "ffv1"},
         Zero(0.4, 0.6),
         "short",
         "1.200 s missing in 1 gap, from 1.640 s",
         70,
         1},
        // The MXF demuxer times the frames after the hole straight on, so no gap shows; the
        // track's duration in frames tells the file short.
        {"zeroed dv.mxf", Sd, Dv, Zero(0.4, 0.6), "short", "of the 4.000 s the container declares",
         80, 0},
        {"dv.avi", Sd, Dv, nullptr, "measured", "", 100, 0},
        {"dv.mxf", Sd, Dv, nullptr, "measured", "", 100, 0},
        {"long-GOP mpeg2.mxf",
         Sd,
         {"-c:v", "mpeg2video", "-bf", "2", "-g", "12", "-b:v", "25M"},
         nullptr,
         "measured",
         "",
         100,
         0},
        {"access h264.mp4", Sd, H264, nullptr, "measured", "", 100, 0},
        {"access h264.mkv", Sd, H264, nullptr, "measured", "", 100, 0},
        {"access mpeg2.ts",
         Sd,
         {"-c:v", "mpeg2video", "-bf", "2", "-g", "15", "-b:v", "6M"},
         nullptr,
         "measured",
         "",
         100,
         0},
        {"pan 1001.mkv",
         "testsrc2=size=1280x480:rate=30000/1001:duration=3,crop=720:480:'t*150':0",
         {"-c:v", "ffv1"},
         nullptr,
         "measured",
         "",
         90,
         0},
        {"letterbox 1001.mov", "testsrc2=size=720x400:rate=30000/1001:duration=3,pad=720:480:0:40",
         H264, nullptr, "measured", "", 90, 0},
        // Steps of 2 and 3 sixtieths (24 frames/s), then of 4 (15 frames/s).
        {"variable rate.mp4",
         "testsrc2=size=320x240:rate=60:duration=4,settb=1/60,"
         "setpts='if(lt(N,60),floor(N*5/2),150+(N-60)*4)'",
         {"-fps_mode", "vfr", "-c:v", "libx264", "-pix_fmt", "yuv420p"},
         nullptr,
         "measured",
         "",
         240,
         0},
    };
    return All;
}

}  // namespace

TEST(MissingFrames, AreCountedAndLocatedAndCleanClipsHaveNone)
{
    TempFolder Folder;
    for (const Clip& C : Clips()) {
        std::vector<std::string> Make = {"-f", "lavfi", "-i", C.Source};
        Make.insert(Make.end(), C.Codec.begin(), C.Codec.end());
        Make.push_back(C.Name);
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), Make)) << C.Name;
        if (C.Damage) {
            ASSERT_TRUE(C.Damage(Folder / C.Name)) << C.Name;
        }
    }
    const ProcessResult Run = RunProcess(
        FERRITE_MEASURE, {"-q", "--ext", "ts", "--report", Folder / "report.json", Folder.Path()});
    EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
    const nlohmann::json Report = nlohmann::json::parse(ReadFile(Folder / "report.json"));
    ASSERT_EQ(Report.size(), Clips().size());
    for (const Clip& C : Clips()) {
        SCOPED_TRACE(C.Name);
        const auto File = std::find_if(Report.begin(), Report.end(), [&](const nlohmann::json& F) {
            return F["file"] == Folder / C.Name;
        });
        ASSERT_NE(File, Report.end());
        EXPECT_EQ((*File)["status"], C.Status);
        const std::string Detail = (*File)["detail"];
        if (*C.Says)
            EXPECT_NE(Detail.find(C.Says), std::string::npos) << Detail;
        else
            EXPECT_EQ(Detail, "");
        EXPECT_EQ((*File)["frames"], C.Frames);
        std::vector<nlohmann::json> Gaps;
        for (const nlohmann::json& Run : (*File)["suspects"])
            if (Run["kind"] == "GAP")
                Gaps.push_back(Run);
        ASSERT_EQ(int(Gaps.size()), C.Gaps);
        for (const nlohmann::json& Gap : Gaps)
            EXPECT_EQ(Gap["last_frame"].get<long long>(), Gap["first_frame"].get<long long>() + 1);
    }
}

// The frames after a gap keep the timecode of their place: that of their time, not of their
// index.
TEST(MissingFrames, TimecodesAfterAGapFollowTheFramesTimes)
{
    TempFolder Folder;
    ASSERT_TRUE(
        MakeWithFfmpeg(Folder.Path(), {"-f", "lavfi", "-i", Sd, "-c:v", "mpeg2video", "-g", "1",
                                       "-b:v", "30M", "-timecode", "10:00:00:00", "zeroed.mxf"}));
    ASSERT_TRUE(Zero(0.4, 0.6)(Folder / "zeroed.mxf"));
    const ProcessResult Run = RunProcess(
        FERRITE_MEASURE, {"-q", "--report", Folder / "report.json", Folder / "zeroed.mxf"});
    EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
    const nlohmann::json Report = nlohmann::json::parse(ReadFile(Folder / "report.json"));
    ASSERT_EQ(Report.size(), 1u);
    const nlohmann::json& Runs = Report[0]["suspects"];
    const auto Found = std::find_if(Runs.begin(), Runs.end(),
                                    [](const nlohmann::json& R) { return R["kind"] == "GAP"; });
    ASSERT_NE(Found, Runs.end()) << Report.dump();
    const nlohmann::json& Gap = *Found;
    EXPECT_EQ(Gap["first_frame"], 41);
    EXPECT_EQ(Gap["first_timecode"], "10:00:01:16");
    EXPECT_EQ(Gap["last_frame"], 42);
    EXPECT_EQ(Gap["last_time"], "00:00:02.480");
    EXPECT_EQ(Gap["last_timecode"], "10:00:02:12");  // frame 62, not 42
}
