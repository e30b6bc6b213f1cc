// Filling a FrameDescription from a decoded frame, in two steps: what the frame says in
// ticks of the stream's time base (any thread, as soon as the frame is decoded), then the
// times in seconds, which need the stream's time 0 and the frame's place in the stream (the
// thread that writes the records, in frame order).
#pragma once

#include "FFmpegPtr.h"
#include "FrameRecord.h"

// Everything but the times in seconds; the duration's time is filled too.
FrameDescription DescribeFrame(const AVFrame* Frame, const AVStream* Stream);

// The time 0 of the stream's records: its start time, or else the first frame's timestamp.
int64_t TimeZero(const AVStream* Stream, int64_t FirstBestEffort);

// Fills the times in seconds from Start (time 0, ticks). A frame without timestamp takes the
// place of frame Index (counted from 0) by its number (IndexFrameSeconds, StreamTiming.h).
void SetFrameTimes(FrameDescription& Frame, const AVStream* Stream, int64_t Start, long long Index);

// True when measuring A against B is meaningful: same size and pixel format.
bool SameGeometry(const AVFrame* A, const AVFrame* B);

// The timestamp libavcodec gives a frame as best_effort_timestamp, worked out again from each
// frame's pts and pkt_dts in presentation order, for frames that several decoders made: the
// library keeps counts of timestamps that went backwards across all the frames of a decoder.
class TimestampGuess {
public:
    // Pts and Dts in ticks, INT64_MIN when unknown; returns the best-effort timestamp.
    int64_t Next(int64_t Pts, int64_t Dts);

private:
    int64_t LastPts = INT64_MIN, LastDts = INT64_MIN;
    long long FaultyPts = 0, FaultyDts = 0;
};
