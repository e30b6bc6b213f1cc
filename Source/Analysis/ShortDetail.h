// What a report says of a file whose measurement is short: cut off before its end, or with
// frames missing inside it. The window's suspect runs report and ferrite-measure say it alike.
#pragma once

#include "SuspectReport.h"

#include <string>
#include <vector>

// The detail of a "short" report: "cut short or damaged: N frames measured, WHY", the gaps
// (FrameGaps.h) said after WHY, with "; " between when both are given. Empty when there is
// neither a WHY nor a gap: the measurement is not short.
std::string ShortDetail(long long Frames, const std::string& Why,
                        const std::vector<SuspectRun>& Gaps);

// WHY when fewer frames were measured than the container holds:
// "N of the M frames the container holds".
std::string FewerFramesText(long long Frames, long long Counted);
