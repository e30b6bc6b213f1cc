#include "GraphTranslation.h"

#include <algorithm>
#include <utility>

namespace {

// The older vocabulary and today's text for the same picture.
//
// The older histogram drew its waveform in column mode with the components one below the other
// (today's display=stack, while today's "parade" puts them side by side) and always for every
// component (today's default is luma only). Its step, added per sample, is today's intensity
// times 255, truncated: the default step 10 is today's default 0.04, step 16 is 0.063.
//
// Its vectorscopes took 4:4:4 input only, counted every pixel, and put V across and U down with
// U = 0 at the top; today's vectorscope counts every chroma sample of subsampled input and its
// y axis grows upwards, hence the format and the vertical flip. Its "color" mode left the empty
// area black with the chroma of the position, where today's paints it at mid grey, hence the
// geq after today's gray mode (hits keep their count as luma and neutral chroma).
//
// kerndeint overruns its buffers on a plane with an odd number of lines (4:2:0 with a height of
// 4n + 2, such as 720x486, or any odd height); the packed 4:2:2 format and an even height keep
// every plane at an even count without changing the map of the luma. Its threshold is spelled
// out (the default) so that a translated graph translates to itself.
const std::vector<GraphRewrite> Rewrites = {
    {"histogram=mode=waveform:waveform_mode=column:waveform_mirror=1",
     "waveform=mode=column:mirror=1:display=stack:components=7"},
    {"histogram=mode=waveform:waveform_mode=column:waveform_mirror=1:display_mode=overlay",
     "waveform=mode=column:mirror=1:display=overlay:components=7"},
    {"histogram=step=16:mode=waveform:waveform_mode=column:waveform_mirror=1",
     "waveform=mode=column:mirror=1:display=stack:components=7:intensity=0.063"},
    {"histogram=mode=color", "format=yuv444p|yuvj444p|yuva444p,vectorscope=mode=gray:x=2:y=1,vflip,"
                             "geq=lum='lum(X,Y)':cb='if(lum(X,Y),128,Y)':cr='if(lum(X,Y),128,X)'"},
    {"histogram=mode=color2",
     "format=yuv444p|yuvj444p|yuva444p,vectorscope=mode=color2:x=2:y=1,vflip"},
    {"curves=strong_contrast", "curves=preset=strong_contrast"},
    {"values=out=rang", "signalstats=out=brng"},
    {"values=out=tout", "signalstats=out=tout"},
    {"kerndeint=map=1", "pad=iw:ceil(ih/2)*2,format=yuyv422,kerndeint=thresh=10:map=1"},
};

bool IsSpace(char C)
{
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// Position of the first byte at or after Pos that is one of Stops and stands outside single
// quotes and escapes; Text.size() when there is none.
size_t FindUnquoted(std::string_view Text, size_t Pos, std::string_view Stops)
{
    bool Quoted = false;
    for (; Pos < Text.size(); ++Pos) {
        const char C = Text[Pos];
        if (Quoted) {
            Quoted = C != '\'';
        } else if (C == '\\') {
            ++Pos;
        } else if (C == '\'') {
            Quoted = true;
        } else if (Stops.find(C) != std::string_view::npos) {
            return Pos;
        }
    }
    return Text.size();
}

// Text cut at every unquoted, unescaped Separator.
std::vector<std::string_view> SplitUnquoted(std::string_view Text, char Separator)
{
    std::vector<std::string_view> Pieces;
    size_t Start = 0;
    for (;;) {
        const size_t Stop = FindUnquoted(Text, Start, std::string_view(&Separator, 1));
        Pieces.push_back(Text.substr(Start, Stop - Start));
        if (Stop == Text.size())
            return Pieces;
        Start = Stop + 1;
    }
}

// A filter as the matching sees it: its name, its instance name and its options, the
// positional ones in order and the named ones sorted, each as written.
struct ParsedFilter {
    std::string_view Name;
    std::string_view Instance;  // "@id" or empty
    std::vector<std::string_view> Positional;
    std::vector<std::pair<std::string_view, std::string_view>> Named;
};

ParsedFilter ParseFilter(std::string_view Filter)
{
    ParsedFilter Parsed;
    const size_t Equal = FindUnquoted(Filter, 0, "=");
    const std::string_view FullName = Filter.substr(0, Equal);
    const size_t At = FullName.find('@');
    Parsed.Name = FullName.substr(0, At);
    if (At != std::string_view::npos)
        Parsed.Instance = FullName.substr(At);
    if (Equal == Filter.size())
        return Parsed;
    for (std::string_view Option : SplitUnquoted(Filter.substr(Equal + 1), ':')) {
        const size_t KeyEnd = FindUnquoted(Option, 0, "=");
        if (KeyEnd == Option.size())
            Parsed.Positional.push_back(Option);
        else
            Parsed.Named.emplace_back(Option.substr(0, KeyEnd), Option.substr(KeyEnd + 1));
    }
    std::sort(Parsed.Named.begin(), Parsed.Named.end());
    return Parsed;
}

bool SameFilter(const ParsedFilter& A, const ParsedFilter& B)
{
    return A.Name == B.Name && A.Positional == B.Positional && A.Named == B.Named;
}

// The parsed table, built once.
const std::vector<ParsedFilter>& ParsedRewrites()
{
    static const std::vector<ParsedFilter> Parsed = [] {
        std::vector<ParsedFilter> Table;
        for (const GraphRewrite& Rewrite : Rewrites)
            Table.push_back(ParseFilter(Rewrite.Old));
        return Table;
    }();
    return Parsed;
}

}  // namespace

const std::vector<GraphRewrite>& GraphRewrites()
{
    return Rewrites;
}

std::vector<FilterSpan> SplitFilters(std::string_view Graph)
{
    std::vector<FilterSpan> Spans;
    size_t Start = 0;
    for (;;) {
        // The separators end a filter only outside its labels, so a label is skipped whole.
        size_t Stop = Start;
        for (;;) {
            Stop = FindUnquoted(Graph, Stop, "[,;");
            if (Stop == Graph.size() || Graph[Stop] != '[')
                break;
            Stop = Graph.find(']', Stop);
            if (Stop == std::string_view::npos)
                Stop = Graph.size();
        }

        FilterSpan Span;
        Span.Begin = Start;
        Span.End = Stop;
        // Leading white space and input labels.
        size_t Core = Start;
        for (;;) {
            while (Core < Stop && IsSpace(Graph[Core]))
                ++Core;
            if (Core >= Stop || Graph[Core] != '[')
                break;
            const size_t Close = Graph.find(']', Core);
            Core = Close == std::string_view::npos || Close >= Stop ? Stop : Close + 1;
        }
        // The filter runs up to its first output label; white space before it is not its own.
        size_t CoreEnd = FindUnquoted(Graph.substr(0, Stop), Core, "[");
        while (CoreEnd > Core && IsSpace(Graph[CoreEnd - 1]))
            --CoreEnd;
        Span.CoreBegin = Core;
        Span.CoreEnd = CoreEnd;
        Spans.push_back(Span);

        if (Stop >= Graph.size())
            return Spans;
        Start = Stop + 1;
    }
}

std::string TranslateFilter(std::string_view Filter)
{
    const ParsedFilter Parsed = ParseFilter(Filter);
    const std::vector<ParsedFilter>& Table = ParsedRewrites();
    for (size_t Index = 0; Index < Table.size(); ++Index) {
        if (!SameFilter(Parsed, Table[Index]))
            continue;
        std::string New = Rewrites[Index].New;
        New.insert(std::min(New.find_first_of("=,"), New.size()), Parsed.Instance);
        return New;
    }
    return std::string(Filter);
}

namespace {

std::string TranslateFilters(const std::string& Graph)
{
    std::string Translated;
    size_t Copied = 0;
    bool Changed = false;
    for (const FilterSpan& Span : SplitFilters(Graph)) {
        const std::string_view Core(Graph.data() + Span.CoreBegin, Span.CoreEnd - Span.CoreBegin);
        std::string New = TranslateFilter(Core);
        if (New == Core)
            continue;
        Translated.append(Graph, Copied, Span.CoreBegin - Copied);
        Translated += New;
        Copied = Span.CoreEnd;
        Changed = true;
    }
    if (!Changed)
        return Graph;
    Translated.append(Graph, Copied, std::string::npos);
    return Translated;
}

}  // namespace

// The views are drawn for 8-bit samples: the waveforms and the levels histogram are as many
// lines high as the samples have values (1024 at 10 bits, where the layouts leave 256 and
// mark the levels 16 and 235 on them), the constants of lutyuv and geq are 8-bit levels (U and
// V at 128 are neutral only at 8 bits), and today's waveform even crashes on 10-bit grey asked
// for three components. One conversion where the frame enters the graph makes every view of a
// deeper source show what it shows on the source's 8-bit copy: the conversion that makes such
// a copy, and no filter after it sees the depth.
std::string TranslateViewGraph(const std::string& Graph, const std::string& EightBitFormat)
{
    std::string Translated = TranslateFilters(Graph);
    const bool Empty = std::all_of(Graph.begin(), Graph.end(), IsSpace);
    if (EightBitFormat.empty() || Empty)
        return Translated;
    return "format=" + EightBitFormat + "," + Translated;
}

int EarlierPicturesSeen(const std::string& Graph)
{
    // The filters of the views with a memory of earlier pictures; the others of the views
    // (signalstats' highlights included) draw from the current picture alone.
    static const std::pair<std::string_view, int> Remembering[] = {{"kerndeint", 1}};
    int Count = 0;
    for (const FilterSpan& Span : SplitFilters(Graph)) {
        const std::string_view Core(Graph.data() + Span.CoreBegin, Span.CoreEnd - Span.CoreBegin);
        const std::string_view Name = ParseFilter(Core).Name;
        for (const auto& [Filter, Pictures] : Remembering)
            if (Name == Filter)
                Count = std::max(Count, Pictures);
    }
    return Count;
}
