// The answer to "-show_format -show_streams NAME": key=value lines in [STREAM] and [FORMAT]
// sections, the main video stream first, so that the first "nb_frames=" and "duration=" of
// the output are that stream's.
#pragma once

#include <cstdint>
#include <string>

class MediaInput;
struct VideoFrameCount;

// Writes the description of an opened input into Out, with the video stream's frame count
// (FrameCount.h) and the duration those frames span.
void WriteBasicInfo(MediaInput& Input, const std::string& Name, const VideoFrameCount& Count,
                    std::string& Out);

// Decimal text of a time in seconds, with a point whatever the locale ("%.6f").
std::string SecondsText(double Seconds);
