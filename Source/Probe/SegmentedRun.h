// The segmented way of RunStats: the stream is cut at clean starting points (BoundaryFinder)
// into segments, and several segment decoders, each with its own decoder, decode whole
// segments side by side; the measuring pool (MeasuringPool.h) measures their frames. The records
// are the same bytes the sequential way writes. Where a segment starts with leading pictures
// (SegmentCutter.h), the segment before is given them too and owns their frames; which frames
// a decoder gives are its segment's own, and the check of the picture both decoders give of
// the start: SeamOwnership.h.
//
// Threads: the calling thread reads the packets, cuts them into segments and hands each
// packet to its segment as it comes (no second reading of the file). Each segment worker
// takes the next segment, decodes it to its end and drains the decoder, and queues each frame
// with the frame before it in the segment. The measuring threads, one per core the run may
// use, take queued frames in any order. The first frame of a segment waits for the last frame
// of the previous segment: when the segment comes to be written, it is queued ahead of the
// others. Records are written in order, under one lock, by whichever thread makes the next
// one writable; the records of the segment being written stream out as they are made.
// Memory stays bounded: a few segments in flight, a cap on the packets waiting to be decoded
// (the reading thread waits when either is full) and a few queued frames per measuring thread
// (a worker waits when the queue is full).
//
// How many decoders of how many threads, and how short a segment may be: SegmentPlan.h.
#pragma once

#include "StatsRun.h"

class AudioStage;
class MediaInput;
class PacketSource;

// Runs the segmented way and fills Result. False, with nothing written and every packet read
// given back to Packets, when the automatic choice (Options.How == Automatic) prefers the
// sequential way, or when the segment decoders cannot be opened. Audio: the stage that
// measures the sound (null: none), which the run's writer finishes.
bool RunSegmented(MediaInput& Input, PacketSource& Packets, std::FILE* Out,
                  const StatsRunOptions& Options, StatsRunResult& Result, AudioStage* Audio);
