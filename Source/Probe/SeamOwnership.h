// Which frames a segment's decoder gives are the segment's own, where leading pictures
// (SegmentCutter.h) sit at its seams. Frames are told apart by the packet that held their
// picture (the decoder hands each frame the reordered_opaque set before that packet was
// sent). A segment owns the pictures of its packets but those of its own leading pictures,
// which the segment before owns, and the pictures of the next segment's leading pictures,
// which its decoder is given after its own packets. The starting point after it (packet End)
// it decodes too, but does not own.
//
// Its decoder's picture of that starting point and the next segment's own are compared before
// the next segment's frames are written (SamePicture): the next decoder, fresh at the
// starting point, lacks the picture before it, and a damaged starting point would be
// concealed differently; the run then stops rather than write other records than the one
// decoder of the whole stream would.
#pragma once

#include "FFmpegPtr.h"
#include "StatsRun.h"

#include <cstddef>
#include <string>

struct SeamOwnership {
    enum class Owner { Own, Other, Unknown };

    long long First = 0;  // number of the segment's first packet
    size_t Before = 0;    // its leading pictures, after First: the previous segment's
    size_t After = 0;     // the next segment's leading pictures, after End: its own

    bool Any() const { return Before > 0 || After > 0; }
    // Who owns the picture of packet Picture; End is the segment's end (-1 while open).
    Owner OwnerOf(long long Picture, long long End) const;
    // The packet the one decoder of the whole stream would have been given when it gave the
    // first frame drained at the segment's end.
    long long DrainedFrom(long long End) const
    {
        return After > 0 ? End + 1 + (long long)After : End;
    }
};

// True when both pictures hold the same samples in the same format and size.
bool SamePicture(const AVFrame* A, const AVFrame* B);

// Why a run stops when the two decoders of a starting point disagree on its picture.
std::string SeamMismatchText(long long Packet);
// True when Result stopped for that reason.
bool IsSeamMismatch(const StatsRunResult& Result);
// True when Reason is that reason.
bool IsSeamMismatchText(const std::string& Reason);
