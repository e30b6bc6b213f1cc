// Translation of filter-graph texts written for an older generation of libavfilter into the
// filters of the installed library, with the same picture: the older `histogram` filter also
// drew waveforms and vectorscopes, and the older "values" filter highlighted pixels, which today
// are the `waveform`, `vectorscope` and `signalstats` filters with options of their own.
//
// Plain C++ on the UTF-8 bytes of the text; no FFmpeg call is made.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One filter of a graph text as byte offsets into the text: [Begin, End) is the whole piece
// between two separators (white space and link labels included), [CoreBegin, CoreEnd) the
// filter itself, "name[@id][=arguments]", without labels and surrounding white space.
struct FilterSpan {
    size_t Begin = 0;
    size_t End = 0;
    size_t CoreBegin = 0;
    size_t CoreEnd = 0;
};

// Splits Graph into its filters at ',' and ';' that stand outside link labels ("[...]"),
// single quotes and back-slash escapes. An empty text gives one empty span.
std::vector<FilterSpan> SplitFilters(std::string_view Graph);

// One entry of the rewrite table: a filter as the older library was given it, and the text
// that draws the same picture today (one filter or a chain of filters).
struct GraphRewrite {
    const char* Old;  // name and options; matches a filter with exactly these options, any order
    const char* New;
};
const std::vector<GraphRewrite>& GraphRewrites();

// The text of one filter (a FilterSpan's core) translated by the table; the text itself when
// no entry matches. An instance name ("values@left") is kept on the first filter of the result.
std::string TranslateFilter(std::string_view Filter);

// Graph with every filter translated by the table. Only the cores of matched filters change;
// labels, separators and white space are kept, so a graph that needs no change comes back
// byte-identical.
//
// EightBitFormat, the name of a pixel format, is given for sources deeper than 8 bits
// (EightBitFormatName in SampleDepth.h): a non-empty graph then starts with a conversion to
// it, ahead of its first filter, whose unlabelled input is the graph's input.
std::string TranslateViewGraph(const std::string& Graph, const std::string& EightBitFormat = {});

// How many pictures before the current one the picture of Graph (today's vocabulary) depends
// on: 1 with kerndeint, whose map marks the samples that changed since the picture before;
// 0 when every filter looks at the current picture alone. A caller that seeks gives the graph
// these pictures again first, so that a frame looks the same however it was reached.
int EarlierPicturesSeen(const std::string& Graph);
