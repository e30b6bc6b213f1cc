// Converts a decoded frame (and the frame before it) into planar pictures and measures them.
// One per thread: it holds that thread's converters and measuring scratch space.
#pragma once

#include "FFmpegPtr.h"
#include "FrameStats.h"
#include "MeasurePlanes.h"
#include "PictureConverter.h"

class FrameMeasurer {
public:
    // Previous is the frame before Current with the same geometry, or null. False, with
    // Stats untouched, when either frame cannot be measured (see PictureConverter): the
    // caller stops rather than write values that were never measured.
    bool Measure(const AVFrame* Current, const AVFrame* Previous, FrameStats& Stats);

private:
    PictureConverter CurrentConverter, PreviousConverter;
    MeasureContext Context;
};

// The message for a frame that cannot be measured: "cannot measure pixel format xyz".
std::string UnmeasurableFrame(const AVFrame* Frame);
