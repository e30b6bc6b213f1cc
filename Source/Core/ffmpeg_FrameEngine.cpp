#include "ffmpeg_FrameEngine.h"

#include "GraphTranslation.h"
#include "MediaInput.h"
#include "PixelFormat.h"
#include "SampleDepth.h"
#include "StreamTiming.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Errors in a row from the decoder's output beyond which it is taken to have no more pictures
// until its next packet: the probe's bound.
constexpr int MaxReceiveErrors = 64;

constexpr double NoTime = std::numeric_limits<double>::quiet_NaN();

// The same layout without the deprecated full-range tag; Full tells whether it had it.
AVPixelFormat WithoutJpegRange(AVPixelFormat Format, bool& Full)
{
    Full = true;
    switch (Format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        Full = false;
        return Format;
    }
}

bool SameInput(const int (&Built)[3], const AVFrame& Frame)
{
    return Built[0] == Frame.width && Built[1] == Frame.height && Built[2] == Frame.format;
}

void RememberInput(int (&Built)[3], const AVFrame& Frame)
{
    Built[0] = Frame.width;
    Built[1] = Frame.height;
    Built[2] = Frame.format;
}

}  // namespace

struct ffmpeg_FrameEngine::OpenFile {
    explicit OpenFile(const MediaInputLimits& Limits) : Input(Limits) {}

    MediaInput Input;                   // the container, the video stream and its decoder
    AVFormatContext* Format = nullptr;  // Input's
    AVCodecContext* Decoder = nullptr;  // Input's
    int VideoStreamIndex = -1;
    CodecContextPtr JpegEncoder;
    FramePtr DecodedFrame = FramePtr(av_frame_alloc());
    FramePtr FilteredFrame = FramePtr(av_frame_alloc());  // one filtered picture per delivery,
                                                          // unreferenced after it
    FramePtr HeldSource = FramePtr(av_frame_alloc());     // KeepSource: the picture being
                                                          // delivered, before the graph
    FramePtr ShownSource = FramePtr(av_frame_alloc());    // KeepSource: the one last delivered
    bool Delivered = false;                               // the last Deliver gave a picture
    FramePtr ScaledFrame;  // Output_Jpeg: OutputWidth x OutputHeight, with the scaler
    PacketPtr InputPacket = PacketPtr(av_packet_alloc());  // the packet not yet accepted by
                                                           // the decoder, if any
    PacketPtr JpegPacket = PacketPtr(av_packet_alloc());   // the encoder's output; JpegData
                                                           // points into it
    ScalerPtr Scaler;
    FilterGraphPtr Graph;
    AVFilterContext* BufferSource = nullptr;  // "in", owned by Graph
    AVFilterContext* BufferSink = nullptr;    // "out", owned by Graph
    char BufferSourceArgs[512] = {};

    // What the graph and the scaler were built for: width, height, pixel format.
    int GraphInput[3] = {0, 0, -1};
    int ScalerInput[3] = {0, 0, -1};

    bool GraphFailed = false;     // the graph could not be built: no more pictures
    bool Draining = false;        // the end of the file was sent to the decoder
    bool TargetPending = false;   // pictures before the target are still to be dropped
    int64_t TargetThreshold = 0;  // the lowest timestamp that reaches the target
    int64_t TargetSlack = 0;      // ticks allowed on either side of the target: under half a frame
    // A seek has positioned the file and no picture has come out since. Containers without
    // a key-frame index (MPEG-TS, MPEG-PS) may land after the target; the engine then seeks
    // again SeekBack ticks before it, doubling the distance down to SeekPosition's floor,
    // the stream's start.
    bool Landing = false;
    int64_t SeekBack = 0;
    int64_t SeekPosition = 0;                // timestamp the last seek aimed at
    int64_t LastTimestamp = AV_NOPTS_VALUE;  // of the last picture since the seek
    int64_t FrameTicks = 1;                  // a frame's duration in ticks
    int ReceiveErrors = 0;  // failed pictures in a row since the last picture or packet
};

ffmpeg_FrameEngine::ffmpeg_FrameEngine() = default;

ffmpeg_FrameEngine::~ffmpeg_FrameEngine()
{
    Release();
}

void ffmpeg_FrameEngine::Open()
{
    Release();
    SeekTarget = -1;
    PictureDecoded = false;
    PictureSeconds = NoTime;
    PictureWidth = PictureHeight = 0;
    PictureSampleAspect = 1;
    PictureBottomFirst = false;
    SentPacketCount = 0;
    ReceivedFrameCount = 0;
    if (OutputKind != Output_Image && OutputKind != Output_Jpeg)
        return;
    const bool Sized = OwnSize && OutputKind == Output_Image;
    if (!Sized && (OutputWidth <= 0 || OutputHeight <= 0))
        return;

    MediaInputLimits Limits;
    Limits.DecoderThreads = DecoderThreads >= 0 ? DecoderThreads : 1;
    auto Opening = std::make_unique<OpenFile>(Limits);
    OpenFile& F = *Opening;
    if (!F.Input.Open(FileName) || !F.Input.OpenDecoder())
        return;
    F.Format = F.Input.Format();
    F.Decoder = F.Input.Decoder();
    F.VideoStreamIndex = F.Input.VideoIndex();
    if (!F.DecodedFrame || !F.FilteredFrame || !F.InputPacket || !F.JpegPacket || !F.HeldSource ||
        !F.ShownSource)
        return;
    File = std::move(Opening);
    if (OutputKind == Output_Jpeg && !OpenEncoder())
        File.reset();
}

bool ffmpeg_FrameEngine::OpenEncoder()
{
    const AVCodec* Codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!Codec)
        return false;
    CodecContextPtr& JpegEncoder = File->JpegEncoder;
    JpegEncoder.reset(avcodec_alloc_context3(Codec));
    if (!JpegEncoder)
        return false;
    // The rate control spends its default bit rate per frame of the stream's rate.
    const AVRational Rate = StreamFrameRate(*File->Input.VideoStream());
    JpegEncoder->time_base = Rate.num > 0 ? av_inv_q(Rate) : AVRational{1, 25};
    JpegEncoder->qmax = 12;
    JpegEncoder->width = OutputWidth;
    JpegEncoder->height = OutputHeight;
    JpegEncoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    JpegEncoder->color_range = AVCOL_RANGE_JPEG;
    return avcodec_open2(JpegEncoder.get(), Codec, nullptr) >= 0;
}

void ffmpeg_FrameEngine::Release()
{
    JpegData = nullptr;
    JpegSize = 0;
    File.reset();
}

// Time zero of the statistics, in ticks: the stream's start, else 0.
int64_t ffmpeg_FrameEngine::StreamStart() const
{
    const AVStream& Stream = *File->Format->streams[File->VideoStreamIndex];
    return Stream.start_time != AV_NOPTS_VALUE ? Stream.start_time : 0;
}

// The timestamp of frame Frame: the statistics' time of it when known, since the frames after
// a dropped frame or a gap are later than any rate tells; else Frame periods of the frame rate;
// else, for a stream without a rate, its duration shared by its frame count.
bool ffmpeg_FrameEngine::FrameTimestamp(uint32_t Frame, int64_t& Timestamp) const
{
    const OpenFile& F = *File;
    const AVStream& Stream = *F.Format->streams[F.VideoStreamIndex];
    double Seconds = 0;
    if (FrameTime && FrameTime(Frame, Seconds)) {
        const double Ticks = Seconds / av_q2d(Stream.time_base);
        if (std::isfinite(Ticks) && std::fabs(Ticks) < 1e18) {
            Timestamp = StreamStart() + std::llround(Ticks);
            return true;
        }
    }
    int64_t Offset = 0;
    if (!IndexFrameTicks(Stream, int64_t(Frame), Offset))
        return false;
    Timestamp = StreamStart() + Offset;
    return true;
}

void ffmpeg_FrameEngine::Seek(uint32_t Frame)
{
    if (!File)
        return;
    OpenFile& F = *File;
    // The graph is built afresh at the next picture: filters that keep earlier pictures
    // (kerndeint compares each with the one before) must not see those from before the seek.
    F.Graph.reset();
    F.BufferSource = F.BufferSink = nullptr;
    int64_t Target = 0;
    if (!FrameTimestamp(Frame, Target))
        return;
    SeekTarget = Target;

    // The picture within half a frame of the target is the frame: slack for timestamps
    // rounded by the container or the statistics, short of the frames on either side.
    const AVStream& Stream = *F.Format->streams[F.VideoStreamIndex];
    const AVRational Rate = StreamFrameRate(Stream);
    F.FrameTicks = Rate.num > 0 ? av_rescale_q(1, av_inv_q(Rate), Stream.time_base) : 2;
    F.FrameTicks = std::max<int64_t>(1, F.FrameTicks);
    F.TargetSlack = (F.FrameTicks - 1) / 2;
    F.TargetThreshold = Frame == 0 ? Target : Target - F.TargetSlack;
    F.TargetPending = true;
    F.SeekBack = 0;
    F.LastTimestamp = AV_NOPTS_VALUE;
    // When the seek fails the position is unchanged: decoding forward drops the pictures
    // up to the target.
    F.Landing = false;
    SeekTo(Target);
}

// Positions the file at the last key frame at or before Timestamp (the maximum is the
// wanted timestamp) and empties the decoder.
bool ffmpeg_FrameEngine::SeekTo(int64_t Timestamp)
{
    OpenFile& F = *File;
    if (avformat_seek_file(F.Format, F.VideoStreamIndex, INT64_MIN, Timestamp, Timestamp, 0) < 0)
        return false;
    avcodec_flush_buffers(F.Decoder);
    av_packet_unref(F.InputPacket.get());
    F.Draining = false;
    F.ReceiveErrors = 0;
    F.Landing = true;
    F.SeekPosition = Timestamp;
    F.LastTimestamp = AV_NOPTS_VALUE;
    return true;
}

// The seek landed after the target, or the file ended before any picture: seeks again, one
// second before the target, then twice as far each time, and last one second before the
// stream's start (the decoding timestamps searched may lie before the first picture's).
bool ffmpeg_FrameEngine::SeekEarlier()
{
    OpenFile& F = *File;
    const AVStream& Stream = *F.Format->streams[F.VideoStreamIndex];
    const int64_t Start = Stream.start_time != AV_NOPTS_VALUE ? Stream.start_time : 0;
    if (F.SeekPosition < Start)
        return false;
    const int64_t Second = std::max<int64_t>(1, av_rescale_q(1, {1, 1}, Stream.time_base));
    F.SeekBack = F.SeekBack > 0 && F.SeekBack < INT64_MAX / 4 ? F.SeekBack * 2 : Second;
    const int64_t Earlier =
        SeekTarget - Start >= F.SeekBack ? SeekTarget - F.SeekBack : Start - Second;
    return SeekTo(Earlier);
}

void ffmpeg_FrameEngine::NextPicture()
{
    JpegData = nullptr;
    JpegSize = 0;
    PictureDecoded = false;
    PictureSeconds = NoTime;
    if (!File)
        return;
    av_packet_unref(File->JpegPacket.get());
    if (File->GraphFailed)
        return;
    while (!DecodePacket()) {
    }
}

bool ffmpeg_FrameEngine::DecodePacket()
{
    if (!File)
        return true;
    OpenFile& F = *File;
    const int Received = avcodec_receive_frame(F.Decoder, F.DecodedFrame.get());
    if (Received >= 0) {
        ++ReceivedFrameCount;
        F.ReceiveErrors = 0;
        return TakePicture();
    }
    if (Received == AVERROR(EAGAIN) && !F.Draining)
        return SendPacket();
    if (Received == AVERROR_EOF && F.TargetPending && F.Landing && SeekEarlier())
        return false;
    if (Received != AVERROR(EAGAIN) && Received != AVERROR_EOF && Received != AVERROR(ENOMEM)) {
        // A picture that failed to decode is passed over, as the probe passes over it: it has
        // no record, so the pictures after it keep their numbers. A frame-threaded decoder
        // reports it among the pictures it holds, also while draining.
        if (++F.ReceiveErrors < MaxReceiveErrors)
            return false;
        F.ReceiveErrors = 0;
        if (!F.Draining)
            return SendPacket();
    }
    FinishWithoutPicture();  // drained at the end of the file, or the decoder gives up
    return true;
}

bool ffmpeg_FrameEngine::ReadVideoPacket()
{
    OpenFile& F = *File;
    while (av_read_frame(F.Format, F.InputPacket.get()) >= 0) {
        // An empty packet would tell the decoder that the file has ended.
        if (F.InputPacket->stream_index == F.VideoStreamIndex && F.InputPacket->size > 0)
            return true;
        av_packet_unref(F.InputPacket.get());
    }
    return false;
}

// Gives the decoder the next video packet, or the end of the file. A packet it refuses (a
// damaged one) is dropped and decoding goes on with the next, as in the probe. Always false:
// the request goes on.
bool ffmpeg_FrameEngine::SendPacket()
{
    OpenFile& F = *File;
    if (!F.InputPacket->data && !ReadVideoPacket()) {
        F.Draining = true;
        avcodec_send_packet(F.Decoder, nullptr);
        return false;
    }
    const int Result = avcodec_send_packet(F.Decoder, F.InputPacket.get());
    if (Result == AVERROR(EAGAIN))
        return false;  // not taken: stays for the next step
    ++SentPacketCount;
    F.ReceiveErrors = 0;
    av_packet_unref(F.InputPacket.get());
    return false;
}

// DecodedFrame's timestamp: the library's best guess, else its own; a picture without one
// (the last frames of an MPEG-PS file) follows the previous picture by a frame.
int64_t ffmpeg_FrameEngine::PictureTimestamp()
{
    OpenFile& F = *File;
    int64_t Timestamp = F.DecodedFrame->best_effort_timestamp;
    if (Timestamp == AV_NOPTS_VALUE)
        Timestamp = F.DecodedFrame->pts;
    if (Timestamp == AV_NOPTS_VALUE && F.LastTimestamp != AV_NOPTS_VALUE)
        Timestamp = F.LastTimestamp + F.FrameTicks;
    F.LastTimestamp = Timestamp;
    return Timestamp;
}

// DecodedFrame holds a picture: drops it before the seek target, else delivers it. True when
// the request is finished.
bool ffmpeg_FrameEngine::TakePicture()
{
    OpenFile& F = *File;
    const int64_t Timestamp = PictureTimestamp();
    if (F.TargetPending) {
        const bool Landed = F.Landing;
        F.Landing = false;
        if (Landed && Timestamp != AV_NOPTS_VALUE && Timestamp > SeekTarget + F.TargetSlack &&
            SeekEarlier()) {
            av_frame_unref(F.DecodedFrame.get());
            return false;
        }
        if (Timestamp == AV_NOPTS_VALUE || Timestamp < F.TargetThreshold) {
            av_frame_unref(F.DecodedFrame.get());
            return false;
        }
        F.TargetPending = false;
    }
    PictureDecoded = true;
    if (Timestamp != AV_NOPTS_VALUE)
        PictureSeconds = (double(Timestamp) - double(StreamStart())) *
                         av_q2d(F.Format->streams[F.VideoStreamIndex]->time_base);
    AVFrame* Source = F.DecodedFrame.get();
    // The guess prefers the container's aspect ratio to the bitstream's, as players do.
    const AVRational Aspect =
        av_guess_sample_aspect_ratio(F.Format, F.Format->streams[F.VideoStreamIndex], Source);
    if (Aspect.num > 0 && Aspect.den > 0)
        Source->sample_aspect_ratio = Aspect;
    av_frame_unref(F.HeldSource.get());
    if (KeepSource && av_frame_ref(F.HeldSource.get(), Source) < 0)
        av_frame_unref(F.HeldSource.get());
    const bool BottomFirst = Source->interlaced_frame && !Source->top_field_first;
    if (!FilterGraph.empty() && !FilterPicture(Source)) {
        av_frame_unref(F.HeldSource.get());
        return true;
    }
    F.Delivered = false;
    Deliver(*Source);
    if (F.Delivered) {
        PictureWidth = Source->width;
        PictureHeight = Source->height;
        const AVRational Shown = Source->sample_aspect_ratio;
        PictureSampleAspect = Shown.num > 0 && Shown.den > 0 ? av_q2d(Shown) : 1;
        PictureBottomFirst = BottomFirst;
        av_frame_unref(F.ShownSource.get());
        av_frame_move_ref(F.ShownSource.get(), F.HeldSource.get());
    }
    av_frame_unref(F.HeldSource.get());
    av_frame_unref(F.DecodedFrame.get());
    av_frame_unref(F.FilteredFrame.get());
    return true;
}

// Passes DecodedFrame through the graph; on success Source is the filtered picture. False
// when the graph gave none (Image and JpegData are then left as they are).
bool ffmpeg_FrameEngine::FilterPicture(AVFrame*& Source)
{
    OpenFile& F = *File;
    AVFrame* Decoded = F.DecodedFrame.get();
    if ((!F.Graph || !SameInput(F.GraphInput, *Decoded)) && !BuildGraph(*Decoded)) {
        F.GraphFailed = true;
        F.Graph.reset();
        F.BufferSource = F.BufferSink = nullptr;
        av_frame_unref(Decoded);
        return false;
    }
    const int Pushed =
        av_buffersrc_add_frame_flags(F.BufferSource, Decoded, AV_BUFFERSRC_FLAG_KEEP_REF);
    av_frame_unref(Decoded);
    if (Pushed < 0 || av_buffersink_get_frame(F.BufferSink, F.FilteredFrame.get()) < 0)
        return false;
    Source = F.FilteredFrame.get();
    return true;
}

// Builds the graph for pictures of Input's size and format, reading from "in" and writing
// to "out". Built at the first picture and again when the decoded pictures change.
bool ffmpeg_FrameEngine::BuildGraph(const AVFrame& Input)
{
    OpenFile& F = *File;
    F.BufferSource = F.BufferSink = nullptr;
    F.Graph.reset(avfilter_graph_alloc());
    if (!F.Graph)
        return false;
    const AVFilter* BufferFilter = avfilter_get_by_name("buffer");
    const AVFilter* BufferSinkFilter = avfilter_get_by_name("buffersink");
    const AVRational TimeBase = F.Format->streams[F.VideoStreamIndex]->time_base;
    const AVRational Aspect = Input.sample_aspect_ratio.num > 0 && Input.sample_aspect_ratio.den > 0
                                  ? Input.sample_aspect_ratio
                                  : AVRational{0, 1};
    std::snprintf(F.BufferSourceArgs, sizeof F.BufferSourceArgs,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", Input.width,
                  Input.height, Input.format, TimeBase.num, TimeBase.den, Aspect.num, Aspect.den);
    if (avfilter_graph_create_filter(&F.BufferSource, BufferFilter, "in", F.BufferSourceArgs,
                                     nullptr, F.Graph.get()) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot create buffer source\n");
        return false;
    }
    if (avfilter_graph_create_filter(&F.BufferSink, BufferSinkFilter, "out", nullptr, nullptr,
                                     F.Graph.get()) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot create buffer sink\n");
        return false;
    }

    // The open ends of the graph text: its input "in" is fed by the source, its output "out"
    // feeds the sink. Both lists are freed here, whatever the parse did with them.
    AVFilterInOut* GraphOutputs = avfilter_inout_alloc();
    AVFilterInOut* GraphInputs = avfilter_inout_alloc();
    bool Built = false;
    if (GraphOutputs && GraphInputs) {
        GraphOutputs->name = av_strdup("in");
        GraphOutputs->filter_ctx = F.BufferSource;
        GraphOutputs->pad_idx = 0;
        GraphOutputs->next = nullptr;
        GraphInputs->name = av_strdup("out");
        GraphInputs->filter_ctx = F.BufferSink;
        GraphInputs->pad_idx = 0;
        GraphInputs->next = nullptr;
        // Graph texts may use the older filter vocabulary; parse them in today's, on 8-bit
        // samples.
        const std::string Text = TranslateViewGraph(FilterGraph, EightBitFormatName(Input.format));
        Built = GraphOutputs->name && GraphInputs->name &&
                avfilter_graph_parse_ptr(F.Graph.get(), Text.c_str(), &GraphInputs, &GraphOutputs,
                                         nullptr) >= 0 &&
                avfilter_graph_config(F.Graph.get(), nullptr) >= 0;
    }
    avfilter_inout_free(&GraphInputs);
    avfilter_inout_free(&GraphOutputs);
    if (Built)
        RememberInput(F.GraphInput, Input);
    return Built;
}

// The scaler (and in Output_Jpeg the scaled picture) for pictures of Source's size and
// format; rebuilt when they change.
bool ffmpeg_FrameEngine::BuildScaler(const AVFrame& Source)
{
    OpenFile& F = *File;
    if (F.Scaler && SameInput(F.ScalerInput, Source))
        return true;
    F.Scaler.reset();
    F.ScaledFrame.reset();
    F.ScalerInput[2] = -1;

    bool FullRange = false;
    const AVPixelFormat Input = WithoutJpegRange(AVPixelFormat(Source.format), FullRange);
    FullRange = FullRange || Source.color_range == AVCOL_RANGE_JPEG;
    const bool Jpeg = OutputKind == Output_Jpeg;
    const bool Own = OwnSize && !Jpeg;
    F.Scaler.reset(sws_getContext(
        Source.width, Source.height, Input, Own ? Source.width : OutputWidth,
        Own ? Source.height : OutputHeight, Jpeg ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_RGB24,
        SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!F.Scaler)
        return false;
    // The source's own matrix and range; JPEG pictures are full-range BT.601.
    int* InverseTable = nullptr;
    int* Table = nullptr;
    int SourceRange = 0, DestinationRange = 0, Brightness = 0, Contrast = 0, Saturation = 0;
    sws_getColorspaceDetails(F.Scaler.get(), &InverseTable, &SourceRange, &Table, &DestinationRange,
                             &Brightness, &Contrast, &Saturation);
    sws_setColorspaceDetails(F.Scaler.get(), sws_getCoefficients(Source.colorspace), FullRange,
                             Jpeg ? sws_getCoefficients(SWS_CS_ITU601) : Table,
                             Jpeg ? 1 : DestinationRange, Brightness, Contrast, Saturation);

    if (Jpeg) {
        F.ScaledFrame.reset(av_frame_alloc());
        if (!F.ScaledFrame)
            return false;
        F.ScaledFrame->format = AV_PIX_FMT_YUVJ420P;
        F.ScaledFrame->color_range = AVCOL_RANGE_JPEG;
        F.ScaledFrame->width = OutputWidth;
        F.ScaledFrame->height = OutputHeight;
        if (av_frame_get_buffer(F.ScaledFrame.get(), 0) < 0) {
            F.ScaledFrame.reset();
            return false;
        }
    }
    RememberInput(F.ScalerInput, Source);
    return true;
}

// Scales Source into Image (stretched to the output size) or into a JPEG.
void ffmpeg_FrameEngine::Deliver(const AVFrame& Source)
{
    OpenFile& F = *File;
    if (!BuildScaler(Source)) {
        F.Scaler.reset();
        F.ScaledFrame.reset();
        FinishWithoutPicture();
        return;
    }
    if (OutputKind == Output_Image) {
        const QSize Size =
            OwnSize ? QSize(Source.width, Source.height) : QSize(OutputWidth, OutputHeight);
        if (!Image || Image->size() != Size)
            Image = std::make_unique<QImage>(Size, QImage::Format_RGB888);
        if (Image->isNull()) {  // out of memory
            Image.reset();
            return;
        }
        uint8_t* Planes[4] = {Image->bits(), nullptr, nullptr, nullptr};
        const int Strides[4] = {int(Image->bytesPerLine()), 0, 0, 0};
        sws_scale(F.Scaler.get(), Source.data, Source.linesize, 0, Source.height, Planes, Strides);
        F.Delivered = true;
        return;
    }
    // The encoder may still hold the previous picture's buffer.
    if (av_frame_make_writable(F.ScaledFrame.get()) < 0)
        return;
    sws_scale(F.Scaler.get(), Source.data, Source.linesize, 0, Source.height, F.ScaledFrame->data,
              F.ScaledFrame->linesize);
    EncodeJpeg();
    F.Delivered = JpegData != nullptr;
}

int32_t ffmpeg_FrameEngine::SourceWidth() const
{
    return File && File->ShownSource->data[0] ? File->ShownSource->width : 0;
}

int32_t ffmpeg_FrameEngine::SourceHeight() const
{
    return File && File->ShownSource->data[0] ? File->ShownSource->height : 0;
}

bool ffmpeg_FrameEngine::SourceSample(int X, int Y, Sample& Out) const
{
    Out = Sample();
    if (!File)
        return false;
    const AVFrame& Picture = *File->ShownSource;
    if (!Picture.data[0] || X < 0 || Y < 0 || X >= Picture.width || Y >= Picture.height)
        return false;
    const PixelFormat Pixels(Picture.format);
    if (!Pixels.PlainSamples())
        return false;
    const AVPixFmtDescriptor* Descriptor = Pixels.Descriptor();
    Out.Rgb = Pixels.Samples() == PixelFormat::Kind::Rgb;
    // Alpha, when there is one, is the last component and is not read.
    Out.Count = std::min(3, int(Descriptor->nb_components) - (Pixels.Alpha() ? 1 : 0));
    if (Out.Count <= 0)
        return false;
    const uint8_t* Data[4] = {Picture.data[0], Picture.data[1], Picture.data[2], Picture.data[3]};
    for (int C = 0; C < Out.Count; ++C) {
        // Chroma planes are subsampled: their pixel holds the samples of a block of pixels.
        const bool Chroma = !Out.Rgb && C > 0;
        const int PlaneX = Chroma ? X >> Descriptor->log2_chroma_w : X;
        const int PlaneY = Chroma ? Y >> Descriptor->log2_chroma_h : Y;
        uint32_t Value = 0;
        av_read_image_line2(&Value, Data, Picture.linesize, Descriptor, PlaneX, PlaneY, C, 1, 0, 4);
        Out.Values[C] = int(Value);
    }
    Out.Depth = Descriptor->comp[0].depth;
    return true;
}

void ffmpeg_FrameEngine::EncodeJpeg()
{
    OpenFile& F = *File;
    if (avcodec_send_frame(F.JpegEncoder.get(), F.ScaledFrame.get()) < 0)
        return;
    if (avcodec_receive_packet(F.JpegEncoder.get(), F.JpegPacket.get()) < 0)
        return;
    JpegData = F.JpegPacket->data;
    JpegSize = F.JpegPacket->size;
}

void ffmpeg_FrameEngine::FinishWithoutPicture()
{
    if (OutputKind == Output_Image)
        Image.reset();
    JpegData = nullptr;
    JpegSize = 0;
}
