// Owning pointers for FFmpeg objects, one deleter per type, so every object has one destroy
// path. Filter contexts belong to their graph and stay plain pointers.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <new>

struct FormatInputFree {
    void operator()(AVFormatContext* C) const { avformat_close_input(&C); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* C) const { avcodec_free_context(&C); }
};
struct FrameFree {
    void operator()(AVFrame* F) const { av_frame_free(&F); }
};
struct PacketFree {
    void operator()(AVPacket* P) const { av_packet_free(&P); }
};
struct FilterGraphFree {
    void operator()(AVFilterGraph* G) const { avfilter_graph_free(&G); }
};
struct ScalerFree {
    void operator()(SwsContext* S) const { sws_freeContext(S); }
};

using FormatInputPtr = std::unique_ptr<AVFormatContext, FormatInputFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;

// A new reference to Frame's picture; throws std::bad_alloc when there is no memory for it, so
// that a frame is never measured against a missing one.
inline FramePtr CloneFrame(const AVFrame* Frame)
{
    FramePtr Clone(av_frame_clone(Frame));
    if (!Clone)
        throw std::bad_alloc();
    return Clone;
}
