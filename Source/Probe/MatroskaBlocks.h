// The frames of one Matroska track, counted from the block headers: the file's elements are
// walked (Segment, Cluster, SimpleBlock, BlockGroup and its Block) reading only each element's
// header and the first bytes of each block (track number, time, flags, lacing), and seeking
// past the payloads. Clusters of unknown size end at the next top-level element.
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
