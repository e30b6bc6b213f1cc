/*
 * Builds the JSON text that ties a statistics file to its video, and later checks files against
 * such text by size and hash. For writing, the digest functions turn bytes into a size, a hash and
 * a record count, which CompanionText sets beside the video's identity. For reading, each public
 * reader loads the text through ReadCompanion and parses it afresh, sharing no state with the
 * others. Judge, StatsEntry and SummaryOf let json exceptions escape, so their callers hold the
 * try blocks that turn a missing key or a wrong type into a refusal.
 */
#include "StatsCompanion.h"

#include "ContentHash.h"
#include "FerriteVersion.h"
#include "FrameRecord.h"
#include "MeasuresFile.h"
#include "RegularFile.h"
#include "StatsFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const CompanionSuffix = ".ferrite.json";

namespace {

using nlohmann::json;

constexpr const char* FormatName = "ferrite-companion";
constexpr long long LargestCompanion = 1 << 20;

bool EndsWith(const std::string& Text, std::string_view End)
{
    return Text.size() >= End.size() &&
           Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

// The per-frame columns of a statistics file, by name and field index: the statistics of
// the header line.
json StatsColumns()
{
    json Columns = json::array();
    const std::vector<std::string_view> Names = SplitRecord(StatsHeader());
    // An unnamed header field is left out but still counted, so "field" stays the real position in
    // a record: if fields 0 to 20 had no name, the first column listed would have field 21.
    for (size_t Field = 0; Field < Names.size(); ++Field)
        if (!Names[Field].empty())
            Columns.push_back({{"name", std::string(Names[Field])}, {"field", Field}});
    return Columns;
}

// The columns a header line names, by name and field index, the row's index ("n") left out.
json HeaderColumns(const std::string& Header)
{
    json Columns = json::array();
    const std::vector<std::string_view> Names = SplitRecord(Header);
    for (size_t Field = 1; Field < Names.size(); ++Field)
        Columns.push_back({{"name", std::string(Names[Field])}, {"field", Field}});
    return Columns;
}

// JSON has no NaN or infinity, so both are written as null; OptionalOf reads null as NaN, so an
// infinite value comes back as NaN.
json Optional(double V)
{
    return std::isfinite(V) ? json(V) : json(nullptr);
}

double OptionalOf(const json& V)
{
    return V.is_null() ? std::nan("") : V.get<double>();
}

json ListJson(const std::vector<double>& Values)
{
    json Out = json::array();
    for (double V : Values)
        Out.push_back(Optional(V));
    return Out;
}

std::vector<double> ListOf(const json& Values)
{
    std::vector<double> Out;
    for (const json& V : Values)
        Out.push_back(OptionalOf(V));
    return Out;
}

// Every key written here is read back with at() in SummaryOf, which throws when one is absent, so
// a key renamed or dropped here must change there too.
json SummaryJson(const AudioStreamSummary& S)
{
    return {{"integrated", Optional(S.Integrated)},
            {"start", Optional(S.Start)},
            {"end", Optional(S.End)},
            {"samples", S.Samples},
            {"non_finite", S.NonFinite},
            {"undecoded", S.Undecoded},
            {"channel_peak", ListJson(S.ChannelPeak)},
            {"channel_integrated", ListJson(S.ChannelIntegrated)},
            {"error", S.Error}};
}

AudioStreamSummary SummaryOf(const json& J)
{
    AudioStreamSummary S;
    S.Integrated = OptionalOf(J.at("integrated"));
    S.Start = OptionalOf(J.at("start"));
    S.End = OptionalOf(J.at("end"));
    S.Samples = J.at("samples").get<long long>();
    S.NonFinite = J.at("non_finite").get<long long>();
    S.Undecoded = J.at("undecoded").get<long long>();
    S.ChannelPeak = ListOf(J.at("channel_peak"));
    S.ChannelIntegrated = ListOf(J.at("channel_integrated"));
    S.Error = J.at("error").get<std::string>();
    return S;
}

json AudioJson(const AudioSeries& Audio)
{
    json Streams = json::array();
    // Summaries belong to streams by position, so with 2 streams and 1 summary there is no telling
    // whose it is: both streams then get null.
    const bool Summed = Audio.Summaries.size() == Audio.Layout.Streams.size();
    for (size_t K = 0; K < Audio.Layout.Streams.size(); ++K) {
        const AudioStreamInfo& S = Audio.Layout.Streams[K];
        Streams.push_back({{"stream", K + 1},
                           {"file_index", S.FileIndex},
                           {"sample_rate", S.SampleRate},
                           {"channels", S.Channels},
                           {"codec", S.Codec},
                           {"layout", S.Layout},
                           {"summary", Summed ? SummaryJson(Audio.Summaries[K]) : json(nullptr)}});
    }
    return {{"streams", Streams}};
}

// The text of the companion at Path; false when it is not a readable regular file.
bool ReadCompanion(const std::string& Path, std::string& Text)
{
    // Text is appended to, so it must come in empty; after a failure it may hold the pieces read
    // before it.
    return ReadRegularFile(Path, LargestCompanion, [&](std::string_view Bytes) { Text += Bytes; });
}

// The entry of "statistics" for the file with Suffix; null when there is none.
const json* StatsEntry(const json& Companion, std::string_view Suffix)
{
    // The pointer returned refers into Companion and is valid only as long as that object lives
    // unchanged.
    for (const json& Entry : Companion.at("statistics"))
        if (Entry.at("suffix").get<std::string>() == Suffix)
            return &Entry;
    return nullptr;
}

// The checks run from format to statistics to video, and the first mismatch decides the verdict,
// so the video is opened only after the statistics have matched.
CompanionVerdict Judge(const json& Companion, const StatsDigest& Stats,
                       const std::string& VideoPath)
{
    if (Companion.at("format").get<std::string>() != FormatName ||
        Companion.at("format_version").get<int>() < 1)
        return CompanionVerdict::Unreadable;
    const json* Entry = StatsEntry(Companion, StatsFileSuffix);
    if (!Entry)
        return CompanionVerdict::OtherStatistics;
    if (Entry->at("size").get<long long>() != Stats.Size ||
        Entry->at("hash").get<std::string>() != ContentHashText(Stats.Hash))
        return CompanionVerdict::OtherStatistics;
    const json& Video = Companion.at("video");
    SourceIdentity Now;
    // A video that cannot be read counts as another video; the short circuit keeps the unfilled
    // Now out of the comparisons.
    if (!ReadSourceIdentity(VideoPath, Now) || Video.at("size").get<long long>() != Now.Size ||
        Video.at("mtime_ns").get<long long>() != Now.ModifiedNs ||
        Video.at("ends_hash").get<std::string>() != ContentHashText(Now.EndsHash))
        return CompanionVerdict::OtherVideo;
    return CompanionVerdict::Matches;
}

}  // namespace

// One reader runs across both parts, so a record split between Text and More counts once. The hash
// must not depend on where the bytes are cut, since DigestStatsFile feeds the same content in
// pieces of up to 64 KiB.
StatsDigest DigestStatsText(std::string_view Text, std::string_view More)
{
    ContentHash Hash;
    StatsFileReader Reader;
    for (const std::string_view Bytes : {Text, More}) {
        Hash.Add(Bytes);
        Reader.Feed(Bytes);
    }
    // A last record without its LF is not counted, yet its bytes are in the size and the hash.
    Reader.Finish();
    return {(long long)(Text.size() + More.size()), Hash.Value(), Reader.Records()};
}

bool DigestStatsFile(const std::string& Path, StatsDigest& Digest)
{
    ContentHash Hash;
    StatsFileReader Reader;
    long long Size = 0;
    const bool Read = ReadRegularFile(Path, -1, [&](std::string_view Bytes) {
        Hash.Add(Bytes);
        Reader.Feed(Bytes);
        Size += (long long)Bytes.size();
    });
    Reader.Finish();
    // Pieces may have been hashed before a read failed, so Digest is set only after a whole read
    // and otherwise keeps the caller's value.
    if (Read)
        Digest = {Size, Hash.Value(), Reader.Records()};
    return Read;
}

std::string CompanionPath(const std::string& StatsPath)
{
    // The suffix has to be checked first: on a shorter name the subtraction below would wrap
    // around, and on an unrelated one it would cut off part of the name.
    if (!EndsWith(StatsPath, StatsFileSuffix))
        return {};
    return StatsPath.substr(0, StatsPath.size() - std::string_view(StatsFileSuffix).size()) +
           CompanionSuffix;
}

std::string CompanionText(const std::string& VideoPath, const SourceIdentity& Video,
                          const StatsDigest& Stats, const StatsDigest* Measures,
                          const std::string& MeasuresHeaderLine, const AudioSeries* Audio)
{
    json Companion = {{"format", FormatName},
                      {"format_version", CompanionFormatVersion},
                      {"ferrite_version", FERRITE_VERSION},
                      {"video",
                       {{"name", std::filesystem::path(VideoPath).filename().string()},
                        {"size", Video.Size},
                        {"mtime_ns", Video.ModifiedNs},
                        {"ends_hash", ContentHashText(Video.EndsHash)},
                        {"frames", Stats.Records}}},
                      {"statistics", json::array({{{"suffix", StatsFileSuffix},
                                                   {"size", Stats.Size},
                                                   {"hash", ContentHashText(Stats.Hash)},
                                                   {"records", Stats.Records},
                                                   {"columns", StatsColumns()}}})}};
    if (Measures)
        Companion["statistics"].push_back({{"suffix", MeasuresFileSuffix},
                                           {"size", Measures->Size},
                                           {"hash", ContentHashText(Measures->Hash)},
                                           {"records", Measures->Records},
                                           {"columns", HeaderColumns(MeasuresHeaderLine)}});
    if (Measures && Audio && !Audio->Empty())
        Companion["audio"] = AudioJson(*Audio);
    // The replace handler matters for the video's name: with the default strict handler, dump
    // throws on bytes that are not UTF-8.
    return Companion.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

CompanionVerdict CheckCompanion(const std::string& StatsPath, const StatsDigest& Stats,
                                const std::string& VideoPath)
{
    const std::string Path = CompanionPath(StatsPath);
    struct stat Info;
    // lstat looks at the name itself, so a dangling symbolic link is not Missing: it goes on to
    // ReadCompanion, fails to open there and ends as Unreadable.
    if (Path.empty() || (::lstat(Path.c_str(), &Info) != 0 && errno == ENOENT))
        return CompanionVerdict::Missing;
    std::string Text;
    if (!ReadCompanion(Path, Text))
        return CompanionVerdict::Unreadable;
    try {
        return Judge(json::parse(Text), Stats, VideoPath);
    } catch (const json::exception&) {
        return CompanionVerdict::Unreadable;
    }
}

StatsDigest DigestMeasuresText(std::string_view Text)
{
    ContentHash Hash;
    Hash.Add(Text);
    // The header line ends with an LF too, so 26 LFs mean 25 rows; text without any LF gives 0
    // instead of -1.
    long long Rows = (long long)std::count(Text.begin(), Text.end(), '\n');
    return {(long long)Text.size(), Hash.Value(), Rows > 0 ? Rows - 1 : 0};
}

bool CompanionListsFile(const std::string& StatsPath, std::string_view Suffix,
                        const StatsDigest& Digest)
{
    std::string Text;
    const std::string Path = CompanionPath(StatsPath);
    if (Path.empty() || !ReadCompanion(Path, Text))
        return false;
    try {
        const json Companion = json::parse(Text);
        const json* Entry = StatsEntry(Companion, Suffix);
        // Only size and hash are compared, not the entry's record count. A null Entry gives false
        // before it is used.
        return Entry && Entry->at("size").get<long long>() == Digest.Size &&
               Entry->at("hash").get<std::string>() == ContentHashText(Digest.Hash);
    } catch (const json::exception&) {
        return false;
    }
}

bool ReadCompanionAudio(const std::string& StatsPath, AudioSeries& Audio)
{
    // Cleared first, so that each early return below leaves no streams or summaries behind. The
    // new ones are gathered in locals and moved in at the end, because a json lookup may throw
    // halfway through the list.
    Audio.Layout = {};
    Audio.Summaries.clear();
    std::string Text;
    const std::string Path = CompanionPath(StatsPath);
    if (Path.empty() || !ReadCompanion(Path, Text))
        return false;
    AudioLayout Layout;
    std::vector<AudioStreamSummary> Summaries;
    try {
        const json Companion = json::parse(Text);
        if (!Companion.contains("audio"))
            return false;
        for (const json& S : Companion.at("audio").at("streams")) {
            AudioStreamInfo Info;
            Info.FileIndex = S.at("file_index").get<int>();
            Info.SampleRate = S.at("sample_rate").get<int>();
            Info.Channels = S.at("channels").get<int>();
            Info.Codec = S.at("codec").get<std::string>();
            Info.Layout = S.at("layout").get<std::string>();
            // A channel count outside 1 to 1024 refuses the whole list, not just this stream.
            if (Info.Channels < 1 || Info.Channels > 1024)
                return false;
            Layout.Streams.push_back(Info);
            if (!S.at("summary").is_null())
                Summaries.push_back(SummaryOf(S.at("summary")));
        }
    } catch (const json::exception&) {
        return false;
    }
    if (Layout.Streams.empty())
        return false;
    Audio.Layout = std::move(Layout);
    // Null summaries leave no gap in the list, so with one null among 3 streams the 2 others could
    // not be matched by position, and none is kept. Layout has been moved from by now, hence the
    // comparison with Audio.Layout.
    if (Summaries.size() == Audio.Layout.Streams.size())
        Audio.Summaries = std::move(Summaries);
    return true;
}

const char* CompanionVerdictText(CompanionVerdict Verdict)
{
    switch (Verdict) {
    case CompanionVerdict::OtherStatistics:
        return "its companion describes another statistics file";
    case CompanionVerdict::OtherVideo:
        return "measured from another video";
    case CompanionVerdict::Unreadable:
        return "its companion cannot be read";
    default:
        return "";
    }
}
