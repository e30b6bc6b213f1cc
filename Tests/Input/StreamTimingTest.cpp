// A stream's timing from the fields the demuxer fills: the frame rate every reader goes by,
// the place of a frame known by its number alone, the frames and the duration a file
// declares, and where the declaration comes from.
#include "StreamTiming.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A stream in a container named Format, with the fields the timing reads.
struct FakeFile {
    // The three FFmpeg structs start zeroed, so only what differs from zero is set here. The
    // durations get AV_NOPTS_VALUE, FFmpeg's mark for an unknown time, because zero would be a
    // stated one. The time base makes one stream tick a millisecond.
    explicit FakeFile(const char* Name)
    {
        Input.name = Name;
        Format.iformat = &Input;
        Format.duration = AV_NOPTS_VALUE;
        Stream.duration = AV_NOPTS_VALUE;
        Stream.time_base = {1, 1000};
    }
    ~FakeFile() { av_dict_free(&Stream.metadata); }
    // Format.iformat points at this object's own Input and the destructor frees the metadata, so a
    // copy would point into its source and free the dictionary twice.
    FakeFile(const FakeFile&) = delete;
    FakeFile& operator=(const FakeFile&) = delete;

    DeclaredDuration Declared() const
    {
        // No file is there to open, so whatever the result holds comes from the fields set on
        // Format and Stream.
        return StreamDeclaredDuration(Format, Stream, "/nonexistent/clip");
    }

    AVInputFormat Input{};
    AVFormatContext Format{};
    AVStream Stream{};
};

}  // namespace

TEST(StreamTiming, FrameRateFromTheAverageElseTheBase)
{
    struct Case {
        const char* What;
        AVRational Average, Base;
        int64_t Frames, Duration;
        AVRational Rate;
    };
    // In the counted cases the average is just frames over duration: 49 frames in 2000 ms give
    // 49/2, a little under the base of 25, and the base wins. 50 frames in 2000 ms give 25, which
    // stays when the base is twice that or lower.
    const Case Cases[] = {
        {"average", {25, 1}, {50, 1}, 0, 0, {25, 1}},
        {"base alone", {0, 0}, {30000, 1001}, 0, 0, {30000, 1001}},
        {"neither", {0, 1}, {0, 0}, 0, 0, {0, 1}},
        {"a counted average lowered by a dropped frame", {49, 2}, {25, 1}, 49, 2000, {25, 1}},
        {"a counted average at half a field rate", {25, 1}, {50, 1}, 50, 2000, {25, 1}},
        {"a counted average above the base", {25, 1}, {24, 1}, 50, 2000, {25, 1}},
    };
    for (const Case& C : Cases) {
        FakeFile F("mov,mp4,m4a,3gp,3g2,mj2");
        F.Stream.avg_frame_rate = C.Average;
        F.Stream.r_frame_rate = C.Base;
        F.Stream.nb_frames = C.Frames;
        F.Stream.duration = C.Duration;
        const AVRational Rate = StreamFrameRate(F.Stream);
        EXPECT_EQ(av_cmp_q(Rate, C.Rate), 0) << C.What << ": " << Rate.num << "/" << Rate.den;
        // A frame lasts the inverse of the rate, 0.04 s at 25/1; 0/1 has no inverse, so no rate
        // gives 0.
        EXPECT_DOUBLE_EQ(StreamFrameSeconds(F.Stream), C.Rate.num ? av_q2d(av_inv_q(C.Rate)) : 0)
            << C.What;
    }
}

TEST(StreamTiming, AFrameByItsNumberAtTheRateElseItsShareOfTheDuration)
{
    FakeFile F("mpegts");
    F.Stream.time_base = {1, 90000};
    F.Stream.avg_frame_rate = {30000, 1001};
    int64_t Ticks = 0;
    double Seconds = 0;
    ASSERT_TRUE(IndexFrameTicks(F.Stream, 3, Ticks) && IndexFrameSeconds(F.Stream, 3, Seconds));
    // At 90000 ticks a second a frame lasts 90000 * 1001 / 30000 = 3003 ticks, a whole number, so
    // nothing is rounded.
    EXPECT_EQ(Ticks, 3 * 3003);
    EXPECT_DOUBLE_EQ(Seconds, 3 / (30000 / 1001.0));

    // Without a rate: 1000 ticks over 3 frames, rounded toward zero.
    F.Stream.avg_frame_rate = {0, 1};
    F.Stream.time_base = {1, 1000};
    F.Stream.duration = 1000;
    F.Stream.nb_frames = 3;
    ASSERT_TRUE(IndexFrameTicks(F.Stream, 2, Ticks) && IndexFrameSeconds(F.Stream, 2, Seconds));
    EXPECT_EQ(Ticks, 666);
    // The seconds follow the rounded tick, 666 / 1000, and not the exact 2/3.
    EXPECT_DOUBLE_EQ(Seconds, 0.666);

    // With neither a rate nor a count there is no share to take, and both calls fail although the
    // duration is still set.
    F.Stream.nb_frames = 0;
    EXPECT_FALSE(IndexFrameTicks(F.Stream, 2, Ticks));
    EXPECT_FALSE(IndexFrameSeconds(F.Stream, 2, Seconds));
}

TEST(StreamTiming, DeclaredDurationAndItsSource)
{
    using Source = DeclaredDuration::Source;
    struct Case {
        const char* What;
        const char* Format;
        const char* Tag;  // the stream's DURATION tag; null for none
        // The stream's time is in its 1/1000 time base, the file's in FFmpeg's microseconds, so
        // 3000 and 3000000 are both three seconds.
        int64_t StreamMilliseconds, FileMicroseconds;
        bool FromBitRate;
        Source From;
        double Seconds;
        bool InFrames;
    };
    const Case Cases[] = {
        {"a tag before the times", "matroska,webm", "00:00:02.500000000", 9000, 9000000, false,
         Source::Tag, 2.5, false},
        {"a tag that is no time", "matroska,webm", "soon", 3000, 9000000, false, Source::Stream,
         3.0, false},
        {"the stream's", "mov,mp4,m4a,3gp,3g2,mj2", nullptr, 3000, 9000000, false, Source::Stream,
         3.0, false},
        {"an MXF track counts frames", "mxf", nullptr, 1000, 1000000, false, Source::Stream, 1.0,
         true},
        {"an MXF track beside a tag counts none", "mxf", "soon", 1000, 1000000, false,
         Source::Stream, 1.0, false},
        {"the whole file's", "matroska,webm", nullptr, AV_NOPTS_VALUE, 4000000, false,
         Source::Container, 4.0, false},
        {"a bit-rate guess", "mpegts", nullptr, 3000, 3000000, true, Source::Guess, -1, false},
        {"nothing", "mpegts", nullptr, AV_NOPTS_VALUE, AV_NOPTS_VALUE, false, Source::None, -1,
         false},
        // An AVI goes by its own headers alone, unreadable here, never by the demuxer's times.
        {"an AVI without readable headers", "avi", nullptr, 3000, 3000000, false, Source::None, -1,
         false},
    };
    for (const Case& C : Cases) {
        FakeFile F(C.Format);
        if (C.Tag)
            av_dict_set(&F.Stream.metadata, "DURATION", C.Tag, 0);
        F.Stream.duration = C.StreamMilliseconds;
        F.Format.duration = C.FileMicroseconds;
        if (C.FromBitRate)
            F.Format.duration_estimation_method = AVFMT_DURATION_FROM_BITRATE;
        const DeclaredDuration D = F.Declared();
        EXPECT_EQ(D.From, C.From) << C.What;
        EXPECT_DOUBLE_EQ(D.Seconds, C.Seconds) << C.What;
        // For MXF the mere presence of a tag clears InFrames, even one like "soon" that gives no
        // time and leaves the seconds to the stream.
        EXPECT_EQ(D.InFrames, C.InFrames) << C.What;
    }
}

TEST(StreamTiming, DeclaredFramesFromTheCountElseADurationAtTheRate)
{
    struct Case {
        const char* What;
        int64_t Frames, StreamMilliseconds, FileMicroseconds;
        AVRational Rate;
        int64_t Declared;
    };
    // 2 s at 25 are 50 frames, where the file's 9 s would give 225, so the stream goes first. 3 s
    // at 30000/1001 are 89.91 frames, rounded to 90 and not cut to 89.
    const Case Cases[] = {
        {"the count", 120, 9000, 9000000, {25, 1}, 120},
        {"the stream's duration", 0, 2000, 9000000, {25, 1}, 50},
        {"the whole file's", 0, AV_NOPTS_VALUE, 3000000, {30000, 1001}, 90},
        {"no rate", 0, 2000, 9000000, {0, 1}, 0},
        {"nothing", 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, {25, 1}, 0},
    };
    for (const Case& C : Cases) {
        FakeFile F("matroska,webm");
        F.Stream.nb_frames = C.Frames;
        F.Stream.duration = C.StreamMilliseconds;
        F.Format.duration = C.FileMicroseconds;
        F.Stream.avg_frame_rate = C.Rate;
        EXPECT_EQ(DeclaredFrames(F.Format, F.Stream), C.Declared) << C.What;
    }
}
