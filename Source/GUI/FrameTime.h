// Where a frame lies in time, and which frame lies at a time, for the panels that show or
// pick the current frame. A parsed frame's time is its own record time (x[0] of the
// statistics, seconds), whatever the frame rate does; a frame not parsed yet is placed by the
// average rate of the basic information, which also maps frames to seconds along the plots'
// time axis. GUI thread only, like the statistics it reads.
#pragma once

#include <QString>

#include <cstdint>

class FileRecord;

// Frames per second of the basic information: its frame count over its duration, the rate
// the plots' time axis spans; 0 when either is unknown.
double AverageRate(const FileRecord* Record);

// Seconds of Frame: its record time when parsed and finite, else Frame over the average rate
// (0 without a duration).
double FrameTime(const FileRecord* Record, int Frame);

// The tape's timecode of Frame (HH:MM:SS:FF) counted on from the file's start timecode: that
// of the frame its record time falls on at the stream's rate, so that frames after a gap keep
// their place on the tape, else of its index. Empty when the file carries no timecode.
QString FrameTimecode(const FileRecord* Record, int Frame);

// Finds the frame drawn at a time. Remembers how far the record times were seen to increase,
// so that each lookup reads only the records parsed since the last one before its binary
// search; times that go backwards (joined streams, a reset clock) or are missing are scanned.
class FrameAtTime {
public:
    // The frame whose record time is nearest Seconds (the first of equally near ones). Past
    // the last parsed record of times in order, with frames still to parse, the frames beyond
    // it are placed by the average rate; with no record (or no finite time) parsed, the frame
    // whose span of the average rate holds Seconds. -1 when no frame can be named (no frames,
    // or no record and no duration). The result may pass the last frame: callers clamp it.
    int64_t Find(const FileRecord* Record, double Seconds);

private:
    const double* Series = nullptr;
    uint32_t Checked = 0;    // records 0 .. Checked - 1 seen
    bool Increasing = true;  // and their times finite and non-decreasing
};
