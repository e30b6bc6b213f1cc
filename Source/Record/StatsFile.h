// What a statistics file and its records are: the one rule every reader of them follows (the
// window's load, the basic information of a statistics file opened alone, ferrite-measure's
// completeness check and its report), so that they all count the same frames.
//
// A statistics file starts with the header line (StatsHeader(), then CR LF, or LF alone).
// Its records are the lines after it of the probe's record form: "frame,video," and all
// RecordFieldCount fields, the time stamp a number or "N/A", every statistic a number, the
// line ended by LF with an optional CR before it. Any other line (blank, cut off, with fields
// missing or added) is not a record and is passed over; a last line without its LF is not a
// record either. A file whose first line is not the header line is not a statistics file.
#pragma once

#include "FrameRecord.h"

#include <functional>
#include <string>
#include <string_view>

// The values a record gives: the time stamp (TimeKnown false for "N/A") and the statistics.
struct StatsRecord {
    double Time = 0;
    bool TimeKnown = false;
    double Stats[StatCount] = {};
    // The container's interlaced_frame and top_field_first: 0 or 1, -1 when the field is
    // neither.
    int Interlaced = -1, TopFieldFirst = -1;
};

// True when Line (without its LF; a CR at its end allowed) is the header line.
bool IsStatsHeaderLine(std::string_view Line);

// Reads Line (without its LF; a CR at its end allowed) into Record; false, Record unchanged in
// part, when Line is not a record.
bool ReadStatsRecord(std::string_view Line, StatsRecord& Record);

// Reads the text of a statistics file as it arrives, in pieces of any size, and calls
// OnRecord for every record in order. Lines longer than any record can be are passed over
// without being held.
class StatsFileReader {
public:
    enum class Shape { Undecided, Statistics, NotStatistics };

    explicit StatsFileReader(std::function<void(const StatsRecord&)> OnRecord = {});

    void Feed(std::string_view Bytes);
    // The end of the text: a first line without its LF still decides the shape.
    void Finish();

    // Undecided until the first line has ended (or Finish).
    Shape Kind() const { return Seen; }
    long long Records() const { return Count; }

private:
    void Line(std::string_view Text);

    std::function<void(const StatsRecord&)> OnRecord;
    std::string Pending;    // the start of a line not yet ended
    bool Overlong = false;  // the pending line is too long to be a record: passed over
    bool First = true;
    Shape Seen = Shape::Undecided;
    long long Count = 0;
};

// How reading a statistics file from disk ended.
enum class StatsFileStatus { Read, Missing, NotRegular, Unreadable, NotStatistics };

// Reads the file at Path through a StatsFileReader (OnRecord as there), opening it without
// blocking and refusing anything but a regular file, so a FIFO named like a statistics file
// is never waited on. Records is the number of records (when Read). Error says why for any
// other status, the path first.
StatsFileStatus ReadStatsFile(const std::string& Path,
                              const std::function<void(const StatsRecord&)>& OnRecord,
                              long long& Records, std::string& Error);
