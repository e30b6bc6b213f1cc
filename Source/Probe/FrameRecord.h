// One line of the probe's frame output: 45 comma-separated fields and a line feed.
//   0 "frame"              8 best_effort_timestamp   15 pix_fmt
//   1 "video"              9 duration (ticks)        16 sample_aspect_ratio (N:D)
//   2 stream_index        10 duration_time (s)       17 pict_type (I, P, B, ...)
//   3 key_frame (0/1)     11 pkt_pos (bytes)         18 interlaced_frame (0/1)
//   4 pts (ticks)         12 pkt_size (bytes)        19 top_field_first (0/1)
//   5 pkt_dts (ticks)     13 width                   20 repeat_pict
//   6 pts_time (s)        14 height                  21..44 the 24 statistics
//   7 pkt_dts_time (s)
// Times in seconds count from the start of the stream; ticks are in the stream's time base.
// Unknown values are "N/A".
#pragma once

#include "FrameStats.h"

#include <cstdint>
#include <string>

// What a record says of the frame besides its statistics; filled by the decoding thread.
struct FrameDescription {
    int StreamIndex = 0;
    bool KeyFrame = false;
    int64_t Pts = INT64_MIN, PktDts = INT64_MIN, BestEffort = INT64_MIN;  // INT64_MIN: unknown
    int64_t Duration = 0;
    double PtsTime = 0, DtsTime = 0, DurationTime = 0;
    bool PtsTimeKnown = false, DtsTimeKnown = false;
    int64_t PktPos = -1;
    int PktSize = -1;
    int Width = 0, Height = 0;
    const char* PixelFormat = nullptr;
    int SarNum = 0, SarDen = 0;
    char PictType = '?';
    bool Interlaced = false, TopFieldFirst = false;
    int RepeatPict = 0;
};

// Appends the record of one frame to Out.
void AppendFrameRecord(const FrameDescription& Frame, const FrameStats& Stats, std::string& Out);

// The shortest text that reads back as the same double, in the C locale ("16", "0.5",
// "1e-06").
void AppendShortest(double Value, std::string& Out);
