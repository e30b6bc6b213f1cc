/*
 * Chooses between the two rates FFmpeg gives a stream, and inverts the choice for the frame's
 * length.
 */
#include "StreamFrameRate.h"

AVRational StreamFrameRate(const AVStream& Stream)
{
    const AVRational Average = Stream.avg_frame_rate;
    const AVRational Base = Stream.r_frame_rate;
    const bool AverageKnown = Average.num > 0 && Average.den > 0;
    const bool BaseKnown = Base.num > 0 && Base.den > 0;
    const bool Counted = Stream.nb_frames > 0 && Stream.duration > 0;
    // Base 25 against average 24 gives 25, as 25 is below 36; base 50 against average 25 gives 25.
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
