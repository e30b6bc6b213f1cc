// HEAD: how disturbed the bottom lines of a picture are, where a video deck switches heads.
#pragma once

#include "MeasurePlanes.h"

// HEAD of an 8-bit luma plane, in 8-bit levels; 0 for a picture too small to measure.
double HeadSwitching(const Plane& Luma);

// Bands of the head-switching measure, in lines, for a picture of Height lines.
int HeadBandLines(int Height);
