/*
 * Reads element headers by position, with no file offset kept between calls. ReadSegment and
 * ReadElement rest on ReadAt for bytes and ReadEbmlVint for numbers. A file that failed to open
 * keeps a size of -1, so every read returns nothing and the failure shows as false.
 */
#include "EbmlReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int ReadEbmlVint(const uint8_t* Data, size_t Size, bool KeepMarker, uint64_t& Value)
{
    // A zero first byte holds no length marker; refusing it also guarantees that the loop below
    // ends.
    if (Size == 0 || Data[0] == 0)
        return 0;
    int Length = 1;
    while (!(Data[0] & (0x80 >> (Length - 1))))
        ++Length;
    if (size_t(Length) > Size || (KeepMarker && Length > 4))
        return 0;
    // Without the marker, 0x40 0x02 has length 2 and value 2; a lone 0xFF leaves 0x7F, all ones,
    // and so becomes EbmlUnknownSize.
    Value = KeepMarker ? Data[0] : Data[0] & (0xFF >> Length);
    bool AllOnes = Value == uint64_t(0xFF >> Length);
    for (int I = 1; I < Length; ++I) {
        Value = (Value << 8) | Data[I];
        AllOnes = AllOnes && Data[I] == 0xFF;
    }
    if (!KeepMarker && AllOnes)
        Value = EbmlUnknownSize;
    return Length;
}

EbmlReader::EbmlReader(const std::string& Path)
    : Descriptor(::open(Path.c_str(), O_RDONLY | O_CLOEXEC))
{
    struct stat Info;
    if (Descriptor >= 0 && ::fstat(Descriptor, &Info) == 0)
        Size = Info.st_size;
}

EbmlReader::~EbmlReader()
{
    if (Descriptor >= 0)
        ::close(Descriptor);
}

size_t EbmlReader::ReadAt(int64_t Pos, uint8_t* Buffer, size_t N) const
{
    if (Descriptor < 0 || Pos < 0 || Pos >= Size)
        return 0;
    size_t Done = 0;
    // pread may return fewer bytes than asked, so it is repeated until N, the file's end or an
    // error.
    while (Done < N) {
        const ssize_t Got = ::pread(Descriptor, Buffer + Done, N - Done, Pos + int64_t(Done));
        if (Got <= 0)
            break;
        Done += size_t(Got);
    }
    return Done;
}

bool EbmlReader::ReadElement(int64_t Pos, EbmlElement& E) const
{
    // An ID takes at most 4 bytes and a size at most 8, so HeadBytes covers any header. Head is
    // overwritten even when the call fails.
    E.HeadSize = ReadAt(Pos, E.Head, EbmlElement::HeadBytes);
    uint64_t Id = 0;
    const int IdLength = ReadEbmlVint(E.Head, E.HeadSize, true, Id);
    if (IdLength == 0)
        return false;
    const int SizeLength =
        ReadEbmlVint(E.Head + IdLength, E.HeadSize - size_t(IdLength), false, E.Size);
    if (SizeLength == 0)
        return false;
    E.Id = uint32_t(Id);
    E.HeaderLength = IdLength + SizeLength;
    E.Data = Pos + E.HeaderLength;
    return true;
}

bool EbmlReader::ReadUnsigned(const EbmlElement& E, uint64_t& Value) const
{
    uint8_t Data[8];
    // The limit also rejects EbmlUnknownSize before the size is used; an empty element reads as 0.
    if (E.Size > 8 || ReadAt(E.Data, Data, size_t(E.Size)) != E.Size)
        return false;
    Value = 0;
    for (uint64_t I = 0; I < E.Size; ++I)
        Value = (Value << 8) | Data[I];
    return true;
}

bool EbmlReader::ReadSegment(EbmlElement& Segment) const
{
    EbmlElement Header;
    // Sized must be checked before End, which means nothing for an unknown size. The Segment
    // itself may be unsized.
    return ReadElement(0, Header) && Header.Id == MatroskaId::Ebml && Header.Sized() &&
           ReadElement(Header.End(), Segment) && Segment.Id == MatroskaId::Segment;
}
