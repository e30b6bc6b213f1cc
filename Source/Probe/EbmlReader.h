// The element headers of an EBML file (Matroska, WebM), read with small positioned reads:
// an element's ID, its size and where its content starts, without reading the content. One
// reader for every walk of a Matroska file's elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Matroska elements the walks look for.
namespace MatroskaId {
constexpr uint32_t Ebml = 0x1A45DFA3;
constexpr uint32_t Segment = 0x18538067;
constexpr uint32_t SeekHead = 0x114D9B74;
constexpr uint32_t Info = 0x1549A966;
constexpr uint32_t Tracks = 0x1654AE6B;
constexpr uint32_t Cues = 0x1C53BB6B;
constexpr uint32_t Attachments = 0x1941A469;
constexpr uint32_t Chapters = 0x1043A770;
constexpr uint32_t Tags = 0x1254C367;
constexpr uint32_t Cluster = 0x1F43B675;
constexpr uint32_t Void = 0xEC;
constexpr uint32_t Crc32 = 0xBF;
constexpr uint32_t TrackEntry = 0xAE;
constexpr uint32_t TrackNumber = 0xD7;
constexpr uint32_t TrackType = 0x83;
constexpr uint32_t Timecode = 0xE7;
constexpr uint32_t Position = 0xA7;
constexpr uint32_t PrevSize = 0xAB;
constexpr uint32_t SilentTracks = 0x5854;
constexpr uint32_t SimpleBlock = 0xA3;
constexpr uint32_t BlockGroup = 0xA0;
constexpr uint32_t Block = 0xA1;
}  // namespace MatroskaId

// The size of an element that does not say it (all ones: a live or piped file).
constexpr uint64_t EbmlUnknownSize = ~uint64_t(0);

// An EBML variable-length integer at Data (Size bytes available). KeepMarker: keep the length
// marker, as element IDs do (at most 4 bytes); else a size or number, EbmlUnknownSize when all
// ones. Returns its length, or 0 when the bytes hold none.
int ReadEbmlVint(const uint8_t* Data, size_t Size, bool KeepMarker, uint64_t& Value);

struct EbmlElement {
    // Bytes read at the start of each element: its header and, for a Matroska block, the
    // block's own header (track, time, flags, lace count).
    static constexpr size_t HeadBytes = 16;

    uint32_t Id = 0;
    uint64_t Size = 0;  // EbmlUnknownSize when the element does not say
    int64_t Data = 0;   // position of its content
    uint8_t Head[HeadBytes] = {};
    size_t HeadSize = 0;  // bytes of Head read; the content starts at Head + HeaderLength
    int HeaderLength = 0;

    bool Sized() const { return Size != EbmlUnknownSize; }
    int64_t End() const { return Data + int64_t(Size); }  // when Sized
};

// Reads one file; the descriptor is owned.
class EbmlReader {
public:
    explicit EbmlReader(const std::string& Path);
    ~EbmlReader();
    EbmlReader(const EbmlReader&) = delete;
    EbmlReader& operator=(const EbmlReader&) = delete;

    int64_t FileSize() const { return Size; }  // -1 when the file cannot be read

    // Up to N bytes at Pos into Buffer; the number read.
    size_t ReadAt(int64_t Pos, uint8_t* Buffer, size_t N) const;

    // The element header at Pos; false when there is none: the file ends first, or its bytes
    // are no header (zeroed).
    bool ReadElement(int64_t Pos, EbmlElement& E) const;

    // The content of E as a big-endian unsigned integer of up to 8 bytes.
    bool ReadUnsigned(const EbmlElement& E, uint64_t& Value) const;

    // The EBML header at the start of the file and the Segment after it; false when the file
    // does not start so.
    bool ReadSegment(EbmlElement& Segment) const;

private:
    int Descriptor;
    int64_t Size = -1;
};
