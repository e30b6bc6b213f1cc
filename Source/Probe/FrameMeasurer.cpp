#include "FrameMeasurer.h"

FrameStats FrameMeasurer::Measure(const AVFrame* Current, const AVFrame* Previous)
{
    PlanarPicture CurrentPicture, PreviousPicture;
    if (!CurrentConverter.Convert(Current, CurrentPicture))
        return {};
    const bool HasPrevious = Previous && PreviousConverter.Convert(Previous, PreviousPicture);
    return Context.Measure(CurrentPicture, HasPrevious ? &PreviousPicture : nullptr);
}
