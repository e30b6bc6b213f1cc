// Converts a decoded frame (and the frame before it) into planar pictures and measures them.
// One per thread: it holds that thread's converters and measuring scratch space.
#pragma once

#include "FFmpegPtr.h"
#include "FrameStats.h"
#include "MeasurePlanes.h"
#include "PictureConverter.h"

class FrameMeasurer {
public:
    // Previous is the frame before Current with the same geometry, or null. A frame that
    // cannot be converted has all values 0.
    FrameStats Measure(const AVFrame* Current, const AVFrame* Previous);

private:
    PictureConverter CurrentConverter, PreviousConverter;
    MeasureContext Context;
};
