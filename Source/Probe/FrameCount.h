// The number of video frames the statistics run gives for a file, found without decoding and,
// where the container allows, without reading the pictures:
// - MOV/MP4 with a sample table, and AVI with an index that covers the file: the demuxer's
//   index entries, less those an edit list discards;
// - Matroska: the block headers of the clusters, read a few bytes each (MatroskaBlocks.h);
// - raw DV: the file size over the size of one frame;
// - anything else, and any of the above when the file does not bear its index out: the video
//   packets as the demuxer delivers them (the other streams discarded).
// Every way drops what a decoder cannot start from (the packets before the first key frame)
// and what the decoder discards (edit lists; MPEG-1/2 B-pictures that lean on a picture
// before the cut). The count a header claims is never taken.
#pragma once

#include <cstdint>

class MediaInput;

struct VideoFrameCount {
    enum class Way { None, Index, MatroskaBlocks, FrameSize, Packets };
    int64_t Frames = 0;
    // Span of the counted frames, in the stream's time base: the earliest time and the
    // latest, presentation times but from an index (decoding times); AV_NOPTS_VALUE where
    // the frames carry no times.
    int64_t FirstPts = INT64_MIN, LastPts = INT64_MIN;
    Way How = Way::None;
};

// True when CountFrames reads every video packet of Input (no index or block walk serves its
// container): as costly as reading the whole file.
bool CountReadsEveryPacket(const MediaInput& Input);

// Counts the frames of Input's video stream. Reads from the input (seeking it), so it comes
// after everything else that needs the input's position.
VideoFrameCount CountFrames(MediaInput& Input);

// The duration to print for the video stream, seconds: the container's where it agrees with
// the counted frames, else the frames' own: from the stream's start to the end of the last
// counted frame (count x frame duration where they carry no times). -1 when neither is known.
double VideoDuration(const MediaInput& Input, const VideoFrameCount& Count);
