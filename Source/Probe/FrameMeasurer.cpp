#include "FrameMeasurer.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// True when B refers to the same buffers and samples as A: same picture geometry and format,
// and every data pointer in the same buffer.
bool SamePicture(const AVFrame* A, const AVFrame* B)
{
    if (A->format != B->format || A->width != B->width || A->height != B->height || !A->buf[0])
        return false;
    for (int I = 0; I < AV_NUM_DATA_POINTERS; ++I) {
        if (A->data[I] != B->data[I] || A->linesize[I] != B->linesize[I])
            return false;
        if (bool(A->buf[I]) != bool(B->buf[I]) ||
            (A->buf[I] && A->buf[I]->buffer != B->buf[I]->buffer))
            return false;
    }
    return true;
}

}  // namespace

bool FrameMeasurer::Measure(const AVFrame* Current, const AVFrame* Previous, FrameStats& Stats)
{
    const bool PreviousWasLast = Follows(Previous);
    Last.reset();
    const int Now = 1 - LastConverter;
    PlanarPicture CurrentPicture, PreviousPicture;
    if (!Converters[Now].Convert(Current, Context, CurrentPicture))
        return false;
    if (PreviousWasLast)
        PreviousPicture = LastPicture;
    else if (Previous && !Converters[LastConverter].Convert(Previous, Context, PreviousPicture))
        return false;
    Stats = Context.Measure(CurrentPicture, Previous ? &PreviousPicture : nullptr, PreviousWasLast);
    LastConverter = Now;
    LastPicture = CurrentPicture;
    Last.reset(av_frame_clone(Current));
    return true;
}

bool FrameMeasurer::Follows(const AVFrame* Previous) const
{
    return Previous && Last && SamePicture(Last.get(), Previous);
}

std::string UnmeasurableFrame(const AVFrame* Frame)
{
    std::string Why;
    if (!CanMeasure(AVPixelFormat(Frame->format), Why))
        return Why;
    const char* Name = av_get_pix_fmt_name(AVPixelFormat(Frame->format));
    return std::string("cannot measure a frame of pixel format ") + (Name ? Name : "unknown");
}
