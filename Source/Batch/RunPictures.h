// Small pictures of the worst frame of suspect runs, for the HTML report: decoded through
// MediaInput, scaled with swscale and encoded as JPEG by libavcodec. Each picture is made once
// and kept in a folder beside the statistics file (V.ferrite.thumbs/FRAME.jpg), taken again
// while it is not older than the statistics file.
#pragma once

#include "SuspectReport.h"

#include <string>
#include <vector>

// The width of a picture, in pixels; its height follows the display aspect ratio.
constexpr int RunPictureWidth = 128;

// The folder of the pictures of the statistics file StatsPath.
std::string RunPictureFolder(const std::string& StatsPath);

// A JPEG of the worst frame (PeakFrame) of each of the first Count runs of Runs, by index;
// empty where none could be made (a frame without a time, a video that cannot be decoded
// there). Frames are the statistics file's, for the frames' times.
std::vector<std::string> RunPictures(const std::string& Video, const std::string& StatsPath,
                                     const std::vector<SuspectRun>& Runs, size_t Count,
                                     const std::vector<FrameValues>& Frames);
