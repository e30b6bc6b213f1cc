// The two command lines the probe answers:
//   ffprobe -show_format -show_streams NAME
//   ffprobe -f lavfi "movie=ESCAPED_NAME,values=stat=tout|vrep|rang|head" -show_frames -of csv
// NAME is always the name of the file, even when it starts with a dash. The items after
// "stat=" come in any order; "extra" among them asks for the measures beyond the 24 values
// too, a line after each record (MeasuresFile.h); "audio" the measures of the sound, a line
// after each record (and its extra line) and the lines of the audio streams before and after
// the records (AudioMeasures.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProbeRequest {
    enum Kind { BasicInfo, Frames };
    Kind What = BasicInfo;
    std::string FileName;  // bytes as given, escaping undone; relative to the working folder
    bool Extra = false;    // Frames: "extra" was asked for
    bool Audio = false;    // Frames: "audio" was asked for
};

// Nullopt for any other command line.
std::optional<ProbeRequest> ParseProbeArguments(const std::vector<std::string>& Arguments);

extern const char* const ProbeUsage;
