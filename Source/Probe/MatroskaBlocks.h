// Two walks of a Matroska file's elements (through EbmlReader). The frames of one track,
// counted from the block headers: the file's elements are walked (Segment, Cluster, SimpleBlock,
// BlockGroup and its Block) reading only each element's header and the first bytes of each block
// (track number, time, flags, lacing), and seeking past the payloads. Clusters of unknown size end
// at the next top-level element.
#pragma once

#include <cstdint>
#include <string>

struct MatroskaTally {
    int64_t Frames = 0;  // frames of the track from its first key frame on
    int64_t FirstTime = INT64_MAX, LastTime = INT64_MIN;  // block times of those, in ticks
                                                          // of the segment's time scale
};

// Counts the frames of the video track of the file at Path (its Tracks element must come
// before the clusters and hold one video track). False when the walk meets anything it does
// not expect (an unknown element in a cluster, a size past its parent, a block cut off by the
// end of the file, no or several video tracks): the caller then demuxes instead.
bool CountMatroskaBlocks(const std::string& Path, MatroskaTally& Tally);

// Whether a Matroska file ends inside an element its structure declares: the Segment, or one
// of its children (a Cluster), runs past the end of the file, or a child's header is cut off
// or unreadable (bytes zeroed). Only element headers are read, one per top-level element.
// False when the sizes are unknown (a live or piped file) from there on, or the file cannot
// be read.
bool MatroskaEndsInsideAnElement(const std::string& Path);
