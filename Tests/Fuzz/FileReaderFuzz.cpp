// The probe's own file reader on a file of fuzzed bytes and size, read by a reader with a
// fuzzed number of helper threads through a fuzzed sequence of reads at any offset, and of
// reads, seeks and size queries through its context as a container makes them. Every read's
// count is the one a single pread would give and every byte read is checked against the file;
// a seek lands where it was asked to.
//
// The file: up to 3 MB (more than the 16 pieces of 128 KiB a read may be cut into), the first
// bytes the input's, every other byte mixed from its position, so that a piece copied to the
// wrong place or from the wrong offset shows.
#include "FileReader.h"

#include "FuzzInput.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" {
#include <libavformat/avio.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t MaxFile = size_t(3) << 20;

std::string Path;  // the input's file (FuzzInput.h)

// Each byte mixed from its position, made once: a file is the start of it with the input's
// bytes over its first bytes.
const std::vector<uint8_t>& Pattern()
{
    static const std::vector<uint8_t> Bytes = [] {
        std::vector<uint8_t> B(MaxFile);
        for (size_t I = 0; I < MaxFile; ++I)
            B[I] = uint8_t(I * 7 + (I >> 8) * 13 + (I >> 16) * 29);
        return B;
    }();
    return Bytes;
}

std::vector<uint8_t> MakeFile(FuzzedDataProvider& Data)
{
    const size_t Size = Data.ConsumeIntegralInRange<size_t>(0, MaxFile);
    const std::vector<uint8_t> Own = Data.ConsumeBytes<uint8_t>(Data.ConsumeIntegralInRange(0, 64));
    std::vector<uint8_t> File(Pattern().begin(), Pattern().begin() + long(Size));
    std::copy_n(Own.begin(), std::min(Own.size(), Size), File.begin());
    std::FILE* Out = std::fopen(Path.c_str(), "wb");
    Check(Out != nullptr);
    Check(std::fwrite(File.data(), 1, Size, Out) == Size && std::fclose(Out) == 0);
    return File;
}

// A buffer of Size bytes, left as it comes: only the bytes read are looked at.
struct Buffer {
    explicit Buffer(size_t Size_) : Bytes(new uint8_t[Size_]), Size(Size_) {}
    std::unique_ptr<uint8_t[]> Bytes;
    size_t Size;
};

// A size or an offset: a few bytes, within the context's buffer, around a piece, or anywhere
// up to a megabyte past the end of the file.
int64_t Amount(FuzzedDataProvider& Data, size_t FileSize)
{
    switch (Data.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return Data.ConsumeIntegralInRange<int64_t>(0, 64);
    case 1:
        return Data.ConsumeIntegralInRange<int64_t>(0, 65536);
    case 2:
        return Data.ConsumeIntegralInRange<int64_t>(0, int64_t(4 * FileReader::MinPiece));
    default:
        return Data.ConsumeIntegralInRange<int64_t>(0, int64_t(FileSize) + (1 << 20));
    }
}

// Got bytes read at Offset are the file's; Got is what one pread of Size bytes would give.
void CheckRead(const std::vector<uint8_t>& File, const Buffer& Read, int64_t Offset, int Got)
{
    const int64_t Left = std::max<int64_t>(0, int64_t(File.size()) - Offset);
    Check(Got == int(std::min<int64_t>(int64_t(Read.Size), Left)));
    Check(Got == 0 || std::memcmp(Read.Bytes.get(), File.data() + Offset, size_t(Got)) == 0);
}

void ReadAt(FileReader& Reader, FuzzedDataProvider& Data, const std::vector<uint8_t>& File)
{
    const Buffer Read(size_t(Amount(Data, File.size())));
    const int64_t Offset = Amount(Data, File.size());
    CheckRead(File, Read, Offset, Reader.ReadAt(Read.Bytes.get(), Read.Size, Offset));
}

// Through the context: at the end of the file a read gives AVERROR_EOF, and so may a read of
// nothing.
void ContextRead(AVIOContext* Io, FuzzedDataProvider& Data, const std::vector<uint8_t>& File)
{
    const Buffer Read(size_t(Amount(Data, File.size())));
    const int64_t At = avio_tell(Io);
    const int Got = avio_read(Io, Read.Bytes.get(), int(Read.Size));
    if (Got == AVERROR_EOF) {
        Check(At >= int64_t(File.size()) || Read.Size == 0);
        return;
    }
    CheckRead(File, Read, At, Got);
    Check(avio_tell(Io) == At + Got);
}

// A seek from the start or from the position lands there; one a short way past the end may
// read up to the end and give AVERROR_EOF instead, as the context does. The callback's own
// answers to the size and to a seek from the end are checked without moving the context.
void ContextSeek(AVIOContext* Io, FuzzedDataProvider& Data, const std::vector<uint8_t>& File)
{
    const int64_t Size = int64_t(File.size());
    const int64_t Offset = Amount(Data, File.size()) * (Data.ConsumeBool() ? -1 : 1);
    switch (Data.ConsumeIntegralInRange(0, 2)) {
    case 0:
    case 1: {
        const int Whence = Data.ConsumeBool() ? SEEK_SET : SEEK_CUR;
        const int64_t Target = Offset + (Whence == SEEK_CUR ? avio_tell(Io) : 0);
        const int64_t Got = avio_seek(Io, Offset, Whence);
        if (Target < 0)
            Check(Got < 0);
        else if (Got == AVERROR_EOF)
            Check(Target > Size);
        else
            Check(Got == Target && avio_tell(Io) == Target);
        break;
    }
    default: {
        Check(Io->seek(Io->opaque, 0, AVSEEK_SIZE) == Size && avio_size(Io) == Size);
        const int64_t Position = Io->seek(Io->opaque, 0, SEEK_CUR);
        const int64_t Got = Io->seek(Io->opaque, Offset, SEEK_END);
        Check(Size + Offset < 0 ? Got < 0 : Got == Size + Offset);
        Check(Io->seek(Io->opaque, Position, SEEK_SET) == Position);
        Check(Io->seek(Io->opaque, INT64_MAX, SEEK_END) < 0 || Size == 0);
        Check(Io->seek(Io->opaque, Position, SEEK_SET) == Position);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Path = FuzzInputPath("FileReaderFuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
    FuzzedDataProvider Data(Bytes, Size);
    const int Helpers = Data.ConsumeIntegralInRange(0, FileReader::MaxHelpers);
    const std::vector<uint8_t> File = MakeFile(Data);
    FileReader Reader(Helpers);
    std::string Error;
    Check(Reader.Open(Path, Error));
    AVIOContext* Io = Reader.Context();
    for (int Step = 0; Step < 64 && Data.remaining_bytes() > 0; ++Step) {
        switch (Data.ConsumeIntegralInRange(0, 2)) {
        case 0:
            ReadAt(Reader, Data, File);
            break;
        case 1:
            ContextRead(Io, Data, File);
            break;
        default:
            ContextSeek(Io, Data, File);
            break;
        }
    }
    return 0;
}
