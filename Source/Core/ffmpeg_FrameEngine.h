// Pictures of one video file through the FFmpeg libraries: decoded from the main video stream,
// optionally passed through a filter graph given as text, scaled (stretched) to a fixed size
// and delivered as an RGB image or as the bytes of a JPEG. One request at a time; the open
// file, the decoder state and the pictures it holds persist between requests, so stepping
// forward costs one decode.
//
// The file is opened through MediaInput, with the probe's guards: a file the probe refuses
// gives no picture here either.
//
// Threads: an engine belongs to the thread of its user (the GUI thread for the filtered
// pictures, the worker for the thumbnails) and is never shared; two engines share nothing.
#pragma once

#include "FFmpegPtr.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

class ffmpeg_FrameEngine {
public:
    enum : uint32_t { Output_None = 0, Output_Image = 1, Output_Jpeg = 2 };

    ffmpeg_FrameEngine();
    ~ffmpeg_FrameEngine();
    ffmpeg_FrameEngine(const ffmpeg_FrameEngine&) = delete;
    ffmpeg_FrameEngine& operator=(const ffmpeg_FrameEngine&) = delete;

    // Opens the file, its video decoder and, in Output_Jpeg, the JPEG encoder. On failure
    // every later request finishes without a picture.
    void Open();
    // Positions the file so that the next NextPicture delivers frame Frame (0-based), the
    // Frame-th picture the decoder gives from the start of the file. Its time is FrameTime's
    // when that knows it, else Frame periods of the frame rate after the stream's start (exact
    // up to the first dropped frame or gap); the first picture within half a frame of that
    // time is delivered. Without either time the request decodes forward. The filter graph
    // starts afresh: it has seen no picture before Frame.
    void Seek(uint32_t Frame);
    // Delivers the next picture at or after the seek target into Image (Output_Image) or
    // JpegData and JpegSize (Output_Jpeg); none at the end of the file or on a failure. A
    // packet the decoder refuses, or a picture it fails to give, is passed over as the probe
    // does, so the pictures keep the probe's numbering.
    void NextPicture();
    // One decoding step: true when the request is finished, with or without a picture.
    bool DecodePacket();
    // Closes the file and frees the decoder, encoder, graph, scaler, frames and packets.
    // Image stays until destruction.
    void Release();

    // Set by the caller before Open, not changed afterwards.
    std::string FileName;     // the name's bytes as the file system holds them; a local file
    std::string FilterGraph;  // libavfilter graph text; empty: no filtering
    int32_t OutputWidth = 0;  // pixels of every delivered picture
    int32_t OutputHeight = 0;
    uint32_t OutputKind = Output_None;
    int32_t DecoderThreads = 1;  // 0: the library's frame and slice threading on every core
    // Output_Image: every picture is delivered at its own size after the graph, in pixels as
    // they are stored (not stretched by the sample aspect ratio); OutputWidth and OutputHeight
    // are not used.
    bool OwnSize = false;
    // Keeps the decoded picture behind the last delivered Image, before the graph, for
    // SourceSample.
    bool KeepSource = false;
    // The time of frame Frame in seconds from the stream's start, as the statistics record
    // it (a record's presentation time); false while it is not known. Called by Seek on the
    // engine's thread; empty: the frame rate alone places the frames.
    std::function<bool(uint32_t Frame, double& Seconds)> FrameTime;

    // Results, valid until the next request.
    // Output_Image: RGB888, OutputWidth x OutputHeight, reused for every picture; null before
    // the first picture and after a request that ended in a decoding error or the end of the
    // file. Kept as it was when the graph gave no picture. Owned.
    std::unique_ptr<QImage> Image;
    const uint8_t* JpegData = nullptr;  // Output_Jpeg: the JPEG's bytes, in JpegPacket; or null
    int32_t JpegSize = 0;               // bytes; 0 when none
    // The last request took a picture from the decoder, whether or not it could be delivered
    // (false at the end of the file, or when the graph failed).
    bool PictureDecoded = false;
    // Time of the picture the last request took from the decoder, in seconds from the
    // stream's start, on the statistics' clock (a record's presentation time): the label for
    // the picture shown. NaN when it took none or the picture has no timestamp.
    double PictureSeconds = std::numeric_limits<double>::quiet_NaN();

    // The picture behind the last delivered Image or JPEG, after the graph and before the
    // scaler: its size in pixels and its sample aspect ratio (width of a pixel over its
    // height: 1 when the source tells none). 0 x 0 before the first picture.
    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    double PictureSampleAspect = 1;
    // Whether the decoded picture behind it says it is interlaced, bottom field first.
    bool PictureBottomFirst = false;

    // The samples at pixel (X, Y) of the decoded source picture behind the last delivered
    // Image (KeepSource), in the source's own codes: for a YUV or grey picture Y, U, V (a
    // grey one has Count 1), for an RGB one R, G, B; Depth is the bits of the first component.
    // False without such a picture, outside it, or for a picture without plain samples
    // (PixelFormat::PlainSamples: hardware, palette, bit-packed, Bayer, XYZ, floating point).
    struct Sample {
        int Count = 0;
        int Values[3] = {};
        int Depth = 0;
        bool Rgb = false;
    };
    bool SourceSample(int X, int Y, Sample& Out) const;
    int32_t SourceWidth() const;  // of that picture; 0 without one
    int32_t SourceHeight() const;

    // Timestamp of the frame asked for by the last Seek, in the video stream's time base;
    // -1 when no seek has happened since Open.
    int64_t SeekTarget = -1;

    // For tests and benchmarks: decoder work since Open.
    uint64_t SentPacketCount = 0;     // video packets given to the decoder
    uint64_t ReceivedFrameCount = 0;  // pictures received from the decoder

private:
    // Everything that lives from Open to Release; Release drops it whole.
    struct OpenFile;

    bool ReadVideoPacket();
    bool SendPacket();
    bool TakePicture();
    bool FilterPicture(AVFrame*& Source);
    bool BuildGraph(const AVFrame& Input);
    bool BuildScaler(const AVFrame& Source);
    void Deliver(const AVFrame& Source);
    void EncodeJpeg();
    void FinishWithoutPicture();
    bool OpenEncoder();
    bool FrameTimestamp(uint32_t Frame, int64_t& Timestamp) const;
    int64_t StreamStart() const;
    bool SeekTo(int64_t Timestamp);
    bool SeekEarlier();
    int64_t PictureTimestamp();

    std::unique_ptr<OpenFile> File;  // null when closed, or when Open failed
};
