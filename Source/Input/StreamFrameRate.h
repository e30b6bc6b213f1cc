// The frame rate of a video stream, decided once for every part that needs it: the probe's
// basic information (and through it the window), the frame count's durations, the window's
// frame engine, ferrite-measure's length check and timecodes, and the search for frames
// missing from the records' times.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

// The stream's frame rate: the average one, else the base rate its timestamps were found on;
// 0/1 when neither is known. Where the container takes the average from its frame count over
// its duration (MP4), frames dropped from a constant rate lower it: the base rate is taken
// instead when the average is at most a third lower (a field rate would be twice it).
AVRational StreamFrameRate(const AVStream& Stream);

// Seconds of one frame at StreamFrameRate; 0 when it is unknown.
double StreamFrameSeconds(const AVStream& Stream);
