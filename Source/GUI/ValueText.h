// The text of one statistic of one frame, as the info panel and the frame viewer show it:
// the name, "= ", and the value when the frame is parsed.
#pragma once

#include <QString>

class ffmpeg_Stats;

// Levels as integers (truncated), differences with 5 significant digits, the fractions and
// HEAD with 8. Nothing after "= " for a frame not parsed yet (or no statistics at all).
QString StatValueText(int Stat, const ffmpeg_Stats* Stats, int Position);
