// The statistics record format, written by the probe and read by the window and the batch
// tool, in one place.
//
// A frame record is one line of 45 comma-separated fields and a line feed:
//   0 "frame"              8 best_effort_timestamp   15 pix_fmt
//   1 "video"              9 duration (ticks)        16 sample_aspect_ratio (N:D)
//   2 stream_index        10 duration_time (s)       17 pict_type (I, P, B, ...)
//   3 key_frame (0/1)     11 pkt_pos (bytes)         18 interlaced_frame (0/1)
//   4 pts (ticks)         12 pkt_size (bytes)        19 top_field_first (0/1)
//   5 pkt_dts (ticks)     13 width                   20 repeat_pict
//   6 pts_time (s)        14 height                  21..44 the 24 statistics
//   7 pkt_dts_time (s)
// Times in seconds count from the start of the stream; ticks are in the stream's time base.
// Unknown values are "N/A". Numbers are written and read in the C locale, whatever the
// process's locale.
//
// The statistics file of a video (its path followed by StatsFileSuffix) is the header line
// (StatsHeader, then CR LF) followed by the records.
#pragma once

#include "FrameStats.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The statistics file of a video is its path followed by this.
extern const char* const StatsFileSuffix;  // ".ferrite.csv"

// Index of the time-stamp field and of the first statistic in a frame record, and the number
// of fields.
constexpr int RecordTimeField = 6;
constexpr int RecordInterlacedField = 18;
constexpr int RecordTopFirstField = 19;
constexpr int RecordFirstStatField = 21;
constexpr int RecordFieldCount = RecordFirstStatField + StatCount;
static_assert(RecordFieldCount == 45, "a frame record has 45 fields");

// Index of statistic S in a frame record.
constexpr int RecordStatField(int S)
{
    return RecordFirstStatField + S;
}

// The header line of a statistics file, without its line end: 21 commas, then the names of
// the statistics separated by commas (145 bytes).
const std::string& StatsHeader();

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

// True when Line (without its line end) is a frame record: it starts with "frame,".
bool IsFrameRecord(std::string_view Line);

// The fields of a record (without its line end), in order; a line without a comma is one
// field. The views point into Line.
std::vector<std::string_view> SplitRecord(std::string_view Line);

// Calls Use(Index, Field) for each field of the record [Begin, End) in order, stopping after
// RecordFieldCount fields; a record without any comma is one field, given as index 0.
template <typename UseField>
void ForEachRecordField(const char* Begin, const char* End, UseField&& Use)
{
    int Index = 0;
    const char* Start = Begin;
    for (const char* P = Begin;; ++P) {
        if (P != End && *P != ',')
            continue;
        Use(Index, Start, P);
        if (P == End || ++Index >= RecordFieldCount)
            return;
        Start = P + 1;
    }
}

// Converts the number at the start of [Begin, End) like the C library's atof in the C locale,
// limited to decimal notation: white space, an optional sign, digits with an optional point
// and exponent; conversion stops at the first byte that does not fit. No number ("N/A",
// "inf", "nan", hexadecimal, an empty field) or one too large to represent gives 0.0.
double ReadNumber(const char* Begin, const char* End);
inline double ReadNumber(std::string_view Field)
{
    return ReadNumber(Field.data(), Field.data() + Field.size());
}

// True for a field that says its value is unknown.
inline bool IsNotAvailable(std::string_view Field)
{
    return Field == "N/A";
}
