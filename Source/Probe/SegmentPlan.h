// How the segmented way of RunStats shares the run's cores out: whether to cut the stream at
// all, how many segment decoders of how many threads, how many measuring threads, and the
// shortest segment. Decided once, before any decoding starts, from the cores, the codec and
// the stream's start.
//
// The rule: one core decodes sequentially. Streams with frame threading get a decoder of
// about four threads per four cores. Intra-only streams (every packet of the stream's start a
// starting point) and codecs without frame threading get a decoder of one thread per core and
// segments short enough for sixteen or more per decoder, so that the last segments, decoded
// while other decoders have none left, are a small part of the run; but large pictures of a
// codec whose every picture is cut in slices (ProRes, DNxHD) get a decoder of about four
// slice threads per four cores, each holding one picture at a time, which decodes as fast
// and holds a third of the pictures. The measuring threads are as many as the cores.
#pragma once

#include "StatsRun.h"

#include <cstddef>
#include <string>

class MediaInput;
class PacketSource;

struct SegmentPlan {
    int Cores = 0;            // cores the run may use
    int Workers = 0;          // segment decoders
    int DecoderThreads = 0;   // threads of each segment decoder
    bool SlicesOnly = false;  // the decoders thread slices of a picture, not pictures
    int Measurers = 0;        // measuring threads
    size_t MinPackets = 0;    // shortest segment but the last
    size_t PacketBytes = 0;   // the average packet of the stream's start
};

// Whether segments side by side fit in the run's share of the address space. A run whose
// share is smaller decodes sequentially.
bool SegmentsFit(const MediaInput& Input, int Cores, int Shares);

// Plans the segmented run of Input's video stream. Reads the stream's start from Packets to
// judge it and gives every packet read back. False when the automatic choice
// (Options.How == Automatic) prefers the sequential way.
bool PlanSegments(MediaInput& Input, PacketSource& Packets, const StatsRunOptions& Options,
                  SegmentPlan& Plan);

// Segments read and not yet written that the run holds at most: a few per decoder.
size_t SegmentsInFlight(const SegmentPlan& Plan);

// Bytes of packets read and not yet decoded beyond which the reading thread waits: two of the
// shortest segments per decoder, so that every decoder has its segment while the reader fills
// the next, within 64 MB to 256 MB. What waits here adds to the run's peak memory.
size_t WaitingBytes(const SegmentPlan& Plan);

// The plan in words, for ReportPlan.
std::string DescribePlan(const SegmentPlan& Plan);
