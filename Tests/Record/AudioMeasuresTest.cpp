// The sound's columns and the probe's audio lines: channels numbered across streams, the pairs
// chosen, values read back exactly with "not measured" kept apart from every number, and the
// sound's columns of a measures file read by name.
#include "AudioMeasures.h"
#include "MeasuresFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Only the channel count and the rate vary between the test streams, since the pairs and columns
// expected below depend on nothing else that is set here.
AudioStreamInfo Stream(int Channels, int Rate = 48000)
{
    AudioStreamInfo S;
    S.FileIndex = 1;
    S.SampleRate = Rate;
    S.Channels = Channels;
    S.Codec = "pcm_s24le";
    return S;
}

AudioLayout Layout(const std::vector<AudioStreamInfo>& Streams)
{
    AudioLayout L;
    L.Streams = Streams;
    return L;
}

using Pairs = std::vector<std::pair<int, int>>;

}  // namespace

TEST(AudioMeasures, ColumnsAndPairsFollowTheStreams)
{
    struct Case {
        std::vector<AudioStreamInfo> Streams;
        Pairs Expected;
        // Joined by single spaces in file order, so one comparison checks both the names and their
        // sequence.
        std::string LastColumns;  // the phase and loudness columns
    };
    // Pairs hold channel numbers that start at 1 and run on across streams. A stream of several
    // channels pairs them two by two, and an odd last one stays alone. Of four mono streams only
    // the first two form a pair, and mono streams of different rates form none. With a mono stream
    // before a stereo one, the stereo pair is {2, 3}.
    const std::vector<Case> Cases = {
        {{Stream(2)}, {{1, 2}}, "APHASE12 ALOUD"},
        {{Stream(4)}, {{1, 2}, {3, 4}}, "APHASE12 APHASE34 ALOUD"},
        {{Stream(1), Stream(1), Stream(1), Stream(1)},
         {{1, 2}},
         "APHASE12 ALOUD ALOUD2 ALOUD3 ALOUD4"},
        {{Stream(1), Stream(1, 44100)}, {}, "ALOUD ALOUD2"},
        {{Stream(1), Stream(2)}, {{2, 3}}, "APHASE23 ALOUD ALOUD2"},
        {{Stream(3)}, {{1, 2}}, "APHASE12 ALOUD"},
        {{}, {}, ""},
    };
    for (const Case& C : Cases) {
        const AudioLayout L = Layout(C.Streams);
        EXPECT_EQ(L.Pairs(), C.Expected);
        const std::vector<std::string> Names = L.ColumnNames();
        ASSERT_EQ(int(Names.size()), L.ColumnCount());
        // Four columns for each channel come first, then one phase column for each pair, then one
        // loudness column for each stream. The four-channel stream gives 16 + 2 + 1 = 19.
        ASSERT_EQ(Names.size(),
                  size_t(4 * L.ChannelCount()) + C.Expected.size() + C.Streams.size());
        std::string Last;
        for (size_t I = size_t(4 * L.ChannelCount()); I < Names.size(); ++I)
            Last += (Last.empty() ? "" : " ") + Names[I];
        EXPECT_EQ(Last, C.LastColumns);
        for (const std::string& Name : Names)
            EXPECT_TRUE(IsAudioColumn(Name)) << Name;
    }
    // Thirteen channels in all, which brings in two-digit channel numbers. Channel 13 counts from
    // 1, but StreamChannel answers from 0: stream 1, channel 11 within it. A number past the last
    // channel gives -1 for both.
    const AudioLayout L = Layout({Stream(1), Stream(12)});
    EXPECT_EQ(L.ColumnNames()[size_t(AudioChannelColumn(13, Audio_DC))], "A13DC");
    EXPECT_EQ(L.StreamChannel(13), std::make_pair(1, 11));
    EXPECT_EQ(L.StreamChannel(14), std::make_pair(-1, -1));
    // The stream index passed in starts at 0 while the name counts from 1, and the first stream's
    // column carries no number.
    EXPECT_EQ(L.ColumnNames()[size_t(AudioLoudColumn(L, 1))], "ALOUD2");
    // A name needs the capital A, a number where one belongs and a known measure after it. SATAVG
    // is a column of the measures file, but not one of the sound's.
    for (const char* Name : {"A", "APEAK", "A1", "A1X", "ALOUDX", "APHASE", "SATAVG", "a1PEAK"})
        EXPECT_FALSE(IsAudioColumn(Name)) << Name;
}

TEST(AudioMeasures, LinesReadBackExactly)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> Values = {-0.1, -150, 3, 1e-9, NaN, -23.0 / 7};
    std::vector<double> Read;
    ASSERT_TRUE(ReadAudioLine(AudioLine(Values), Values.size(), Read));
    ASSERT_EQ(Read.size(), Values.size());
    // NaN is unequal to itself, so comparing the whole vectors would fail on the unmeasured value
    // even when it was read correctly.
    for (size_t I = 0; I < Values.size(); ++I)
        EXPECT_TRUE(Read[I] == Values[I] || (std::isnan(Read[I]) && std::isnan(Values[I])));
    // An unmeasured value is written as an empty field, which no number can be mistaken for.
    EXPECT_EQ(AudioLine({NaN, 1}), "audio,,1");
    // The reader is told to expect two values, so one or three are refused, as is the word "nan":
    // only an empty field stands for not measured.
    for (const char* Bad : {"audio,1", "audio,1,2,3", "audio,x,2", "audio,nan,2", "extra,1,2"})
        EXPECT_FALSE(ReadAudioLine(Bad, 2, Read)) << Bad;

    AudioStreamInfo S = Stream(2);
    S.Layout = "stereo";
    int K = 0;
    AudioStreamInfo Back;
    ASSERT_TRUE(ReadAudioStreamLine(AudioStreamLine(3, S), K, Back));
    EXPECT_EQ(K, 3);
    EXPECT_EQ(Back.Codec, "pcm_s24le");
    EXPECT_EQ(Back.Layout, "stereo");
    EXPECT_EQ(Back.Channels, 2);
    EXPECT_FALSE(ReadAudioStreamLine("audio-stream,1,1,0,2,pcm,", K, Back));

    AudioStreamSummary Sum;
    Sum.Integrated = -23.25;
    Sum.Start = 0;
    Sum.End = 9.96;
    Sum.Samples = 480000;
    Sum.Undecoded = 2;
    Sum.ChannelPeak = {-1.5, -150};
    Sum.ChannelIntegrated = {-22.5, NaN};
    // The text holds the field separator and a line break. The comma must survive, while the break
    // has to become a space or the summary would spread over two lines.
    Sum.Error = "some packets could not be decoded, at 3.2 s\nand later";
    const std::string Line = AudioSummaryLine(2, Sum);
    EXPECT_EQ(Line.find('\n'), std::string::npos);
    AudioStreamSummary SumBack;
    ASSERT_TRUE(ReadAudioSummaryLine(Line, K, SumBack));
    EXPECT_EQ(K, 2);
    EXPECT_EQ(SumBack.Integrated, -23.25);
    EXPECT_EQ(SumBack.End, 9.96);
    EXPECT_EQ(SumBack.Samples, 480000);
    EXPECT_EQ(SumBack.Undecoded, 2);
    EXPECT_EQ(SumBack.ChannelPeak, Sum.ChannelPeak);
    ASSERT_EQ(SumBack.ChannelIntegrated.size(), 2u);
    // Checked by element because of the NaN, unlike the channel peaks above, which compare as
    // whole vectors.
    EXPECT_TRUE(std::isnan(SumBack.ChannelIntegrated[1]));
    EXPECT_EQ(SumBack.Error, "some packets could not be decoded, at 3.2 s and later");
    for (const std::string& L : {AudioLine(Values), AudioStreamLine(1, S), Line})
        EXPECT_TRUE(IsAudioLine(L));
    EXPECT_FALSE(IsAudioLine("extra,1"));
}

TEST(AudioMeasures, MeasuresFileKeepsTheSoundsColumns)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const AudioLayout L = Layout({Stream(2)});
    ExtraStats Frame;
    Frame.Values.fill(1);
    // A stereo stream has 4 * 2 + 1 + 1 = 10 columns.
    std::vector<double> Audio(size_t(L.ColumnCount()), -6);
    Audio[1] = NaN;
    // The second row has no sound measured at all, and it must still be read as a row.
    const std::string Text = MeasuresHeader(L) + "\n" + MeasuresRow(0, Frame, Audio) + "\n" +
                             MeasuresRow(1, Frame, std::vector<double>(Audio.size(), NaN)) + "\n";
    std::vector<MeasuresRowValues> Rows;
    std::vector<std::string> Columns;
    std::string Error;
    ASSERT_TRUE(ReadMeasuresText(
        Text, [&](const MeasuresRowValues& R) { Rows.push_back(R); }, Error, &Columns));
    // Only the sound's names are reported here, although the header lists the picture's columns
    // too.
    EXPECT_EQ(Columns, L.ColumnNames());
    ASSERT_EQ(Rows.size(), 2u);
    EXPECT_EQ(Rows[0].Audio[0], -6);
    EXPECT_TRUE(std::isnan(Rows[0].Audio[1]));
    EXPECT_EQ(Rows[0].Frame.Values, Frame.Values);
    for (double V : Rows[1].Audio)
        EXPECT_TRUE(std::isnan(V));
}
