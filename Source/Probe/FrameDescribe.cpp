/*
 * Turns a decoded frame into record fields in two passes, and works out best-effort timestamps
 * apart from them. DescribeFrame leaves a missing timestamp at INT64_MIN, the value SetFrameTimes
 * tests for, so it has to run first on the same description. TimestampGuess carries state from
 * call to call, so one object must see one stream's frames in order.
 */
#include "FrameDescribe.h"

#include "StreamTiming.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

FrameDescription DescribeFrame(const AVFrame* F, const AVStream* Stream)
{
    FrameDescription D;
    D.StreamIndex = Stream->index;
    D.KeyFrame = F->key_frame;
    if (F->pts != AV_NOPTS_VALUE)
        D.Pts = F->pts;
    if (F->pkt_dts != AV_NOPTS_VALUE)
        D.PktDts = F->pkt_dts;
    if (F->best_effort_timestamp != AV_NOPTS_VALUE)
        D.BestEffort = F->best_effort_timestamp;
    D.Duration = F->pkt_duration;
    D.DurationTime = F->pkt_duration * av_q2d(Stream->time_base);
    D.PktPos = F->pkt_pos;
    D.PktSize = F->pkt_size;
    D.Width = F->width;
    D.Height = F->height;
    D.PixelFormat = av_get_pix_fmt_name(AVPixelFormat(F->format));
    D.SarNum = F->sample_aspect_ratio.num;
    D.SarDen = F->sample_aspect_ratio.den;
    D.PictType = av_get_picture_type_char(F->pict_type);
    D.Interlaced = F->interlaced_frame;
    D.TopFieldFirst = F->top_field_first;
    D.RepeatPict = F->repeat_pict;
    return D;
}

int64_t TimeZero(const AVStream* Stream, int64_t FirstBestEffort)
{
    if (Stream->start_time != AV_NOPTS_VALUE)
        return Stream->start_time;
    return FirstBestEffort != INT64_MIN ? FirstBestEffort : 0;
}

namespace {

// A - B in ticks; exact for every real timestamp, and without overflow for the extreme ones a
// damaged file can hold.
double TickDifference(int64_t A, int64_t B)
{
    int64_t Difference;
    // Subtracting as integers first keeps small gaps between large ticks: 2^60 + 1 less 2^60 gives
    // 1, where doubles would give 0.
    if (__builtin_sub_overflow(A, B, &Difference))
        return double(A) - double(B);
    return double(Difference);
}

}  // namespace

void SetFrameTimes(FrameDescription& D, const AVStream* Stream, int64_t Start, long long Index)
{
    const double TimeBase = av_q2d(Stream->time_base);
    D.DtsTimeKnown = D.PktDts != INT64_MIN;
    if (D.DtsTimeKnown)
        D.DtsTime = TickDifference(D.PktDts, Start) * TimeBase;
    D.PtsTimeKnown = D.BestEffort != INT64_MIN;
    // The presentation time comes from BestEffort, not Pts; only this time falls back on the
    // frame's index.
    if (D.PtsTimeKnown) {
        D.PtsTime = TickDifference(D.BestEffort, Start) * TimeBase;
    } else {
        D.PtsTimeKnown = IndexFrameSeconds(*Stream, Index, D.PtsTime);
    }
}

bool SameGeometry(const AVFrame* A, const AVFrame* B)
{
    return A->width == B->width && A->height == B->height && A->format == B->format;
}

// The same steps as libavcodec's guess_correct_pts (decode.c), which fills
// best_effort_timestamp.
int64_t TimestampGuess::Next(int64_t Pts, int64_t Dts)
{
    if (Dts != INT64_MIN) {
        // An equal timestamp counts as faulty too. The first one never does, since LastDts starts
        // at INT64_MIN.
        FaultyDts += Dts <= LastDts;
        LastDts = Dts;
    } else if (Pts != INT64_MIN) {
        LastDts = Pts;
    }
    if (Pts != INT64_MIN) {
        FaultyPts += Pts <= LastPts;
        LastPts = Pts;
    } else if (Dts != INT64_MIN) {
        LastPts = Dts;
    }
    // A tie favours Pts. With Pts 0, 5, 5 and Dts 0, 1, 2, the third call has one faulty Pts
    // against none and returns 2.
    if ((FaultyPts <= FaultyDts || Dts == INT64_MIN) && Pts != INT64_MIN)
        return Pts;
    return Dts;
}
