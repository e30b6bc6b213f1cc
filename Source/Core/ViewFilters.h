// The analysis views of the frame viewer: index-aligned tables of the labels shown in its list
// and of the filter-graph texts applied to the decoded frame (input "in", output "out").
//
// The graph texts are written in the vocabulary of an older generation of libavfilter; the
// engine passes them through TranslateViewGraph (GraphTranslation.h) before parsing them.
#pragma once

#include <array>

constexpr int ViewCount = 22;

// Labels, every one different; item i of the viewer's list.
extern const std::array<const char*, ViewCount> ViewNames;
// Graph texts; view 0 is the empty text (the frame unfiltered).
extern const std::array<const char*, ViewCount> ViewFilters;

// How a view's picture holds the two fields of the frame, each half of it drawn from one
// field: the top field's above the bottom field's (a picture of each field, or a graph of
// each), or left of it; None for the views that do not split the fields.
enum class FieldSplit { None, StackedPictures, StackedGraphs, SideBySide };
extern const std::array<FieldSplit, ViewCount> ViewFieldSplits;
