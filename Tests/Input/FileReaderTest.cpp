// The probe's own file reader: every read, cut into pieces read side by side or not, gives
// the bytes and the count a single pread gives, at the end of the file and on errors too; the
// container reads and seeks through it as through the libraries' file protocol.
#include "FileReader.h"
#include "MediaInput.h"
#include "ProcessRunner.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> WriteRandomFile(const std::string& Path, size_t Size)
{
    std::vector<uint8_t> Bytes(Size);
    std::mt19937 Random(7);
    for (uint8_t& B : Bytes)
        B = uint8_t(Random());
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Size));
    return Bytes;
}

}  // namespace

TEST(FileReader, ReadsGiveTheBytesAndCountOfOnePread)
{
    TempFolder Folder;
    const size_t Size = 3 * 1024 * 1024 + 123;
    const std::vector<uint8_t> File = WriteRandomFile(Folder / "data", Size);
    const size_t Piece = FileReader::MinPiece;
    const struct {
        int64_t Offset;
        size_t Size;
    } Reads[] = {
        {0, 100},                           // one piece
        {0, 2 * Piece - 1},                 // just too small to cut
        {1, 2 * Piece},                     // two pieces, not on a page boundary
        {4097, 700000},                     // a v210 SD frame
        {3, 4 * 4 * Piece + 3},             // a quarter a whole number of pages, and more
        {0, Size},                          // the whole file
        {int64_t(Size) - 500000, 1 << 20},  // runs past the end: the bytes up to it
        {int64_t(Size) - 1, 5 * Piece},     // one byte left
        {int64_t(Size), 1 << 20},           // at the end: nothing
        {int64_t(Size) + 10, 1 << 20},      // past it
    };
    for (const int Helpers : {0, 1, 3, 8}) {
        FileReader Reader(Helpers);
        std::string Error;
        ASSERT_TRUE(Reader.Open(Folder / "data", Error)) << Error;
        for (int Round = 0; Round < 3; ++Round) {  // the helpers wait between reads
            for (const auto& R : Reads) {
                SCOPED_TRACE(std::to_string(Helpers) + " helpers, " + std::to_string(R.Size) +
                             " at " + std::to_string(R.Offset));
                std::vector<uint8_t> Buffer(R.Size, 0xEE);
                const int Got = Reader.ReadAt(Buffer.data(), R.Size, R.Offset);
                const size_t Expected =
                    R.Offset >= int64_t(Size) ? 0 : std::min(R.Size, Size - size_t(R.Offset));
                ASSERT_EQ(Got, int(Expected));
                EXPECT_TRUE(
                    std::equal(Buffer.begin(), Buffer.begin() + long(Expected),
                               File.begin() + long(std::min<int64_t>(R.Offset, int64_t(Size)))));
                EXPECT_TRUE(std::all_of(Buffer.begin() + long(Expected), Buffer.end(),
                                        [](uint8_t B) { return B == 0xEE; }));
            }
        }
    }
}

TEST(FileReader, ReportsWhatCannotBeReadAsOnePreadDoes)
{
    TempFolder Folder;
    FileReader Missing(3), Folderish(3);
    std::string Error;
    EXPECT_FALSE(Missing.Open(Folder / "none", Error));
    EXPECT_EQ(Error, "No such file or directory");
    ASSERT_TRUE(Folderish.Open(Folder.Path(), Error));  // open(2) takes a folder; reads fail
    std::vector<uint8_t> Buffer(1 << 20);
    EXPECT_EQ(Folderish.ReadAt(Buffer.data(), 100, 0), AVERROR(EISDIR));
    EXPECT_EQ(Folderish.ReadAt(Buffer.data(), Buffer.size(), 0), AVERROR(EISDIR));
}

// Through its context, as a container uses it: reads across the context's buffer, seeks from
// the start and from the position, and the size.
TEST(FileReader, ContextReadsAndSeeksLikeTheFileProtocol)
{
    TempFolder Folder;
    const size_t Size = 2 * 1024 * 1024 + 7;
    const std::vector<uint8_t> File = WriteRandomFile(Folder / "data", Size);
    FileReader Reader(3);
    std::string Error;
    ASSERT_TRUE(Reader.Open(Folder / "data", Error)) << Error;
    AVIOContext* Io = Reader.Context();
    EXPECT_EQ(avio_size(Io), int64_t(Size));
    std::vector<uint8_t> Buffer(Size);
    ASSERT_EQ(avio_read(Io, Buffer.data(), 10), 10);
    ASSERT_EQ(avio_read(Io, Buffer.data() + 10, 900000), 900000);  // mostly past the buffer
    EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.begin() + 900010, File.begin()));
    EXPECT_EQ(avio_seek(Io, 1000, SEEK_SET), 1000);
    EXPECT_EQ(avio_r8(Io), File[1000]);
    EXPECT_EQ(avio_seek(Io, 500000, SEEK_CUR), 1001 + 500000);
    EXPECT_EQ(avio_r8(Io), File[501001]);
    EXPECT_EQ(avio_seek(Io, avio_size(Io) - 300000, SEEK_SET), int64_t(Size) - 300000);
    ASSERT_EQ(avio_read(Io, Buffer.data(), 400000), 300000);  // to the end
    EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.begin() + 300000, File.end() - 300000));
    EXPECT_TRUE(avio_feof(Io));
}

// A clip read through the reader with helpers is the clip read through the file protocol:
// the same packets, byte for byte.
TEST(FileReader, ContainerGivesTheSamePackets)
{
    TempFolder Folder;
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "lavfi", "-i", "testsrc2=size=720x486:rate=25:duration=0.4",
                                "-c:v", "v210", "clip.mov"}));
    const auto Packets = [&](int Helpers) {
        MediaInputLimits Limits;
        Limits.ReadHelpers = Helpers;
        MediaInput Input(Limits);
        std::vector<std::vector<uint8_t>> Read;
        if (!Input.Open(Folder / "clip.mov"))
            return Read;
        AVPacket* Packet = av_packet_alloc();
        while (av_read_frame(Input.Format(), Packet) >= 0) {
            Read.emplace_back(Packet->data, Packet->data + Packet->size);
            Read.back().push_back(uint8_t(Packet->pos));
            av_packet_unref(Packet);
        }
        av_packet_free(&Packet);
        return Read;
    };
    const auto Protocol = Packets(-1);
    ASSERT_EQ(Protocol.size(), 10u);
    EXPECT_TRUE(Packets(0) == Protocol);
    EXPECT_TRUE(Packets(3) == Protocol);
}
