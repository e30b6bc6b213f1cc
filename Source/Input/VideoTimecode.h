// The timecode a video carries in its tags (a QuickTime tmcd track, MXF, Matroska tags), for
// naming the frames of the batch report and of the window as the tape log does.
#pragma once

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

// The frame of the stream's rate that a record's time (seconds from the stream's start) falls
// on, so that the frames after a gap keep the timecode of their place on the tape (later than
// their index); Index where the time is unknown (negative) or Start has no rate.
long long FrameOnTape(const StartTimecode& Start, double Time, long long Index);

// Fills the timecodes of the first and last frame of every run of a report (the suspect runs:
// First, Last, FirstTime, LastTime, FirstTimecode, LastTimecode): those of the frames their
// times fall on at the stream's rate, else of their index.
template <class Run> void AddTimecodes(const StartTimecode& Start, std::vector<Run>& Runs)
{
    for (Run& R : Runs) {
        R.FirstTimecode = TimecodeOfFrame(Start, FrameOnTape(Start, R.FirstTime, R.First));
        R.LastTimecode = TimecodeOfFrame(Start, FrameOnTape(Start, R.LastTime, R.Last));
    }
}
