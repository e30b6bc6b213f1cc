// HEAD: how disturbed the bottom lines of a picture are, where a video deck switches heads.
// Pure C++, no state, no allocation.
#pragma once

#include "MeasurePlanes.h"

// HEAD of an 8-bit luma plane, in 8-bit levels: how far the largest line disturbance over the
// bottom region exceeds the largest over the reference band above it (HeadSwitching.cpp has
// the definition). 0 for a picture too small to hold both bands.
double HeadSwitching(const Plane& Luma);

// The bands of HEAD, in lines, for a picture of Height lines: the bottom region, and the
// reference band just above it.
struct HeadBands {
    int Bottom;
    int Reference;
};
HeadBands HeadBandLines(int Height);
