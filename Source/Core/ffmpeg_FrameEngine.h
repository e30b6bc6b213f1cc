// Pictures of one video file through the FFmpeg libraries: decoded from the main video stream,
// optionally passed through a filter graph given as text, scaled (stretched) to a fixed size
// and delivered as an RGB image or as the bytes of a JPEG. One request at a time; the open
// file, the decoder state and the pictures it holds persist between requests, so stepping
// forward costs one decode.
//
// Threads: an engine belongs to the thread of its user (the GUI thread for the filtered
// pictures, the worker for the thumbnails) and is never shared; two engines share nothing.
#pragma once

#include "FFmpegPtr.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

class ffmpeg_FrameEngine {
public:
    enum : uint32_t { Output_None = 0, Output_Image = 1, Output_Jpeg = 2 };

    ffmpeg_FrameEngine() = default;
    ~ffmpeg_FrameEngine();
    ffmpeg_FrameEngine(const ffmpeg_FrameEngine&) = delete;
    ffmpeg_FrameEngine& operator=(const ffmpeg_FrameEngine&) = delete;

    // Opens the file, its video decoder and, in Output_Jpeg, the JPEG encoder. On failure
    // every later request finishes without a picture.
    void Open();
    // Positions the file so that the next NextPicture delivers frame Frame (0-based). Without
    // a frame count and duration or a frame rate the frame cannot be found; the request then
    // decodes forward. The filter graph starts afresh: it has seen no picture before Frame.
    void Seek(uint32_t Frame);
    // Delivers the next picture at or after the seek target into Image (Output_Image) or
    // JpegData and JpegSize (Output_Jpeg); none at the end of the file or on a failure.
    void NextPicture();
    // One decoding step: true when the request is finished, with or without a picture.
    bool DecodePacket();
    // Closes the file and frees the decoder, encoder, graph, scaler, frames and packets.
    // Image stays until destruction.
    void Release();

    // Set by the caller before Open, not changed afterwards.
    std::string FileName;     // UTF-8, native separators; always a local file
    std::string FilterGraph;  // libavfilter graph text; empty: no filtering
    int32_t OutputWidth = 0;  // pixels of every delivered picture
    int32_t OutputHeight = 0;
    uint32_t OutputKind = Output_None;
    int32_t DecoderThreads = 1;  // 0: the library's frame and slice threading on every core

    // Results, valid until the next request.
    // Output_Image: RGB888, OutputWidth x OutputHeight, reused for every picture; null before
    // the first picture and after a request that ended in a decoding error or the end of the
    // file. Kept as it was when the graph gave no picture. Owned.
    std::unique_ptr<QImage> Image;
    const uint8_t* JpegData = nullptr;  // Output_Jpeg: the JPEG's bytes, in JpegPacket; or null
    int32_t JpegSize = 0;               // bytes; 0 when none

    // Timestamp of the frame asked for by the last Seek, in the video stream's time base;
    // -1 when no seek has happened since Open.
    int64_t SeekTarget = -1;

    // For tests and benchmarks: decoder work since Open.
    uint64_t SentPacketCount = 0;     // video packets given to the decoder
    uint64_t ReceivedFrameCount = 0;  // pictures received from the decoder

private:
    bool ReadVideoPacket();
    bool SendPacket();
    bool TakePicture();
    bool FilterPicture(AVFrame*& Source);
    bool BuildGraph(const AVFrame& Input);
    bool BuildScaler(const AVFrame& Source);
    void Deliver(const AVFrame& Source);
    void EncodeJpeg();
    void FinishWithoutPicture();
    bool OpenDecoder();
    bool OpenEncoder();
    bool FrameTimestamp(uint32_t Frame, int64_t& Timestamp) const;
    bool SeekTo(int64_t Timestamp);
    bool SeekEarlier();
    int64_t PictureTimestamp();

    FormatInputPtr FormatContext;
    int32_t VideoStreamIndex = -1;
    CodecContextPtr Decoder;
    CodecContextPtr JpegEncoder;
    FramePtr DecodedFrame;
    FramePtr FilteredFrame;  // one filtered picture per delivery, unreferenced after it
    FramePtr ScaledFrame;    // Output_Jpeg: OutputWidth x OutputHeight, with the scaler
    PacketPtr InputPacket;   // the packet not yet accepted by the decoder, if any
    PacketPtr JpegPacket;    // the encoder's output; JpegData points into it
    ScalerPtr Scaler;
    FilterGraphPtr Graph;
    AVFilterContext* BufferSource = nullptr;  // "in", owned by Graph
    AVFilterContext* BufferSink = nullptr;    // "out", owned by Graph
    char BufferSourceArgs[512] = {};

    // What the graph and the scaler were built for: width, height, pixel format.
    int GraphInput[3] = {0, 0, -1};
    int ScalerInput[3] = {0, 0, -1};

    bool Opened = false;
    bool GraphFailed = false;    // the graph could not be built: no more pictures
    bool Draining = false;       // the end of the file was sent to the decoder
    bool TargetPending = false;  // pictures before the target are still to be dropped
    int64_t TargetThreshold = 0; // the lowest timestamp that reaches the target
    int64_t TargetSlack = 0;     // ticks of rounding allowed around the target: 0 or 1
    // A seek has positioned the file and no picture has come out since. Containers without
    // a key-frame index (MPEG-TS, MPEG-PS) may land after the target; the engine then seeks
    // again SeekBack ticks before it, doubling the distance down to SeekPosition's floor,
    // the stream's start.
    bool Landing = false;
    int64_t SeekBack = 0;
    int64_t SeekPosition = 0;  // timestamp the last seek aimed at
    int64_t LastTimestamp = AV_NOPTS_VALUE;  // of the last picture since the seek
    int64_t FrameTicks = 1;                  // a frame's duration in ticks
};
