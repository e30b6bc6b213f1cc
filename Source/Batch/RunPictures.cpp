/*
 * Gives the suspect runs a small JPEG of their peak frame, reusing pictures kept in a folder
 * beside the statistics file. RunPictures looks for a kept picture first and groups what is left
 * by time. One PictureMaker, opened only when something is left, seeks, decodes, scales and
 * encodes each wanted time; the bytes are then kept for later calls and given to every run waiting
 * for that time. An empty string stands for "no picture" throughout, so a failure costs only the
 * pictures it touches.
 */
#include "RunPictures.h"

#include "FFmpegPtr.h"
#include "MediaInput.h"
#include "StreamTiming.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty, which the caller takes as a picture still to be
// made.
std::string ReadWhole(const fs::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// The picture kept for Frame, when it is not older than the statistics file.
std::string Kept(const fs::path& Picture, const std::string& StatsPath)
{
    // Two codes, because a successful call clears the one it is given: with a single code, a
    // missing picture would be forgotten once the statistics file's time was read.
    std::error_code Code, StatsCode;
    const auto Made = fs::last_write_time(Picture, Code);
    const auto Stats = fs::last_write_time(StatsPath, StatsCode);
    if (Code || StatsCode || Made < Stats)
        return {};
    return ReadWhole(Picture);
}

// Keeps Bytes as Picture, written beside it and renamed, so that no half picture is taken
// later; where it cannot be kept (read-only storage) it is made again next time.
void Keep(const fs::path& Picture, const std::string& Bytes)
{
    // A failure here needs no check of its own: the stream below then cannot open and its flush
    // reports it.
    std::error_code Code;
    fs::create_directories(Picture.parent_path(), Code);
    // The process id keeps two runs from writing into the same part file, and the shared folder
    // keeps the rename within one file system.
    const fs::path Part = Picture.string() + ".part-" + std::to_string(::getpid());
    {
        // The inner block closes the stream before the rename.
        std::ofstream Out(Part, std::ios::binary | std::ios::trunc);
        Out << Bytes;
        if (!Out.flush()) {
            fs::remove(Part, Code);
            return;
        }
    }
    fs::rename(Part, Picture, Code);
    if (Code)
        fs::remove(Part, Code);
}

// Open must have succeeded before Picture is called; after that Picture may be called repeatedly,
// since it seeks anew each time.
class PictureMaker {
public:
    bool Open(const std::string& Video)
    {
        if (!Input.Open(Video) || !Input.OpenDecoder(1))
            return false;
        Input.ReadOnly(true);
        // The packet and frame are allocated with the object but checked here, so Picture uses
        // them unchecked.
        return Packet && Decoded;
    }

    // The JPEG of the frame at Seconds on the statistics' time line (from the stream's start).
    std::string Picture(double Seconds)
    {
        AVStream* Stream = Input.VideoStream();
        // Time stamps need not begin at zero. With a start of 500 and a time base of 1/1000, 2.0
        // seconds becomes the target 2500.
        const int64_t Start = Stream->start_time != AV_NOPTS_VALUE ? Stream->start_time : 0;
        const double TimeBase = av_q2d(Stream->time_base);
        const int64_t Target = Start + std::llround(Seconds / TimeBase);
        // Seeks to a point at or before the target, as decoding has to begin at a key frame; the
        // frames in between are decoded and dropped below.
        if (av_seek_frame(Input.Format(), Input.VideoIndex(), Target, AVSEEK_FLAG_BACKWARD) < 0)
            return {};
        // Without this, frames still buffered from the previous call could come out and be taken
        // for this one.
        avcodec_flush_buffers(Input.Decoder());
        // Half a frame early still counts: the statistics' times are rounded.
        const double Slack = std::max(StreamFrameSeconds(*Stream) / 2, TimeBase);
        while (av_read_frame(Input.Format(), Packet.get()) >= 0) {
            const bool Ours = Packet->stream_index == Input.VideoIndex();
            const int Sent = Ours ? avcodec_send_packet(Input.Decoder(), Packet.get()) : 0;
            av_packet_unref(Packet.get());
            // A packet the decoder rejects is passed over, so damaged data does not end the
            // search.
            if (Sent < 0 && Sent != AVERROR(EAGAIN))
                continue;
            while (avcodec_receive_frame(Input.Decoder(), Decoded.get()) >= 0) {
                const int64_t At = Decoded->best_effort_timestamp;
                // Takes the first frame late enough: with frames of 0.04 seconds the slack is
                // 0.02, so for 2.0 anything from 1.98 on will do. A frame without a time stamp is
                // never taken.
                if (At != AV_NOPTS_VALUE && double(At - Start) * TimeBase >= Seconds - Slack)
                    return Encode(*Decoded);
                av_frame_unref(Decoded.get());
            }
        }
        return {};
    }

private:
    std::string Encode(const AVFrame& Source)
    {
        const AVRational Aspect =
            av_guess_sample_aspect_ratio(Input.Format(), Input.VideoStream(), nullptr);
        // An unknown sample aspect comes as a zero numerator and counts as square.
        const double Sample = Aspect.num > 0 ? av_q2d(Aspect) : 1.0;
        const int Width = RunPictureWidth;
        // The height follows the displayed shape, not the stored one: 720x576 with samples of
        // 16:15 shows as 768x576, so the height is three quarters of the width.
        int Height = int(std::lround(Width * Source.height / (Source.width * Sample)));
        // Odd heights go up by one (135 to 136) because 4:2:0 chroma halves the lines; the clamp
        // bounds extreme shapes.
        Height = std::clamp(Height + (Height & 1), 2, 4 * Width);
        FramePtr Small(av_frame_alloc());
        ScalerPtr Scaler(sws_getContext(Source.width, Source.height, AVPixelFormat(Source.format),
                                        Width, Height, AV_PIX_FMT_YUVJ420P, SWS_AREA, nullptr,
                                        nullptr, nullptr));
        if (!Small || !Scaler)
            return {};
        // Format and size must be set before the buffer is requested, which is sized from them.
        Small->format = AV_PIX_FMT_YUVJ420P;
        Small->width = Width;
        Small->height = Height;
        if (av_frame_get_buffer(Small.get(), 0) < 0)
            return {};
        sws_scale(Scaler.get(), Source.data, Source.linesize, 0, Source.height, Small->data,
                  Small->linesize);
        return Jpeg(*Small);
    }

    static std::string Jpeg(AVFrame& Small)
    {
        const AVCodec* Codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        CodecContextPtr Encoder(Codec ? avcodec_alloc_context3(Codec) : nullptr);
        PacketPtr Out(av_packet_alloc());
        if (!Encoder || !Out)
            return {};
        Encoder->width = Small.width;
        Encoder->height = Small.height;
        Encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
        Encoder->color_range = AVCOL_RANGE_JPEG;
        Encoder->time_base = {1, 25};
        // Fixed quantiser instead of a bit rate; the quality is given in lambda units, hence the
        // factor, and is set on the frame as well as on the encoder.
        Encoder->flags |= AV_CODEC_FLAG_QSCALE;
        Encoder->global_quality = FF_QP2LAMBDA * 6;  // small, and the fault still shows
        Small.quality = Encoder->global_quality;
        Small.pts = 0;
        if (avcodec_open2(Encoder.get(), Codec, nullptr) < 0 ||
            avcodec_send_frame(Encoder.get(), &Small) < 0 ||
            avcodec_receive_packet(Encoder.get(), Out.get()) < 0)
            return {};
        return std::string(reinterpret_cast<const char*>(Out->data), size_t(Out->size));
    }

    MediaInput Input{MediaInputLimits{1, DefaultMaxPixels, -1}};
    PacketPtr Packet{av_packet_alloc()};
    FramePtr Decoded{av_frame_alloc()};
};

}  // namespace

// The suffix is replaced, not added to: a.mkv.ferrite.csv gives a.mkv.ferrite.thumbs. A path
// without it just gets ".thumbs" appended.
std::string RunPictureFolder(const std::string& StatsPath)
{
    const std::string Csv = ".csv";
    const bool Named = StatsPath.size() > Csv.size() &&
                       StatsPath.compare(StatsPath.size() - Csv.size(), Csv.size(), Csv) == 0;
    return (Named ? StatsPath.substr(0, StatsPath.size() - Csv.size()) : StatsPath) + ".thumbs";
}

// The result has an entry for each of the first Count runs (fewer when there are fewer), in the
// order of Runs, empty where no picture could be had.
std::vector<std::string> RunPictures(const std::string& Video, const std::string& StatsPath,
                                     const std::vector<SuspectRun>& Runs, size_t Count,
                                     const std::vector<FrameValues>& Frames)
{
    std::vector<std::string> Pictures(std::min(Count, Runs.size()));
    const fs::path Folder = RunPictureFolder(StatsPath);
    // The frames to make, by time, so that the file is read forwards.
    std::map<double, std::vector<size_t>> Wanted;
    for (size_t I = 0; I < Pictures.size(); ++I) {
        // PeakFrame indexes Frames; a run whose peak lies outside them, or whose frame has a
        // negative time, keeps its empty entry.
        const long long Frame = Runs[I].PeakFrame;
        if (Frame < 0 || size_t(Frame) >= Frames.size() || Frames[size_t(Frame)].Time < 0)
            continue;
        Pictures[I] = Kept(Folder / (std::to_string(Frame) + ".jpg"), StatsPath);
        if (Pictures[I].empty())
            Wanted[Frames[size_t(Frame)].Time].push_back(I);
    }
    if (Wanted.empty())
        return Pictures;
    PictureMaker Maker;
    if (!Maker.Open(Video))
        return Pictures;
    for (const auto& [Seconds, Indexes] : Wanted) {
        const std::string Picture = Maker.Picture(Seconds);
        if (Picture.empty())
            continue;
        Keep(Folder / (std::to_string(Runs[Indexes.front()].PeakFrame) + ".jpg"), Picture);
        for (size_t I : Indexes)
            Pictures[I] = Picture;
    }
    return Pictures;
}
