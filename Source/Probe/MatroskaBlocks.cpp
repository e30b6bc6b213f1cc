#include "MatroskaBlocks.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t EbmlId = 0x1A45DFA3;
constexpr uint32_t SegmentId = 0x18538067;
constexpr uint32_t ClusterId = 0x1F43B675;
constexpr uint32_t TracksId = 0x1654AE6B;
constexpr uint32_t TrackEntryId = 0xAE;
constexpr uint32_t TrackNumberId = 0xD7;
constexpr uint32_t TrackTypeId = 0x83;
constexpr uint64_t VideoTrackType = 1;
constexpr uint32_t TimecodeId = 0xE7;
constexpr uint32_t SimpleBlockId = 0xA3;
constexpr uint32_t BlockGroupId = 0xA0;
constexpr uint32_t BlockId = 0xA1;
constexpr uint64_t UnknownSize = ~uint64_t(0);

// Elements that may follow a cluster at the top level of the segment: one of them ends a
// cluster of unknown size.
bool IsTopLevel(uint32_t Id)
{
    switch (Id) {
    case ClusterId:
    case 0x114D9B74:  // SeekHead
    case 0x1549A966:  // Info
    case 0x1654AE6B:  // Tracks
    case 0x1C53BB6B:  // Cues
    case 0x1941A469:  // Attachments
    case 0x1043A770:  // Chapters
    case 0x1254C367:  // Tags
        return true;
    default:
        return false;
    }
}

// Children of a cluster that hold no frame of a track.
bool IsOtherClusterChild(uint32_t Id)
{
    switch (Id) {
    case 0xEC:    // Void
    case 0xBF:    // CRC-32
    case 0xA7:    // Position
    case 0xAB:    // PrevSize
    case 0x5854:  // SilentTracks
        return true;
    default:
        return false;
    }
}

// Reads the file with small positioned reads; the descriptor is owned.
class Reader {
public:
    explicit Reader(const std::string& Path)
        : Descriptor(::open(Path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat Info;
        if (Descriptor >= 0 && ::fstat(Descriptor, &Info) == 0)
            Size = Info.st_size;
    }
    ~Reader()
    {
        if (Descriptor >= 0)
            ::close(Descriptor);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    int64_t FileSize() const { return Size; }

    // Up to N bytes at Pos into Buffer; the number read.
    size_t ReadAt(int64_t Pos, uint8_t* Buffer, size_t N) const
    {
        if (Descriptor < 0 || Pos < 0 || Pos >= Size)
            return 0;
        size_t Done = 0;
        while (Done < N) {
            const ssize_t Got = ::pread(Descriptor, Buffer + Done, N - Done, Pos + int64_t(Done));
            if (Got <= 0)
                break;
            Done += size_t(Got);
        }
        return Done;
    }

private:
    int Descriptor;
    int64_t Size = -1;
};

// An EBML variable-length integer at Data (Size bytes available). Keep: keep the length
// marker (element IDs). Returns its length, or 0 when it is not one.
int ReadVint(const uint8_t* Data, size_t Size, bool Keep, uint64_t& Value)
{
    if (Size == 0 || Data[0] == 0)
        return 0;
    int Length = 1;
    while (!(Data[0] & (0x80 >> (Length - 1))))
        ++Length;
    if (size_t(Length) > Size || (Keep && Length > 4))
        return 0;
    Value = Keep ? Data[0] : Data[0] & (0xFF >> Length);
    bool AllOnes = Value == uint64_t(0xFF >> Length);
    for (int I = 1; I < Length; ++I) {
        Value = (Value << 8) | Data[I];
        AllOnes = AllOnes && Data[I] == 0xFF;
    }
    if (!Keep && AllOnes)
        Value = UnknownSize;
    return Length;
}

// Bytes read at the start of each element: its header and, for a block, the block's own
// header (track, time, flags, lace count) in one read.
constexpr size_t HeadBytes = 16;

struct Element {
    uint32_t Id = 0;
    uint64_t Size = 0;  // UnknownSize when the element does not say
    int64_t Data = 0;   // position of its content
    uint8_t Head[HeadBytes] = {};
    size_t HeadSize = 0;  // bytes of Head read; the content starts at Head + (Data - Pos)
    int HeaderLength = 0;
};

// The element header at Pos; false when there is none to read.
bool ReadElement(const Reader& File, int64_t Pos, Element& E)
{
    E.HeadSize = File.ReadAt(Pos, E.Head, HeadBytes);
    uint64_t Id = 0;
    const int IdLength = ReadVint(E.Head, E.HeadSize, true, Id);
    if (IdLength == 0)
        return false;
    const int SizeLength =
        ReadVint(E.Head + IdLength, E.HeadSize - size_t(IdLength), false, E.Size);
    if (SizeLength == 0)
        return false;
    E.Id = uint32_t(Id);
    E.HeaderLength = IdLength + SizeLength;
    E.Data = Pos + E.HeaderLength;
    return true;
}

// Walks the clusters of the segment and counts the frames of one track.
class Walk {
public:
    Walk(const Reader& F, MatroskaTally& Out) : File(F), Tally(Out) {}

    bool Run()
    {
        Element Header;
        if (!ReadElement(File, 0, Header) || Header.Id != EbmlId || Header.Size == UnknownSize)
            return false;
        Element Segment;
        if (!ReadElement(File, Header.Data + int64_t(Header.Size), Segment) ||
            Segment.Id != SegmentId)
            return false;
        const int64_t End =
            Segment.Size == UnknownSize ? File.FileSize() : Segment.Data + int64_t(Segment.Size);
        if (End > File.FileSize())
            return false;  // cut off: the demuxer's way with the last cluster decides
        int64_t Pos = Segment.Data;
        while (Pos < End) {
            Element E;
            if (!ReadElement(File, Pos, E))
                return false;
            if (E.Id == TracksId && E.Size != UnknownSize) {
                if (Track != 0 || !Tracks(E))
                    return false;
            } else if (E.Id == ClusterId) {
                if (Track == 0 || !Cluster(E, End, Pos))
                    return false;
                continue;
            }
            if (E.Size == UnknownSize || (!IsTopLevel(E.Id) && E.Id != 0xEC && E.Id != 0xBF))
                return false;
            Pos = E.Data + int64_t(E.Size);
        }
        return Pos == End;
    }

private:
    // Finds the number of the one video track.
    bool Tracks(const Element& List)
    {
        const int64_t End = List.Data + int64_t(List.Size);
        int Videos = 0;
        for (int64_t Pos = List.Data; Pos < End;) {
            Element Entry;
            if (!ReadElement(File, Pos, Entry) || Entry.Size == UnknownSize ||
                Entry.Data + int64_t(Entry.Size) > End)
                return false;
            if (Entry.Id == TrackEntryId) {
                uint64_t Number = 0, Type = 0;
                const int64_t EntryEnd = Entry.Data + int64_t(Entry.Size);
                for (int64_t At = Entry.Data; At < EntryEnd;) {
                    Element E;
                    if (!ReadElement(File, At, E) || E.Size == UnknownSize ||
                        E.Data + int64_t(E.Size) > EntryEnd)
                        return false;
                    if ((E.Id == TrackNumberId && !ReadUnsigned(E, Number)) ||
                        (E.Id == TrackTypeId && !ReadUnsigned(E, Type)))
                        return false;
                    At = E.Data + int64_t(E.Size);
                }
                if (Type == VideoTrackType) {
                    Track = Number;
                    ++Videos;
                }
            }
            Pos = Entry.Data + int64_t(Entry.Size);
        }
        return Videos == 1 && Track != 0;
    }

    // Walks one cluster; Next gets the position after it.
    bool Cluster(const Element& C, int64_t SegmentEnd, int64_t& Next)
    {
        const bool Open = C.Size == UnknownSize;
        const int64_t End = Open ? SegmentEnd : C.Data + int64_t(C.Size);
        if (End > SegmentEnd)
            return false;
        ClusterTime = 0;
        int64_t Pos = C.Data;
        while (Pos < End) {
            Element E;
            if (!ReadElement(File, Pos, E))
                return false;
            if (Open && IsTopLevel(E.Id))
                break;
            if (E.Size == UnknownSize || E.Data + int64_t(E.Size) > End)
                return false;
            if (E.Id == TimecodeId) {
                if (!ReadUnsigned(E, ClusterTime))
                    return false;
            } else if (E.Id == SimpleBlockId) {
                if (!Block(E))
                    return false;
            } else if (E.Id == BlockGroupId) {
                if (!Group(E))
                    return false;
            } else if (!IsOtherClusterChild(E.Id)) {
                return false;
            }
            Pos = E.Data + int64_t(E.Size);
        }
        Next = Pos;
        return Pos == End || Open;
    }

    bool Group(const Element& G)
    {
        const int64_t End = G.Data + int64_t(G.Size);
        Element Found;
        bool HasBlock = false;
        for (int64_t Pos = G.Data; Pos < End;) {
            Element E;
            if (!ReadElement(File, Pos, E) || E.Size == UnknownSize ||
                E.Data + int64_t(E.Size) > End)
                return false;
            if (E.Id == BlockId) {
                if (HasBlock)
                    return false;
                Found = E;
                HasBlock = true;
            }
            Pos = E.Data + int64_t(E.Size);
        }
        return HasBlock && Block(Found);
    }

    // A block's header: track, time relative to the cluster, flags, lacing.
    bool Block(const Element& B)
    {
        uint8_t Data[HeadBytes];
        const size_t Wanted = size_t(std::min<uint64_t>(B.Size, HeadBytes));
        size_t Got = std::min(Wanted, B.HeadSize - size_t(B.HeaderLength));
        if (Got < 12 && Got < Wanted)  // the block header may go on past what was read
            Got = File.ReadAt(B.Data, Data, Wanted);
        else
            std::copy(B.Head + B.HeaderLength, B.Head + B.HeaderLength + Got, Data);
        uint64_t Number = 0;
        const int Length = ReadVint(Data, Got, false, Number);
        if (Length == 0 || Got < size_t(Length) + 3)
            return false;
        if (Number != Track)
            return true;
        const int16_t Relative = int16_t((Data[Length] << 8) | Data[Length + 1]);
        const uint8_t Flags = Data[Length + 2];
        int64_t Frames = 1;
        if (Flags & 0x06) {
            if (Got < size_t(Length) + 4)
                return false;
            Frames = int64_t(Data[Length + 3]) + 1;
        }
        const int64_t Time = int64_t(ClusterTime) + Relative;
        Tally.Frames += Frames;
        Tally.FirstTime = std::min(Tally.FirstTime, Time);
        Tally.LastTime = std::max(Tally.LastTime, Time);
        return true;
    }

    bool ReadUnsigned(const Element& E, uint64_t& Value) const
    {
        uint8_t Data[8];
        if (E.Size > 8 || File.ReadAt(E.Data, Data, size_t(E.Size)) != E.Size)
            return false;
        Value = 0;
        for (uint64_t I = 0; I < E.Size; ++I)
            Value = (Value << 8) | Data[I];
        return true;
    }

    const Reader& File;
    uint64_t Track = 0;  // the video track's number, once Tracks is read
    MatroskaTally& Tally;
    uint64_t ClusterTime = 0;
};

}  // namespace

bool CountMatroskaBlocks(const std::string& Path, MatroskaTally& Tally)
{
    Reader File(Path);
    if (File.FileSize() <= 0)
        return false;
    Tally = {};
    return Walk(File, Tally).Run() && Tally.Frames > 0;
}
