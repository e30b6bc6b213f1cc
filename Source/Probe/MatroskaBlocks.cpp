/*
 * Counts a video track's frames from element headers, and tells whether the declared structure
 * runs past the end of the file. Run steps through the top-level elements: Tracks sets the track
 * number, needed before Cluster is entered, and Cluster sets the time to which Block adds its own.
 * Block, reached directly or through Group, is where frames are added to the tally. A false from
 * any of them ends the whole walk. The truncation check is a second, shallower walk.
 */
#include "MatroskaBlocks.h"

#include "EbmlReader.h"

#include <algorithm>

namespace {

constexpr uint64_t VideoTrackType = 1;

// Elements that may follow a cluster at the top level of the segment: one of them ends a
// cluster of unknown size.
bool IsTopLevel(uint32_t Id)
{
    using namespace MatroskaId;
    switch (Id) {
    case Cluster:
    case SeekHead:
    case Info:
    case Tracks:
    case Cues:
    case Attachments:
    case Chapters:
    case Tags:
        return true;
    default:
        return false;
    }
}

// Children of a cluster that hold no frame of a track.
bool IsOtherClusterChild(uint32_t Id)
{
    using namespace MatroskaId;
    switch (Id) {
    case Void:
    case Crc32:
    case Position:
    case PrevSize:
    case SilentTracks:
        return true;
    default:
        return false;
    }
}

// Walks the clusters of the segment and counts the frames of one track.
class Walk {
public:
    Walk(const EbmlReader& F, MatroskaTally& Out) : File(F), Tally(Out) {}

    bool Run()
    {
        EbmlElement Segment;
        if (!File.ReadSegment(Segment))
            return false;
        const int64_t End = Segment.Sized() ? Segment.End() : File.FileSize();
        if (End > File.FileSize())
            return false;  // cut off: the demuxer's way with the last cluster decides
        int64_t Pos = Segment.Data;
        while (Pos < End) {
            EbmlElement E;
            if (!File.ReadElement(Pos, E))
                return false;
            if (E.Id == MatroskaId::Tracks && E.Sized()) {
                // A nonzero Track means a track list was already read: a second one ends the walk.
                if (Track != 0 || !Tracks(E))
                    return false;
            } else if (E.Id == MatroskaId::Cluster) {
                if (Track == 0 || !Cluster(E, End, Pos))
                    return false;
                // Cluster has already moved Pos, which it takes by reference as Next. E.End()
                // would not do here, since the cluster's size may be unknown.
                continue;
            }
            if (!E.Sized() ||
                (!IsTopLevel(E.Id) && E.Id != MatroskaId::Void && E.Id != MatroskaId::Crc32))
                return false;
            Pos = E.End();
        }
        // Other elements than clusters are not checked against End in the loop, so an overrun
        // shows here: with End at 1000, one that ends at 1020 leaves Pos at 1020.
        return Pos == End;
    }

private:
    // Finds the number of the one video track.
    bool Tracks(const EbmlElement& List)
    {
        const int64_t End = List.End();
        int Videos = 0;
        for (int64_t Pos = List.Data; Pos < End;) {
            EbmlElement Entry;
            if (!File.ReadElement(Pos, Entry) || !Entry.Sized() || Entry.End() > End)
                return false;
            if (Entry.Id == MatroskaId::TrackEntry) {
                // Judged only once the entry is read through, so the order of its children does
                // not matter. A video entry without a number leaves 0, which the final test
                // refuses.
                uint64_t Number = 0, Type = 0;
                const int64_t EntryEnd = Entry.End();
                for (int64_t At = Entry.Data; At < EntryEnd;) {
                    EbmlElement E;
                    if (!File.ReadElement(At, E) || !E.Sized() || E.End() > EntryEnd)
                        return false;
                    if ((E.Id == MatroskaId::TrackNumber && !File.ReadUnsigned(E, Number)) ||
                        (E.Id == MatroskaId::TrackType && !File.ReadUnsigned(E, Type)))
                        return false;
                    At = E.End();
                }
                if (Type == VideoTrackType) {
                    Track = Number;
                    ++Videos;
                }
            }
            Pos = Entry.End();
        }
        return Videos == 1 && Track != 0;
    }

    // Walks one cluster; Next gets the position after it.
    bool Cluster(const EbmlElement& C, int64_t SegmentEnd, int64_t& Next)
    {
        const bool Open = !C.Sized();
        const int64_t End = Open ? SegmentEnd : C.End();
        if (End > SegmentEnd)
            return false;
        // Keeps the last cluster's time from reaching blocks that come before this one's Timecode.
        ClusterTime = 0;
        int64_t Pos = C.Data;
        while (Pos < End) {
            EbmlElement E;
            if (!File.ReadElement(Pos, E))
                return false;
            // Tested before the size, because the element that ends this cluster may itself be a
            // cluster of unknown size. Pos stays at its start, so Run reads it again.
            if (Open && IsTopLevel(E.Id))
                break;
            if (!E.Sized() || E.End() > End)
                return false;
            if (E.Id == MatroskaId::Timecode) {
                if (!File.ReadUnsigned(E, ClusterTime))
                    return false;
            } else if (E.Id == MatroskaId::SimpleBlock) {
                if (!Block(E))
                    return false;
            } else if (E.Id == MatroskaId::BlockGroup) {
                if (!Group(E))
                    return false;
            } else if (!IsOtherClusterChild(E.Id)) {
                return false;
            }
            Pos = E.End();
        }
        Next = Pos;
        return Pos == End || Open;
    }

    // Exactly one block is allowed, and it is counted after the group has been walked to its end,
    // so a malformed group adds nothing.
    bool Group(const EbmlElement& G)
    {
        const int64_t End = G.End();
        EbmlElement Found;
        bool HasBlock = false;
        for (int64_t Pos = G.Data; Pos < End;) {
            EbmlElement E;
            if (!File.ReadElement(Pos, E) || !E.Sized() || E.End() > End)
                return false;
            if (E.Id == MatroskaId::Block) {
                if (HasBlock)
                    return false;
                Found = E;
                HasBlock = true;
            }
            Pos = E.End();
        }
        return HasBlock && Block(Found);
    }

    // A block's header: track, time relative to the cluster, flags, lacing.
    bool Block(const EbmlElement& B)
    {
        uint8_t Data[EbmlElement::HeadBytes];
        const size_t Wanted = size_t(std::min<uint64_t>(B.Size, EbmlElement::HeadBytes));
        size_t Got = std::min(Wanted, B.HeadSize - size_t(B.HeaderLength));
        // 12 bytes hold the longest header used here: 8 of track number, 2 of time, 1 of flags and
        // 1 of lace count. When Got equals Wanted, a second read would bring nothing more.
        if (Got < 12 && Got < Wanted)  // the block header may go on past what was read
            Got = File.ReadAt(B.Data, Data, Wanted);
        else
            std::copy(B.Head + B.HeaderLength, B.Head + B.HeaderLength + Got, Data);
        uint64_t Number = 0;
        const int Length = ReadEbmlVint(Data, Got, false, Number);
        if (Length == 0 || Got < size_t(Length) + 3)
            return false;
        if (Number != Track)
            return true;
        // Big-endian and signed: the bytes FF FE give -2, so in a cluster at 5000 the block's time
        // is 4998.
        const int16_t Relative = int16_t((Data[Length] << 8) | Data[Length + 1]);
        const uint8_t Flags = Data[Length + 2];
        int64_t Frames = 1;
        // With either lacing bit set, the next byte holds the number of frames less one: 3 there
        // means 4 frames.
        if (Flags & 0x06) {
            if (Got < size_t(Length) + 4)
                return false;
            Frames = int64_t(Data[Length + 3]) + 1;
        }
        const int64_t Time = int64_t(ClusterTime) + Relative;
        Tally.Frames += Frames;
        // Blocks are stored in decoding order, so times may go back from one to the next; hence
        // both a minimum and a maximum.
        Tally.FirstTime = std::min(Tally.FirstTime, Time);
        Tally.LastTime = std::max(Tally.LastTime, Time);
        return true;
    }

    const EbmlReader& File;
    uint64_t Track = 0;  // the video track's number, once Tracks is read
    MatroskaTally& Tally;
    uint64_t ClusterTime = 0;
};

}  // namespace

bool CountMatroskaBlocks(const std::string& Path, MatroskaTally& Tally)
{
    const EbmlReader File(Path);
    if (File.FileSize() <= 0)
        return false;
    // Puts the two times at opposite extremes, so that the first block counted replaces both.
    // After a false result the tally may hold a partial count.
    Tally = {};
    return Walk(File, Tally).Run() && Tally.Frames > 0;
}

bool MatroskaEndsInsideAnElement(const std::string& Path)
{
    const EbmlReader File(Path);
    EbmlElement Segment;
    if (File.FileSize() <= 0 || !File.ReadSegment(Segment))
        return false;
    const int64_t End = Segment.Sized() ? Segment.End() : File.FileSize();
    if (End > File.FileSize())
        return true;
    for (int64_t Pos = Segment.Data; Pos < End;) {
        EbmlElement E;
        if (!File.ReadElement(Pos, E))
            return true;  // cut inside the header, or bytes that are none (zeroed)
        // Without a size there is no telling where the next element starts, so the check ends
        // here.
        if (!E.Sized())
            return false;
        if (E.End() > End)
            return true;
        Pos = E.End();
    }
    return false;
}
