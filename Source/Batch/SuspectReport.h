// The suspect frames of a statistics file: runs of frames where a measurement points at a
// fault of the tape or the transfer.
#pragma once

#include "BatchOptions.h"

#include <string>
#include <vector>

// The measurements of one frame that the report reads.
struct FrameValues {
    double Time = -1;  // seconds; negative when the record gives none
    double Yavg = 0, Yhigh = 0;
    double Ydif = 0, Ydif1 = 0, Ydif2 = 0, Tout = 0, Vrep = 0, Brng = 0, Head = 0;
};

struct SuspectRun {
    // "BRNG", "TOUT", "YDIF", "YDIF1/YDIF2", "VREP", "HEAD", "FREEZE", "BLACK"
    std::string Kind;
    long long First = 0, Last = 0;  // frame numbers, from 0
    double FirstTime = -1, LastTime = -1;
    double Peak = 0;  // FREEZE: the lowest YDIF; BLACK: the lowest YAVG
    // The video's own timecode of the first and last frame (HH:MM:SS:FF, ';' before the
    // frames when drop-frame); empty when the video carries none.
    std::string FirstTimecode, LastTimecode;
};

struct FileReport {
    std::string Video;
    std::vector<SuspectRun> Runs;
};

// The frames of statistics text (the header line, if any, is passed over).
std::vector<FrameValues> ReadFrameValues(const std::string& Text);

// The suspect runs of a file's frames, sorted by first frame then kind.
std::vector<SuspectRun> FindSuspects(const std::vector<FrameValues>& Frames,
                                     const SuspectThresholds& Thresholds);

// HH:MM:SS.mmm; "N/A" for a negative time.
std::string TimeText(double Seconds);

std::string ReportTable(const std::vector<FileReport>& Reports);
std::string ReportCsv(const std::vector<FileReport>& Reports);
std::string ReportJson(const std::vector<FileReport>& Reports);
