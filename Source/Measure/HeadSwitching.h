// HEAD: how far the bottom lines of a picture are torn sideways, where a video deck switches
// heads. Pure C++, no state of its own; no allocation once the context's scratch space has grown
// to the picture.
#pragma once

#include "MeasurePlanes.h"

#include <cstdint>
#include <vector>

// HEAD of an 8-bit luma plane, in pixels, as MeasureContext::Head gives it: the sideways
// displacement of the torn band at the bottom of the picture against the picture above it, over
// what the same reading gives on the band of lines above (HeadSwitching.cpp has the definition).
// 0 for a picture too small to measure. The context keeps the lines read, whole and in quarters,
// from call to call, and chooses the build of the loops; the value is the same on every path.

// What HEAD reads of a picture of Width x Height: the bottom band and the reference band above
// it, Band lines each, and the shifts searched, up to Range pixels either way (a multiple of 4)
// in groups of 4 pixels and 3 pixels more pixel by pixel, over the columns [Margin, Width -
// Margin). Measured is false where the picture is too small for them.
struct HeadLayout {
    int Width = 0;
    int Band = 0;
    int Range = 0;
    int Margin = 0;
    bool Measured = false;
};
HeadLayout HeadLayoutOf(int Width, int Height);
// The least sum of absolute differences that tells anything of a shift: an eighth of a level per
// compared pixel.
uint32_t LeastGainOf(const HeadLayout& Layout);

// What the search gives for line y against line y - 2: the best shift, in pixels (positive when
// line y's content lies further right), the sum of absolute differences at the content's own
// shift from line to line (Straight), how much of it the best shift takes away (Gain), and
// whether a pattern repeating along the line leaves the shift undetermined.
struct PairShift {
    int Shift = 0;
    uint32_t Straight = 0;
    uint32_t Gain = 0;
    uint32_t Detail = 0;  // the sum of |l(x + 1) - l(x)| of line y over the compared columns
    // How much better line y matches line y - 4 displaced by Shift over the content's motion
    // than by the content's motion alone (0 where Shift is the content's motion).
    int32_t Confirmed = INT32_MIN;
    // The sum of absolute differences of line y against itself displaced by Shift less the
    // content's motion: what that displacement of the line costs by the line's own detail.
    uint32_t OwnCost = 0;
    bool Ambiguous = false;
};

// HEAD from the pairs of the two bands of Layout, the reference band's Band pairs first (of the
// lines H - 2 Band ... H - Band - 1), then the bottom band's; Motion is the content's own shift
// from line to line, the median shift of all the pairs.
double TornDisplacement(const PairShift* Pairs, const HeadLayout& Layout, int Motion);
