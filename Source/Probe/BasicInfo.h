// The answer to "-show_format -show_streams NAME": key=value lines in [STREAM] and [FORMAT]
// sections, the main video stream first, so that the first "nb_frames=" and "duration=" of
// the output are that stream's.
#pragma once

#include <cstdint>
#include <string>

class MediaInput;

// Writes the description of an opened input into Out, with the video stream's FrameCount.
void WriteBasicInfo(MediaInput& Input, const std::string& Name, int64_t FrameCount,
                    std::string& Out);

// The exact number of video frames: the container's count where it stores one, else the
// count of the stream's packets, read without decoding. -1 when neither is known. Reads the
// rest of the file, so it comes after everything else that needs the input.
int64_t CountVideoFrames(MediaInput& Input);

// Decimal text of a time in seconds, with a point whatever the locale ("%.6f").
std::string SecondsText(double Seconds);
