// The measures file of a video: V.ferrite.measures.csv beside V.ferrite.csv, holding the
// per-frame measures beyond the 24 values (ExtraStats.h), one row per frame in the order of
// the statistics file's records, written in the same pass and kept as atomically, and listed
// with its columns in the companion (StatsCompanion.h) so that a measures file that is not the
// statistics file's own is never read. The statistics file stays as it always was; a video
// measured before measures files existed has none, and loads as before.
//
// The file is CSV: a header line naming the columns ("n" and then the measures' names,
// ExtraNames order for the picture's), then one line per frame: its index from 0 and a value
// per column in the C locale, "%g"-like shortest text that reads back to the same double.
// Lines end with LF. Later measures (the sound's) add columns after these; a reader takes the
// columns it knows by name and passes over the rest.
//
// The probe's side: asked for "values=stat=tout|vrep|rang|head|extra", the probe writes after
// each frame record a line "extra," followed by the ExtraCount values of that frame in
// ExtraNames order, so the line of frame N comes right after frame N's record (and both only
// once frame N + 1 has been measured, since the field order of N needs it).
#pragma once

#include "AudioMeasures.h"
#include "ExtraStats.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The measures file of a video V is V followed by this.
extern const char* const MeasuresFileSuffix;  // ".ferrite.measures.csv"

// The measures file beside the statistics file StatsPath ("V.ferrite.csv" has
// "V.ferrite.measures.csv"); empty when StatsPath is not named like a statistics file.
std::string MeasuresPath(const std::string& StatsPath);
// The text of the measures file at Path, read only when it is a regular file; false when it
// is missing, not a regular file or cannot be read.
bool ReadMeasuresFile(const std::string& Path, std::string& Text);

// The probe's line of a frame's measures, without its LF: "extra," and the values.
std::string ExtraLine(const ExtraStats& Frame);
// Reads a probe's "extra," line (without its LF); false when Line is not one.
bool ReadExtraLine(std::string_view Line, ExtraStats& Frame);

// The header line of a measures file with the picture's columns, without its LF; with the
// sound's columns of Audio after them (AudioMeasures.h).
const std::string& MeasuresHeader();
std::string MeasuresHeader(const AudioLayout& Audio);
// Frame N's line of a measures file, without its LF; with Audio, the frame's values of the
// sound's columns after the picture's (NaN: not measured, an empty field).
std::string MeasuresRow(long long N, const ExtraStats& Frame);
std::string MeasuresRow(long long N, const ExtraStats& Frame, const std::vector<double>& Audio);
// Whether Name is a column of the sound's (A1PEAK, APHASE12, ALOUD2, ...).
bool IsAudioColumn(std::string_view Name);

// Reads the text of a measures file: the columns named in its header that it knows (by name),
// and for each row its index and values; a value of a column the header lacks is NaN.
// The sound's columns, in the header's order, go to AudioColumns (when given) and each row's
// values of them to Audio, an empty field (not measured) as NaN.
// False, with Error saying why, when the text is not a measures file.
struct MeasuresRowValues {
    long long N = 0;
    ExtraStats Frame;
    std::array<bool, ExtraCount> Known{};
    std::vector<double> Audio;
};
bool ReadMeasuresText(std::string_view Text,
                      const std::function<void(const MeasuresRowValues&)>& OnRow,
                      std::string& Error, std::vector<std::string>* AudioColumns = nullptr);
