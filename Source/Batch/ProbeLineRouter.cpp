#include "ProbeLineRouter.h"

#include "StatsFile.h"

namespace {

constexpr std::string_view ExtraMark = "extra,";

}  // namespace

void ProbeLineRouter::WriteHeader()
{
    if (HeaderDone)
        return;
    MeasuresText += MeasuresHeader(Audio.Layout) + "\n";
    HeaderDone = true;
}

void ProbeLineRouter::AddRow(const std::vector<double>& Values)
{
    MeasuresText += MeasuresRow(Rows++, Extra, Values);
    MeasuresText += '\n';
    ExtraPending = false;
}

// One of the sound's lines (without its LF); false when it is not one that fits here.
bool ProbeLineRouter::RouteAudio(std::string_view Line)
{
    AudioLayout& Layout = Audio.Layout;
    int K = 0;
    AudioStreamInfo Stream;
    AudioStreamSummary Summary;
    std::vector<double> Values;
    if (ReadAudioStreamLine(Line, K, Stream)) {
        if (HeaderDone || K != int(Layout.Streams.size()) + 1)
            return false;
        Layout.Streams.push_back(Stream);
        return true;
    }
    if (ReadAudioSummaryLine(Line, K, Summary)) {
        if (K != int(Audio.Summaries.size()) + 1 || K > int(Layout.Streams.size()))
            return false;
        Audio.Summaries.push_back(Summary);
        return true;
    }
    if (!ExtraPending || Layout.Streams.empty() ||
        !ReadAudioLine(Line, size_t(Layout.ColumnCount()), Values))
        return false;
    AddRow(Values);
    return true;
}

void ProbeLineRouter::Route(std::string_view Line)
{
    const std::string_view Bare = Line.substr(0, Line.size() - 1);
    if (IsAudioLine(Line)) {
        if (!RouteAudio(Bare))
            Bad = true;
        return;
    }
    // The statistics file's header line, which the caller writes through here before the
    // probe's output: the sound's streams are still to come.
    if (IsStatsHeaderLine(Bare)) {
        StatsText.append(Line);
        ++Records;
        return;
    }
    WriteHeader();
    if (ExtraPending)
        Bad = true;  // the frame before has no audio line
    ExtraPending = false;
    if (Line.substr(0, ExtraMark.size()) != ExtraMark) {
        StatsText.append(Line);
        ++Records;
        return;
    }
    if (!ReadExtraLine(Bare, Extra)) {
        Bad = true;
        return;
    }
    if (Audio.Layout.Streams.empty())
        AddRow({});
    else
        ExtraPending = true;
}

void ProbeLineRouter::End(std::string_view Partial)
{
    WriteHeader();
    if (ExtraPending)
        Bad = true;
    ExtraPending = false;
    if (Audio.Summaries.size() != Audio.Layout.Streams.size())
        Audio.Summaries.clear();
    StatsText.append(Partial);
}
