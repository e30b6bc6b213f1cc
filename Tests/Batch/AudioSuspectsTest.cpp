// The sound's suspect runs on audio measures built here: dropouts inside programme and the
// silence around it, clipping, a missing and a quieter channel, an inverted pair, sound that
// ends early or starts late, and stretches not measured, which are never judged; and the
// sound's summary and channels in the reports.
#include "AudioSuspects.h"
#include "FrameGaps.h"
#include "SuspectReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

// Marks a value as not measured, in the series' rows and in a summary's levels. Every less-than or
// greater-than comparison with it is false, so a level test has to reckon with it apart from real
// silence.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr size_t FrameCount = 250;  // 10 s at 25 frames per second

AudioStreamInfo Stream(int Channels)
{
    AudioStreamInfo S;
    S.FileIndex = 1;
    S.SampleRate = 48000;
    S.Channels = Channels;
    S.Codec = "pcm_s24le";
    return S;
}

// A moving, evenly lit picture that should give no run of its own, so that every run a case gets
// back comes from the sound.
std::vector<FrameValues> Pictures()
{
    std::vector<FrameValues> Frames(FrameCount);
    for (size_t I = 0; I < Frames.size(); ++I) {
        Frames[I].Time = double(I) / 25;
        Frames[I].Yavg = Frames[I].Yhigh = 120;  // a picture, not black
        Frames[I].Ydif = 3;
    }
    return Frames;
}

// Programme on every channel: RMS about -20 dBFS, peaks at -6, no clipping, the pairs'
// phase +0.6, over the whole picture.
AudioSeries Programme(const std::vector<AudioStreamInfo>& Streams)
{
    AudioSeries A;
    A.Layout.Streams = Streams;
    const int Channels = A.Layout.ChannelCount();
    for (size_t I = 0; I < FrameCount; ++I) {
        // One row, a value for each column; the zeros left in place mean no clipped samples.
        // Channels are counted from 1, pairs and streams from 0.
        std::vector<double> V(A.Columns(), 0);
        for (int C = 1; C <= Channels; ++C) {
            V[size_t(AudioChannelColumn(C, Audio_PEAK))] = -6;
            // The level steps through -20 to -18.8 dB and the two channels are one step apart, so
            // they are never equal. The middle is -19.4, which is where the 130.6 expected of a
            // missing channel comes from: -19.4 less -150.
            V[size_t(AudioChannelColumn(C, Audio_RMS))] = -20 + double((I + size_t(C)) % 5) * 0.3;
        }
        for (size_t P = 0; P < A.Layout.Pairs().size(); ++P)
            V[size_t(AudioPhaseColumn(A.Layout, int(P)))] = 0.6;
        for (size_t S = 0; S < Streams.size(); ++S)
            V[size_t(AudioLoudColumn(A.Layout, int(S)))] = -23;
        A.AddFrame(V);
    }
    // The summaries must agree with the rows: 250 frames at 25 per second end at 10 s, which is
    // 480000 samples at 48000 Hz.
    for (const AudioStreamInfo& S : Streams) {
        AudioStreamSummary Sum;
        Sum.Integrated = -23;
        Sum.Start = 0;
        Sum.End = FrameCount / 25.0;
        Sum.Samples = 480000;
        Sum.ChannelPeak.assign(size_t(S.Channels), -6);
        Sum.ChannelIntegrated.assign(size_t(S.Channels), -23);
        A.Summaries.push_back(Sum);
    }
    return A;
}

// Overwrites one column from First to Last, both included. It writes straight into the row-by-row
// Values array without a range check, so Last must stay below FrameCount. The summaries are not
// touched: a case that shortens the sound has to change them itself.
void Set(AudioSeries& A, int Column, size_t First, size_t Last, double Value)
{
    for (size_t I = First; I <= Last; ++I)
        A.Values[I * A.Columns() + size_t(Column)] = float(Value);
}

int Rms(int C)
{
    return AudioChannelColumn(C, Audio_RMS);
}

// Every measure of channel C not measured over First to Last (and so the pairs' phase).
void Unmeasured(AudioSeries& A, int C, size_t First, size_t Last)
{
    // Relies on the channel measures being numbered from 0 without holes.
    for (int M = 0; M < AudioChannelMeasures; ++M)
        Set(A, AudioChannelColumn(C, AudioChannelMeasure(M)), First, Last, NaN);
    // A phase needs both channels, so losing either one takes away the phase of each pair it
    // belongs to.
    for (size_t P = 0; P < A.Layout.Pairs().size(); ++P)
        if (A.Layout.Pairs()[P].first == C || A.Layout.Pairs()[P].second == C)
            Set(A, AudioPhaseColumn(A.Layout, int(P)), First, Last, NaN);
}

// The unit of Peak depends on the kind: a level for SILENCE, a count of samples for CLIPPING, a
// difference in dB for CHANNEL, a phase for PHASE, seconds for AUDIO-END.
struct Want {
    std::string Kind, Channels;
    long long First, Last;
    double Peak;
};

}  // namespace

TEST(AudioSuspects, RulesOnPlantedFaults)
{
    const std::vector<AudioStreamInfo> Stereo = {Stream(2)};
    const std::vector<AudioStreamInfo> TwoMono = {Stream(1), Stream(1)};
    struct Case {
        const char* Name;
        std::vector<AudioStreamInfo> Streams;
        std::function<void(AudioSeries&)> Plant;
        std::vector<Want> Expected;
        // Does nothing unless a case gives its own, so that most cases can leave it out and run
        // with the default thresholds.
        std::function<void(SuspectThresholds&)> Profile = [](SuspectThresholds&) {};
    };
    const Case Cases[] = {
        {"clean programme", Stereo, [](AudioSeries&) {}, {}},
        {"a dropout of 0.4 s in one channel",
         Stereo,
         [](AudioSeries& A) { Set(A, Rms(1), 100, 109, -150); },
         {{"SILENCE", "A1", 100, 109, -150}}},
        {"a dropout in both channels, shorter than 0.2 s in one",
         Stereo,
         [](AudioSeries& A) {
             // Ten frames are 0.4 s, but the four frames of channel 2 are 0.16 s, under the
             // minimum; the run therefore names A1 alone.
             Set(A, Rms(1), 100, 109, -90);
             Set(A, Rms(2), 100, 103, -90);
         },
         {{"SILENCE", "A1", 100, 109, -90}}},
        {"silence before the programme starts and after it ends",
         Stereo,
         [](AudioSeries& A) {
             // 31 and 30 frames are far longer than the dropout above, so it is their place at the
             // ends of the file that keeps them out.
             for (int C : {1, 2}) {
                 Set(A, Rms(C), 0, 30, -150);
                 Set(A, Rms(C), 220, 249, -150);
             }
         },
         {}},
        {"sound not measured over 2 s is never silence",
         Stereo,
         [](AudioSeries& A) {
             // The stretches overlap in frames 120 to 149, so the case covers one channel
             // unmeasured beside a measured one as well as both at once.
             Unmeasured(A, 1, 100, 149);
             Unmeasured(A, 2, 120, 169);
         },
         {}},
        {"SILENCE off",
         Stereo,
         [](AudioSeries& A) { Set(A, Rms(1), 100, 109, -150); },
         {},
         [](SuspectThresholds& T) { T.Off.insert("SILENCE"); }},
        {"clipping, joined across a quarter of a second",
         Stereo,
         [](AudioSeries& A) {
             // The five clean frames 53 to 57 do not split the run, and its Peak is the sum over
             // it: 3 * 12 + 5 = 41. Frame 200 is too far away to join.
             Set(A, AudioChannelColumn(2, Audio_CLIP), 50, 52, 12);
             Set(A, AudioChannelColumn(2, Audio_CLIP), 58, 58, 5);
             Set(A, AudioChannelColumn(2, Audio_CLIP), 200, 200, 2);
         },
         {{"CLIPPING", "A2", 50, 58, 41}, {"CLIPPING", "A2", 200, 200, 2}}},
        {"a channel missing throughout",
         Stereo,
         [](AudioSeries& A) { Set(A, Rms(2), 0, 249, -150); },
         {{"CHANNEL", "A2", 0, 249, 130.6}}},
        {"a mono track missing beside another",
         TwoMono,
         [](AudioSeries& A) { Set(A, Rms(1), 0, 249, -150); },
         {{"CHANNEL", "A1", 0, 249, 130.6}}},
        {"a channel 14 dB quieter than its pair",
         Stereo,
         [](AudioSeries& A) {
             // Taken from channel 1 frame by frame, so the difference is 14 dB throughout although
             // the programme's level moves.
             for (size_t I = 0; I < FrameCount; ++I)
                 Set(A, Rms(2), I, I, A.At(I, Rms(1)) - 14);
         },
         {{"CHANNEL", "A2", 0, 249, 14}}},
        {"a channel 6 dB quieter, and one quieter for less than a second",
         Stereo,
         [](AudioSeries& A) {
             for (size_t I = 0; I < FrameCount; ++I)
                 Set(A, Rms(2), I, I, A.At(I, Rms(1)) - 6);
             // Has to come after the loop, which derives channel 2 from channel 1. Channel 1 is
             // then 19 to 20 dB under channel 2, but for 21 frames, 0.84 s.
             Set(A, Rms(1), 100, 120, -45);
         },
         {}},
        {"an inverted pair for 4 s, and 0.3 s of anti-phase",
         Stereo,
         [](AudioSeries& A) {
             // 100 frames are 4 s; the eight frames from 200 are 0.32 s and are passed over.
             Set(A, AudioPhaseColumn(A.Layout, 0), 50, 149, -0.97);
             Set(A, AudioPhaseColumn(A.Layout, 0), 200, 207, -0.9);
         },
         {{"PHASE", "A1/A2", 50, 149, -0.97}}},
        {"the sound ends 2 s before the picture",
         Stereo,
         [](AudioSeries& A) {
             // Row 200 is at 8 s, so rows and summary tell the same end; the Peak is the 2 s left
             // of the picture.
             Unmeasured(A, 1, 200, 249);
             Unmeasured(A, 2, 200, 249);
             A.Summaries[0].End = 8;
         },
         {{"AUDIO-END", "A1/A2", 200, 249, 2}}},
        {"the sound starts 1.5 s late, and ends half a second early",
         Stereo,
         [](AudioSeries& A) {
             Unmeasured(A, 1, 0, 37);
             Unmeasured(A, 2, 0, 37);
             // 1.5 s falls inside frame 37, the last one without sound. The missing half second at
             // the other end is too short to be reported.
             A.Summaries[0].Start = 1.5;
             A.Summaries[0].End = 9.5;
         },
         {{"AUDIO-END", "A1/A2", 0, 37, 1.5}}},
        {"a stream that could not be decoded is not judged",
         TwoMono,
         [](AudioSeries& A) {
             Unmeasured(A, 2, 0, 249);
             A.Summaries[1] = AudioStreamSummary();
             A.Summaries[1].Error = "Invalid data found when processing input";
         },
         {}},
    };
    for (const Case& C : Cases) {
        AudioSeries A = Programme(C.Streams);
        C.Plant(A);
        SuspectThresholds T;
        C.Profile(T);
        // 0.04 is the frame duration that fits the times of Pictures.
        const std::vector<SuspectRun> Runs = FindSuspectRuns(Pictures(), 0.04, T, nullptr, &A);
        // Must stop the test here, since the loop below indexes Expected by the number of runs
        // found.
        ASSERT_EQ(Runs.size(), C.Expected.size())
            << C.Name << ": first " << (Runs.empty() ? "" : Runs[0].Kind);
        for (size_t R = 0; R < Runs.size(); ++R) {
            const Want& E = C.Expected[R];
            EXPECT_EQ(Runs[R].Kind, E.Kind) << C.Name;
            EXPECT_EQ(Runs[R].Channels, E.Channels) << C.Name;
            EXPECT_EQ(Runs[R].First, E.First) << C.Name;
            EXPECT_EQ(Runs[R].Last, E.Last) << C.Name;
            // Half the programme's 1.2 dB swing, so a level difference passes wherever in that
            // swing the usual level is taken; it also covers the series' float storage.
            EXPECT_NEAR(Runs[R].Peak, E.Peak, 0.6) << C.Name;
            EXPECT_DOUBLE_EQ(Runs[R].FirstTime, double(E.First) / 25) << C.Name;
        }
    }
}

TEST(AudioSuspects, NotDecodedAndSummaryInTheReports)
{
    AudioSeries A = Programme({Stream(2), Stream(1)});
    // Chosen for the rounding to one decimal: -23.04 must read -23.0 and -0.96 must read -1.0. The
    // unmeasured loudness must read n/a while the same channel keeps its peak.
    A.Summaries[0].ChannelIntegrated = {-23.04, NaN};
    A.Summaries[0].ChannelPeak = {-0.96, -150};
    A.Summaries[0].Undecoded = 3;
    A.Summaries[1] = AudioStreamSummary();
    A.Summaries[1].Error = "Invalid data, found";
    EXPECT_EQ(AudioNotDecodedText(A),
              "audio stream 1: 3 packets not decoded; audio stream 2 not decoded: Invalid data, "
              "found");
    EXPECT_EQ(ChannelsText(1, 8), "A1-A8");

    FileReport Report;
    Report.Video = "reel.mov";
    Report.Frames = 250;
    Report.Audio = A.Layout;
    Report.AudioSummaries = A.Summaries;
    SuspectRun Run;
    Run.Kind = "PHASE";
    Run.Channels = "A1/A2";
    Run.First = 50;
    Run.Last = 149;
    Run.Peak = -0.97;
    Report.Runs = {Run};
    const std::string Summary = "A1 -23.0 LUFS peak -1.0 dBFS; A2 n/a LUFS peak -150.0 dBFS; "
                                "A3 not decoded";
    EXPECT_EQ(AudioSummaryText(Report), Summary);
    const std::string Table = ReportTable({Report});
    EXPECT_NE(Table.find("  audio: " + Summary + "\n"), std::string::npos) << Table;
    EXPECT_NE(Table.find("-0.97  A1/A2\n"), std::string::npos) << Table;

    ReportOrigin Origin;
    const std::string Csv = ReportCsv({Report}, Origin);
    EXPECT_NE(Csv.find(",PHASE,50,149,"), std::string::npos) << Csv;
    // The 8 is the length of ",A1/A2," and the line end, so this compares the exact end of the
    // last row. The summary holds no comma and stands there without quotes.
    EXPECT_EQ(Csv.substr(Csv.size() - Summary.size() - 8), ",A1/A2," + Summary + "\n") << Csv;

    const nlohmann::json Json = nlohmann::json::parse(ReportJson({Report}, Origin));
    EXPECT_EQ(Json[0]["suspects"][0]["channels"], "A1/A2");
    const nlohmann::json& Audio = Json[0]["audio"];
    // One entry for each channel, not for each stream: two of the first stream and one of the
    // second.
    ASSERT_EQ(Audio.size(), 3u);
    EXPECT_EQ(Audio[0]["channel"], "A1");
    EXPECT_EQ(Audio[0]["integrated_lufs"], -23.0);
    EXPECT_EQ(Audio[0]["peak_dbfs"], -1.0);
    // JSON has no NaN, so a level that was not measured is written as null.
    EXPECT_TRUE(Audio[1]["integrated_lufs"].is_null());
    EXPECT_EQ(Audio[2]["stream"], 2);
    EXPECT_EQ(Audio[2]["decoded"], false);

    // A file without sound: no summary, and its runs name no channel.
    FileReport Silent;
    Silent.Video = "picture.mkv";
    EXPECT_EQ(AudioSummaryText(Silent), "");
    EXPECT_EQ(ReportTable({Silent}).find("audio"), std::string::npos);
    EXPECT_TRUE(nlohmann::json::parse(ReportJson({Silent}, Origin))[0]["audio"].empty());
}
