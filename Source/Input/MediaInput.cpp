#include "MediaInput.h"

#include <algorithm>

#include "CpuAllowance.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

#include <cstring>
#include <vector>

namespace {

// The decoder's pictures, cleared before it decodes into them. A damaged picture leaves some
// of its samples unwritten by the decoder, which then hold whatever an earlier picture left
// in the recycled buffer: values that change from run to run with the threads' timing. Cleared,
// a damaged picture reads the same every time. Called from the decoder's threads.
int ClearedBuffer(AVCodecContext* Decoder, AVFrame* Frame, int Flags)
{
    const int Result = avcodec_default_get_buffer2(Decoder, Frame, Flags);
    if (Result < 0)
        return Result;
    for (AVBufferRef* Buffer : Frame->buf)
        if (Buffer)
            std::memset(Buffer->data, 0, Buffer->size);
    return Result;
}

// Containers of one video file, with no way to name another file in their content. Left out
// on purpose, among others: concat, hls, dash, imf (lists of other files), image2 (a name
// pattern for a sequence of files), mlv (numbered sibling files), vobsub (the .sub beside
// the .idx), sdp, rtp, rtsp, sap (network sources), and every audio-only or subtitle format.
const char* const VideoContainers[] = {
    "matroska",
    "webm",
    "mov",
    "mp4",
    "avi",
    "mxf",
    "dv",
    "mpegts",
    "mpeg",
    "nut",
    "ogg",
    "flv",
    "asf",
    "yuv4mpegpipe",
    "gxf",
    "rm",
    "wtv",
    "lxf",
    "nuv",
    "ivf",
    "gif",
    "apng",
    // Raw video elementary streams.
    "h261",
    "h263",
    "h264",
    "hevc",
    "m4v",
    "mpegvideo",
    "cavsvideo",
    "avs2",
    "avs3",
    "dirac",
    "dnxhd",
    "vc1",
    "mjpeg",
    "mjpeg_2000",
    "obu",
    "av1",
};

std::string BuildSingleFileFormats()
{
    std::string List;
    for (const char* Name : VideoContainers)
        List += std::string(List.empty() ? "" : ",") + Name;
    // Single pictures: every "NAME_pipe" demuxer reads one picture file (or a stream of
    // pictures in one file) and nothing else. SVG is left out: a drawing, whose renderer may
    // look for the images it refers to.
    void* Opaque = nullptr;
    while (const AVInputFormat* Format = av_demuxer_iterate(&Opaque)) {
        const size_t Length = std::strlen(Format->name);
        if (Length > 5 && std::strcmp(Format->name + Length - 5, "_pipe") == 0 &&
            std::strcmp(Format->name, "svg_pipe") != 0)
            List += std::string(",") + Format->name;
    }
    return List;
}

// The name of the container format the libraries find in the file at Url, or empty.
std::string ProbedFormat(const std::string& Url)
{
    AVDictionary* Options = nullptr;
    av_dict_set(&Options, "protocol_whitelist", "file", 0);
    AVIOContext* Io = nullptr;
    const int Opened = avio_open2(&Io, Url.c_str(), AVIO_FLAG_READ, nullptr, &Options);
    av_dict_free(&Options);
    if (Opened < 0)
        return {};
    const AVInputFormat* Format = nullptr;
    const int Probed = av_probe_input_buffer2(Io, &Format, Url.c_str(), nullptr, 0, 0);
    avio_closep(&Io);
    return Probed >= 0 && Format ? Format->name : std::string();
}

// A picture size, width and height in pixels; 0 x 0 when unknown.
struct PictureSize {
    int Width = 0, Height = 0;
    int64_t Pixels() const { return int64_t(Width) * Height; }
};

PictureSize SizeOf(const AVCodecParameters& Parameters)
{
    if (Parameters.width <= 0 || Parameters.height <= 0)
        return {};
    return {Parameters.width, Parameters.height};
}

std::string TooLarge(PictureSize Size, int64_t MaxPixels)
{
    return "pictures of " + std::to_string(Size.Width) + " x " + std::to_string(Size.Height) +
           " are more than the " + std::to_string(MaxPixels) + " pixels a picture may have";
}

}  // namespace

const std::string& SingleFileFormats()
{
    static const std::string List = BuildSingleFileFormats();
    return List;
}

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
    if (!Self || !Url || Self->Url != Url || (Flags & AVIO_FLAG_WRITE))
        return AVERROR(EPERM);
    return Self->DefaultOpen(Context, Io, Url, Flags, Options);
}

bool MediaInput::Open(const std::string& Name)
{
    // The "file:" prefix keeps a name such as "http:x" or "pipe:0" a plain file name.
    Url = "file:" + Name;
    // A format off the list is refused by name before the container is opened (the libraries
    // would only say "invalid argument"); the list given to the open below still holds for
    // the open itself and for every container it opens.
    const std::string Found = ProbedFormat(Url);
    if (!Found.empty() && av_match_list(Found.c_str(), SingleFileFormats().c_str(), ',') <= 0) {
        ErrorText = Name + ": not a single-file video container (" + Found + ")";
        return false;
    }
    AVFormatContext* Context = avformat_alloc_context();
    if (!Context) {
        ErrorText = "out of memory";
        return false;
    }
    if (Bounds.ReadHelpers >= 0) {
        Reader = std::make_unique<FileReader>(Bounds.ReadHelpers);
        std::string Why;
        if (!Reader->Open(Name, Why)) {
            avformat_free_context(Context);
            ErrorText = Name + ": " + Why;
            return false;
        }
        Context->pb = Reader->Context();
        Context->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    Context->opaque = this;
    DefaultOpen = Context->io_open;
    Context->io_open = &MediaInput::OpenOnlyThisFile;

    // Both lists are inherited by the containers a container opens.
    AVDictionary* Options = nullptr;
    av_dict_set(&Options, "protocol_whitelist", "file", 0);
    av_dict_set(&Options, "format_whitelist", SingleFileFormats().c_str(), 0);
    av_dict_set(&Options, "enable_drefs", "0", 0);  // QuickTime: no external data references
    int Result = avformat_open_input(&Context, Url.c_str(), nullptr, &Options);
    av_dict_free(&Options);
    if (Result < 0) {  // the library has freed the context
        ErrorText = Name + ": " + ErrorString(Result);
        return false;
    }
    FormatContext.reset(Context);

    // The picture size each stream claims before any decoding, in pixels: a decoder refusing
    // a size leaves the stream without one.
    std::vector<PictureSize> Claimed;
    for (unsigned Index = 0; Index < Context->nb_streams; ++Index)
        Claimed.push_back(SizeOf(*Context->streams[Index]->codecpar));

    // The pictures decoded to find the stream parameters obey the same size bound.
    std::vector<AVDictionary*> StreamOptions(Context->nb_streams, nullptr);
    if (Bounds.MaxPixels > 0)
        for (AVDictionary*& D : StreamOptions)
            av_dict_set_int(&D, "max_pixels", Bounds.MaxPixels, 0);
    Result =
        avformat_find_stream_info(Context, Bounds.MaxPixels > 0 ? StreamOptions.data() : nullptr);
    for (AVDictionary*& D : StreamOptions)
        av_dict_free(&D);
    if (Result < 0) {
        ErrorText = Name + ": cannot read stream information: " + ErrorString(Result);
        return false;
    }
    const AVCodec* Codec = nullptr;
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
    PictureSize Size = SizeOf(*Context->streams[VideoStreamIndex]->codecpar);
    if (size_t(VideoStreamIndex) < Claimed.size() &&
        Claimed[size_t(VideoStreamIndex)].Pixels() > Size.Pixels())
        Size = Claimed[size_t(VideoStreamIndex)];
    if (Bounds.MaxPixels > 0 && Size.Pixels() > Bounds.MaxPixels) {
        ErrorText = Name + ": " + TooLarge(Size, Bounds.MaxPixels);
        return false;
    }
    ReadOnly(true);
    return true;
}

void MediaInput::ReadOnly(bool Video, const std::vector<int>& Others)
{
    AVFormatContext* Context = FormatContext.get();
    for (unsigned Index = 0; Index < Context->nb_streams; ++Index) {
        const bool Read = int(Index) == VideoStreamIndex
                              ? Video
                              : std::find(Others.begin(), Others.end(), int(Index)) != Others.end();
        Context->streams[Index]->discard = Read ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}

namespace {

// The MPEG-1 and MPEG-2 decoders' frame threads report each row of a picture as done when it
// is decoded, and conceal a damaged picture's rows only after its last slice: a picture
// predicted from a damaged one, decoded meanwhile on another thread, reads its rows concealed
// or not as the threads' timing falls, so the same damaged file would measure differently from
// run to run. Their pictures are threaded by slices instead, which decodes them as fast.
bool ConcealsAfterReporting(AVCodecID Id)
{
    return Id == AV_CODEC_ID_MPEG1VIDEO || Id == AV_CODEC_ID_MPEG2VIDEO;
}

}  // namespace

CodecContextPtr OpenVideoDecoder(const AVStream* Stream, int Threads, std::string& Error,
                                 int64_t MaxPixels, bool SlicesOnly)
{
    const AVCodec* Codec = avcodec_find_decoder(Stream->codecpar->codec_id);
    if (!Codec) {
        Error = "no decoder for the video stream";
        return nullptr;
    }
    // The decoder would refuse every picture (or refuse to open) without saying why.
    if (MaxPixels > 0 && SizeOf(*Stream->codecpar).Pixels() > MaxPixels) {
        Error = TooLarge(SizeOf(*Stream->codecpar), MaxPixels);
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
        // 0 would let the library count the machine's cores, not the ones the process has.
        Decoder->thread_count = Threads > 0 ? Threads : UsableCores();
        if (MaxPixels > 0)
            Decoder->max_pixels = MaxPixels;
        Decoder->thread_type = SlicesOnly || ConcealsAfterReporting(Codec->id)
                                   ? FF_THREAD_SLICE
                                   : FF_THREAD_FRAME | FF_THREAD_SLICE;
        Decoder->opaque = const_cast<AVStream*>(Stream);
        if (Codec->capabilities & AV_CODEC_CAP_DR1)
            Decoder->get_buffer2 = &ClearedBuffer;
        Result = avcodec_open2(Decoder.get(), Codec, nullptr);
    }
    if (Result < 0) {
        Error = "cannot open the video decoder: " + ErrorString(Result);
        return nullptr;
    }
    return Decoder;
}

bool MediaInput::OpenDecoder(int Threads)
{
    DecoderThreads = Threads > 0 ? Threads : Bounds.DecoderThreads;
    DecoderContext = OpenVideoDecoder(VideoStream(), DecoderThreads, ErrorText, Bounds.MaxPixels);
    return DecoderContext != nullptr;
}

void MediaInput::ReopenDecoder(int Threads)
{
    const int Wanted = Threads > 0 ? Threads : Bounds.DecoderThreads;
    if (!DecoderContext || DecoderThreads == Wanted)
        return;
    std::string Why;
    if (CodecContextPtr Other = OpenVideoDecoder(VideoStream(), Wanted, Why, Bounds.MaxPixels)) {
        DecoderContext = std::move(Other);
        DecoderThreads = Wanted;
    }
}
