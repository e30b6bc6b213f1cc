// The timecode a video carries in its tags (a QuickTime tmcd track, MXF, Matroska tags), for
// naming the frames of a report as the tape log does.
#pragma once

#include "SuspectReport.h"

#include <string>
#include <vector>

struct StartTimecode {
    std::string Text;              // the first frame's timecode as tagged; empty when none
    int RateNum = 0, RateDen = 1;  // the video stream's frame rate
};

// The start timecode of Video: the video stream's "timecode" tag, else the container's.
// Opens the container through MediaInput, as the measuring does, without opening a decoder;
// an empty Text when the video carries none or cannot be opened.
StartTimecode ReadStartTimecode(const std::string& Video);

// The timecode of frame Frame (from 0) counted on from Start: HH:MM:SS:FF, or HH:MM:SS;FF
// when drop-frame. Empty when Start has no timecode or it does not fit its frame rate.
std::string TimecodeOfFrame(const StartTimecode& Start, long long Frame);

// Fills the timecodes of the first and last frame of every run: those of the frames their
// times fall on at the stream's rate (after frames lost, later than their index), else of
// their index.
void AddTimecodes(const StartTimecode& Start, std::vector<SuspectRun>& Runs);
