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

// The text of column Column (ColumnNames order) of the sound's measures of a frame: the
// column's name, "= " and the value with its unit (peak and RMS in dBFS to a tenth, the
// clipped samples as a count, DC to four significant digits, a phase to a hundredth, a
// loudness in LUFS to a tenth); "not measured" where the frame has none (NaN: no sample of
// it decoded), never 0. Nothing after "= " for a frame not parsed yet.
QString AudioValueText(const ffmpeg_Stats* Stats, int Column, int Position);
// Every column's text of the frame, joined by two spaces; empty without sound.
QString AudioFrameText(const ffmpeg_Stats* Stats, int Position);

// The longest value text that series S can show, for sizing its label.
const char* LongestValueText(int S);
