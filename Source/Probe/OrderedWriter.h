// The one writer of both ways of RunStats: frames measured on any thread come to it in frame
// order, and each becomes its record, with its times in seconds from the stream's time 0 and
// its place in the stream, or, when it could not be measured, the stop of the run. Nothing is
// written after the first failure (RecordOutput). Used by the writing thread of the moment
// under the run's lock; Stopped may be asked from any thread.
#pragma once

#include "FFmpegPtr.h"
#include "FrameRecord.h"
#include "RecordOutput.h"

#include <cstdio>
#include <string>

class FrameMeasurer;

// A decoded frame on its way to the output.
struct MeasuredFrame {
    FrameDescription Description;  // all but the times in seconds, which the writer sets
    // The picture to measure and the frame before it with the same geometry (or null); both
    // let go once measured.
    FramePtr Current, Previous;
    FrameStats Stats;
    std::string Unmeasurable;  // why the frame could not be measured; empty when it was
    bool Measured = false;     // measured, or let go unmeasured: ready to write; under the lock
};

// Measures Frame's pictures with Measurer (the calling thread's own) and lets them go.
void MeasureFrame(MeasuredFrame& Frame, FrameMeasurer& Measurer);

class OrderedWriter {
public:
    OrderedWriter(std::FILE* Out, const AVStream* S) : Output(Out), Stream(S) {}

    // Writes the next frame in frame order: its record, or the stop at a frame that could not
    // be measured. Nothing once the run is stopped.
    void Write(MeasuredFrame& Frame);
    // Flushes what Write left unflushed.
    void Flush() { Output.Flush(); }
    // Stops the run for want of memory.
    void OutOfMemory() { Output.OutOfMemory(); }
    // Writes nothing of the next Count frames (RecordOutput::SkipFirst).
    void SkipFirst(long long Count) { Output.SkipFirst(Count); }
    // Stops the run, for Reason, before the next frame.
    void Refuse(const std::string& Reason) { Output.Refuse(Reason); }

    bool Stopped() const { return Output.Stopped(); }
    // The stop and the count into Result.
    void Report(StatsRunResult& Result) const { Output.Report(Result); }

private:
    RecordOutput Output;
    const AVStream* Stream;
    int64_t Start = 0;  // time 0, ticks
    bool StartKnown = false;
    std::string Text;  // the record being written
};
