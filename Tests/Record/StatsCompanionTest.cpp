// The companion of a statistics file: the hash it names, the identity of a video, and the
// verdict on a statistics file beside a video that was replaced, changed or is another one.
#include "StatsCompanion.h"
#include "ContentHash.h"
#include "FerriteVersion.h"
#include "FrameRecord.h"
#include "MeasuresFile.h"
#include "SourceIdentity.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so whatever the test calls next sees all its bytes. An existing file is replaced.
void WriteFile(const std::string& Path, const std::string& Text)
{
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// Sets the modification time of Path to that of From, to the nanosecond (as cp -p does).
void CopyTime(const std::string& From, const std::string& Path)
{
    struct stat Info;
    ASSERT_EQ(::stat(From.c_str(), &Info), 0);
    // utimensat takes the access time first and the modification time second. The ASSERT macros
    // here leave only this helper on failure, and the calling test goes on.
    const timespec Times[2] = {Info.st_atim, Info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0);
}

// A video-like file of Size bytes whose content depends on Seed.
std::string Bytes(size_t Size, unsigned Seed)
{
    std::string Out(Size, '\0');
    // The shift drops the low 13 bits, so nearby seeds change few bytes. Seeds 1 and 2 first
    // differ at index 350, where the product ends in 8190 modulo 8192: adding 1 gives 8191, adding
    // 2 carries into the kept bits. In 5000 bytes that is the only difference, so a file of 350
    // bytes or fewer would come out the same for both seeds.
    for (size_t I = 0; I < Size; ++I)
        Out[I] = char((I * 2654435761u + Seed) >> 13);
    return Out;
}

// Each test gets its own fixture object and so its own directory, and the tests can reuse file
// names without meeting each other's files.
class CompanionFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char Template[] = "/tmp/ferrite-companion-XXXXXX";
        // A failure here keeps the test body from running, which would otherwise build its paths
        // from an empty Dir, at the root of the file system.
        ASSERT_NE(::mkdtemp(Template), nullptr);
        Dir = Template;
    }
    void TearDown() override
    {
        std::error_code Ignored;
        // The overload with an error code does not throw when removal fails. Symbolic links are
        // removed themselves, not followed.
        std::filesystem::remove_all(Dir, Ignored);
    }
    std::string Dir;
};

}  // namespace

TEST(ContentHash, IsFnv1a64WhateverThePieces)
{
    // Published FNV-1a test values. The empty text gives the starting value of the hash, as no
    // byte has been mixed in.
    const struct {
        const char* Text;
        const char* Hash;
    } Vectors[] = {{"", "fnv1a64:cbf29ce484222325"},
                   {"a", "fnv1a64:af63dc4c8601ec8c"},
                   {"foobar", "fnv1a64:85944171f73967e8"}};
    for (const auto& V : Vectors) {
        ContentHash Hash;
        Hash.Add(V.Text);
        EXPECT_EQ(Hash.Text(), V.Hash) << V.Text;
    }
    const std::string Text = Bytes(100000, 7);
    ContentHash Whole, Pieces;
    Whole.Add(Text);
    // 777 does not divide 100000, so after 128 full pieces a last one of 544 bytes remains, which
    // substr cuts to what is left.
    for (size_t At = 0; At < Text.size(); At += 777)
        Pieces.Add(std::string_view(Text).substr(At, 777));
    EXPECT_EQ(Pieces.Value(), Whole.Value());
}

TEST_F(CompanionFiles, IdentityTellsAnotherTransferWithTheSameSizeAndTimeStamp)
{
    const std::string Video = Dir + "/reel.mkv", Other = Dir + "/other.mkv";
    // The small file lies wholly within the bytes that are hashed, while the large one has a
    // middle that belongs to neither end.
    for (const size_t Size : {size_t(1000), size_t(3) << 20}) {
        WriteFile(Video, Bytes(Size, 1));
        SourceIdentity First, Again;
        ASSERT_TRUE(ReadSourceIdentity(Video, First));
        ASSERT_TRUE(ReadSourceIdentity(Video, Again));
        EXPECT_EQ(First, Again);
        EXPECT_EQ(First.Size, (long long)Size);
        // Another transfer of the same size, given the same time stamp; a change in the first
        // or the last MiB.
        for (const size_t At : {size_t(0), Size / 2, Size - 1}) {
            std::string Changed = Bytes(Size, 1);
            // Flipping one bit keeps the size, and the copied time stamp keeps the time, so only
            // the hash of the content can tell the two files apart.
            Changed[At] = char(Changed[At] ^ 1);
            WriteFile(Other, Changed);
            CopyTime(Video, Other);
            SourceIdentity Then;
            ASSERT_TRUE(ReadSourceIdentity(Other, Then));
            EXPECT_EQ(Then.ModifiedNs, First.ModifiedNs);
            // In the 3 MiB file the byte at Size / 2 lies outside both hashed ends, so nothing is
            // expected of that change. Every other change must show.
            if (Size <= 2 * IdentityEndBytes || At != Size / 2) {
                EXPECT_NE(Then, First) << Size << " " << At;
            }
        }
    }
    SourceIdentity None;
    EXPECT_FALSE(ReadSourceIdentity(Dir + "/missing.mkv", None));
    // Opening a FIFO for reading normally blocks until a writer comes, so a reader that did not
    // check the file type would hang the test here.
    ASSERT_EQ(::mkfifo((Dir + "/fifo.mkv").c_str(), 0644), 0);
    EXPECT_FALSE(ReadSourceIdentity(Dir + "/fifo.mkv", None));  // never waited on
}

TEST(StatsCompanion, NamesItsStatisticsFileAndItsColumns)
{
    EXPECT_EQ(CompanionPath("/a/reel 7.mkv.ferrite.csv"), "/a/reel 7.mkv.ferrite.json");
    EXPECT_EQ(CompanionPath("/a/export.csv"), "");

    // The leading zero of the hash checks that its text is padded to 16 digits.
    SourceIdentity Video{123456789, 1700000000123456789LL, 0x0123456789abcdefull};
    const StatsDigest Stats{9876, 42, 25};
    // The lone byte E9 is not valid UTF-8, which JSON text requires. It has to be replaced by
    // U+FFFD, the three bytes expected below, for the companion to parse.
    const nlohmann::json Companion =
        nlohmann::json::parse(CompanionText("/tapes/caf\xe9.mkv", Video, Stats));
    EXPECT_EQ(Companion["format_version"], 1);
    EXPECT_EQ(Companion["ferrite_version"], FERRITE_VERSION);
    EXPECT_EQ(Companion["video"]["name"], "caf\xef\xbf\xbd.mkv");  // for people only
    // This number is above 2 to the 53rd, so it stays exact only as an integer, not as a double.
    EXPECT_EQ(Companion["video"]["mtime_ns"], 1700000000123456789LL);
    EXPECT_EQ(Companion["video"]["ends_hash"], "fnv1a64:0123456789abcdef");
    EXPECT_EQ(Companion["video"]["frames"], 25);
    const nlohmann::json& File = Companion["statistics"].at(0);
    EXPECT_EQ(File["suffix"], StatsFileSuffix);
    EXPECT_EQ(File["size"], 9876);
    EXPECT_EQ(File["hash"], ContentHashText(42));
    ASSERT_EQ(File["columns"].size(), size_t(StatCount));
    for (int S = 0; S < StatCount; ++S) {
        EXPECT_EQ(File["columns"][S]["name"], StatNames[S]);
        EXPECT_EQ(File["columns"][S]["field"], RecordStatField(S));
    }
}

// Each way a statistics file can stand beside a video, with the verdict on it.
TEST_F(CompanionFiles, VerdictOnEachPairing)
{
    const std::string Video = Dir + "/reel.mkv", Stats = Video + StatsFileSuffix;
    const std::string Companion = CompanionPath(Stats);
    // The header alone is enough, since the verdicts rest on the bytes of the file and not on its
    // records.
    const std::string Text = StatsHeader() + "\r\n";
    struct Case {
        const char* Name;
        std::function<void()> Change;  // after a matching pair is written
        CompanionVerdict Verdict;
    };
    const Case Cases[] = {
        {"untouched", [] {}, CompanionVerdict::Matches},
        {"no companion", [&] { ::unlink(Companion.c_str()); }, CompanionVerdict::Missing},
        {"video replaced, time stamp kept (cp -p)",
         [&] {
             // The new video is prepared under another name and renamed into place, so it arrives
             // with the old size and time stamp and differs only in content.
             const std::string Other = Dir + "/other.mkv";
             WriteFile(Other, Bytes(5000, 2));
             CopyTime(Video, Other);
             ASSERT_EQ(::rename(Other.c_str(), Video.c_str()), 0);
         },
         CompanionVerdict::OtherVideo},
        {"video touched",
         [&] {
             // UTIME_OMIT leaves the access time alone. Content and size stay as they were, so the
             // modification time by itself must give the verdict.
             const timespec Times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
             ASSERT_EQ(::utimensat(AT_FDCWD, Video.c_str(), Times, 0), 0);
         },
         CompanionVerdict::OtherVideo},
        {"video gone", [&] { ::unlink(Video.c_str()); }, CompanionVerdict::OtherVideo},
        {"statistics replaced", [&] { WriteFile(Stats, Text + "\n"); },
         CompanionVerdict::OtherStatistics},
        // Every commit has its own version: what an older or unknown one wrote is taken.
        {"written by another version",
         [&] {
             // Only the version field is altered; the video and statistics entries still match.
             nlohmann::json Older = nlohmann::json::parse(ReadFile(Companion));
             Older["ferrite_version"] = "0.1+unknown";
             WriteFile(Companion, Older.dump());
         },
         CompanionVerdict::Matches},
        {"not JSON", [&] { WriteFile(Companion, "{\"format\""); }, CompanionVerdict::Unreadable},
        {"another format", [&] { WriteFile(Companion, "{\"format\": \"other\"}"); },
         CompanionVerdict::Unreadable},
        {"a FIFO",
         [&] {
             ::unlink(Companion.c_str());
             ASSERT_EQ(::mkfifo(Companion.c_str(), 0644), 0);
         },
         CompanionVerdict::Unreadable},
    };
    for (const Case& C : Cases) {
        // Each pass builds the matching pair afresh, because a case may have deleted or replaced
        // any of the files. The old companion is unlinked before writing, since opening a
        // left-over FIFO for writing would wait for a reader.
        WriteFile(Video, Bytes(5000, 1));
        WriteFile(Stats, Text);
        ::unlink(Companion.c_str());
        SourceIdentity Identity;
        // The identity is read before the change is made, so the companion describes the video as
        // it was.
        ASSERT_TRUE(ReadSourceIdentity(Video, Identity));
        WriteFile(Companion, CompanionText(Video, Identity, DigestStatsText(Text)));
        C.Change();
        StatsDigest Digest;
        // The digest is taken after the change, from the file as it now stands. That is how
        // replaced statistics come to disagree with the companion.
        ASSERT_TRUE(DigestStatsFile(Stats, Digest)) << C.Name;
        EXPECT_EQ(CheckCompanion(Stats, Digest, Video), C.Verdict) << C.Name;
    }
}

// A pair copied beside another video keeps its companion, which names the other video.
TEST_F(CompanionFiles, PairCopiedBesideAnotherVideoIsNotTaken)
{
    const std::string A = Dir + "/a.mkv", B = Dir + "/b.mkv";
    WriteFile(A, Bytes(5000, 1));
    WriteFile(B, Bytes(5000, 3));
    // Both videos now agree in size and time stamp, which leaves their content as the only thing
    // that tells them apart.
    CopyTime(A, B);
    const std::string Text = StatsHeader() + "\r\n";
    SourceIdentity Identity;
    ASSERT_TRUE(ReadSourceIdentity(A, Identity));
    WriteFile(CompanionPath(A + StatsFileSuffix),
              CompanionText(A, Identity, DigestStatsText(Text)));
    WriteFile(A + StatsFileSuffix, Text);
    // Links stand in for copies: the names beside the second video lead to the very same
    // statistics and companion.
    for (const char* Suffix : {StatsFileSuffix, CompanionSuffix}) {
        ASSERT_EQ(::symlink((A + Suffix).c_str(), (B + Suffix).c_str()), 0);
    }
    // The bytes are the same under both names, so one digest serves both checks and only the video
    // differs between them.
    const StatsDigest Digest = DigestStatsText(ReadFile(B + StatsFileSuffix));
    EXPECT_EQ(CheckCompanion(A + StatsFileSuffix, Digest, A), CompanionVerdict::Matches);
    EXPECT_EQ(CheckCompanion(B + StatsFileSuffix, Digest, B), CompanionVerdict::OtherVideo);
}

// A measures file is vouched for only by a companion that lists its very bytes; the statistics
// file's own verdict does not change with it.
TEST_F(CompanionFiles, ListsTheMeasuresFileByItsBytes)
{
    const std::string Video = Dir + "/v.mkv", Stats = Video + StatsFileSuffix;
    WriteFile(Video, Bytes(5000, 1));
    const std::string Text = StatsHeader() + "\r\n";
    const std::string Measures = MeasuresHeader() + "\n" + MeasuresRow(0, ExtraStats()) + "\n";
    SourceIdentity Identity;
    ASSERT_TRUE(ReadSourceIdentity(Video, Identity));
    const StatsDigest MeasuresDigest = DigestMeasuresText(Measures);
    // The header line is not counted as a record.
    EXPECT_EQ(MeasuresDigest.Records, 1);
    // The measures header is passed along with the digest because the companion takes the column
    // names from it.
    const std::string Companion =
        CompanionText(Video, Identity, DigestStatsText(Text), &MeasuresDigest, MeasuresHeader());
    WriteFile(CompanionPath(Stats), Companion);
    EXPECT_EQ(CheckCompanion(Stats, DigestStatsText(Text), Video), CompanionVerdict::Matches);
    // The listing is checked against the digest handed in; this test never writes a measures file
    // to disk.
    EXPECT_TRUE(CompanionListsFile(Stats, MeasuresFileSuffix, MeasuresDigest));
    EXPECT_FALSE(CompanionListsFile(Stats, MeasuresFileSuffix,
                                    DigestMeasuresText(Measures + "1" + Measures.substr(1))));
    // The measures file is the second entry, after the statistics file. Its columns start at field
    // 1 because field 0 holds the frame number.
    const nlohmann::json Listed = nlohmann::json::parse(Companion).at("statistics").at(1);
    EXPECT_EQ(Listed.at("columns").at(0).at("name"), "SATMIN");
    EXPECT_EQ(Listed.at("columns").at(0).at("field"), 1);
    // Without a measures file the companion lists none.
    WriteFile(CompanionPath(Stats), CompanionText(Video, Identity, DigestStatsText(Text)));
    // The digest is the one accepted above, so the refusal comes from the companion no longer
    // having the entry.
    EXPECT_FALSE(CompanionListsFile(Stats, MeasuresFileSuffix, MeasuresDigest));
}
