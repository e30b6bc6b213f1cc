/*
 * Turns sound measures into text lines and back, and fixes where each measure stands in a row of
 * values. AudioLayout numbers channels from 1 across all streams; a row holds the block of
 * measures of each channel, then the channel pairs, then one loudness per stream, and the column
 * names, counts and offsets all rest on that order. Each line kind has a writer and a reader that
 * must agree on field order. The readers fill local values and hand them over only once the whole
 * line has passed.
 */
#include "AudioMeasures.h"

#include "CsvFields.h"

#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

constexpr std::string_view StreamPrefix = "audio-stream,";
constexpr std::string_view ValuesPrefix = "audio,";
constexpr std::string_view SummaryPrefix = "audio-summary,";

const char* const ChannelMeasureNames[AudioChannelMeasures] = {"PEAK", "RMS", "CLIP", "DC"};

bool StartsWith(std::string_view Line, std::string_view Prefix)
{
    return Line.substr(0, Prefix.size()) == Prefix;
}

bool ReadInteger(std::string_view Field, long long& V)
{
    double D = 0;
    // NaN fails the floor comparison and infinity fails the bound. The bound stays below 2^53, so
    // every whole number let through is exact in a double.
    if (!ReadNumber(Field, D) || D != std::floor(D) || std::fabs(D) > 9e15)
        return false;
    V = (long long)D;
    return true;
}

bool ReadInt(std::string_view Field, int& V, int Min)
{
    long long L = 0;
    if (!ReadInteger(Field, L) || L < Min || L > std::numeric_limits<int>::max())
        return false;
    V = int(L);
    return true;
}

// A field of names and descriptions: no comma, no line end.
std::string PlainField(std::string Text)
{
    for (char& C : Text)
        if (C == ',' || C == '\n' || C == '\r')
            C = ' ';
    return Text;
}

void AppendList(std::string& Out, const std::vector<double>& Values)
{
    for (size_t I = 0; I < Values.size(); ++I) {
        if (I)
            Out += ';';
        AppendOptionalNumber(Out, Values[I]);
    }
}

// A list of a value per channel; a stream has one channel at least, so an empty field is
// one value not measured (a mono stream's).
bool ReadList(std::string_view Field, std::vector<double>& Values)
{
    Values.clear();
    while (true) {
        const size_t Semicolon = Field.find(';');
        double V = 0;
        // Without a semicolon the position is npos, and substr then takes all that is left as the
        // last value.
        if (!ReadOptionalNumber(Field.substr(0, Semicolon), V))
            return false;
        Values.push_back(V);
        if (Semicolon == std::string_view::npos)
            return true;
        Field.remove_prefix(Semicolon + 1);
    }
}

}  // namespace

int AudioLayout::ChannelCount() const
{
    int Count = 0;
    for (const AudioStreamInfo& S : Streams)
        Count += S.Channels;
    return Count;
}

// Maps a channel number counted from 1 over all streams to a stream index and a channel index,
// both from 0. With streams of 2 and 6 channels, C = 4 passes the first stream, First becomes 3,
// and the result is {1, 1}. A number past the last channel gives {-1, -1}.
std::pair<int, int> AudioLayout::StreamChannel(int C) const
{
    int First = 1;
    for (size_t S = 0; S < Streams.size(); ++S) {
        if (C < First + Streams[S].Channels)
            return {int(S), C - First};
        First += Streams[S].Channels;
    }
    return {-1, -1};
}

std::vector<std::pair<int, int>> AudioLayout::Pairs() const
{
    std::vector<std::pair<int, int>> Found;
    int First = 1;
    for (const AudioStreamInfo& S : Streams) {
        // Neighbours are paired within a stream and an odd last channel stays alone: streams of 3
        // and 2 channels give (1, 2) and (4, 5).
        for (int C = 0; C + 1 < S.Channels; C += 2)
            Found.emplace_back(First + C, First + C + 1);
        First += S.Channels;
    }
    // Two mono streams count as a pair only when no stream gave one itself and their sample rates
    // match; only the first two streams are considered.
    if (Found.empty() && Streams.size() >= 2 && Streams[0].Channels == 1 &&
        Streams[1].Channels == 1 && Streams[0].SampleRate == Streams[1].SampleRate)
        Found.emplace_back(1, 2);
    return Found;
}

std::vector<std::string> AudioLayout::ColumnNames() const
{
    std::vector<std::string> Names;
    for (int C = 1; C <= ChannelCount(); ++C)
        for (const char* Measure : ChannelMeasureNames)
            Names.push_back("A" + std::to_string(C) + Measure);
    for (const auto& [A, B] : Pairs())
        Names.push_back("APHASE" + std::to_string(A) + std::to_string(B));
    for (size_t S = 0; S < Streams.size(); ++S)
        Names.push_back(S == 0 ? std::string("ALOUD") : "ALOUD" + std::to_string(S + 1));
    return Names;
}

// Counted without building the pairs: AudioSeries asks it at every value it gives.
int AudioLayout::ColumnCount() const
{
    int Pairs = 0;
    for (const AudioStreamInfo& S : Streams)
        Pairs += S.Channels / 2;
    // Must stay the same condition as in Pairs(), or the count would differ from the number of
    // names. One stereo stream gives 2 * 4 + 1 + 1 = 10 columns.
    if (Pairs == 0 && Streams.size() >= 2 && Streams[0].Channels == 1 && Streams[1].Channels == 1 &&
        Streams[0].SampleRate == Streams[1].SampleRate)
        Pairs = 1;
    return ChannelCount() * AudioChannelMeasures + Pairs + int(Streams.size());
}

int AudioChannelColumn(int C, AudioChannelMeasure M)
{
    return (C - 1) * AudioChannelMeasures + M;
}

int AudioPhaseColumn(const AudioLayout& Layout, int P)
{
    return Layout.ChannelCount() * AudioChannelMeasures + P;
}

// S counts from 0. For one stereo stream the column is 8 + 1 + 0 = 9, the last of its ten.
int AudioLoudColumn(const AudioLayout& Layout, int S)
{
    return Layout.ChannelCount() * AudioChannelMeasures + int(Layout.Pairs().size()) + S;
}

// Frames are stored end to end as floats with no mark between them, so each must bring the full
// number of columns for later ones to keep their place.
void AudioSeries::AddFrame(const std::vector<double>& Frame)
{
    for (double V : Frame)
        Values.push_back(float(V));
}

// NaN stands for not measured, which a zero could not be told from.
AudioStreamSummary::AudioStreamSummary() : Integrated(NaN), Start(NaN), End(NaN) {}

std::string AudioStreamLine(int K, const AudioStreamInfo& Stream)
{
    return std::string(StreamPrefix) + std::to_string(K) + ',' + std::to_string(Stream.FileIndex) +
           ',' + std::to_string(Stream.SampleRate) + ',' + std::to_string(Stream.Channels) + ',' +
           PlainField(Stream.Codec) + ',' + PlainField(Stream.Layout);
}

bool ReadAudioStreamLine(std::string_view Line, int& K, AudioStreamInfo& Stream)
{
    if (!StartsWith(Line, StreamPrefix))
        return false;
    Line.remove_prefix(StreamPrefix.size());
    AudioStreamInfo Read;
    int Number = 0;
    // Each NextField call takes its field off Line, so the tests must stay in the order the fields
    // are written.
    if (!ReadInt(NextField(Line), Number, 1) || !ReadInt(NextField(Line), Read.FileIndex, 0) ||
        !ReadInt(NextField(Line), Read.SampleRate, 1) ||
        !ReadInt(NextField(Line), Read.Channels, 1))
        return false;
    Read.Codec = std::string(NextField(Line));
    // The layout is the last field and is written without commas, so another comma means too many
    // fields.
    if (Line.find(',') != std::string_view::npos)
        return false;
    if (!Line.empty() && Line.back() == '\r')
        Line.remove_suffix(1);
    Read.Layout = std::string(Line);
    K = Number;
    Stream = std::move(Read);
    return true;
}

std::string AudioLine(const std::vector<double>& Values)
{
    // The prefix loses its comma here because the loop puts one before each value.
    std::string Line(ValuesPrefix.substr(0, ValuesPrefix.size() - 1));
    for (double V : Values) {
        Line += ',';
        AppendOptionalNumber(Line, V);
    }
    return Line;
}

bool ReadAudioLine(std::string_view Line, size_t Count, std::vector<double>& Values)
{
    if (!StartsWith(Line, ValuesPrefix))
        return false;
    Line.remove_prefix(ValuesPrefix.size());
    std::vector<double> Read(Count, NaN);
    for (size_t I = 0; I < Count; ++I) {
        const bool Last = I + 1 == Count;
        // A comma must remain before every value but the last, and none at the last. With Count =
        // 3, "1,2" fails at the second value and "1,2,3,4" at the third.
        if (Last != (Line.find(',') == std::string_view::npos))
            return false;
        if (!ReadOptionalNumber(NextField(Line), Read[I]))
            return false;
    }
    if (Count == 0 && !Line.empty())
        return false;
    Values = std::move(Read);
    return true;
}

std::string AudioSummaryLine(int K, const AudioStreamSummary& Summary)
{
    std::string Line(SummaryPrefix);
    Line += std::to_string(K);
    for (double V : {Summary.Integrated, Summary.Start, Summary.End}) {
        Line += ',';
        AppendOptionalNumber(Line, V);
    }
    for (long long V : {Summary.Samples, Summary.NonFinite, Summary.Undecoded})
        Line += ',' + std::to_string(V);
    Line += ',';
    AppendList(Line, Summary.ChannelPeak);
    Line += ',';
    AppendList(Line, Summary.ChannelIntegrated);
    Line += ',';
    std::string Error = Summary.Error;
    // Only line ends are replaced: the error text comes last and the reader takes the whole rest
    // of the line, so its commas survive.
    for (char& C : Error)
        if (C == '\n' || C == '\r')
            C = ' ';
    return Line + Error;
}

bool ReadAudioSummaryLine(std::string_view Line, int& K, AudioStreamSummary& Summary)
{
    if (!StartsWith(Line, SummaryPrefix))
        return false;
    Line.remove_prefix(SummaryPrefix.size());
    AudioStreamSummary Read;
    int Number = 0;
    if (!ReadInt(NextField(Line), Number, 1))
        return false;
    for (double* V : {&Read.Integrated, &Read.Start, &Read.End})
        if (!ReadOptionalNumber(NextField(Line), *V))
            return false;
    for (long long* V : {&Read.Samples, &Read.NonFinite, &Read.Undecoded})
        if (!ReadInteger(NextField(Line), *V) || *V < 0)
            return false;
    if (!ReadList(NextField(Line), Read.ChannelPeak) ||
        !ReadList(NextField(Line), Read.ChannelIntegrated))
        return false;
    if (!Line.empty() && Line.back() == '\r')
        Line.remove_suffix(1);
    Read.Error = std::string(Line);
    K = Number;
    Summary = std::move(Read);
    return true;
}

bool IsAudioLine(std::string_view Line)
{
    // The comma ending each prefix keeps the kinds apart: "audio," does not match a line starting
    // with "audio-stream,".
    return StartsWith(Line, ValuesPrefix) || StartsWith(Line, StreamPrefix) ||
           StartsWith(Line, SummaryPrefix);
}
