#include "AviHeader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint32_t Read32(const uint8_t* P)
{
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// A file opened for reading by position, closed when it goes.
class RawFile {
public:
    explicit RawFile(const std::string& Path)
        : Descriptor(::open(Path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat Info;
        if (Descriptor >= 0 && ::fstat(Descriptor, &Info) == 0)
            Size = Info.st_size;
    }
    ~RawFile()
    {
        if (Descriptor >= 0)
            ::close(Descriptor);
    }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool Read(int64_t Position, void* Into, size_t Bytes) const
    {
        return Descriptor >= 0 && ::pread(Descriptor, Into, Bytes, Position) == ssize_t(Bytes);
    }

    int64_t Size = -1;

private:
    int Descriptor;
};

bool Is(const uint8_t* FourCc, const char* Name)
{
    return std::memcmp(FourCc, Name, 4) == 0;
}

// The children of a LIST's payload (Data, from after its type), one call per chunk with its
// id, its payload and that payload's size (cut to what the list holds).
template <typename Visit> void EachChunk(const uint8_t* Data, size_t Size, Visit&& Visit_)
{
    for (size_t At = 0; At + 8 <= Size;) {
        const size_t Length = Read32(Data + At + 4);
        const size_t Available = Size - At - 8;
        Visit_(Data + At, Data + At + 8, Length < Available ? Length : Available);
        if (Length >= Available)
            break;
        At += 8 + Length + (Length & 1);
    }
}

// A stream list (strl): its header, and whether it holds an OpenDML index.
void ReadStreamList(const uint8_t* Data, size_t Size, int Number, AviHeader& Header)
{
    EachChunk(Data, Size, [&](const uint8_t* Id, const uint8_t* Payload, size_t Length) {
        if (Is(Id, "indx"))
            Header.HasIndex = true;
        const bool Video = Length >= 36 && (Is(Payload, "vids") || Is(Payload, "iavs"));
        if (!Is(Id, "strh") || !Video || Header.VideoStream >= 0)
            return;
        Header.VideoStream = Number;
        const uint32_t Scale = Read32(Payload + 20), Rate = Read32(Payload + 24);
        if (Scale > 0 && Rate > 0)
            Header.FrameSeconds = double(Scale) / Rate;
        if (Read32(Payload + 32) > 0 && Header.DeclaredFrames < 0)
            Header.DeclaredFrames = Read32(Payload + 32);
    });
}

// The header list (hdrl): the main header, the stream lists and the OpenDML list.
void ReadHeaderList(const uint8_t* Data, size_t Size, AviHeader& Header)
{
    int64_t MainFrames = -1, ExtendedFrames = -1;
    int Streams = 0;
    EachChunk(Data, Size, [&](const uint8_t* Id, const uint8_t* Payload, size_t Length) {
        if (Is(Id, "avih") && Length >= 20 && Read32(Payload + 16) > 0)
            MainFrames = Read32(Payload + 16);
        if (!Is(Id, "LIST") || Length < 4)
            return;
        if (Is(Payload, "strl"))
            ReadStreamList(Payload + 4, Length - 4, Streams++, Header);
        if (Is(Payload, "odml"))
            EachChunk(Payload + 4, Length - 4,
                      [&](const uint8_t* Child, const uint8_t* Value, size_t Bytes) {
                          if (Is(Child, "dmlh") && Bytes >= 4 && Read32(Value) > 0)
                              ExtendedFrames = Read32(Value);
                      });
    });
    if (ExtendedFrames > 0)
        Header.DeclaredFrames = ExtendedFrames;
    else if (Header.DeclaredFrames < 0)
        Header.DeclaredFrames = MainFrames;
}

// Whether a chunk id names a picture of stream Stream: "NNdc" (compressed) or "NNdb".
bool IsVideoChunk(const uint8_t* Id, int Stream)
{
    return Id[0] == '0' + Stream / 10 && Id[1] == '0' + Stream % 10 && Id[2] == 'd' &&
           (Id[3] == 'c' || Id[3] == 'b');
}

// Whether Id can name a chunk: four printable characters. Anything else is a damaged stretch,
// past which the demuxer scans for the next chunk it knows.
bool ChunkName(const uint8_t* Id)
{
    return std::all_of(Id, Id + 4, [](uint8_t C) { return C >= 0x20 && C < 0x7f; });
}

bool Zeros(const uint8_t* Bytes, size_t Count)
{
    return std::all_of(Bytes, Bytes + Count, [](uint8_t C) { return C == 0; });
}

}  // namespace

double AviHeader::DeclaredSeconds() const
{
    return DeclaredFrames > 0 && FrameSeconds > 0 ? double(DeclaredFrames) * FrameSeconds : -1;
}

AviHeader ReadAviHeader(const std::string& Path)
{
    AviHeader Header;
    const RawFile File(Path);
    uint8_t Chunk[12];
    if (!File.Read(0, Chunk, sizeof Chunk) || !Is(Chunk, "RIFF") || !Is(Chunk + 8, "AVI "))
        return Header;
    int64_t Pos = 12;
    for (int Chunks = 0; Chunks < 1000 && File.Read(Pos, Chunk, sizeof Chunk); ++Chunks) {
        const int64_t Size = Read32(Chunk + 4);
        const int64_t End = Pos + 8 + Size + (Size & 1);
        if (End > File.Size + 1)
            break;
        if (Is(Chunk, "idx1") && Size > 0)
            Header.HasIndex = true;
        if (Is(Chunk, "LIST") && Is(Chunk + 8, "hdrl") && Size >= 4 && Size < (1 << 20)) {
            std::vector<uint8_t> List(size_t(Size - 4));
            if (File.Read(Pos + 12, List.data(), List.size()))
                ReadHeaderList(List.data(), List.size(), Header);
        }
        Pos = End;
    }
    return Header;
}

bool AviVideoChunkAfter(const std::string& Path, int64_t Position, int Stream)
{
    const RawFile File(Path);
    uint8_t Chunk[12];
    if (Stream < 0 || Stream > 99 || !File.Read(Position, Chunk, 8))
        return false;
    // An index whose last entry points at no picture of the stream is not the file's.
    if (!IsVideoChunk(Chunk, Stream))
        return true;
    int64_t Pos = Position + 8 + Read32(Chunk + 4) + (Read32(Chunk + 4) & 1);
    while (Pos + 8 <= File.Size && File.Read(Pos, Chunk, 8)) {
        const bool List = Is(Chunk, "RIFF") || Is(Chunk, "LIST");
        if (List && Pos + 12 <= File.Size && File.Read(Pos + 8, Chunk + 8, 4) &&
            (Is(Chunk, "RIFF") || Is(Chunk + 8, "movi") || Is(Chunk + 8, "rec "))) {
            Pos += 12;  // into an OpenDML part, its movi list or a record
            continue;
        }
        const int64_t Size = Read32(Chunk + 4);
        if (IsVideoChunk(Chunk, Stream) && Size > 0)
            return true;
        // Where the chunks stop making sense the demuxer resyncs on whatever follows, frames
        // the index does not list among it: none can be ruled out. Zeros are padding.
        if (!ChunkName(Chunk) && !Zeros(Chunk, 8))
            return true;
        Pos += 8 + Size + (Size & 1);
    }
    return false;
}
