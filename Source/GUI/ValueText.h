// The text of one series of one frame, as the info panel, the frame viewer and the plots'
// readout show it: the name, "= ", and the value when the frame is parsed.
#pragma once

#include <QString>

class ffmpeg_Stats;

// Of the 24 statistics: levels as integers (truncated), differences with 5 significant
// digits, the fractions and HEAD with 8. Of the measures (Series.h): saturation, hue and
// jitter with 5 significant digits, GAMUT as a percentage, FORDER and FREPEAT by the names of
// their codes; "not measured" when the file has no measures, "N/A" for a frame without them.
// Nothing after "= " for a frame not parsed yet (or no statistics at all).
QString StatValueText(int Series, const ffmpeg_Stats* Stats, int Position);

// The longest value text that series S can show, for sizing its label.
const char* LongestValueText(int S);
