// The answer to the "-show_frames" invocation: decodes the video stream and writes one
// record per decoded frame, in presentation order.
//
// Two ways give the same bytes. Sequential: the calling thread demuxes and decodes (the
// decoder runs its own frame and slice threads). Both ways measure on the one pool of
// measuring threads (MeasuringPool.h), one per core the process may use (CpuAllowance.h), and
// write through the one writer (OrderedWriter.h): records in frame order, by whichever
// thread completes the next one, under the run's lock, flushed at least every 10 records, so
// a reader sees progress. Segmented
// (SegmentedRun.h, planned by SegmentPlan.h): independent stretches of the stream are decoded
// and measured side by side by several decoders.
#pragma once

#include <cstdio>
#include <string>

class MediaInput;

struct StatsRunOptions {
    enum class Way { Automatic, Sequential, Segmented };
    // Automatic cuts the stream when the run's cores (Cores) are enough and the stream's
    // start shows clean places to cut. Segmented cuts wherever the stream allows, whatever
    // the machine; a stream without clean places is then one segment.
    Way How = Way::Automatic;
    int Cores = 0;              // cores the run may use; 0: those of the process
    int Threads = 0;            // measuring threads; 0: one per core
    int Workers = 0;            // segment decoders; 0 chooses from the cores
    int DecoderThreads = 0;     // threads of each segment decoder; 0 chooses from the cores
    int MinSegmentPackets = 0;  // shortest segment but the last; 0 chooses
    // Runs side by side in this process that share its address space limit (MemoryAllowance.h)
    int MemoryShares = 1;
    // The measures beyond the 24 values too: each record is followed by its "extra," line
    // (MeasuresFile.h). Without, the output is the records alone.
    bool Extra = false;
    // The sound too: every audio stream is decoded in the same read and measured over each
    // frame's interval; each record (and its "extra," line) is followed by its "audio," line,
    // with the "audio-stream," lines before the first and the "audio-summary," lines after the
    // last (AudioMeasures.h). A file without audio streams gives the records alone.
    bool Audio = false;
};

struct StatsRunResult {
    // Why the run stopped before the end of the stream: a frame that cannot be measured, an
    // output that takes no more, or no memory left to decode or measure a frame. Reason says
    // it for the user ("cannot measure pixel format xyz", "cannot write the output: No space
    // left on device", "out of memory"). The records written before the stop are whole; none
    // is written after it.
    enum class Stop { None, Unmeasurable, Output, OutOfMemory };
    Stop Stopped = Stop::None;
    std::string Reason;
    long long FramesWritten = 0;
    bool ReadError = false;  // the file ended with an error rather than at its end
    long long Segments = 0;  // segments decoded apart; 0 when decoded sequentially
};

// Measures every frame of Input's video stream and writes the records to Out. Every write and
// flush of Out is checked; the first that fails stops the run. Under an address space limit
// the threads are those whose pictures fit in the run's share of it (fewer than the cores,
// then decoded sequentially), and a run that still lacks memory stops as OutOfMemory.
StatsRunResult RunStats(MediaInput& Input, std::FILE* Out, const StatsRunOptions& Options = {});

// With FERRITE_PROBE_PLAN set in the environment, writes "ffprobe: plan: " and Plan (the
// cores counted and the threads chosen) to standard error, for tests that check what a run
// under a CPU affinity or quota starts.
void ReportPlan(const std::string& Plan);
