// The one rule of what a statistics file and its records are: lines of every shape, the text
// read in pieces of any size, and files on disk that are no statistics file.
#include "StatsFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A record as the probe writes it: time T, statistic S = Base + S.
std::string Record(const std::string& T = "0.04", int Base = 1)
{
    // Twenty-one fields come before the statistics, the time T being the seventh, so a full line
    // has 21 + StatCount fields.
    std::string Line = "frame,video,0,1,3,3," + T +
                       ",0.12,3,1,0.04,5524,30000,720,576,yuv422p,"
                       "16:15,I,1,0,0";
    // Each statistic brings its own comma in front, so none trails at the end of the line. With
    // Base 10 the values run 10, 11, 12 and so on, which lets a test tell by value whether a
    // statistic landed in its place.
    for (int S = 0; S < StatCount; ++S)
        Line += "," + std::to_string(Base + S);
    return Line + "\n";
}

// The same without its line end.
std::string Line(const std::string& T = "0.04", int Base = 1)
{
    const std::string R = Record(T, Base);
    return R.substr(0, R.size() - 1);
}

// A record whose line is Length bytes long without its line end, padded in its pixel format.
std::string Padded(size_t Length, const char* End)
{
    std::string L = Line();
    // The padding goes inside one field, so the field count stays right and only the length can
    // decide the case. Length must not be below the size of the unpadded line: the subtraction is
    // unsigned and would wrap.
    L.insert(L.find("yuv422p"), Length - L.size(), 'x');
    return L + End;
}

// Ends in CR LF by default while Record ends in LF alone, so the usual test text mixes both line
// ends.
std::string Header(const char* End = "\r\n")
{
    return StatsHeader() + End;
}

// What one reading gave: Kind and Records as the reader reports them, Times as its callback
// received them, so that the two counts can be checked against each other.
struct Outcome {
    StatsFileReader::Shape Kind;
    long long Records;
    std::vector<double> Times;
};

// Finish is called before the results are taken, since a text without a closing line end shows
// only there that it is over. Piece must be above zero or the loop would not advance. An empty
// Text reaches Finish without a single Feed.
Outcome Read(const std::string& Text, size_t Piece)
{
    Outcome Out;
    StatsFileReader Reader([&](const StatsRecord& R) { Out.Times.push_back(R.Time); });
    // substr shortens the last piece to what is left: 10 bytes in pieces of 7 go in as 7 and 3.
    for (size_t At = 0; At < Text.size(); At += Piece)
        Reader.Feed(std::string_view(Text).substr(At, Piece));
    Reader.Finish();
    Out.Kind = Reader.Kind();
    Out.Records = Reader.Records();
    return Out;
}

}  // namespace

TEST(StatsFile, WhatIsARecord)
{
    // The cases cut this line at fixed places: size - 1 drops the LF, rfind(',') drops the last
    // statistic, 5 skips "frame" and 12 skips "frame,video,". The shifted case therefore gains a
    // second 0 after the stream number, which moves each later field one place to the right.
    const std::string Good = Record();
    const struct {
        const char* Name;
        std::string Line;  // without its LF
        bool IsRecord;
    } Cases[] = {
        {"as written", Good.substr(0, Good.size() - 1), true},
        {"CR LF ended", Good.substr(0, Good.size() - 1) + "\r", true},
        {"time not available", Line("N/A"), true},
        {"negative values", Line("-1.5", -30), true},
        {"exponents", Line("1e-06"), true},
        {"blank", "", false},
        {"the header", StatsHeader(), false},
        {"ten fields", "frame,video,0,1,3,3,0.04,0.12,3,1", false},
        {"a field added", Good.substr(0, Good.size() - 1) + ",5", false},
        {"a field missing", Good.substr(0, Good.rfind(',')), false},
        {"columns shifted", "frame,video,0," + Good.substr(12, Good.size() - 13), false},
        {"a statistic not a number", Good.substr(0, Good.rfind(',')) + ",x", false},
        {"a statistic empty", Good.substr(0, Good.rfind(',')) + ",", false},
        {"a statistic nan", Good.substr(0, Good.rfind(',')) + ",nan", false},
        {"a statistic too large", Good.substr(0, Good.rfind(',')) + ",1e999", false},
        {"time not a number", Line("abc"), false},
        {"another section", "packet" + Good.substr(5, Good.size() - 6), false},
        {"overlong", Good.substr(0, Good.size() - 1) + std::string(5000, '0'), false},
    };
    for (const auto& C : Cases) {
        StatsRecord R;
        EXPECT_EQ(ReadStatsRecord(C.Line, R), C.IsRecord) << C.Name;
    }
    StatsRecord R;
    ASSERT_TRUE(ReadStatsRecord(Line("2.5", 10), R));
    EXPECT_TRUE(R.TimeKnown);
    EXPECT_EQ(R.Time, 2.5);
    EXPECT_EQ(R.Stats[0], 10);
    EXPECT_EQ(R.Stats[StatCount - 1], 10 + StatCount - 1);
    // R still holds the known time of the read before, so this also shows that reading N/A clears
    // TimeKnown in a record that is used again.
    ASSERT_TRUE(ReadStatsRecord(Line("N/A"), R));
    EXPECT_FALSE(R.TimeKnown);
}

// Every text is read at several piece sizes and must give the same kind and count each time, so
// where a piece ends can never matter to the result.
TEST(StatsFile, ShapesOfFilesInPiecesOfAnySize)
{
    using Shape = StatsFileReader::Shape;
    const std::string Two = Record("0") + Record("0.04");
    // A zero byte after each character turns this ASCII text into little-endian UTF-16 without a
    // byte-order mark.
    std::string Utf16;
    for (char C : Header() + Two)
        Utf16 += std::string(1, C) + '\0';
    // A record counts only once its line end has arrived: Two without its last LF gives 1, not 2.
    // A header needs no line end. Lines that are no records, such as the 20000 x's, are passed
    // over and the record after them still counts.
    const struct {
        const char* Name;
        std::string Text;
        Shape Kind;
        long long Records;
    } Cases[] = {
        {"as written", Header() + Two, Shape::Statistics, 2},
        {"header ended by LF alone", Header("\n") + Two, Shape::Statistics, 2},
        {"header alone, no line end", StatsHeader(), Shape::Statistics, 0},
        {"stray blank lines", Header() + "\n" + Record("0") + "\r\n\n" + Record("0.04"),
         Shape::Statistics, 2},
        {"blank lines only", Header() + std::string(75, '\n'), Shape::Statistics, 0},
        {"a last record cut off", Header() + Two.substr(0, Two.size() - 1), Shape::Statistics, 1},
        {"an overlong line between",
         Header() + Record("0") + std::string(20000, 'x') + "\n" + Record("0.04"),
         Shape::Statistics, 2},
        // 4096 bytes: the longest line a record may be, its CR aside.
        {"the longest record, CR LF ended",
         Header() + Padded(4096, "\r\n") + Padded(4097, "\n") + Padded(4097, "\r\n"),
         Shape::Statistics, 1},
        {"no header", Two, Shape::NotStatistics, 0},
        {"a header with a byte-order mark", "\xEF\xBB\xBF" + Header() + Two, Shape::NotStatistics,
         0},
        {"UTF-16", Utf16, Shape::NotStatistics, 0},
        {"an overlong first line", std::string(100000, ',') + "\n" + Two, Shape::NotStatistics, 0},
        {"nothing", "", Shape::NotStatistics, 0},
    };
    // Pieces of 1 part every CR from its LF, and pieces of 1 << 20 hold each text whole, the
    // longest being little over 100000 bytes.
    for (const auto& C : Cases)
        for (size_t Piece : {size_t(1), size_t(7), size_t(146), size_t(1) << 20}) {
            const Outcome Out = Read(C.Text, Piece);
            EXPECT_EQ(Out.Kind, C.Kind) << C.Name << ", pieces of " << Piece;
            EXPECT_EQ(Out.Records, C.Records) << C.Name << ", pieces of " << Piece;
            EXPECT_EQ(Out.Times.size(), size_t(C.Records)) << C.Name;
        }
    // The counts above say nothing of order or values, so the times themselves are compared once,
    // with both records cut across many pieces.
    EXPECT_EQ(Read(Header() + Two, 3).Times, (std::vector<double>{0, 0.04}));
}

TEST(StatsFile, FilesOnDisk)
{
    // A writable array, as mkdtemp puts the name it chose in place of the X's.
    char Folder[] = "/tmp/StatsFileTestXXXXXX";
    ASSERT_TRUE(::mkdtemp(Folder));
    const std::string Base = Folder;
    // An ASSERT leaves only the function it stands in, here the lambda, and needs that function to
    // return void.
    auto Write = [](const std::string& Path, const std::string& Text) {
        std::FILE* F = std::fopen(Path.c_str(), "wb");
        ASSERT_TRUE(F);
        std::fwrite(Text.data(), 1, Text.size(), F);
        std::fclose(F);
    };
    Write(Base + "/good.csv", Header() + Record("0") + Record("0.04"));
    Write(Base + "/text.csv", "YMIN,YMAX\n16,235\n");
    // Opening a FIFO for reading blocks until a writer comes, and none does here, so a reader that
    // opened it in the plain way would hang the test.
    ASSERT_EQ(::mkfifo((Base + "/fifo.csv").c_str(), 0644), 0);  // never waited on
    const struct {
        const char* Name;
        StatsFileStatus Status;
        long long Records;
    } Cases[] = {
        {"good.csv", StatsFileStatus::Read, 2},
        {"text.csv", StatsFileStatus::NotStatistics, 0},
        {"fifo.csv", StatsFileStatus::NotRegular, 0},
        {"missing.csv", StatsFileStatus::Missing, 0},
    };
    for (const auto& C : Cases) {
        // Starting at -1 shows that ReadStatsFile sets Records itself, to 0 also where it reads
        // nothing.
        long long Records = -1, Seen = 0;
        std::string Error;
        EXPECT_EQ(ReadStatsFile(
                      Base + "/" + C.Name, [&](const StatsRecord&) { ++Seen; }, Records, Error),
                  C.Status)
            << C.Name;
        EXPECT_EQ(Records, C.Records) << C.Name;
        if (C.Status != StatsFileStatus::Read) {
            // rfind from position 0 can match only at the start, so this asks that the message
            // begins with the file's path and a colon.
            EXPECT_EQ(Error.rfind(Base + "/" + C.Name + ": ", 0), 0u) << Error;
        }
    }
    // missing.csv was never made. The others must go first, since rmdir removes only an empty
    // folder.
    for (const char* Name : {"good.csv", "text.csv", "fifo.csv"})
        std::remove((Base + "/" + Name).c_str());
    ::rmdir(Folder);
}
