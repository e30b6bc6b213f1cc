// The per-frame series of an open file in one index space: the 24 statistics of the
// statistics file (StatIndex), then the measures of the measures file beside it (ExtraIndex).
// The arrays of ffmpeg_Stats, the plot groups and the value readouts all count by it.
#pragma once

#include "ExtraStats.h"
#include "FrameStats.h"

constexpr int SeriesCount = StatCount + ExtraCount;

// The series of measure Extra.
constexpr int ExtraSeries(int Extra)
{
    return StatCount + Extra;
}
// Whether series S is a measure of the measures file rather than one of the 24 statistics.
constexpr bool IsExtraSeries(int S)
{
    return S >= StatCount;
}
// Its name, as record headers, the measures file and the window show it.
inline const char* SeriesName(int S)
{
    return IsExtraSeries(S) ? ExtraNames[S - StatCount] : StatNames[S];
}
