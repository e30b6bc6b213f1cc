// The probe's output, written here line by line as the probe writes it, sorted into the
// statistics file and the measures file with the sound's columns; the measures file and its
// companion read back into the same sound; and output whose sound lines do not fit never
// makes a measures file that passes for whole.
#include "ProbeLineRouter.h"
#include "FileBytes.h"
#include "ListedMeasures.h"
#include "ProcessRunner.h"
#include "StatsCompanion.h"
#include "StatsFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

AudioStreamInfo Stream(int Channels, int Index)
{
    AudioStreamInfo S;
    S.FileIndex = Index;
    S.SampleRate = 48000;
    S.Channels = Channels;
    S.Codec = "pcm_s16le";
    S.Layout = Channels == 2 ? "stereo" : "mono";
    return S;
}

// A record line as far as the router cares: any line that is not a measures line.
std::string Record(int N)
{
    return "frame,video,0,N/A," + std::to_string(N) + ",...\n";
}

std::string Extra(double V)
{
    ExtraStats E;
    E.Values.fill(V);
    return ExtraLine(E) + "\n";
}

// The values of frame N of a stereo stream and a mono one: 3 channels, a pair, 2 loudnesses.
std::vector<double> Values(int N)
{
    std::vector<double> V(15);
    for (size_t I = 0; I < V.size(); ++I)
        V[I] = -20.5 + N + double(I) / 8;
    V[AudioChannelColumn(3, Audio_RMS)] = NaN;  // the mono stream ended
    return V;
}

AudioStreamSummary Summary(int Channels)
{
    AudioStreamSummary S;
    S.Integrated = -23.25;
    S.Start = 0.02;
    S.End = 0.1;
    S.Samples = 3840;
    S.ChannelPeak.assign(size_t(Channels), -1.5);
    S.ChannelIntegrated.assign(size_t(Channels), NaN);
    return S;
}

// What the probe writes for three frames of a file with a stereo and a mono stream.
std::vector<std::string> ProbeOutput()
{
    // The batch tool writes the statistics file's header line first, through the same stream.
    std::vector<std::string> Lines = {StatsHeader() + "\r\n",
                                      AudioStreamLine(1, Stream(2, 1)) + "\n",
                                      AudioStreamLine(2, Stream(1, 2)) + "\n"};
    for (int N = 0; N < 3; ++N)
        for (const std::string& Line : {Record(N), Extra(N), AudioLine(Values(N)) + "\n"})
            Lines.push_back(Line);
    Lines.push_back(AudioSummaryLine(1, Summary(2)) + "\n");
    Lines.push_back(AudioSummaryLine(2, Summary(1)) + "\n");
    return Lines;
}

ProbeLineRouter Routed(const std::vector<std::string>& Lines)
{
    ProbeLineRouter Router;
    for (const std::string& Line : Lines)
        Router.Route(Line);
    Router.End({});
    return Router;
}

bool SameValue(double A, double B)
{
    return (std::isnan(A) && std::isnan(B)) || std::fabs(A - B) < 1e-4;
}

}  // namespace

TEST(ProbeLineRouter, SoundGoesToTheMeasuresFileAndBack)
{
    const ProbeLineRouter Router = Routed(ProbeOutput());
    ASSERT_FALSE(Router.Bad);
    EXPECT_EQ(Router.Records, 4);  // the header line and three records
    EXPECT_EQ(Router.StatsText, StatsHeader() + "\r\n" + Record(0) + Record(1) + Record(2));
    EXPECT_EQ(Router.Rows, 3);
    const AudioLayout& Layout = Router.Audio.Layout;
    ASSERT_EQ(Layout.Streams.size(), 2u);
    ASSERT_EQ(Router.Audio.Summaries.size(), 2u);
    const std::string Header = Router.MeasuresText.substr(0, Router.MeasuresText.find('\n'));
    EXPECT_EQ(Header, MeasuresHeader(Layout));
    EXPECT_NE(Header.find(",A1PEAK,"), std::string::npos);
    const std::string Last = "A3DC,APHASE12,ALOUD,ALOUD2";
    EXPECT_EQ(Header.substr(Header.size() - Last.size()), Last);

    // Kept as the batch tool keeps them, then read back as the report and the window read.
    TempFolder Folder;
    const std::string Video = Folder / "v.mov", Stats = Video + StatsFileSuffix;
    WriteFileBytes(Video, std::string(4096, 'v'));
    WriteFileBytes(Stats, Router.StatsText);
    WriteFileBytes(MeasuresPath(Stats), Router.MeasuresText);
    SourceIdentity Identity;
    ASSERT_TRUE(ReadSourceIdentity(Video, Identity));
    const StatsDigest Measures = DigestMeasuresText(Router.MeasuresText);
    const std::string Companion = CompanionText(
        Video, Identity, DigestStatsText(StatsHeader() + "\r\n"), &Measures, Header, &Router.Audio);
    WriteFileBytes(CompanionPath(Stats), Companion);

    AudioSeries Read;
    ASSERT_TRUE(ReadAudioSeries(Stats, 3, Read));
    ASSERT_EQ(Read.Layout.ColumnNames(), Layout.ColumnNames());
    EXPECT_EQ(Read.Layout.Streams[1].FileIndex, 2);
    EXPECT_EQ(Read.Layout.Streams[0].Layout, "stereo");
    ASSERT_EQ(Read.Frames(), 3u);
    for (int N = 0; N < 3; ++N)
        for (int C = 0; C < Layout.ColumnCount(); ++C)
            EXPECT_TRUE(SameValue(Read.At(size_t(N), C), Values(N)[size_t(C)]))
                << "frame " << N << " column " << C;
    ASSERT_EQ(Read.Summaries.size(), 2u);
    EXPECT_EQ(Read.Summaries[0].Integrated, -23.25);
    EXPECT_EQ(Read.Summaries[0].Start, 0.02);
    EXPECT_EQ(Read.Summaries[1].ChannelPeak, std::vector<double>{-1.5});
    EXPECT_TRUE(std::isnan(Read.Summaries[1].ChannelIntegrated[0]));

    // Not a row for every record; a companion that lists no sound; a companion whose streams
    // are not the measures file's columns: no sound, never a guess.
    EXPECT_FALSE(ReadAudioSeries(Stats, 4, Read));
    EXPECT_TRUE(Read.Empty());
    WriteFileBytes(
        CompanionPath(Stats),
        CompanionText(Video, Identity, DigestStatsText(StatsHeader() + "\r\n"), &Measures, Header));
    EXPECT_FALSE(ReadAudioSeries(Stats, 3, Read));
    AudioSeries Other = Router.Audio;
    Other.Layout.Streams.pop_back();
    Other.Summaries.pop_back();
    WriteFileBytes(CompanionPath(Stats),
                   CompanionText(Video, Identity, DigestStatsText(StatsHeader() + "\r\n"),
                                 &Measures, Header, &Other));
    EXPECT_FALSE(ReadAudioSeries(Stats, 3, Read));
}

TEST(ProbeLineRouter, OutputThatDoesNotFit)
{
    using Lines = std::vector<std::string>;
    const Lines Good = ProbeOutput();
    const auto Without = [&](size_t I) {
        Lines L = Good;
        L.erase(L.begin() + long(I));
        return L;
    };
    const auto Swapped = [&](size_t I) {
        Lines L = Good;
        std::swap(L[I], L[I + 1]);
        return L;
    };
    struct Case {
        const char* Name;
        Lines Output;
        bool Bad;
        size_t Summaries;
    };
    Lines Short = Good;
    Short[5] = AudioLine(std::vector<double>(14, -20)) + "\n";
    Lines Late = Good;
    Late.insert(Late.begin() + 6, AudioStreamLine(3, Stream(1, 3)) + "\n");
    const Case Cases[] = {
        {"as the probe writes it", Good, false, 2},
        {"a frame without its audio line", Without(5), true, 2},
        {"the last frame without its audio line", Without(11), true, 2},
        {"an audio line before its extra line", Swapped(4), true, 2},
        {"an audio line of the wrong length", Short, true, 2},
        {"a stream named after the first record", Late, true, 2},
        {"a stream's summary missing: none kept", Without(13), false, 0},
    };
    for (const Case& C : Cases) {
        const ProbeLineRouter Router = Routed(C.Output);
        EXPECT_EQ(Router.Bad, C.Bad) << C.Name;
        EXPECT_EQ(Router.Audio.Summaries.size(), C.Summaries) << C.Name;
        EXPECT_EQ(Router.Records, 4) << C.Name;
    }

    // Without sound the rows are written at their extra lines and the header is the picture's.
    const ProbeLineRouter Picture = Routed({Record(0), Extra(1), Record(1), Extra(2)});
    EXPECT_FALSE(Picture.Bad);
    EXPECT_EQ(Picture.MeasuresText, MeasuresHeader() + "\n" +
                                        MeasuresRow(0,
                                                    [] {
                                                        ExtraStats E;
                                                        E.Values.fill(1);
                                                        return E;
                                                    }()) +
                                        "\n" +
                                        MeasuresRow(1,
                                                    [] {
                                                        ExtraStats E;
                                                        E.Values.fill(2);
                                                        return E;
                                                    }()) +
                                        "\n");
}
