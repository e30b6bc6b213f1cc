// The measures file and the probe's "extra," lines: values read back exactly, columns taken by
// name whatever their order, and lines that are not rows passed over.
#include "MeasuresFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

ExtraStats Sample(double Base)
{
    ExtraStats Frame;
    for (int I = 0; I < ExtraCount; ++I)
        Frame.Values[I] = Base + I / 7.0;
    Frame.Values[Extra_GAMUT] = 1.5e-7;
    Frame.Values[Extra_FORDER] = Field_BottomFirst;
    return Frame;
}

std::vector<MeasuresRowValues> Rows(const std::string& Text, bool& Read)
{
    std::vector<MeasuresRowValues> Out;
    std::string Error;
    Read = ReadMeasuresText(
        Text, [&](const MeasuresRowValues& R) { Out.push_back(R); }, Error);
    EXPECT_EQ(Read, Error.empty()) << Error;
    return Out;
}

}  // namespace

TEST(MeasuresFile, ValuesReadBackExactly)
{
    const ExtraStats A = Sample(0.1), B = Sample(200);
    ExtraStats Line;
    ASSERT_TRUE(ReadExtraLine(ExtraLine(A), Line));
    EXPECT_EQ(Line.Values, A.Values);
    const std::string Text =
        MeasuresHeader() + "\n" + MeasuresRow(0, A) + "\n" + MeasuresRow(1, B) + "\r\n";
    bool Read = false;
    const auto R = Rows(Text, Read);
    ASSERT_TRUE(Read);
    ASSERT_EQ(R.size(), 2u);
    EXPECT_EQ(R[0].N, 0);
    EXPECT_EQ(R[0].Frame.Values, A.Values);
    EXPECT_EQ(R[1].N, 1);
    EXPECT_EQ(R[1].Frame.Values, B.Values);
    for (const bool K : R[1].Known)
        EXPECT_TRUE(K);
}

TEST(MeasuresFile, ColumnsAreTakenByName)
{
    // Columns in another order, one this version does not know, one of its own missing.
    const std::string Text = "n,A1PEAK,GAMUT,SATMAX\n0,-3.5,0.25,118\n";
    bool Read = false;
    const auto R = Rows(Text, Read);
    ASSERT_EQ(R.size(), 1u);
    EXPECT_EQ(R[0].Frame.Values[Extra_GAMUT], 0.25);
    EXPECT_EQ(R[0].Frame.Values[Extra_SATMAX], 118);
    EXPECT_TRUE(R[0].Known[Extra_SATMAX]);
    EXPECT_FALSE(R[0].Known[Extra_JITMAX]);
    EXPECT_TRUE(std::isnan(R[0].Frame.Values[Extra_JITMAX]));
}

TEST(MeasuresFile, LinesThatAreNotRowsArePassedOver)
{
    const std::string Good = "2,1,2";
    const std::vector<std::string> Bad = {
        "", "3,1", "3,1,2,4", "x,1,2", "-1,1,2", "1.5,1,2", "3,1,nan", "3,1,2,", "3,1,2 ",
    };
    std::string Text = "n,SATAVG,GAMUT\n";
    for (const std::string& Line : Bad)
        Text += Line + "\n";
    Text += Good + "\n4,1,2";  // the last line lacks its LF: cut off, not a row
    bool Read = false;
    const auto R = Rows(Text, Read);
    ASSERT_EQ(R.size(), 1u);
    EXPECT_EQ(R[0].N, 2);

    EXPECT_FALSE(Rows("frame,video,0\n1,2\n", Read).size());
    EXPECT_FALSE(Read);
    ExtraStats Line;
    EXPECT_FALSE(ReadExtraLine("extra,1,2", Line));
    EXPECT_FALSE(ReadExtraLine("frame,video", Line));
    EXPECT_FALSE(ReadExtraLine(ExtraLine(Sample(1)) + ",9", Line));
}

// The file beside a statistics file, and only a regular file read: a FIFO in its place is
// passed over at once instead of waited on.
TEST(MeasuresFile, PathAndReading)
{
    EXPECT_EQ(MeasuresPath("/tapes/reel 7.mkv.ferrite.csv"),
              "/tapes/reel 7.mkv.ferrite.measures.csv");
    EXPECT_EQ(MeasuresPath("/tapes/reel7.mkv"), "");
    char Template[] = "/tmp/ferrite-measures-XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    const std::string Dir = Template, Fifo = Dir + "/v.ferrite.measures.csv";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0644), 0);
    std::string Text = "left";
    EXPECT_FALSE(ReadMeasuresFile(Fifo, Text));
    ::unlink(Fifo.c_str());
    EXPECT_FALSE(ReadMeasuresFile(Fifo, Text));
    const std::string Plain = Dir + "/w.ferrite.measures.csv";
    std::FILE* F = std::fopen(Plain.c_str(), "wb");
    ASSERT_NE(F, nullptr);
    std::fputs("n,GAMUT\n0,0.5\n", F);
    std::fclose(F);
    EXPECT_TRUE(ReadMeasuresFile(Plain, Text));
    EXPECT_EQ(Text, "n,GAMUT\n0,0.5\n");
    ::unlink(Plain.c_str());
    ::rmdir(Dir.c_str());
}
