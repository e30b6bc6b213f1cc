// Converts a decoded frame (and the frame before it) into planar pictures and measures them.
// One per thread: it holds that thread's converters and measuring scratch space.
#pragma once

#include "ExtraStats.h"
#include "FFmpegPtr.h"
#include "FrameStats.h"
#include "MeasurePlanes.h"
#include "PictureConverter.h"

class FrameMeasurer {
public:
    // Previous is the frame before Current with the same geometry, or null. False, with
    // Stats untouched, when either frame cannot be measured (see PictureConverter): the
    // caller stops rather than write values that were never measured.
    // When Previous is (a reference to) the Current of the last successful call, neither is
    // it converted again nor are its deep planes reduced again: the picture converted then and
    // the kernel's 8-bit planes of it stand for it. Measuring consecutive frames on one
    // measurer so converts and reduces each frame once. The values are the same either way.
    // With Extra, the measures beyond the 24 values go there too (MeasureContext::Measure),
    // their colours by the frame's matrix (FrameColourMatrix).
    bool Measure(const AVFrame* Current, const AVFrame* Previous, FrameStats& Stats,
                 ExtraStats* Extra = nullptr);

    // True when Previous is (a reference to) the Current of the last successful call, so that
    // measuring a frame after Previous here costs no conversion or reduction of it.
    bool Follows(const AVFrame* Previous) const;

private:
    // Each call converts Current with the converter the last call did not use, so that the
    // last Current's picture stays valid as the next call's previous picture.
    PictureConverter Converters[2];
    int LastConverter = 0;
    PlanarPicture LastPicture;  // the last Current as converted, by Converters[LastConverter]
    MeasureContext Context;
    // The serial number (NumberFrame) and picture of the last measured Current; no serial
    // after a failed call. Its buffers are not held: a Previous that carries the same serial
    // is a reference to that very frame, and so keeps them.
    const void* LastSerial = nullptr;
    const uint8_t* LastData[AV_NUM_DATA_POINTERS] = {};
};

// The matrix of the frame's colours: BT.709 for bt709; BT.601 for bt470bg, smpte170m and fcc;
// for any other, unspecified included, BT.601 below 720 lines and BT.709 from 720, as SD and
// HD pictures are made.
ColourMatrix FrameColourMatrix(const AVFrame* Frame);

// Gives a decoded frame a serial number unique in the process (in its opaque field, which
// references to the frame copy), by which a measurer knows it again.
void NumberFrame(AVFrame* Frame);

// The message for a frame that cannot be measured: "cannot measure pixel format xyz".
std::string UnmeasurableFrame(const AVFrame* Frame);
