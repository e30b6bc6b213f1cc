// What Debian's ffmpeg and ffprobe make of a clip, as references for the tests: the frame
// tags a filter attaches, and the decoded samples.
#pragma once

#include <map>
#include <string>
#include <vector>

// Per frame, the tags Debian's ffprobe prints for the lavfi Graph run in Folder whose names
// start with "lavfi." Prefix ("signalstats." -> {"YMIN" -> "16", ...}); empty when it failed.
std::vector<std::map<std::string, std::string>>
FrameTagsOf(const std::string& Folder, const std::string& Graph, const std::string& Prefix);

// The same, each frame with its time in seconds (NaN when it has none).
struct TimedTags {
    double Time = 0;
    std::map<std::string, std::string> Tags;
};
std::vector<TimedTags> TimedFrameTagsOf(const std::string& Folder, const std::string& Graph,
                                        const std::string& Prefix);

// The frames of Name in Folder as planar samples, decoded by Debian's ffmpeg into PlanarFormat,
// each FrameBytes long.
std::vector<std::string> RawFramesOf(const std::string& Folder, const std::string& Name,
                                     const std::string& PlanarFormat, size_t FrameBytes);
