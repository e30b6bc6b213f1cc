/*
 * Turns stats records into per-frame values, and file reports into a terminal table, CSV and JSON.
 * The three writers share TimeText, NumberText and AudioTotals, so a time, peak or channel level
 * reads alike in each. They differ in how they treat file names: the table passes them through
 * TerminalText, while CSV and JSON give a readable form from ValidUtf8 and the exact bytes from
 * PercentEscaped. SetMeasures adds the extra measures to a frame afterwards, and NotJudgedText
 * tells when some frame lacks them.
 */
#include "SuspectReport.h"

#include "ExtraStats.h"
#include "FrameRecord.h"
#include "ReportText.h"
#include "StatsFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

std::string NumberText(double V)
{
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.6g", V);
    return Text;
}

// Quotes only a field that needs it, doubling the quotes inside: a"b becomes "a""b".
std::string CsvField(const std::string& Text)
{
    if (Text.find_first_of(",\"\r\n") == std::string::npos)
        return Text;
    std::string Out = "\"";
    for (char C : Text)
        Out += C == '"' ? std::string("\"\"") : std::string(1, C);
    return Out + "\"";
}

// A level as the summary gives it: one decimal, "n/a" for none.
std::string LevelText(double V)
{
    // Catches NaN, the mark AudioTotals leaves for a level it was not given, and infinities.
    if (!std::isfinite(V))
        return "n/a";
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.1f", V);
    return Text;
}

// Each channel of a file's sound with its stream and totals, for the audio summary.
struct ChannelTotals {
    int Channel, Stream;  // from 1
    double Integrated, Peak;
    std::string Error;  // the stream's, when it could not be decoded
};

std::vector<ChannelTotals> AudioTotals(const FileReport& Report)
{
    std::vector<ChannelTotals> Out;
    // Summaries are matched to streams by index, so they are used only when there is one for each
    // stream; otherwise the channels are still listed, with NaN levels.
    const bool Summed = Report.AudioSummaries.size() == Report.Audio.Streams.size();
    const double NaN = std::nan("");
    int Channel = 1;
    // Channel runs on across the streams while C restarts: two stereo streams give channels 1 and
    // 2 in stream 1, then 3 and 4 in stream 2.
    for (size_t S = 0; S < Report.Audio.Streams.size(); ++S)
        for (int C = 0; C < Report.Audio.Streams[S].Channels; ++C, ++Channel) {
            ChannelTotals T{Channel, int(S) + 1, NaN, NaN, {}};
            if (Summed) {
                const AudioStreamSummary& Sum = Report.AudioSummaries[S];
                // A summary may hold fewer entries than the stream has channels; those beyond it
                // keep NaN.
                if (size_t(C) < Sum.ChannelIntegrated.size())
                    T.Integrated = Sum.ChannelIntegrated[size_t(C)];
                if (size_t(C) < Sum.ChannelPeak.size())
                    T.Peak = Sum.ChannelPeak[size_t(C)];
                T.Error = Sum.Error;
            }
            Out.push_back(T);
        }
    return Out;
}

}  // namespace

// One entry per channel, such as "A1 -23.0 LUFS peak -3.1 dBFS; A2 not decoded". Without channels
// the text is empty, which makes ReportTable leave out its audio line.
std::string AudioSummaryText(const FileReport& Report)
{
    std::string Text;
    for (const ChannelTotals& T : AudioTotals(Report)) {
        Text += (Text.empty() ? "A" : "; A") + std::to_string(T.Channel) + " ";
        Text += T.Error.empty()
                    ? LevelText(T.Integrated) + " LUFS peak " + LevelText(T.Peak) + " dBFS"
                    : std::string("not decoded");
    }
    return Text;
}

// Stats is indexed by the Stat_ constants and must reach the largest one used here. The
// interlacing flags and the extra measures are left for the callers to set.
FrameValues FrameValuesOf(double Time, const double* Stats)
{
    FrameValues V;
    V.Time = Time;
    V.Ylow = Stats[Stat_YLOW];
    V.Yavg = Stats[Stat_YAVG];
    V.Yhigh = Stats[Stat_YHIGH];
    V.Ydif = Stats[Stat_YDIF];
    V.Ydif1 = Stats[Stat_YDIF1];
    V.Ydif2 = Stats[Stat_YDIF2];
    V.Tout = Stats[Stat_TOUT];
    V.Vrep = Stats[Stat_VREP];
    V.Brng = Stats[Stat_BRNG];
    V.Head = Stats[Stat_HEAD];
    return V;
}

FrameValues FrameValuesOf(const StatsRecord& Record)
{
    // -1 stands for an unknown time; TimeText shows any negative time as N/A.
    FrameValues V = FrameValuesOf(Record.TimeKnown ? Record.Time : -1, Record.Stats);
    V.Interlaced = Record.Interlaced;
    V.TopFieldFirst = Record.TopFieldFirst;
    return V;
}

void SetMeasures(FrameValues& Frame, const double* Extra)
{
    Frame.HasMeasures = true;
    Frame.JitMax = Extra[Extra_JITMAX];
    Frame.Gamut = Extra[Extra_GAMUT];
    Frame.FieldOrder = int(Extra[Extra_FORDER]);
    Frame.FieldRepeat = int(Extra[Extra_FREPEAT]);
}

// NotJudgedText spells out the same four kinds in its sentence, so a change here has to be made
// there too.
const char* const MeasuredKinds[4] = {"JITTER", "GAMUT", "FIELDS", "REPEAT"};

std::string NotJudgedText(const std::vector<FrameValues>& Frames)
{
    // One frame without measures is enough for the text, while an empty list passes all_of and
    // gives none.
    if (std::all_of(Frames.begin(), Frames.end(),
                    [](const FrameValues& F) { return F.HasMeasures; }))
        return {};
    return "JITTER, GAMUT, FIELDS and REPEAT not judged: no measures file";
}

std::vector<FrameValues> ReadFrameValues(const std::string& Text)
{
    std::vector<FrameValues> Frames;
    StatsFileReader Reader(
        [&](const StatsRecord& Record) { Frames.push_back(FrameValuesOf(Record)); });
    Reader.Feed(Text);
    Reader.Finish();
    return Frames;
}

std::string TimeText(double Seconds)
{
    if (Seconds < 0)
        return "N/A";
    // Rounded to whole milliseconds before it is split, so the carry reaches the larger units:
    // 59.9996 becomes 60000 and prints 00:01:00.000, not 60 seconds.
    const long long Milliseconds = std::llround(Seconds * 1000);
    char Text[48];
    std::snprintf(Text, sizeof Text, "%02lld:%02lld:%02lld.%03lld", Milliseconds / 3600000,
                  Milliseconds / 60000 % 60, Milliseconds / 1000 % 60, Milliseconds % 1000);
    return Text;
}

std::string ReportTable(const std::vector<FileReport>& Reports)
{
    std::string Out;
    char Line[256];
    for (const FileReport& Report : Reports) {
        if (Report.Status == "left") {  // the detail says it: "left to another run (...)"
            Out += TerminalText(Report.Video) + ": " + TerminalText(Report.Detail) + "\n";
            continue;
        }
        Out += TerminalText(Report.Video) + ": " + Report.Status;
        if (!Report.Detail.empty())
            Out += " (" + TerminalText(Report.Detail) + ")";
        // These files end here, without a run count or audio line, even if Runs is not empty.
        if (Report.Status == "failed" || Report.Status == "ignored") {
            Out += "\n";
            continue;
        }
        Out += Report.Runs.empty() ? ", no suspect frames\n"
                                   : ", " + std::to_string(Report.Runs.size()) + " suspect runs\n";
        if (const std::string Audio = AudioSummaryText(Report); !Audio.empty())
            Out += "  audio: " + Audio + "\n";
        if (Report.Runs.empty())
            continue;
        std::snprintf(Line, sizeof Line, "  %-12s %9s %9s  %-12s  %-12s  %s\n", "kind", "first",
                      "last", "from", "to", "peak");
        Out += Line;
        for (const SuspectRun& Run : Report.Runs) {
            std::snprintf(Line, sizeof Line, "  %-12s %9lld %9lld  %-12s  %-12s  %s\n",
                          Run.Kind.c_str(), Run.First, Run.Last, TimeText(Run.FirstTime).c_str(),
                          TimeText(Run.LastTime).c_str(), NumberText(Run.Peak).c_str());
            Out += Line;
            if (!Run.Channels.empty()) {
                // The row already ends in a newline, which is taken off so that the channels join
                // the same line; the timecodes below do the same.
                Out.pop_back();
                Out += "  " + Run.Channels + "\n";
            }
            if (!Run.FirstTimecode.empty()) {
                Out.pop_back();
                Out += "  timecode " + Run.FirstTimecode + " - " + Run.LastTimecode + "\n";
            }
        }
    }
    return Out;
}

std::string ReportCsv(const std::vector<FileReport>& Reports, const ReportOrigin& Origin)
{
    std::string Out =
        "file,kind,first_frame,last_frame,first_time,last_time,peak,first_timecode,"
        "last_timecode,status,detail,file_bytes,ferrite_version,made,profile,profile_hash,"
        "channels,audio\n";
    const std::string About = "," + CsvField(Origin.Version) + "," + CsvField(Origin.Made) + "," +
                              CsvField(ValidUtf8(Origin.ProfilePath)) + "," +
                              ProfileHash(Origin.Thresholds);
    for (const FileReport& Report : Reports) {
        const std::string File = CsvField(ValidUtf8(Report.Video));
        const std::string State = "," + Report.Status + "," + CsvField(ValidUtf8(Report.Detail)) +
                                  "," + CsvField(PercentEscaped(Report.Video)) + About;
        const std::string Audio = "," + CsvField(AudioSummaryText(Report)) + "\n";
        // A file without runs still gets one row. Nine commas leave the eight columns from kind to
        // last_timecode empty and open status, hence substr(1) to drop State's own comma; the lone
        // comma after it stands for the empty channels column.
        if (Report.Runs.empty())
            Out += File + ",,,,,,,,," + State.substr(1) + "," + Audio;
        for (const SuspectRun& Run : Report.Runs)
            Out += File + "," + Run.Kind + "," + std::to_string(Run.First) + "," +
                   std::to_string(Run.Last) + "," + TimeText(Run.FirstTime) + "," +
                   TimeText(Run.LastTime) + "," + NumberText(Run.Peak) + "," + Run.FirstTimecode +
                   "," + Run.LastTimecode + State + "," + Run.Channels + Audio;
    }
    return Out;
}

namespace {

using Json = nlohmann::ordered_json;

Json RunJson(const SuspectRun& Run)
{
    Json Out = Json::object();
    Out["kind"] = Run.Kind;
    Out["first_frame"] = Run.First;
    Out["last_frame"] = Run.Last;
    Out["first_time"] = TimeText(Run.FirstTime);
    Out["last_time"] = TimeText(Run.LastTime);
    // The peak as the table shows it, six significant digits; null when not a number.
    Out["peak"] = std::isfinite(Run.Peak) ? Json(std::strtod(NumberText(Run.Peak).c_str(), nullptr))
                                          : Json(nullptr);
    Out["first_timecode"] = Run.FirstTimecode;
    Out["last_timecode"] = Run.LastTimecode;
    Out["channels"] = Run.Channels;
    return Out;
}

Json LevelJson(double V)
{
    // Rounds through LevelText so that JSON and the summary text give the same level: -23.04
    // becomes -23.0. Where the text has n/a, JSON gets null, as it has no NaN.
    return std::isfinite(V) ? Json(std::strtod(LevelText(V).c_str(), nullptr)) : Json(nullptr);
}

// The per-file audio summary: each channel, its stream, integrated loudness and peak.
Json AudioJson(const FileReport& Report)
{
    Json Out = Json::array();
    for (const ChannelTotals& T : AudioTotals(Report)) {
        Json Channel = Json::object();
        Channel["channel"] = "A" + std::to_string(T.Channel);
        Channel["stream"] = T.Stream;
        Channel["integrated_lufs"] = LevelJson(T.Integrated);
        Channel["peak_dbfs"] = LevelJson(T.Peak);
        Channel["decoded"] = T.Error.empty();
        Out.push_back(Channel);
    }
    return Out;
}

Json FileJson(const FileReport& Report, const ReportOrigin& Origin)
{
    Json Out = Json::object();
    // dump() throws on a string that is not UTF-8, so the name and the detail go through
    // ValidUtf8; file_bytes keeps the exact name.
    Out["file"] = ValidUtf8(Report.Video);
    Out["file_bytes"] = PercentEscaped(Report.Video);
    Out["status"] = Report.Status;
    Out["detail"] = ValidUtf8(Report.Detail);
    Out["frames"] = Report.Frames < 0 ? Json(nullptr) : Json(Report.Frames);
    // The runs are pushed before the next key is added to Out, since that can move the entries and
    // leave this reference dangling.
    Json& Suspects = Out["suspects"] = Json::array();
    for (const SuspectRun& Run : Report.Runs)
        Suspects.push_back(RunJson(Run));
    Out["ferrite_version"] = Origin.Version;
    Out["made"] = Origin.Made;
    Out["profile"] =
        Origin.ProfilePath.empty() ? Json(nullptr) : Json(ValidUtf8(Origin.ProfilePath));
    Out["profile_hash"] = ProfileHash(Origin.Thresholds);
    Out["audio"] = AudioJson(Report);
    return Out;
}

}  // namespace

std::string ReportJson(const std::vector<FileReport>& Reports, const ReportOrigin& Origin)
{
    Json Out = Json::array();
    for (const FileReport& Report : Reports)
        Out.push_back(FileJson(Report, Origin));
    // An empty list of reports gives "[]", still a whole JSON document.
    return Out.dump(1) + "\n";
}

std::string UtcNowText()
{
    const std::time_t Now = std::time(nullptr);
    std::tm Utc{};
    // gmtime_r fills the caller's struct, where gmtime would use one shared between threads.
    gmtime_r(&Now, &Utc);
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Utc);
    return Text;
}
