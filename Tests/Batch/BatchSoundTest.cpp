// The sound through the built ferrite-measure on clips made here with Debian's ffmpeg: PCM in
// MOV and in MXF (as mono tracks), DV audio, AC-3 and AAC, with a dropout, clipping, an
// inverted and a missing channel and sound that ends early planted; each fault reported as its
// kind on its channel and its frames, the measures file's sound columns kept and listed, the
// per-file summary in the JSON report, and clean sound reported clean.
#include "ListedMeasures.h"
#include "ProcessRunner.h"
#include "StatsFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string Tool = FERRITE_MEASURE;

std::string ReadText(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// A tone of -12 dBFS on each channel, as aevalsrc expressions of t.
const std::string Tone = "0.25*sin(2*PI*440*t)";

struct Clip {
    const char* Name;
    std::string Video;                // the lavfi video source
    std::string Left, Right;          // the channels' expressions
    std::vector<std::string> Output;  // codecs and mapping
    double AudioSeconds;
    struct Run {
        const char* Kind;
        const char* Channels;
        long long First, Last;  // frames, 25 a second; -1: any
    };
    std::vector<Run> Expected;
    int Channels;
};

std::vector<Clip> Clips()
{
    const std::string Small = "testsrc2=size=160x120:rate=25:duration=8";
    const std::string Pal = "testsrc2=size=720x576:rate=25:duration=8,format=yuv420p";
    const std::vector<std::string> Stereo = {"-map", "0:v", "-map", "1:a"};
    const std::string Dropout = Tone + "*not(between(t,3,3.5))";
    const std::string Clipped = "if(between(t,5,5.5),2,0.25)*sin(2*PI*440*t)";
    std::vector<std::string> Mov = Stereo, Mxf = {"-map",
                                                  "0:v",
                                                  "-filter_complex",
                                                  "[1:a]channelsplit=channel_layout=stereo[l][r]",
                                                  "-map",
                                                  "[l]",
                                                  "-map",
                                                  "[r]"};
    for (const char* A : {"-c:v", "ffv1", "-c:a", "pcm_s24le"})
        Mov.push_back(A);
    for (const char* A : {"-c:v", "mpeg2video", "-q:v", "4", "-c:a", "pcm_s16le"})
        Mxf.push_back(A);
    std::vector<std::string> Dv = Stereo, Ac3 = Stereo, Aac = Stereo;
    for (const char* A : {"-c:v", "dvvideo", "-c:a", "pcm_s16le"})
        Dv.push_back(A);
    for (const char* A : {"-c:v", "ffv1", "-c:a", "ac3", "-b:a", "192k"})
        Ac3.push_back(A);
    for (const char* A : {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"})
        Aac.push_back(A);
    return {
        {"faults.mov",
         Small,
         Dropout,
         Clipped,
         Mov,
         8,
         {{"SILENCE", "A1", 75, 87}, {"CLIPPING", "A2", 125, 137}},
         2},
        {"inverted.mxf", Small, Tone, "-" + Tone, Mxf, 8, {{"PHASE", "A1/A2", 0, 199}}, 2},
        {"missing.dv", Pal, Tone, "0", Dv, 8, {{"CHANNEL", "A2", 0, 199}}, 2},
        {"early.mkv", Small, Tone, Tone, Ac3, 6, {{"AUDIO-END", "A1/A2", 150, 199}}, 2},
        {"clean.mp4", Small, Tone, Tone, Aac, 8, {}, 2},
    };
}

bool Make(const std::string& Folder, const Clip& C)
{
    std::vector<std::string> Arguments = {"-f",
                                          "lavfi",
                                          "-i",
                                          C.Video,
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "aevalsrc=exprs='" + C.Left + "|" + C.Right +
                                              "':s=48000:d=" + std::to_string(C.AudioSeconds)};
    Arguments.insert(Arguments.end(), C.Output.begin(), C.Output.end());
    Arguments.push_back(C.Name);
    return MakeWithFfmpeg(Folder, Arguments);
}

}  // namespace

TEST(BatchSound, PlantedFaultsOnEachCodecAreReportedOnTheirChannels)
{
    TempFolder Folder;
    const std::vector<Clip> All = Clips();
    for (const Clip& C : All)
        ASSERT_TRUE(Make(Folder.Path(), C)) << C.Name;
    const ProcessResult Run = RunProcess(Tool, {"--report", Folder / "report.json", Folder.Path()});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err << Run.Out;
    const nlohmann::json Report = nlohmann::json::parse(ReadText(Folder / "report.json"));
    for (const Clip& C : All) {
        const std::string Path = Folder / C.Name;
        const nlohmann::json* File = nullptr;
        for (const nlohmann::json& F : Report)
            if (F["file"] == Path)
                File = &F;
        ASSERT_NE(File, nullptr) << C.Name;
        EXPECT_EQ((*File)["status"], "measured") << C.Name << (*File)["detail"];
        // The summary: every channel decoded, a peak near the tone's.
        const nlohmann::json& Audio = (*File)["audio"];
        ASSERT_EQ(int(Audio.size()), C.Channels) << C.Name;
        EXPECT_TRUE(Audio[0]["decoded"].get<bool>()) << C.Name;
        EXPECT_NEAR(Audio[0]["peak_dbfs"].get<double>(), -12, 1.5) << C.Name;
        // The sound's runs: those planted, on their channels and frames (within a frame or
        // two for the coders' delay), and no other.
        std::vector<nlohmann::json> Sound;
        for (const nlohmann::json& S : (*File)["suspects"])
            if (!S["channels"].get<std::string>().empty())
                Sound.push_back(S);
        ASSERT_EQ(Sound.size(), C.Expected.size()) << C.Name << " " << (*File).dump();
        for (size_t R = 0; R < Sound.size(); ++R) {
            EXPECT_EQ(Sound[R]["kind"], C.Expected[R].Kind) << C.Name;
            EXPECT_EQ(Sound[R]["channels"], C.Expected[R].Channels) << C.Name;
            EXPECT_NEAR(Sound[R]["first_frame"].get<double>(), double(C.Expected[R].First), 2)
                << C.Name;
            EXPECT_NEAR(Sound[R]["last_frame"].get<double>(), double(C.Expected[R].Last), 2)
                << C.Name;
        }
        // The measures file keeps the sound, and reads back with a row for every frame.
        AudioSeries Series;
        ASSERT_TRUE(ReadAudioSeries(Path + StatsFileSuffix, (*File)["frames"], Series)) << C.Name;
        EXPECT_EQ(Series.Layout.ChannelCount(), C.Channels) << C.Name;
    }
}
