// Reading back what a measured file's measures file and companion hold together: the
// picture's measures of each row and the sound's (AudioMeasures.h), taken only from a
// measures file whose bytes the companion lists, and the sound's streams and summaries from
// the companion. The batch tool's report and the window read a measured file through these.
#pragma once

#include "AudioMeasures.h"
#include "MeasuresFile.h"

#include <functional>
#include <string>

// Reads the measures file beside the statistics file StatsPath when its companion lists its
// bytes, each row to OnRow; with Audio, the sound too: the companion's streams and summaries
// and each row's values of the sound's columns, frame after frame. The sound is left empty
// when the companion lists none, the measures file's columns of it are not those of the
// companion's streams, or its rows are not numbered 0, 1, 2, ... False when there is no
// measures file, it is not the one the companion lists, or it is not a measures file (Audio
// then empty too).
bool ReadListedMeasures(const std::string& StatsPath,
                        const std::function<void(const MeasuresRowValues&)>& OnRow,
                        AudioSeries* Audio);

// As ReadListedMeasures, of the measures file's Text, already read and found listed by the
// companion of StatsPath.
bool ReadListedMeasuresText(const std::string& StatsPath, std::string_view Text,
                            const std::function<void(const MeasuresRowValues&)>& OnRow,
                            AudioSeries* Audio);

// The sound of the statistics file StatsPath, which holds Frames records, from its measures
// file and companion as ReadListedMeasures reads them; false, Audio empty, when they hold
// none or not a row for every record. Ask it only of a statistics file taken for its video.
bool ReadAudioSeries(const std::string& StatsPath, long long Frames, AudioSeries& Audio);
