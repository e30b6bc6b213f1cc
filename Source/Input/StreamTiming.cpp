/*
 * Derives a video stream's timing from what the demuxer filled in. StreamFrameRate lies under the
 * frame positions and the frame count estimated from a duration, so a change in its choice moves
 * them together. StreamDeclaredDuration does not use it: it ranks the places a duration can come
 * from and records which one answered.
 */
#include "StreamTiming.h"

#include "AviHeader.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/parseutils.h>
}

#include <cstring>

AVRational StreamFrameRate(const AVStream& Stream)
{
    const AVRational Average = Stream.avg_frame_rate;
    const AVRational Base = Stream.r_frame_rate;
    const bool AverageKnown = Average.num > 0 && Average.den > 0;
    const bool BaseKnown = Base.num > 0 && Base.den > 0;
    const bool Counted = Stream.nb_frames > 0 && Stream.duration > 0;
    // The bound is strict: average 20 against base 30 reaches it exactly and stays 20.
    if (Counted && AverageKnown && BaseKnown && av_cmp_q(Base, Average) >= 0 &&
        av_cmp_q(Base, av_mul_q(Average, {3, 2})) < 0)
        return Base;
    if (AverageKnown)
        return Average;
    if (BaseKnown)
        return Base;
    return {0, 1};
}

double StreamFrameSeconds(const AVStream& Stream)
{
    const AVRational Rate = StreamFrameRate(Stream);
    return Rate.num > 0 ? av_q2d(av_inv_q(Rate)) : 0.0;
}

bool IndexFrameTicks(const AVStream& Stream, int64_t Index, int64_t& Ticks)
{
    const AVRational Rate = StreamFrameRate(Stream);
    // Rescaled from the index in one step, so rounding does not add up: at 30000/1001 in
    // milliseconds, frame 3 starts at 100, where three rounded periods of 33 would give 99.
    if (Rate.num > 0)
        Ticks = av_rescale_q(Index, av_inv_q(Rate), Stream.time_base);
    else if (Stream.duration > 0 && Stream.nb_frames > 0)
        Ticks = av_rescale_rnd(Stream.duration, Index, Stream.nb_frames, AV_ROUND_ZERO);
    else
        return false;
    return true;
}

bool IndexFrameSeconds(const AVStream& Stream, int64_t Index, double& Seconds)
{
    const AVRational Rate = StreamFrameRate(Stream);
    int64_t Ticks = 0;
    // Divides directly rather than going through ticks, which would round to the time base: the
    // same frame 3 starts at 0.1001 s, not 0.100.
    if (Rate.num > 0)
        Seconds = Index / av_q2d(Rate);
    else if (IndexFrameTicks(Stream, Index, Ticks))
        Seconds = Ticks * av_q2d(Stream.time_base);
    else
        return false;
    return true;
}

namespace {

bool IsFormat(const AVFormatContext& Format, const char* Name)
{
    // Matches the whole name; a demuxer named by a comma-separated list does not match one of its
    // parts.
    return std::strcmp(Format.iformat->name, Name) == 0;
}

// The DURATION tag's seconds; -1 when the stream has none that reads as a positive time.
double TagSeconds(const AVDictionaryEntry* Tag)
{
    int64_t Microseconds = 0;
    if (Tag && av_parse_time(&Microseconds, Tag->value, 1) == 0 && Microseconds > 0)
        return Microseconds / 1e6;
    return -1;
}

}  // namespace

DeclaredDuration StreamDeclaredDuration(const AVFormatContext& Format, const AVStream& Stream,
                                        const std::string& Path)
{
    using Source = DeclaredDuration::Source;
    DeclaredDuration Declared;
    if (IsFormat(Format, "avi")) {
        // An AVI is settled here: without a positive time from its headers the source stays None,
        // and no other is tried.
        Declared.Seconds = ReadAviHeader(Path).DeclaredSeconds();
        if (Declared.Seconds > 0)
            Declared.From = Source::Header;
        Declared.InFrames = Declared.Seconds > 0;
        return Declared;
    }
    const AVDictionaryEntry* Tag = av_dict_get(Stream.metadata, "DURATION", nullptr, 0);
    if (TagSeconds(Tag) > 0) {
        Declared.Seconds = TagSeconds(Tag);
        Declared.From = Source::Tag;
    } else if (Format.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        // Tested before the durations below, which may hold the estimate; Seconds stays -1.
        Declared.From = Source::Guess;
    } else if (Stream.duration != AV_NOPTS_VALUE && Stream.duration > 0) {
        Declared.Seconds = Stream.duration * av_q2d(Stream.time_base);
        Declared.From = Source::Stream;
        Declared.InFrames = IsFormat(Format, "mxf") && !Tag;
    } else if (Format.duration != AV_NOPTS_VALUE && Format.duration > 0) {
        Declared.Seconds = Format.duration / double(AV_TIME_BASE);
        Declared.From = Source::Container;
    }
    return Declared;
}

double DemuxerDuration(const AVFormatContext& Format, const AVStream& Stream)
{
    // Only an unset duration falls through to the file's; a stream duration of 0 is returned as 0.
    if (Stream.duration != AV_NOPTS_VALUE)
        return Stream.duration * av_q2d(Stream.time_base);
    return Format.duration != AV_NOPTS_VALUE ? Format.duration / double(AV_TIME_BASE) : -1;
}

int64_t DeclaredFrames(const AVFormatContext& Format, const AVStream& Stream)
{
    int64_t Frames = Stream.nb_frames;
    const AVRational Rate = StreamFrameRate(Stream);
    if (Frames <= 0 && Rate.num > 0) {
        // An unset duration is a negative number, so this test skips it too. 10010 ms at
        // 30000/1001 gives 300 frames.
        if (Stream.duration > 0)
            Frames = av_rescale_q(Stream.duration, Stream.time_base, av_inv_q(Rate));
        else if (Format.duration > 0)
            Frames = av_rescale_q(Format.duration, AV_TIME_BASE_Q, av_inv_q(Rate));
    }
    return Frames > 0 ? Frames : 0;
}
