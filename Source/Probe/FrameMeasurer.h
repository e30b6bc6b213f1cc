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
    // When Previous is (a reference to) the Current of the last call, the kernel reuses the
    // 8-bit planes it reduced then: measuring consecutive frames on one measurer reduces each
    // deep picture once. The values are the same either way.
    bool Measure(const AVFrame* Current, const AVFrame* Previous, FrameStats& Stats);

private:
    PictureConverter CurrentConverter, PreviousConverter;
    MeasureContext Context;
    // A reference to the last measured Current: it keeps that frame's buffers from being
    // freed and reused, so a Previous on the same buffers holds the same samples.
    FramePtr Last;
};

// The message for a frame that cannot be measured: "cannot measure pixel format xyz".
std::string UnmeasurableFrame(const AVFrame* Frame);
