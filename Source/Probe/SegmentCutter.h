// Cuts the packet stream into segments as the packets come, at clean starting points that
// the packets after them confirm. A starting point K (BoundaryFinder) becomes a cut when
// every packet since the starting point before it and up to the next starting point has a pts
// (one before that starting point shows before it, and so before K), every packet before K
// shows before K (pts below K's), and no packet from K to the next starting
// point shows before K, but leading pictures where the finder allows them: B-pictures right
// after K, each showing after every packet before K. Until the next starting point arrives,
// the packets from K are held; when K is refused, or the segment before it is still shorter
// than the shortest allowed, they join the current segment. Held packets past a cap join it
// too.
//
// Leading pictures refer to the picture before K, which a fresh decoder started at K lacks:
// their frames belong to the segment before K. Its decoder is given K and the leading
// packets after its own (SegmentSink::Leading), and decodes them as the one decoder of the
// whole stream does; the decoder of K's segment decodes them too (or skips them) and drops
// their frames.
//
// Threads: used by the reading thread only.
#pragma once

#include "BoundaryFinder.h"

#include <cstdint>
#include <vector>

// Where the cut packets go.
class SegmentSink {
public:
    virtual ~SegmentSink() = default;
    // A new segment starts with the packet numbered First (counted from 0 in the stream).
    virtual void Begin(long long First) = 0;
    // Called just before Begin when the packet First is followed by Count leading pictures:
    // the packets First to First + Count go to the segment before it too.
    virtual void Leading(size_t /*Count*/) {}
    // The next packet of the current segment.
    virtual void Append(PacketPtr Packet) = 0;
};

class SegmentCutter {
public:
    SegmentCutter(const AVCodecParameters* Parameters, SegmentSink& Sink, size_t MinPackets);

    // Takes the next packet in decoding order; Number counts packets from 0.
    void Add(PacketPtr Packet, long long Number);
    // No packet follows.
    void Finish();

private:
    // Timestamps seen over a run of packets.
    struct Span {
        long long First = 0;
        size_t Packets = 0;
        bool AllPts = true;
        int64_t MinPts = INT64_MAX, MaxPts = INT64_MIN;
        void Take(const AVPacket* Packet);
        void Join(const Span& Other);
    };

    void Settle();
    void Merge();
    size_t LeadingPictures() const;

    BoundaryFinder Finder;
    SegmentSink& Output;
    const size_t MinPackets;
    Span Current;  // the segment being filled, sent on to Output
    Span Held;     // from the last starting point, not yet confirmed
    std::vector<PacketPtr> HeldPackets;
    size_t HeldBytes = 0;
    bool Holding = false;
    bool Started = false;
};
