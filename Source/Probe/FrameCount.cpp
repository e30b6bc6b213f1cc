#include "FrameCount.h"

#include "AviHeader.h"
#include "MatroskaBlocks.h"
#include "MediaInput.h"
#include "StreamTiming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/dv_profile.h>
}

namespace {

// Follows which packets give a picture when decoding starts at the first packet the file
// holds, as the decoders do it:
// - H.264, FFV1 and most others: nothing before the first key packet, and none of the
//   leading pictures after it (shown before it: an H.264 recovery point's open GOP);
// - MPEG-1/2: nothing before the first I-picture, and none of the B-pictures between it and
//   the next reference picture unless its group of pictures is closed (they lean on a
//   picture before the cut);
// - MPEG-4 part 2: no B-picture before the first I- or P-picture (a P-picture leans on a
//   grey one);
// - HEVC: every picture but the skipped leading ones (RASL) before and of the first random
//   access point (the decoder makes up the references that are missing before it).
// Once settled, every later packet gives a picture.
class StartRule {
public:
    explicit StartRule(const AVCodecParameters* Parameters)
    {
        switch (Parameters->codec_id) {
        case AV_CODEC_ID_MPEG1VIDEO:
        case AV_CODEC_ID_MPEG2VIDEO:
            Kind = Mpeg12;
            break;
        case AV_CODEC_ID_MPEG4:
            Kind = Mpeg4;
            break;
        case AV_CODEC_ID_HEVC:
            Kind = Hevc;
            break;
        default:
            Kind = FromKey;
            break;
        }
        if (Parameters->codec_id == AV_CODEC_ID_H264 || Parameters->codec_id == AV_CODEC_ID_HEVC)
            NalCodec = Parameters->codec_id;
        Dv = Parameters->codec_id == AV_CODEC_ID_DVVIDEO;
        const uint8_t* Extra = Parameters->extradata;
        const int ExtraSize = Parameters->extradata_size;
        if (NalCodec == AV_CODEC_ID_H264 && ExtraSize >= 7 && Extra[0] == 1)
            LengthSize = (Extra[4] & 3) + 1;  // avcC: length-prefixed NAL units
        if (NalCodec == AV_CODEC_ID_HEVC && ExtraSize >= 23 &&
            (Extra[0] || Extra[1] || Extra[2] > 1))
            LengthSize = (Extra[21] & 3) + 1;  // hvcC
    }

    // Whether a packet cut short by the end of the file still splits into its NAL units
    // (H.264 and HEVC with length prefixes): the decoder refuses one that does not.
    bool Splits(const uint8_t* Data, size_t Size) const
    {
        if (LengthSize == 0)
            return true;
        for (size_t At = 0; At < Size;) {
            if (Size - At < size_t(LengthSize))
                return false;
            size_t Length = 0;
            for (int I = 0; I < LengthSize; ++I)
                Length = (Length << 8) | Data[At + size_t(I)];
            At += size_t(LengthSize);
            if (Length > Size - At)
                return false;
            At += Length;
        }
        return true;
    }

    bool Settled() const { return Done; }

    // Whether a packet holds a picture at all: a packet cut off by the end of the file may
    // hold only the parameter sets of H.264 or HEVC, or less than a whole DV frame (which
    // the DV decoder refuses; a raw DV file is padded by its demuxer instead).
    bool HoldsPicture(const uint8_t* Data, size_t Size) const
    {
        if (Dv) {
            const AVDVProfile* Profile = av_dv_frame_profile(nullptr, Data, unsigned(Size));
            return Profile && Size >= size_t(Profile->frame_size);
        }
        return NalCodec == AV_CODEC_ID_NONE || FirstPictureUnit(Data, Size) >= 0;
    }

    // Takes the next packet in decoding order, with its presentation time; true when it
    // gives a picture.
    bool Take(const uint8_t* Data, size_t Size, bool Key, int64_t Pts)
    {
        if (Done)
            return true;
        switch (Kind) {
        case FromKey:
            if (!Synced) {
                Synced = Key;
                KeyPts = Pts;
                Done = Key && Pts == AV_NOPTS_VALUE;
                return Key;
            }
            if (Pts != AV_NOPTS_VALUE && Pts < KeyPts)
                return false;
            Done = true;
            return true;
        case Mpeg12:
            return TakeMpeg12(Data, Size);
        case Mpeg4:
            return TakeMpeg4(Data, Size);
        case Hevc:
            return TakeHevc(Data, Size);
        }
        return true;
    }

private:
    bool TakeMpeg12(const uint8_t* Data, size_t Size)
    {
        int Type = '?';
        for (size_t I = 0; I + 5 < Size && Type == '?'; ++I) {
            if (Data[I] != 0 || Data[I + 1] != 0 || Data[I + 2] != 1)
                continue;
            if (Data[I + 3] == 0xB8 && I + 7 < Size)  // group of pictures
                ClosedGroup = (Data[I + 7] & 0x40) != 0;
            else if (Data[I + 3] == 0x00)  // picture: 10 bits of temporal reference, the type
                Type = "?IPB????"[(Data[I + 5] >> 3) & 7];
            I += 3;
        }
        if (Type == 'I' || (Type == 'P' && Synced)) {
            Synced = true;
            Done = ++References == 2;
            return true;
        }
        return Type == 'B' && Synced && ClosedGroup;
    }

    bool TakeMpeg4(const uint8_t* Data, size_t Size)
    {
        for (size_t I = 0; I + 4 < Size; ++I)
            if (Data[I] == 0 && Data[I + 1] == 0 && Data[I + 2] == 1 && Data[I + 3] == 0xB6) {
                const int Type = Data[I + 4] >> 6;  // video object plane: I, P, B, S
                Done = Type == 0 || Type == 1;
                return Done;
            }
        return false;
    }

    bool TakeHevc(const uint8_t* Data, size_t Size)
    {
        const int Type = FirstPictureUnit(Data, Size);
        if (Type < 0)
            return false;
        // RASL pictures lean on pictures before their random access point: those of the
        // first one, and those of one cut off before the file starts, are skipped.
        if (Type == 8 || Type == 9)
            return false;
        if (SeenRandomAccess)
            Done = Type != 6 && Type != 7;  // past the leading pictures (RADL show)
        SeenRandomAccess = SeenRandomAccess || (Type >= 16 && Type <= 23);
        return true;
    }

    // NAL unit type of the packet's first picture unit (HEVC 0-31, H.264 1-5), or -1.
    int FirstPictureUnit(const uint8_t* Data, size_t Size) const
    {
        size_t At = 0;
        while (At < Size) {
            size_t Start = 0, End = 0;
            if (LengthSize > 0) {
                if (Size - At < size_t(LengthSize))
                    return -1;
                size_t Length = 0;
                for (int I = 0; I < LengthSize; ++I)
                    Length = (Length << 8) | Data[At + size_t(I)];
                Start = At + size_t(LengthSize);
                if (Length > Size - Start)
                    return -1;
                End = Start + Length;
            } else {
                while (At + 3 <= Size && !(Data[At] == 0 && Data[At + 1] == 0 && Data[At + 2] == 1))
                    ++At;
                if (At + 3 > Size)
                    return -1;
                Start = At + 3;
                End = Start;
                while (End + 3 <= Size &&
                       !(Data[End] == 0 && Data[End + 1] == 0 && Data[End + 2] <= 1))
                    ++End;
                if (End + 3 > Size)
                    End = Size;
            }
            if (End > Start) {
                if (NalCodec == AV_CODEC_ID_HEVC && ((Data[Start] >> 1) & 0x3F) < 32)
                    return (Data[Start] >> 1) & 0x3F;
                if (NalCodec == AV_CODEC_ID_H264 && (Data[Start] & 0x1F) >= 1 &&
                    (Data[Start] & 0x1F) <= 5)
                    return Data[Start] & 0x1F;
            }
            At = End;
        }
        return -1;
    }

    enum { FromKey, Mpeg12, Mpeg4, Hevc } Kind;
    AVCodecID NalCodec = AV_CODEC_ID_NONE;  // H.264 or HEVC, whose NAL units are read
    bool Dv = false;                        // DV, whose frames have one size per profile
    int LengthSize = 0;  // H.264, HEVC: bytes of the NAL length prefix; 0 for start codes
    bool Done = false, Synced = false, ClosedGroup = false, SeenRandomAccess = false;
    int64_t KeyPts = AV_NOPTS_VALUE;  // of the first key packet
    int References = 0;
};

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

// Whether a MOV/MP4 file holds movie fragments (a top-level "moof" box), whose samples the
// demuxer finds only while reading: the top-level boxes are walked, 16 bytes read from each.
bool MovHasFragments(const std::string& Path, int64_t FileSize)
{
    const int Descriptor = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Descriptor < 0)
        return true;
    bool Found = false;
    for (int64_t Pos = 0; !Found && Pos + 8 <= FileSize;) {
        uint8_t Header[16];
        if (::pread(Descriptor, Header, sizeof Header, Pos) < 8)
            break;
        uint64_t Size = uint64_t(Header[0]) << 24 | uint64_t(Header[1]) << 16 |
                        uint64_t(Header[2]) << 8 | Header[3];
        if (Size == 1) {  // a 64-bit size follows the type
            Size = 0;
            for (int I = 8; I < 16; ++I)
                Size = Size << 8 | Header[I];
        }
        Found = std::memcmp(Header + 4, "moof", 4) == 0;
        if (Size == 0)
            break;  // the last box runs to the end of the file
        if (Size < 8 || Size > uint64_t(FileSize - Pos))
            break;
        Pos += int64_t(Size);
    }
    ::close(Descriptor);
    return Found;
}

// The frames of the demuxer's index less those it discards. False when the index cannot be
// taken: missing, or pointing past the end of the file. LastPosition receives the position
// of the last entry the file holds furthest in.
bool CountIndex(MediaInput& Input, VideoFrameCount& Count, int64_t& LastPosition)
{
    AVStream* Video = Input.VideoStream();
    const int Entries = avformat_index_get_entries_count(Video);
    const int64_t FileSize = avio_size(Input.Format()->pb);
    if (Entries <= 0 || FileSize <= 0)
        return false;
    for (int I = 0; I < Entries; ++I) {
        const AVIndexEntry* E = avformat_index_get_entry(Video, I);
        if (!E || E->pos < 0 || E->pos + E->size > FileSize)
            return false;
        LastPosition = std::max(LastPosition, E->pos);
        if (E->size > 0 && !(E->flags & AVINDEX_DISCARD_FRAME)) {
            ++Count.Frames;
            Span(Count, E->timestamp);
        }
    }
    return Count.Frames > 0;
}

// Raw DV: frames of one size (the first one's) from the start of the file to its end.
bool CountDvFrames(MediaInput& Input, int64_t FirstSize, VideoFrameCount& Count)
{
    const int64_t FileSize = avio_size(Input.Format()->pb);
    if (FileSize <= 0 || FirstSize <= 0)
        return false;
    // The demuxer gives a cut-off last frame too, and the decoder conceals what it lacks.
    Count.Frames = (FileSize + FirstSize - 1) / FirstSize;
    return true;
}

// Reads the video packets from the input's position (the other streams discarded): all of
// them when Whole, else until Rule settles. Counts those that give a picture and are not
// discarded into Count, and into Hidden those that give none though not discarded. True when
// the end of the file was reached.
bool ReadPackets(MediaInput& Input, StartRule& Rule, bool Whole, VideoFrameCount& Count,
                 int64_t& Hidden, int64_t& FirstSize)
{
    AVFormatContext* Format = Input.Format();
    for (unsigned I = 0; I < Format->nb_streams; ++I)
        if (int(I) != Input.VideoIndex())
            Format->streams[I]->discard = AVDISCARD_ALL;
    PacketPtr Packet(av_packet_alloc()), Last(av_packet_alloc());
    VideoFrameCount SpanBefore = Count;  // the span before Last was counted
    if (!Packet || !Last)
        return false;
    while (Whole || !Rule.Settled()) {
        const int Read = av_read_frame(Format, Packet.get());
        if (Read == AVERROR(EAGAIN))
            continue;
        if (Read < 0) {
            // The last packet, cut off by the end of the file, may hold no picture.
            if (Last->size > 0 && !Rule.HoldsPicture(Last->data, size_t(Last->size))) {
                --Count.Frames;
                ++Hidden;
                Count.FirstPts = SpanBefore.FirstPts;
                Count.LastPts = SpanBefore.LastPts;
            }
            return true;
        }
        if (Packet->stream_index == Input.VideoIndex() && Packet->size > 0) {
            if (FirstSize == 0)
                FirstSize = Packet->size;
            const bool Shown = Rule.Take(Packet->data, size_t(Packet->size),
                                         Packet->flags & AV_PKT_FLAG_KEY, Packet->pts) &&
                               (!(Packet->flags & AV_PKT_FLAG_CORRUPT) ||
                                Rule.Splits(Packet->data, size_t(Packet->size)));
            if (!(Packet->flags & AV_PKT_FLAG_DISCARD)) {
                if (Shown) {
                    ++Count.Frames;
                    av_packet_unref(Last.get());
                    if (av_packet_ref(Last.get(), Packet.get()) < 0)
                        return false;
                    SpanBefore = Count;
                    Span(Count, Packet->pts != AV_NOPTS_VALUE ? Packet->pts : Packet->dts);
                } else {
                    ++Hidden;
                }
            }
        }
        av_packet_unref(Packet.get());
    }
    return false;
}

bool IsFormat(const AVFormatContext* Format, const char* Name)
{
    return std::strcmp(Format->iformat->name, Name) == 0;
}

// The count of every frame the container knows without demuxing, discarded ones left out;
// Way::None when it knows none it can vouch for.
VideoFrameCount ContainerCount(MediaInput& Input)
{
    VideoFrameCount Count;
    Count.FirstPts = Count.LastPts = AV_NOPTS_VALUE;
    AVFormatContext* Format = Input.Format();
    const bool Mov = std::strncmp(Format->iformat->name, "mov,", 4) == 0;
    int64_t Last = -1;
    // A fragmented file's sample table holds none or some of the samples; its fragments are
    // found while demuxing.
    if (Mov && !MovHasFragments(PathOf(Format), avio_size(Format->pb))) {
        if (CountIndex(Input, Count, Last))
            Count.How = VideoFrameCount::Way::Index;
    } else if (IsFormat(Format, "avi")) {
        // An AVI index may list fewer frames than the movi list holds (a damaged or
        // rewritten index), which the demuxer reads all the same: it is taken only when no
        // frame lies past its last entry.
        const AviHeader Header = ReadAviHeader(PathOf(Format));
        if (Header.HasIndex && CountIndex(Input, Count, Last) &&
            !AviVideoChunkAfter(PathOf(Format), Last, Header.VideoStream))
            Count.How = VideoFrameCount::Way::Index;
    } else if (IsFormat(Format, "matroska,webm")) {
        MatroskaTally Tally;
        if (CountMatroskaBlocks(PathOf(Format), Tally)) {
            Count.Frames = Tally.Frames;
            Count.FirstPts = Tally.FirstTime;
            Count.LastPts = Tally.LastTime;
            Count.How = VideoFrameCount::Way::MatroskaBlocks;
        }
    } else if (IsFormat(Format, "dv")) {
        Count.How = VideoFrameCount::Way::FrameSize;  // from the first packet's size, below
    }
    if (Count.How == VideoFrameCount::Way::None)
        Count = {};
    return Count;
}

}  // namespace

bool CountReadsEveryPacket(const MediaInput& Input)
{
    const AVFormatContext* Format = Input.Format();
    const int64_t Size = avio_size(Format->pb);
    if (std::strncmp(Format->iformat->name, "mov,", 4) == 0)
        return MovHasFragments(PathOf(Format), Size);
    if (IsFormat(Format, "avi"))
        return !ReadAviHeader(PathOf(Format)).HasIndex;
    return !IsFormat(Format, "matroska,webm") && !IsFormat(Format, "dv");
}

VideoFrameCount CountFrames(MediaInput& Input)
{
    VideoFrameCount Count = ContainerCount(Input);
    // The first packets are demuxed until the decoder's start is known; then the container's
    // count stands for the rest, less the packets of the start that give no picture.
    StartRule Rule(Input.VideoStream()->codecpar);
    VideoFrameCount Head;
    Head.FirstPts = Head.LastPts = AV_NOPTS_VALUE;
    int64_t Hidden = 0, FirstSize = 0;
    const bool Cheap = Count.How != VideoFrameCount::Way::None;
    const bool Ended = ReadPackets(Input, Rule, !Cheap, Head, Hidden, FirstSize);
    if (Cheap && !Ended) {
        if (Count.How == VideoFrameCount::Way::FrameSize && !CountDvFrames(Input, FirstSize, Count))
            return Head;
        Count.Frames -= Hidden;
        if (Count.Frames > 0)
            return Count;
    }
    if (!Ended)
        ReadPackets(Input, Rule, true, Head, Hidden, FirstSize);
    // A stream that never shows where decoding starts (no packet marked key) is counted
    // whole: its frames run decides what decodes.
    if (Head.Frames == 0)
        Head.Frames = Hidden;
    Head.How = VideoFrameCount::Way::Packets;
    return Head;
}

double VideoDuration(const MediaInput& Input, const VideoFrameCount& Count)
{
    const AVStream* Video = Input.VideoStream();
    const double Container = DemuxerDuration(*Input.Format(), *Video);
    const double Frame = StreamFrameSeconds(*Video);
    // Frame times count from the stream's start (FrameDescribe.h), so the span does too. An
    // index holds decoding times, behind the presentation times by the decoder's delay: the
    // span is taken from the first counted frame.
    const int64_t Start =
        Video->start_time != AV_NOPTS_VALUE && Count.How != VideoFrameCount::Way::Index
            ? Video->start_time
            : Count.FirstPts;
    double Frames = -1;
    if (Count.Frames > 0 && Count.FirstPts != AV_NOPTS_VALUE && Count.LastPts > Start)
        Frames = (double(Count.LastPts) - double(Start)) * av_q2d(Video->time_base) + Frame;
    else if (Count.Frames > 0 && Frame > 0)
        Frames = Count.Frames * Frame;
    if (Frames <= 0 || !std::isfinite(Frames))
        return Container;
    // A container's duration within two and a half frames of the frames' span is its own
    // rounding; beyond that it counts what is not there (a forged header, frames that do not
    // decode) or what is not video.
    const double Slack = std::max(2.5 * Frame, Frames / 1000);
    if (Container < 0 || std::fabs(Container - Frames) > Slack)
        return Frames;
    return Container;
}
