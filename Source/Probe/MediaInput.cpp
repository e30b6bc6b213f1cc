/*
 * Opens a container that can reach its own address alone, picks the video stream to measure and
 * builds a decoder for it. Open must succeed first, because OpenDecoder and VideoStream use the
 * format context and stream index it sets. Failures come back as false or null with a message, and
 * a pixel bound, when set, applies to the decoders used while probing as well as to the final one.
 */
#include "MediaInput.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

#include <cstring>
#include <vector>

std::string ErrorString(int Code)
{
    char Text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(Code, Text, sizeof Text);
    return Text;
}

int MediaInput::OpenOnlyThisFile(AVFormatContext* Context, AVIOContext** Io, const char* Url,
                                 int Flags, AVDictionary** Options)
{
    auto* Self = static_cast<MediaInput*>(Context->opaque);
    // The comparison is on the exact string, so even another spelling of the same file's name
    // fails with EPERM, as does opening it for writing.
    if (!Self || !Url || Self->Url != Url || (Flags & AVIO_FLAG_WRITE))
        return AVERROR(EPERM);
    return Self->DefaultOpen(Context, Io, Url, Flags, Options);
}

bool MediaInput::Open(const std::string& Name)
{
    // The "file:" prefix keeps a name such as "http:x" or "pipe:0" a plain file name.
    Url = "file:" + Name;
    AVFormatContext* Context = avformat_alloc_context();
    if (!Context) {
        ErrorText = "out of memory";
        return false;
    }
    // The static callback finds this object through opaque, so the object must stay at one address
    // while the context is in use. Both fields are set before avformat_open_input because that
    // call already opens the file through io_open.
    Context->opaque = this;
    DefaultOpen = Context->io_open;
    Context->io_open = &MediaInput::OpenOnlyThisFile;

    AVDictionary* Options = nullptr;
    av_dict_set(&Options, "protocol_whitelist", "file", 0);
    int Result = avformat_open_input(&Context, Url.c_str(), nullptr, &Options);
    // Needed on success and failure alike: the call leaves the options it did not use in the
    // dictionary.
    av_dict_free(&Options);
    if (Result < 0) {  // the library has freed the context
        ErrorText = Name + ": " + ErrorString(Result);
        return false;
    }
    FormatContext.reset(Context);

    // The pictures decoded to find the stream parameters obey the same size bound.
    std::vector<AVDictionary*> StreamOptions(Context->nb_streams, nullptr);
    if (Bounds.MaxPixels > 0)
        for (AVDictionary*& D : StreamOptions)
            av_dict_set_int(&D, "max_pixels", Bounds.MaxPixels, 0);
    // The library reads one dictionary per stream from this array and may replace the entries with
    // unused options, so they are freed below before the result is looked at.
    Result = avformat_find_stream_info(Context,
                                       Bounds.MaxPixels > 0 ? StreamOptions.data() : nullptr);
    for (AVDictionary*& D : StreamOptions)
        av_dict_free(&D);
    if (Result < 0) {
        ErrorText = Name + ": cannot read stream information: " + ErrorString(Result);
        return false;
    }
    const AVCodec* Codec = nullptr;
    // Asking for Codec makes the search skip streams without a decoder, which is what lets the
    // message below tell a missing decoder from missing video.
    VideoStreamIndex = av_find_best_stream(Context, AVMEDIA_TYPE_VIDEO, -1, -1, &Codec, 0);
    if (VideoStreamIndex < 0) {
        ErrorText = Name + (VideoStreamIndex == AVERROR_DECODER_NOT_FOUND
                                ? ": no decoder for the video stream"
                                : ": no video stream");
        return false;
    }
    // Attached pictures (cover art) are not video to measure.
    if (Context->streams[VideoStreamIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC) {
        ErrorText = Name + ": no video stream";
        return false;
    }
    return true;
}

CodecContextPtr OpenVideoDecoder(const AVStream* Stream, int Threads, std::string& Error,
                                 int64_t MaxPixels)
{
    const AVCodec* Codec = avcodec_find_decoder(Stream->codecpar->codec_id);
    if (!Codec) {
        Error = "no decoder for the video stream";
        return nullptr;
    }
    CodecContextPtr Decoder(avcodec_alloc_context3(Codec));
    if (!Decoder) {
        Error = "out of memory";
        return nullptr;
    }
    int Result = avcodec_parameters_to_context(Decoder.get(), Stream->codecpar);
    if (Result >= 0) {
        Decoder->pkt_timebase = Stream->time_base;
        Decoder->thread_count = Threads;
        if (MaxPixels > 0)
            Decoder->max_pixels = MaxPixels;
        // Thread count and type must be set before avcodec_open2, which sets up the threading.
        Decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        Result = avcodec_open2(Decoder.get(), Codec, nullptr);
    }
    if (Result < 0) {
        Error = "cannot open the video decoder: " + ErrorString(Result);
        return nullptr;
    }
    return Decoder;
}

bool MediaInput::OpenDecoder()
{
    DecoderContext =
        OpenVideoDecoder(VideoStream(), Bounds.DecoderThreads, ErrorText, Bounds.MaxPixels);
    return DecoderContext != nullptr;
}
