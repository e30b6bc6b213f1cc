#include "FrameCount.h"

#include "MatroskaBlocks.h"
#include "MediaInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Follows which MPEG-1/2 pictures the decoder gives out: nothing before the first
// I-picture, and none of the B-pictures between it and the next reference picture unless
// its group of pictures is closed (they lean on a picture before the cut).
class MpegPictures {
public:
    // Takes the next packet's data in decoding order; true when it gives a picture.
    bool Take(const uint8_t* Data, size_t Size)
    {
        int Type = 0;
        for (size_t I = 0; I + 5 < Size; ++I) {
            if (Data[I] != 0 || Data[I + 1] != 0 || Data[I + 2] != 1)
                continue;
            const uint8_t Code = Data[I + 3];
            if (Code == 0xB8 && I + 7 < Size) {
                ClosedGroup = (Data[I + 7] & 0x40) != 0;
            } else if (Code == 0x00) {
                Type = (Data[I + 5] >> 3) & 7;
                break;  // the first picture of the packet decides (a second field follows it)
            }
            I += 3;
        }
        if (Type == 1 || Type == 2) {
            if (Type == 1)
                Synced = true;
            if (!Synced)
                return false;
            ++References;
            return true;
        }
        return Type == 3 && Synced && (References >= 2 || ClosedGroup);
    }

    // From here on every picture is given out.
    bool Settled() const { return References >= 2; }

private:
    bool Synced = false, ClosedGroup = false;
    int References = 0;
};

bool IsMpegVideo(const AVCodecParameters* Parameters)
{
    return Parameters->codec_id == AV_CODEC_ID_MPEG1VIDEO ||
           Parameters->codec_id == AV_CODEC_ID_MPEG2VIDEO;
}

std::string PathOf(const AVFormatContext* Format)
{
    const std::string Url = Format->url ? Format->url : "";
    return Url.compare(0, 5, "file:") == 0 ? Url.substr(5) : Url;
}

void Span(VideoFrameCount& Count, int64_t Time)
{
    if (Time == AV_NOPTS_VALUE)
        return;
    Count.FirstPts = Count.FirstPts == AV_NOPTS_VALUE ? Time : std::min(Count.FirstPts, Time);
    Count.LastPts = Count.LastPts == AV_NOPTS_VALUE ? Time : std::max(Count.LastPts, Time);
}

// Whether an AVI file holds a whole index: a legacy idx1 chunk after the movi list, or an
// OpenDML super index in the header list, either within the file.
bool AviHasIndex(const std::string& Path, int64_t FileSize)
{
    const int Descriptor = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Descriptor < 0)
        return false;
    auto Read32 = [](const uint8_t* P) {
        return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
    };
    bool Found = false;
    int64_t Pos = 12;  // after "RIFF", the size and "AVI "
    for (int Chunks = 0; !Found && Chunks < 1000 && Pos + 12 <= FileSize; ++Chunks) {
        uint8_t Header[12];
        if (::pread(Descriptor, Header, sizeof Header, Pos) != ssize_t(sizeof Header))
            break;
        const int64_t Size = Read32(Header + 4);
        const int64_t End = Pos + 8 + Size + (Size & 1);
        if (End > FileSize + 1)
            break;
        if (std::memcmp(Header, "idx1", 4) == 0 && Size > 0) {
            Found = true;
        } else if (std::memcmp(Header, "LIST", 4) == 0 && std::memcmp(Header + 8, "hdrl", 4) == 0 &&
                   Size < (1 << 20)) {
            std::vector<uint8_t> List(size_t(Size), 0);
            if (::pread(Descriptor, List.data(), List.size(), Pos + 8) == ssize_t(List.size()))
                for (size_t I = 0; I + 4 <= List.size() && !Found; ++I)
                    Found = std::memcmp(List.data() + I, "indx", 4) == 0;
        }
        Pos = End;
    }
    ::close(Descriptor);
    return Found;
}

// The frames of the demuxer's index. False when the index cannot be taken: missing, or
// pointing past the end of the file.
bool CountIndex(MediaInput& Input, VideoFrameCount& Count)
{
    const AVStream* Video = Input.VideoStream();
    const int Entries = avformat_index_get_entries_count(Video);
    const int64_t FileSize = avio_size(Input.Format()->pb);
    if (Entries <= 0 || FileSize <= 0)
        return false;
    const bool Mpeg = IsMpegVideo(Video->codecpar);
    MpegPictures Pictures;
    const std::string Path = PathOf(Input.Format());
    const int Descriptor = Mpeg ? ::open(Path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (Mpeg && Descriptor < 0)
        return false;
    bool Started = false, Usable = true;
    std::vector<uint8_t> Data;
    for (int I = 0; I < Entries && Usable; ++I) {
        const AVIndexEntry* E = avformat_index_get_entry(const_cast<AVStream*>(Video), I);
        if (!E || E->pos < 0 || E->pos + E->size > FileSize) {
            Usable = false;
            break;
        }
        if (E->size == 0)
            continue;
        if (!Started && !(E->flags & AVINDEX_KEYFRAME))
            continue;
        Started = true;
        bool Shown = true;
        if (Mpeg && !Pictures.Settled()) {
            // Only the pictures of the first group are read, to follow the decoder's start.
            Data.resize(size_t(E->size));
            Usable = ::pread(Descriptor, Data.data(), Data.size(), E->pos) == ssize_t(Data.size());
            Shown = Usable && Pictures.Take(Data.data(), Data.size());
        }
        if (Shown && !(E->flags & AVINDEX_DISCARD_FRAME)) {
            ++Count.Frames;
            Span(Count, E->timestamp);
        }
    }
    if (Descriptor >= 0)
        ::close(Descriptor);
    if (!Usable)
        Count = {};
    return Usable && Count.Frames > 0;
}

// Raw DV: frames of one size from the start of the file to its end.
bool CountDvFrames(MediaInput& Input, VideoFrameCount& Count)
{
    AVFormatContext* Format = Input.Format();
    const int64_t FileSize = avio_size(Format->pb);
    PacketPtr Packet(av_packet_alloc());
    if (!Packet || FileSize <= 0 || av_read_frame(Format, Packet.get()) < 0)
        return false;
    const int64_t Start = std::max<int64_t>(Packet->pos, 0);
    if (Packet->stream_index != Input.VideoIndex() || Packet->size <= 0 || Start != 0)
        return false;
    Count.Frames = FileSize / Packet->size;
    return Count.Frames > 0;
}

// The video packets as the demuxer gives them, their payloads read with them.
void CountPackets(MediaInput& Input, VideoFrameCount& Count)
{
    AVFormatContext* Format = Input.Format();
    for (unsigned I = 0; I < Format->nb_streams; ++I)
        if (int(I) != Input.VideoIndex())
            Format->streams[I]->discard = AVDISCARD_ALL;
    const bool Mpeg = IsMpegVideo(Input.VideoStream()->codecpar);
    MpegPictures Pictures;
    PacketPtr Packet(av_packet_alloc());
    if (!Packet)
        return;
    bool Started = false;
    while (true) {
        const int Read = av_read_frame(Format, Packet.get());
        if (Read == AVERROR(EAGAIN))
            continue;
        if (Read < 0)
            break;
        const bool Counts = Packet->stream_index == Input.VideoIndex() && Packet->size > 0 &&
                            (Started || (Packet->flags & AV_PKT_FLAG_KEY) || Mpeg);
        if (Counts) {
            Started = true;
            const bool Shown = !Mpeg || Pictures.Take(Packet->data, size_t(Packet->size));
            if (Shown && !(Packet->flags & AV_PKT_FLAG_DISCARD)) {
                ++Count.Frames;
                Span(Count, Packet->pts != AV_NOPTS_VALUE ? Packet->pts : Packet->dts);
            }
        }
        av_packet_unref(Packet.get());
    }
}

bool IsFormat(const AVFormatContext* Format, const char* Name)
{
    return std::strcmp(Format->iformat->name, Name) == 0;
}

// Seconds of one frame at the stream's rate; 0 when it has none.
double FrameSeconds(const AVStream* Stream)
{
    const AVRational Rate =
        Stream->avg_frame_rate.num > 0 ? Stream->avg_frame_rate : Stream->r_frame_rate;
    return Rate.num > 0 && Rate.den > 0 ? av_q2d(av_inv_q(Rate)) : 0.0;
}

}  // namespace

VideoFrameCount CountFrames(MediaInput& Input)
{
    VideoFrameCount Count;
    Count.FirstPts = Count.LastPts = AV_NOPTS_VALUE;
    AVFormatContext* Format = Input.Format();
    const AVStream* Video = Input.VideoStream();
    const bool Mov = std::strncmp(Format->iformat->name, "mov,", 4) == 0;
    // A fragmented file's sample table is empty; its fragments are found while demuxing.
    if ((Mov && Video->nb_frames > 0) ||
        (IsFormat(Format, "avi") && AviHasIndex(PathOf(Format), avio_size(Format->pb)))) {
        if (CountIndex(Input, Count)) {
            Count.How = VideoFrameCount::Way::Index;
            return Count;
        }
    }
    // MPEG-1/2 in Matroska is demuxed: which B-pictures show depends on their payloads.
    if (IsFormat(Format, "matroska,webm") && !IsMpegVideo(Video->codecpar)) {
        MatroskaTally Tally;
        if (CountMatroskaBlocks(PathOf(Format), Tally)) {
            Count.Frames = Tally.Frames;
            Count.FirstPts = Tally.FirstTime;
            Count.LastPts = Tally.LastTime;
            Count.How = VideoFrameCount::Way::MatroskaBlocks;
            return Count;
        }
    }
    if (IsFormat(Format, "dv")) {
        if (CountDvFrames(Input, Count)) {
            Count.How = VideoFrameCount::Way::FrameSize;
            return Count;
        }
        Count = {};
        Count.FirstPts = Count.LastPts = AV_NOPTS_VALUE;
        if (av_seek_frame(Format, -1, 0, AVSEEK_FLAG_BYTE) < 0)
            return Count;
    }
    CountPackets(Input, Count);
    Count.How = VideoFrameCount::Way::Packets;
    return Count;
}

double VideoDuration(const MediaInput& Input, const VideoFrameCount& Count)
{
    const AVStream* Video = Input.VideoStream();
    const AVFormatContext* Format = Input.Format();
    const double Container =
        Video->duration != AV_NOPTS_VALUE
            ? Video->duration * av_q2d(Video->time_base)
            : (Format->duration != AV_NOPTS_VALUE ? Format->duration / double(AV_TIME_BASE) : -1);
    const double Frame = FrameSeconds(Video);
    // Frame times count from the stream's start (FrameDescribe.h), so the span does too. An
    // index holds decoding times, behind the presentation times by the decoder's delay: the
    // span is taken from the first counted frame.
    const int64_t Start =
        Video->start_time != AV_NOPTS_VALUE && Count.How != VideoFrameCount::Way::Index
            ? Video->start_time
            : Count.FirstPts;
    double Frames = -1;
    if (Count.Frames > 0 && Count.FirstPts != AV_NOPTS_VALUE && Count.LastPts > Start)
        Frames = double(Count.LastPts - Start) * av_q2d(Video->time_base) + Frame;
    else if (Count.Frames > 0 && Frame > 0)
        Frames = Count.Frames * Frame;
    if (Frames <= 0 || !std::isfinite(Frames))
        return Container;
    // A container's duration within two frames of the frames' span is its own rounding;
    // beyond that it counts what is not there (a forged header, frames that do not decode)
    // or what is not video.
    const double Slack = std::max(2.5 * Frame, Frames / 1000);
    if (Container < 0 || std::fabs(Container - Frames) > Slack)
        return Frames;
    return Container;
}
