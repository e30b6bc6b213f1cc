#include "BoundaryFinder.h"

extern "C" {
#include <libavcodec/codec_desc.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// x264 builds older than this one have bugs the H.264 decoder works around once it has read
// the encoder's version note; a fresh decoder that has not read it would decode differently.
constexpr int OldestCleanX264 = 155;

bool HasSideData(const AVPacket* Packet, AVPacketSideDataType Type)
{
    for (int I = 0; I < Packet->side_data_elems; ++I)
        if (Packet->side_data[I].type == Type)
            return true;
    return false;
}

}  // namespace

BoundaryFinder::BoundaryFinder(const AVCodecParameters* Parameters)
{
    const uint8_t* Extra = Parameters->extradata;
    const int ExtraSize = Parameters->extradata_size;
    if (Parameters->codec_id == AV_CODEC_ID_H264) {
        Kind = Codec::H264;
        if (ExtraSize >= 7 && Extra[0] == 1)  // avcC: length-prefixed NAL units
            LengthSize = (Extra[4] & 3) + 1;
    } else if (Parameters->codec_id == AV_CODEC_ID_HEVC) {
        Kind = Codec::Hevc;
        if (ExtraSize >= 23 && (Extra[0] || Extra[1] || Extra[2] > 1))  // hvcC
            LengthSize = (Extra[21] & 3) + 1;
    } else if (Parameters->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
        Kind = Codec::Mpeg2;
    } else if (Parameters->codec_id == AV_CODEC_ID_FFV1) {
        Kind = Codec::Ffv1;  // a key frame re-reads the header and clears every state
    } else {
        const AVCodecDescriptor* Descriptor = avcodec_descriptor_get(Parameters->codec_id);
        if (Descriptor && (Descriptor->props & AV_CODEC_PROP_INTRA_ONLY) &&
            Parameters->format != AV_PIX_FMT_PAL8)
            Kind = Codec::IntraOnly;
    }
}

bool BoundaryFinder::IsStart(const AVPacket* Packet)
{
    if (Kind == Codec::None || Stopped)
        return false;
    if (HasSideData(Packet, AV_PKT_DATA_NEW_EXTRADATA) ||
        HasSideData(Packet, AV_PKT_DATA_PARAM_CHANGE) || HasSideData(Packet, AV_PKT_DATA_PALETTE)) {
        Stopped = true;
        return false;
    }
    // The decoder conceals damage in a picture from the picture before it.
    const bool Key = (Packet->flags & AV_PKT_FLAG_KEY) && !(Packet->flags & AV_PKT_FLAG_CORRUPT);
    if (Kind == Codec::IntraOnly)
        return Key;
    if (Kind == Codec::Mpeg2)
        return Key && OpensGop(Packet);
    if (Kind == Codec::Ffv1) {
        // The picture's first range-coded bit (state 128 on a coder whose low is the first
        // two bytes and whose range is 0xFF00) says whether it is a key frame.
        return Key && Packet->size >= 2 && ((Packet->data[0] << 8) | Packet->data[1]) >= 0x7F80;
    }

    const bool SetsBefore = InBandSets;
    const Units Found = ReadUnits(Packet);
    if (!Found.Readable) {
        Stopped = true;
        return false;
    }
    if (Stopped || !Key || !Found.Idr)
        return false;
    // Once parameter sets travel in the stream, a start must carry its own: the ones a fresh
    // decoder has from the codec parameters may no longer be the ones in force.
    if (SetsBefore || InBandSets) {
        const int Needed = Kind == Codec::Hevc ? 3 : 2;
        for (int I = 0; I < Needed; ++I)
            if (!Found.ParameterSets[I])
                return false;
    }
    return true;
}

namespace {

// The coding type of the first MPEG-2 picture header in Data (1 I, 2 P, 3 B), from I, the
// place of its start code; 0 when the header is cut short.
int PictureType(const uint8_t* Data, size_t Size, size_t I)
{
    // 10 bits of temporal reference, then 3 bits of picture coding type.
    return I + 5 < Size ? (Data[I + 5] >> 3) & 7 : 0;
}

}  // namespace

// True when the packet's headers, before its first picture, hold a sequence header (a fresh
// decoder needs its sizes and matrices), then a GOP header, then an I-picture. Whether the
// group is closed matters to the cutter alone: it sees which pictures show before the start.
bool BoundaryFinder::OpensGop(const AVPacket* Packet)
{
    const uint8_t* Data = Packet->data;
    const size_t Size = size_t(Packet->size);
    bool Sequence = false, Gop = false;
    for (size_t I = 0; I + 3 < Size; ++I) {
        if (Data[I] != 0 || Data[I + 1] != 0 || Data[I + 2] != 1)
            continue;
        const uint8_t Code = Data[I + 3];
        if (Code == 0xB3)
            Sequence = true;
        else if (Code == 0xB8)
            Gop = Sequence;
        else if (Code == 0x00)  // the first picture
            return Gop && PictureType(Data, Size, I) == 1;
        I += 3;
    }
    return false;
}

bool BoundaryFinder::HoldsBPicture(const AVPacket* Packet)
{
    const uint8_t* Data = Packet->data;
    const size_t Size = size_t(Packet->size);
    for (size_t I = 0; I + 3 < Size; ++I)
        if (Data[I] == 0 && Data[I + 1] == 0 && Data[I + 2] == 1 && Data[I + 3] == 0x00)
            return PictureType(Data, Size, I) == 3;
    return false;
}

BoundaryFinder::Units BoundaryFinder::ReadUnits(const AVPacket* Packet)
{
    Units Found;
    const uint8_t* Data = Packet->data;
    const size_t Size = size_t(Packet->size);
    if (LengthSize > 0) {
        size_t At = 0;
        while (At < Size) {
            if (Size - At < size_t(LengthSize)) {
                Found.Readable = false;
                break;
            }
            size_t Length = 0;
            for (int I = 0; I < LengthSize; ++I)
                Length = (Length << 8) | Data[At + I];
            At += LengthSize;
            if (Length > Size - At) {
                Found.Readable = false;
                break;
            }
            ReadUnit(Data + At, Length, Found);
            At += Length;
        }
        return Found;
    }
    // Annex B: units follow 00 00 01 start codes.
    size_t Start = 0;
    bool InUnit = false;
    for (size_t I = 0; I + 2 < Size; ++I) {
        if (Data[I] != 0 || Data[I + 1] != 0 || Data[I + 2] != 1)
            continue;
        if (InUnit)
            ReadUnit(Data + Start, I - Start, Found);
        Start = I + 3;
        InUnit = true;
        I += 2;
    }
    if (InUnit)
        ReadUnit(Data + Start, Size - Start, Found);
    else
        Found.Readable = Size == 0;
    return Found;
}

void BoundaryFinder::ReadUnit(const uint8_t* Data, size_t Size, Units& Found)
{
    if (Size == 0)
        return;
    if (Kind == Codec::H264) {
        const int Type = Data[0] & 0x1F;
        if (Type == 5)
            Found.Idr = true;
        else if (Type == 7 || Type == 8)
            Found.ParameterSets[Type - 7] = InBandSets = true;
        else if (Type == 6)
            ReadEncoderNote(Data, Size);
        return;
    }
    const int Type = (Data[0] >> 1) & 0x3F;
    if (Type == 19 || Type == 20)
        Found.Idr = true;
    else if (Type >= 32 && Type <= 34)
        Found.ParameterSets[Type - 32] = InBandSets = true;
}

// Stops cutting when an H.264 SEI unit holds the version note of an old x264 build.
void BoundaryFinder::ReadEncoderNote(const uint8_t* Data, size_t Size)
{
    static const char Note[] = "x264 - core ";
    const size_t NoteSize = sizeof Note - 1;
    for (size_t I = 0; I + NoteSize < Size; ++I) {
        if (std::memcmp(Data + I, Note, NoteSize) != 0)
            continue;
        int Build = 0;
        for (size_t J = I + NoteSize; J < Size && Data[J] >= '0' && Data[J] <= '9'; ++J)
            Build = std::min(Build * 10 + (Data[J] - '0'), 1000000);
        if (Build < OldestCleanX264)
            Stopped = true;
        return;
    }
}
