#include "ffmpeg_FrameEngine.h"

#include "GraphTranslation.h"
#include "SampleDepth.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstdio>

namespace {

// The stream's frame rate: the average one, else the guessed base rate; 0/1 when neither.
AVRational FrameRate(const AVStream& Stream)
{
    if (Stream.avg_frame_rate.num > 0 && Stream.avg_frame_rate.den > 0)
        return Stream.avg_frame_rate;
    if (Stream.r_frame_rate.num > 0 && Stream.r_frame_rate.den > 0)
        return Stream.r_frame_rate;
    return {0, 1};
}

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

} // namespace

ffmpeg_FrameEngine::~ffmpeg_FrameEngine()
{
    Release();
}

void ffmpeg_FrameEngine::Open()
{
    Release();
    SeekTarget = -1;
    SentPacketCount = 0;
    ReceivedFrameCount = 0;
    if (OutputKind != Output_Image && OutputKind != Output_Jpeg)
        return;
    if (OutputWidth <= 0 || OutputHeight <= 0)
        return;

    // "file:" keeps a name such as "http:x.mkv" or "a|b" a plain local file name.
    const std::string Url = "file:" + FileName;
    AVDictionary* Options = nullptr;
    av_dict_set(&Options, "protocol_whitelist", "file", 0);
    AVFormatContext* Context = nullptr;
    const int Result = avformat_open_input(&Context, Url.c_str(), nullptr, &Options);
    av_dict_free(&Options);
    if (Result < 0)  // the library has freed the context
        return;
    FormatContext.reset(Context);
    if (avformat_find_stream_info(Context, nullptr) < 0)
        return;
    VideoStreamIndex = av_find_best_stream(Context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (VideoStreamIndex < 0)
        return;
    for (unsigned Index = 0; Index < Context->nb_streams; ++Index)
        if (int(Index) != VideoStreamIndex)
            Context->streams[Index]->discard = AVDISCARD_ALL;
    if (!OpenDecoder())
        return;

    DecodedFrame.reset(av_frame_alloc());
    FilteredFrame.reset(av_frame_alloc());
    InputPacket.reset(av_packet_alloc());
    JpegPacket.reset(av_packet_alloc());
    if (!DecodedFrame || !FilteredFrame || !InputPacket || !JpegPacket)
        return;
    if (OutputKind == Output_Jpeg && !OpenEncoder())
        return;
    Opened = true;
}

bool ffmpeg_FrameEngine::OpenDecoder()
{
    const AVStream* Stream = FormatContext->streams[VideoStreamIndex];
    const AVCodec* Codec = avcodec_find_decoder(Stream->codecpar->codec_id);
    if (!Codec)
        return false;
    Decoder.reset(avcodec_alloc_context3(Codec));
    if (!Decoder || avcodec_parameters_to_context(Decoder.get(), Stream->codecpar) < 0)
        return false;
    Decoder->pkt_timebase = Stream->time_base;
    Decoder->thread_count = DecoderThreads >= 0 ? DecoderThreads : 1;
    Decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    return avcodec_open2(Decoder.get(), Codec, nullptr) >= 0;
}

bool ffmpeg_FrameEngine::OpenEncoder()
{
    const AVCodec* Codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!Codec)
        return false;
    JpegEncoder.reset(avcodec_alloc_context3(Codec));
    if (!JpegEncoder)
        return false;
    // The rate control spends its default bit rate per frame of the stream's rate.
    const AVRational Rate = FrameRate(*FormatContext->streams[VideoStreamIndex]);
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
    Opened = false;
    GraphFailed = false;
    Draining = false;
    TargetPending = false;
    Landing = false;
    SeekBack = 0;
    JpegData = nullptr;
    JpegSize = 0;
    BufferSource = nullptr;
    BufferSink = nullptr;
    Graph.reset();
    Scaler.reset();
    ScaledFrame.reset();
    FilteredFrame.reset();
    DecodedFrame.reset();
    InputPacket.reset();
    JpegPacket.reset();
    JpegEncoder.reset();
    Decoder.reset();
    FormatContext.reset();
    VideoStreamIndex = -1;
    GraphInput[0] = GraphInput[1] = ScalerInput[0] = ScalerInput[1] = 0;
    GraphInput[2] = ScalerInput[2] = -1;
}

bool ffmpeg_FrameEngine::FrameTimestamp(uint32_t Frame, int64_t& Timestamp) const
{
    const AVStream& Stream = *FormatContext->streams[VideoStreamIndex];
    int64_t Offset = 0;
    if (Stream.duration > 0 && Stream.nb_frames > 0) {
        Offset = av_rescale_rnd(Stream.duration, int64_t(Frame), Stream.nb_frames, AV_ROUND_ZERO);
    } else {
        const AVRational Rate = FrameRate(Stream);
        if (Rate.num <= 0)
            return false;
        Offset = av_rescale_q(int64_t(Frame), av_inv_q(Rate), Stream.time_base);
    }
    Timestamp = (Stream.start_time != AV_NOPTS_VALUE ? Stream.start_time : 0) + Offset;
    return true;
}

void ffmpeg_FrameEngine::Seek(uint32_t Frame)
{
    if (!Opened)
        return;
    // The graph is built afresh at the next picture: filters that keep earlier pictures
    // (kerndeint compares each with the one before) must not see those from before the seek.
    Graph.reset();
    BufferSource = BufferSink = nullptr;
    int64_t Target = 0;
    if (!FrameTimestamp(Frame, Target))
        return;
    SeekTarget = Target;

    // One tick of slack for timestamps rounded by the container, unless a tick is a whole
    // frame: then the frame before the target would pass.
    const AVStream& Stream = *FormatContext->streams[VideoStreamIndex];
    const AVRational Rate = FrameRate(Stream);
    FrameTicks = Rate.num > 0 ? av_rescale_q(1, av_inv_q(Rate), Stream.time_base) : 2;
    FrameTicks = std::max<int64_t>(1, FrameTicks);
    TargetSlack = FrameTicks > 1 ? 1 : 0;
    TargetThreshold = Frame == 0 ? Target : Target - TargetSlack;
    TargetPending = true;
    SeekBack = 0;
    LastTimestamp = AV_NOPTS_VALUE;
    // When the seek fails the position is unchanged: decoding forward drops the pictures
    // up to the target.
    Landing = false;
    SeekTo(Target);
}

// Positions the file at the last key frame at or before Timestamp (the maximum is the
// wanted timestamp) and empties the decoder.
bool ffmpeg_FrameEngine::SeekTo(int64_t Timestamp)
{
    if (avformat_seek_file(FormatContext.get(), VideoStreamIndex, INT64_MIN, Timestamp,
                           Timestamp, 0) < 0)
        return false;
    avcodec_flush_buffers(Decoder.get());
    av_packet_unref(InputPacket.get());
    Draining = false;
    Landing = true;
    SeekPosition = Timestamp;
    LastTimestamp = AV_NOPTS_VALUE;
    return true;
}

// The seek landed after the target, or the file ended before any picture: seeks again, one
// second before the target, then twice as far each time, and last one second before the
// stream's start (the decoding timestamps searched may lie before the first picture's).
bool ffmpeg_FrameEngine::SeekEarlier()
{
    const AVStream& Stream = *FormatContext->streams[VideoStreamIndex];
    const int64_t Start = Stream.start_time != AV_NOPTS_VALUE ? Stream.start_time : 0;
    if (SeekPosition < Start)
        return false;
    const int64_t Second = std::max<int64_t>(1, av_rescale_q(1, {1, 1}, Stream.time_base));
    SeekBack = SeekBack > 0 && SeekBack < INT64_MAX / 4 ? SeekBack * 2 : Second;
    const int64_t Earlier = SeekTarget - Start >= SeekBack ? SeekTarget - SeekBack : Start - Second;
    return SeekTo(Earlier);
}

void ffmpeg_FrameEngine::NextPicture()
{
    JpegData = nullptr;
    JpegSize = 0;
    if (JpegPacket)
        av_packet_unref(JpegPacket.get());
    if (!Opened || GraphFailed)
        return;
    while (!DecodePacket()) {
    }
}

bool ffmpeg_FrameEngine::DecodePacket()
{
    if (!Opened)
        return true;
    const int Received = avcodec_receive_frame(Decoder.get(), DecodedFrame.get());
    if (Received >= 0) {
        ++ReceivedFrameCount;
        return TakePicture();
    }
    if (Received == AVERROR(EAGAIN) && !Draining)
        return SendPacket();
    if (Received == AVERROR_EOF && TargetPending && Landing && SeekEarlier())
        return false;
    FinishWithoutPicture();  // drained at the end of the file, or a decoding error
    return true;
}

bool ffmpeg_FrameEngine::ReadVideoPacket()
{
    while (av_read_frame(FormatContext.get(), InputPacket.get()) >= 0) {
        // An empty packet would tell the decoder that the file has ended.
        if (InputPacket->stream_index == VideoStreamIndex && InputPacket->size > 0)
            return true;
        av_packet_unref(InputPacket.get());
    }
    return false;
}

// Gives the decoder the next video packet, or the end of the file; true when the request
// ends on a decoding error.
bool ffmpeg_FrameEngine::SendPacket()
{
    if (!InputPacket->data && !ReadVideoPacket()) {
        Draining = true;
        avcodec_send_packet(Decoder.get(), nullptr);
        return false;
    }
    const int Result = avcodec_send_packet(Decoder.get(), InputPacket.get());
    if (Result == AVERROR(EAGAIN))
        return false;  // not taken: stays for the next step
    ++SentPacketCount;
    av_packet_unref(InputPacket.get());
    if (Result < 0) {
        FinishWithoutPicture();
        return true;
    }
    return false;
}

// DecodedFrame's timestamp: the library's best guess, else its own; a picture without one
// (the last frames of an MPEG-PS file) follows the previous picture by a frame.
int64_t ffmpeg_FrameEngine::PictureTimestamp()
{
    int64_t Timestamp = DecodedFrame->best_effort_timestamp;
    if (Timestamp == AV_NOPTS_VALUE)
        Timestamp = DecodedFrame->pts;
    if (Timestamp == AV_NOPTS_VALUE && LastTimestamp != AV_NOPTS_VALUE)
        Timestamp = LastTimestamp + FrameTicks;
    LastTimestamp = Timestamp;
    return Timestamp;
}

// DecodedFrame holds a picture: drops it before the seek target, else delivers it. True when
// the request is finished.
bool ffmpeg_FrameEngine::TakePicture()
{
    if (TargetPending) {
        const int64_t Timestamp = PictureTimestamp();
        const bool Landed = Landing;
        Landing = false;
        if (Landed && Timestamp != AV_NOPTS_VALUE && Timestamp > SeekTarget + TargetSlack &&
            SeekEarlier()) {
            av_frame_unref(DecodedFrame.get());
            return false;
        }
        if (Timestamp == AV_NOPTS_VALUE || Timestamp < TargetThreshold) {
            av_frame_unref(DecodedFrame.get());
            return false;
        }
        TargetPending = false;
    }
    AVFrame* Source = DecodedFrame.get();
    if (!FilterGraph.empty() && !FilterPicture(Source))
        return true;
    Deliver(*Source);
    av_frame_unref(DecodedFrame.get());
    av_frame_unref(FilteredFrame.get());
    return true;
}

// Passes DecodedFrame through the graph; on success Source is the filtered picture. False
// when the graph gave none (Image and JpegData are then left as they are).
bool ffmpeg_FrameEngine::FilterPicture(AVFrame*& Source)
{
    AVFrame* Decoded = DecodedFrame.get();
    if ((!Graph || !SameInput(GraphInput, *Decoded)) && !BuildGraph(*Decoded)) {
        GraphFailed = true;
        Graph.reset();
        BufferSource = BufferSink = nullptr;
        av_frame_unref(Decoded);
        return false;
    }
    const int Pushed = av_buffersrc_add_frame_flags(BufferSource, Decoded,
                                                    AV_BUFFERSRC_FLAG_KEEP_REF);
    av_frame_unref(Decoded);
    if (Pushed < 0 || av_buffersink_get_frame(BufferSink, FilteredFrame.get()) < 0)
        return false;
    Source = FilteredFrame.get();
    return true;
}

// Builds the graph for pictures of Input's size and format, reading from "in" and writing
// to "out". Built at the first picture and again when the decoded pictures change.
bool ffmpeg_FrameEngine::BuildGraph(const AVFrame& Input)
{
    BufferSource = BufferSink = nullptr;
    Graph.reset(avfilter_graph_alloc());
    if (!Graph)
        return false;
    const AVFilter* BufferFilter = avfilter_get_by_name("buffer");
    const AVFilter* BufferSinkFilter = avfilter_get_by_name("buffersink");
    const AVRational TimeBase = FormatContext->streams[VideoStreamIndex]->time_base;
    const AVRational Aspect = Input.sample_aspect_ratio.num > 0 && Input.sample_aspect_ratio.den > 0
                                  ? Input.sample_aspect_ratio
                                  : AVRational{0, 1};
    std::snprintf(BufferSourceArgs, sizeof BufferSourceArgs,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", Input.width,
                  Input.height, Input.format, TimeBase.num, TimeBase.den, Aspect.num, Aspect.den);
    if (avfilter_graph_create_filter(&BufferSource, BufferFilter, "in", BufferSourceArgs, nullptr,
                                     Graph.get()) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot create buffer source\n");
        return false;
    }
    if (avfilter_graph_create_filter(&BufferSink, BufferSinkFilter, "out", nullptr, nullptr,
                                     Graph.get()) < 0) {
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
        GraphOutputs->filter_ctx = BufferSource;
        GraphOutputs->pad_idx = 0;
        GraphOutputs->next = nullptr;
        GraphInputs->name = av_strdup("out");
        GraphInputs->filter_ctx = BufferSink;
        GraphInputs->pad_idx = 0;
        GraphInputs->next = nullptr;
        // Graph texts may use the older filter vocabulary; parse them in today's, on 8-bit
        // samples.
        const std::string Text =
            TranslateViewGraph(FilterGraph, EightBitFormatName(Input.format));
        Built = GraphOutputs->name && GraphInputs->name &&
                avfilter_graph_parse_ptr(Graph.get(), Text.c_str(), &GraphInputs,
                                         &GraphOutputs, nullptr) >= 0 &&
                avfilter_graph_config(Graph.get(), nullptr) >= 0;
    }
    avfilter_inout_free(&GraphInputs);
    avfilter_inout_free(&GraphOutputs);
    if (Built)
        RememberInput(GraphInput, Input);
    return Built;
}

// The scaler (and in Output_Jpeg the scaled picture) for pictures of Source's size and
// format; rebuilt when they change.
bool ffmpeg_FrameEngine::BuildScaler(const AVFrame& Source)
{
    if (Scaler && SameInput(ScalerInput, Source))
        return true;
    Scaler.reset();
    ScaledFrame.reset();
    ScalerInput[2] = -1;

    bool FullRange = false;
    const AVPixelFormat Input = WithoutJpegRange(AVPixelFormat(Source.format), FullRange);
    FullRange = FullRange || Source.color_range == AVCOL_RANGE_JPEG;
    const bool Jpeg = OutputKind == Output_Jpeg;
    Scaler.reset(sws_getContext(Source.width, Source.height, Input, OutputWidth, OutputHeight,
                                Jpeg ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_RGB24, SWS_BICUBIC,
                                nullptr, nullptr, nullptr));
    if (!Scaler)
        return false;
    // The source's own matrix and range; JPEG pictures are full-range BT.601.
    int* InverseTable = nullptr;
    int* Table = nullptr;
    int SourceRange = 0, DestinationRange = 0, Brightness = 0, Contrast = 0, Saturation = 0;
    sws_getColorspaceDetails(Scaler.get(), &InverseTable, &SourceRange, &Table,
                             &DestinationRange, &Brightness, &Contrast, &Saturation);
    sws_setColorspaceDetails(Scaler.get(), sws_getCoefficients(Source.colorspace), FullRange,
                             Jpeg ? sws_getCoefficients(SWS_CS_ITU601) : Table,
                             Jpeg ? 1 : DestinationRange, Brightness, Contrast, Saturation);

    if (Jpeg) {
        ScaledFrame.reset(av_frame_alloc());
        if (!ScaledFrame)
            return false;
        ScaledFrame->format = AV_PIX_FMT_YUVJ420P;
        ScaledFrame->color_range = AVCOL_RANGE_JPEG;
        ScaledFrame->width = OutputWidth;
        ScaledFrame->height = OutputHeight;
        if (av_frame_get_buffer(ScaledFrame.get(), 0) < 0) {
            ScaledFrame.reset();
            return false;
        }
    }
    RememberInput(ScalerInput, Source);
    return true;
}

// Scales Source into Image (stretched to the output size) or into a JPEG.
void ffmpeg_FrameEngine::Deliver(const AVFrame& Source)
{
    if (!BuildScaler(Source)) {
        Scaler.reset();
        ScaledFrame.reset();
        FinishWithoutPicture();
        return;
    }
    if (OutputKind == Output_Image) {
        if (!Image)
            Image = std::make_unique<QImage>(OutputWidth, OutputHeight, QImage::Format_RGB888);
        if (Image->isNull()) {  // out of memory
            Image.reset();
            return;
        }
        uint8_t* Planes[4] = {Image->bits(), nullptr, nullptr, nullptr};
        const int Strides[4] = {int(Image->bytesPerLine()), 0, 0, 0};
        sws_scale(Scaler.get(), Source.data, Source.linesize, 0, Source.height, Planes, Strides);
        return;
    }
    // The encoder may still hold the previous picture's buffer.
    if (av_frame_make_writable(ScaledFrame.get()) < 0)
        return;
    sws_scale(Scaler.get(), Source.data, Source.linesize, 0, Source.height, ScaledFrame->data,
              ScaledFrame->linesize);
    EncodeJpeg();
}

void ffmpeg_FrameEngine::EncodeJpeg()
{
    if (avcodec_send_frame(JpegEncoder.get(), ScaledFrame.get()) < 0)
        return;
    if (avcodec_receive_packet(JpegEncoder.get(), JpegPacket.get()) < 0)
        return;
    JpegData = JpegPacket->data;
    JpegSize = JpegPacket->size;
}

void ffmpeg_FrameEngine::FinishWithoutPicture()
{
    if (OutputKind == Output_Image)
        Image.reset();
    JpegData = nullptr;
    JpegSize = 0;
}
