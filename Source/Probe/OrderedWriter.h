// The one writer of both ways of RunStats: frames measured on any thread come to it in frame
// order, and each becomes its record, with its times in seconds from the stream's time 0 and
// its place in the stream, or, when it could not be measured, the stop of the run. Nothing is
// written after the first failure (RecordOutput). Used by the writing thread of the moment
// under the run's lock; Stopped may be asked from any thread.
//
// With the measures beyond the 24 values, each record is written with its "extra," line once
// the next frame is measured, since a frame's field order is judged from the next frame's
// sums too (JudgeFields): the writer holds the frame until then. The last frame, and the frame
// before a stop, is judged alone; the frame before a seam mismatch is dropped instead, so that
// the one decoder that goes on from there writes it as a sequential run does.
//
// With the sound (AudioStage.h), each record is followed by its "audio," line, the measures of
// the sound over the frame's interval of time, from its time to the next frame's (the last
// frame's: to one frame duration after it): the writer holds each frame until the next one
// comes, asks the stage for its interval, and holds its record, with its "extra," line, until
// the stage has measured it. The "audio-stream," lines go before the first record, the
// "audio-summary," lines after the last. After a stop at a frame that cannot be measured,
// the records that still wait for their sound are written with it not measured.
#pragma once

#include "ExtraStats.h"
#include "FFmpegPtr.h"
#include "FrameRecord.h"
#include "RecordOutput.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

class AudioStage;
class FrameMeasurer;

// A decoded frame on its way to the output.
struct MeasuredFrame {
    FrameDescription Description;  // all but the times in seconds, which the writer sets
    // The picture to measure and the frame before it with the same geometry (or null); both
    // let go once measured.
    FramePtr Current, Previous;
    FrameStats Stats;
    ExtraStats Extra;          // the measures beyond the 24 values, when the run makes them
    std::string Unmeasurable;  // why the frame could not be measured; empty when it was
    bool Measured = false;     // measured, or let go unmeasured: ready to write; under the lock
};

// Measures Frame's pictures with Measurer (the calling thread's own), with the measures beyond
// the 24 values when Extra, and lets them go.
void MeasureFrame(MeasuredFrame& Frame, FrameMeasurer& Measurer, bool Extra);

class OrderedWriter {
public:
    // With Extra, the frames' "extra," lines too; with Audio, the sound's lines.
    OrderedWriter(std::FILE* Out, const AVStream* S, bool Extra = false,
                  AudioStage* Audio = nullptr)
        : Output(Out), Stream(S), WithExtra(Extra), Sound(Audio)
    {
    }

    // Has the sound's stage write the records whose sound it measured as soon as it has,
    // under RunLock, the run's lock.
    void FollowSound(std::mutex& RunLock);

    // Whether the run measures and writes the measures beyond the 24 values.
    bool Extra() const { return WithExtra; }

    // Writes the next frame in frame order: its record (with the measures, the record of the
    // frame before it and that one's extra line), or the stop at a frame that could not be
    // measured. Nothing once the run is stopped.
    void Write(MeasuredFrame& Frame);
    // Flushes what Write left unflushed.
    void Flush() { Output.Flush(); }
    // No frame follows: writes the frame held for its next one, waits (Guard, the run's lock,
    // let go meanwhile) for the sound of the records that wait for it, writes them and the
    // sound's summary, and flushes.
    void Finish(std::unique_lock<std::mutex>& Guard);
    // Stops the run for want of memory.
    void OutOfMemory() { Output.OutOfMemory(); }
    // Writes nothing of the next Count frames (RecordOutput::SkipFirst).
    void SkipFirst(long long Count) { Output.SkipFirst(Count); }
    // Stops the run, for Reason, before the next frame.
    void Refuse(const std::string& Reason);

    bool Stopped() const { return Output.Stopped(); }
    // The stop and the count into Result.
    void Report(StatsRunResult& Result) const { Output.Report(Result); }

private:
    // Writes the held frame's record and extra line, its fields judged with Next, the sums of
    // the frame after it (null: none, or one not compared with it); with the sound, its
    // interval ends at NextTime, the next frame's time (NaN: none).
    void WriteHeld(const FieldSums* Next, double NextTime);
    // Asks the sound of the interval [Begin, End).
    void AskSound(double Begin, double End);
    // Writes the records whose sound is measured, each with its line.
    void WriteSounded();
    // Writes one record with its sound's line, the "audio-stream," lines before the first.
    void WriteWithSound(const std::string& Record, const std::string& Line);

    RecordOutput Output;
    const AVStream* Stream;
    const bool WithExtra;
    int64_t Start = 0;  // time 0, ticks
    bool StartKnown = false;
    std::string Text;  // the record being written
    // With the measures or the sound: the frame whose record waits for the next frame.
    bool Holding = false;
    std::string HeldText;
    ExtraStats Held;
    double HeldTime = 0, HeldDuration = 0;
    // With the sound: the records that wait for it, in order; where the last interval ended.
    AudioStage* const Sound;
    std::deque<std::string> Unsounded;
    double AskedEnd = 0;
    bool HeaderWritten = false, SoundFinished = false;
};
