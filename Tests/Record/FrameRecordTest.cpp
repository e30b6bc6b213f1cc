// The statistics record format: the header line, frame records written from descriptions and
// statistics and read back field by field, and the one rule for reading numbers.
#include "FrameRecord.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

TEST(FrameRecord, HeaderLineAndSuffix)
{
    // The bytes of every statistics file written so far.
    EXPECT_EQ(StatsHeader(),
              ",,,,,,,,,,,,,,,,,,,,,YMIN,YLOW,YAVG,YHIGH,YMAX,UMIN,ULOW,UAVG,UHIGH,UMAX,VMIN,"
              "VLOW,VAVG,VHIGH,VMAX,YDIF,UDIF,VDIF,YDIF1,YDIF2,TOUT,VREP,BRNG,HEAD");
    EXPECT_EQ(StatsHeader().size(), 145u);
    EXPECT_EQ(std::string(StatsFileSuffix), ".ferrite.csv");
    // The header is not a record.
    EXPECT_FALSE(IsFrameRecord(StatsHeader()));
}

namespace {

struct RecordCase {
    const char* Name;
    std::function<void(FrameDescription&)> Describe;
    std::function<double(int S)> Stat;  // the value of statistic S
    const char* Fields;                 // the 21 fields before the statistics, as written
};

const RecordCase RecordCases[] = {
    {"typical frame",
     [](FrameDescription& D) {
         D.KeyFrame = true;
         D.Pts = D.PktDts = D.BestEffort = 1001;
         D.PtsTime = D.DtsTime = 1001 / 30000.0;
         D.PtsTimeKnown = D.DtsTimeKnown = true;
         D.Duration = 1001;
         D.DurationTime = 1001 / 30000.0;
         D.PktPos = 4096;
         D.PktSize = 1234;
         D.Width = 720;
         D.Height = 486;
         D.PixelFormat = "yuv422p10le";
         D.SarNum = 10;
         D.SarDen = 11;
         D.PictType = 'I';
         D.Interlaced = D.TopFieldFirst = true;
     },
     [](int S) { return 16 + S * 9.5; },
     "frame,video,0,1,1001,1001,0.033367,0.033367,1001,1001,0.033367,4096,1234,720,486,"
     "yuv422p10le,10:11,I,1,1,0,"},
    {"nothing known", [](FrameDescription&) {}, [](int) { return 0.0; },
     "frame,video,0,0,N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A,0,0,N/A,N/A,?,0,0,0,"},
    {"negative times, second stream",
     [](FrameDescription& D) {
         D.StreamIndex = 2;
         D.Pts = -3600;
         D.PtsTime = -0.04;
         D.PtsTimeKnown = true;
         D.PktSize = 0;
         D.PictType = 'B';
         D.RepeatPict = 1;
     },
     [](int S) { return S % 2 ? -0.0 : -1.5; },
     "frame,video,2,0,-3600,N/A,-0.040000,N/A,N/A,N/A,N/A,N/A,0,0,0,N/A,N/A,B,0,0,1,"},
    {"extreme values",
     [](FrameDescription& D) {
         D.Pts = D.BestEffort = INT64_MAX;
         D.PtsTime = 1e15 + 0.25;
         D.PtsTimeKnown = true;
         D.Width = D.Height = 65535;
     },
     [](int S) {
         const double Values[] = {DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 1e-300,
                                  1e-6,    0.1,      1.0 / 3, -DBL_MIN,     255.99999999999997};
         return Values[S % 10];
     },
     "frame,video,0,0,9223372036854775807,N/A,1000000000000000.250000,N/A,"
     "9223372036854775807,N/A,N/A,N/A,N/A,65535,65535,N/A,N/A,?,0,0,0,"},
};

}  // namespace

TEST(FrameRecord, WrittenRecordsReadBackFieldByField)
{
    for (const RecordCase& C : RecordCases) {
        SCOPED_TRACE(C.Name);
        FrameDescription D;
        C.Describe(D);
        FrameStats Stats;
        for (int S = 0; S < StatCount; ++S)
            Stats.Values[S] = C.Stat(S);
        std::string Line = "left as it was\n";
        AppendFrameRecord(D, Stats, Line);
        ASSERT_EQ(Line.compare(0, 15, "left as it was\n"), 0);
        Line.erase(0, 15);
        ASSERT_EQ(Line.back(), '\n');
        Line.pop_back();
        ASSERT_EQ(Line.find('\n'), std::string::npos);
        EXPECT_EQ(Line.compare(0, std::strlen(C.Fields), C.Fields), 0) << Line;

        EXPECT_TRUE(IsFrameRecord(Line));
        const std::vector<std::string_view> Fields = SplitRecord(Line);
        ASSERT_EQ(Fields.size(), size_t(RecordFieldCount));
        const std::string_view Time = Fields[RecordTimeField];
        EXPECT_EQ(IsNotAvailable(Time), !D.PtsTimeKnown);
        if (D.PtsTimeKnown)  // six decimals
            EXPECT_NEAR(ReadNumber(Time), D.PtsTime, 5e-7 * std::max(1.0, std::fabs(D.PtsTime)));
        else
            EXPECT_EQ(ReadNumber(Time), 0.0);
        for (int S = 0; S < StatCount; ++S) {
            // The shortest text reads back as the same double, sign of zero included.
            const double Read = ReadNumber(Fields[RecordStatField(S)]);
            EXPECT_EQ(Read, Stats.Values[S]) << StatNames[S] << " " << Fields[RecordStatField(S)];
            EXPECT_EQ(std::signbit(Read), std::signbit(Stats.Values[S])) << StatNames[S];
        }

        // The window's reading visits the same fields, and no more than a record has.
        std::string Longer = Line + ",extra,fields";
        int Visited = 0;
        ForEachRecordField(Longer.data(), Longer.data() + Longer.size(),
                           [&](int Index, const char* Begin, const char* End) {
                               EXPECT_EQ(Index, Visited);
                               EXPECT_EQ(std::string_view(Begin, size_t(End - Begin)),
                                         Fields[size_t(Index)]);
                               ++Visited;
                           });
        EXPECT_EQ(Visited, RecordFieldCount);
    }
}

TEST(FrameRecord, NumbersReadLikeAtofInDecimalOnly)
{
    const struct {
        const char* Text;
        double Value;
    } Cases[] = {
        {"235", 235.0},     {" \t-12.5", -12.5},  // white space and sign
        {"+.25", 0.25},                           // plus, point first
        {"2.5e-3", 0.0025},                       // exponent
        {"7.5abc\r", 7.5},                        // trailing text
        {"3e", 3.0},                              // dangling exponent
        {"N/A", 0.0},       {"", 0.0},           {"nan", 0.0},
        {"-inf", 0.0},      {"0x10", 0.0},  // hexadecimal
        {"1e999", 0.0},                     // too large
        {"1e-999", 0.0},                    // too small
        {"1,5", 1.0},                       // a decimal comma ends the number, whatever the locale
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ReadNumber(C.Text), C.Value) << '"' << C.Text << '"';
    // Only the bytes of the field are read, not what follows it.
    const std::string Text = "12,34";
    EXPECT_EQ(ReadNumber(Text.data(), Text.data() + 1), 1.0);
}
