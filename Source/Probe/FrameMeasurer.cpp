#include "FrameMeasurer.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

bool FrameMeasurer::Measure(const AVFrame* Current, const AVFrame* Previous, FrameStats& Stats)
{
    PlanarPicture CurrentPicture, PreviousPicture;
    if (!CurrentConverter.Convert(Current, CurrentPicture))
        return false;
    if (Previous && !PreviousConverter.Convert(Previous, PreviousPicture))
        return false;
    Stats = Context.Measure(CurrentPicture, Previous ? &PreviousPicture : nullptr);
    return true;
}

std::string UnmeasurableFrame(const AVFrame* Frame)
{
    std::string Why;
    if (!CanMeasure(AVPixelFormat(Frame->format), Why))
        return Why;
    const char* Name = av_get_pix_fmt_name(AVPixelFormat(Frame->format));
    return std::string("cannot measure a frame of pixel format ") + (Name ? Name : "unknown");
}
