// Decides which packets of a video stream are clean starting points: packets from which a
// fresh decoder, opened from the stream's codec parameters, gives exactly the pictures that
// decoding the stream from its start gives. Only what the packet and the packets before it
// show is judged here; the caller adds what needs the packets after it (leading pictures).
//
// Clean starting points are undamaged key packets holding an IDR picture (H.264 NAL type 5,
// HEVC types 19 and 20), undamaged key packets of intra-only codecs, undamaged key packets of
// FFV1 whose picture is a key frame (one that resets every state of the decoder; a container
// without an index marks every FFV1 packet key), and undamaged key packets of MPEG-2 video
// whose I-picture opens a group of pictures after a sequence header (intra-only IMX has one
// at every picture). An MPEG-2 group may be open: B-pictures right after its I-picture that
// show before it (leading pictures) refer to the group before; the cutter gives those to the
// previous segment's decoder (SegmentCutter.h). No other codec is ever cut. A stream stops being
// cut for good once it shows anything that makes a fresh decoder unlike the running one: an old
// x264 version note (the decoder works around that encoder's bugs), a change of codec parameters in
// a packet, or a palette.
//
// Threads: one object per stream, fed every packet in decoding order by one thread.
#pragma once

#include "FFmpegPtr.h"

#include <cstddef>
#include <cstdint>

class BoundaryFinder {
public:
    explicit BoundaryFinder(const AVCodecParameters* Parameters);

    // True when the stream's codec can be cut at all.
    bool Cuttable() const { return Kind != Codec::None; }

    // Reads Packet, the next packet in decoding order; true when decoding may start there.
    bool IsStart(const AVPacket* Packet);

    // True when a start may be followed by leading pictures, which the previous segment's
    // decoder decodes (MPEG-2 open groups of pictures).
    bool MayLead() const { return Kind == Codec::Mpeg2; }
    // True when Packet holds an MPEG-2 B-picture: a picture no other refers to.
    static bool HoldsBPicture(const AVPacket* Packet);

private:
    enum class Codec { None, H264, Hevc, IntraOnly, Ffv1, Mpeg2 };

    // What the NAL units of one packet hold.
    struct Units {
        bool Idr = false;
        bool ParameterSets[3] = {};  // H.264: SPS, PPS, -; HEVC: VPS, SPS, PPS
        bool Readable = true;        // false when the packet does not parse as NAL units
    };

    bool OpensGop(const AVPacket* Packet);
    Units ReadUnits(const AVPacket* Packet);
    void ReadUnit(const uint8_t* Data, size_t Size, Units& Found);
    void ReadEncoderNote(const uint8_t* Data, size_t Size);

    Codec Kind = Codec::None;
    int LengthSize = 0;       // bytes of the NAL length prefix; 0 for start codes (Annex B)
    bool InBandSets = false;  // a parameter set has been seen in a packet
    bool Stopped = false;     // the rest of the stream is not cut
};
