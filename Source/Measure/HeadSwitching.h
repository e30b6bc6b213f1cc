// HEAD: how disturbed the bottom lines of a picture are, where a video deck switches heads.
// Pure C++, no state of its own; no allocation once the context's scratch space has grown to the
// picture.
#pragma once

#include "MeasurePlanes.h"

#include <vector>

// HEAD of an 8-bit luma plane, in 8-bit levels, as MeasureContext::Head gives it: how far the
// largest line disturbance over the bottom region exceeds the largest over the reference band
// above it, read against the band's own level where that is high (HeadSwitching.cpp has the
// definition). 0 for a picture too small to hold both bands (fewer than 4N + 2 lines) or
// narrower than 2S + 28 pixels. The context keeps the smoothed lines, N + 5 lines of Width bytes
// and a few bytes more, from call to call, and chooses the build of the loops; the value is the
// same on every path.

// The bands of HEAD, in lines, for a picture of Height lines: the bottom region (the last Bottom
// lines), and the reference band, every third line of the 3 * Reference lines above it; both
// hold as many lines.
struct HeadBands {
    int Bottom;
    int Reference;
};
HeadBands HeadBandLines(int Height);
