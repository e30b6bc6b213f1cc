// The times in seconds of a frame record, from ticks and the stream's time 0; timestamps at
// the ends of the 64-bit range, as a damaged file can hold, give finite times.
#include "FrameDescribe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

TEST(FrameTimes, TicksFromTimeZeroInSeconds)
{
    AVStream Stream{};
    Stream.time_base = {1, 1000};
    Stream.avg_frame_rate = {25, 1};
    struct Case {
        int64_t Ticks, Start;
        double Seconds;
    };
    const Case Cases[] = {
        {1040, 1000, 0.04},
        {0, 0, 0.0},
        {-500, 0, -0.5},
        {INT64_MAX, -1000, double(INT64_MAX) / 1000 + 1},
        {INT64_MIN + 1, 1000, double(INT64_MIN) / 1000 - 1},
    };
    for (const Case& C : Cases) {
        FrameDescription D;
        D.PktDts = D.BestEffort = C.Ticks;
        SetFrameTimes(D, &Stream, C.Start, 7);
        ASSERT_TRUE(D.PtsTimeKnown && D.DtsTimeKnown);
        EXPECT_TRUE(std::isfinite(D.PtsTime));
        EXPECT_DOUBLE_EQ(D.PtsTime, C.Seconds) << C.Ticks << " from " << C.Start;
        EXPECT_DOUBLE_EQ(D.DtsTime, C.Seconds);
    }
    // No timestamp: the frame's place at the average rate.
    FrameDescription D;
    SetFrameTimes(D, &Stream, 0, 7);
    EXPECT_TRUE(D.PtsTimeKnown);
    EXPECT_FALSE(D.DtsTimeKnown);
    EXPECT_DOUBLE_EQ(D.PtsTime, 7 / 25.0);
}
