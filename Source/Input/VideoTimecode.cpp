#include "VideoTimecode.h"

#include "MediaInput.h"
#include "StreamTiming.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/timecode.h>
}

#include <climits>
#include <cmath>

StartTimecode ReadStartTimecode(const std::string& Video)
{
    StartTimecode Start;
    MediaInput Input;
    if (!Input.Open(Video))
        return Start;
    const AVStream* Stream = Input.VideoStream();
    const AVRational Rate = StreamFrameRate(*Stream);
    if (Rate.num <= 0 || Rate.den <= 0)
        return Start;
    Start.RateNum = Rate.num;
    Start.RateDen = Rate.den;
    const AVDictionaryEntry* Tag = av_dict_get(Stream->metadata, "timecode", nullptr, 0);
    if (!Tag)
        Tag = av_dict_get(Input.Format()->metadata, "timecode", nullptr, 0);
    if (Tag && Tag->value)
        Start.Text = Tag->value;
    // A tag that does not fit the rate is dropped here, once, rather than refused (and
    // logged by the library) for every run.
    AVTimecode Timecode;
    if (!Start.Text.empty() &&
        av_timecode_init_from_string(&Timecode, Rate, Start.Text.c_str(), nullptr) < 0)
        Start.Text.clear();
    return Start;
}

std::string TimecodeOfFrame(const StartTimecode& Start, long long Frame)
{
    if (Start.Text.empty() || Start.RateNum <= 0 || Start.RateDen <= 0 || Frame < 0 ||
        Frame > INT_MAX)
        return {};
    AVTimecode Timecode;
    // The library checks the rate and that ';' (drop-frame) goes with 30000/1001 or its
    // multiples; a tag it refuses gives no timecode rather than a wrong one.
    if (av_timecode_init_from_string(&Timecode, AVRational{Start.RateNum, Start.RateDen},
                                     Start.Text.c_str(), nullptr) < 0)
        return {};
    char Text[AV_TIMECODE_STR_SIZE];
    return av_timecode_make_string(&Timecode, Text, int(Frame));
}

long long FrameOnTape(const StartTimecode& Start, double Time, long long Index)
{
    if (!(Time >= 0) || Start.RateNum <= 0 || Start.RateDen <= 0)
        return Index;
    return std::llround(Time * Start.RateNum / Start.RateDen);
}
