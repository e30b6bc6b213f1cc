// Turns a decoded frame into the picture the measurement kernel reads, without changing a
// sample wherever the source is YUV or grey:
//  - YUV, planar, semi-planar or packed, of 8 to 16 bits a sample, in either byte order: each
//    component is handed to the kernel where it lies (plane, offset, step, depth), and the
//    kernel reduces deep samples by dropping their low bits (10-bit value >> 2);
//  - grey (with or without alpha), 8 to 16 bits: its luma as above, and no chroma, which the
//    kernel measures as neutral;
//  - uyyvyy411 (packed 4:1:1): unpacked by the kernel, on the path of the context that is to
//    measure it;
//  - RGB (and palette) pictures: converted by swscale to planar YUV 4:4:4, when swscale reads
//    their format.
// Anything else (hardware frames, bitstreams of 1-bit samples, float samples other than RGB,
// Bayer mosaics, XYZ, components packed across 16-bit words) cannot be measured and is
// refused. One converter per thread; what Convert returns stays valid until its next call.
#pragma once

#include "FFmpegPtr.h"
#include "MeasurePlanes.h"

#include <string>

// True when frames of Format can be measured; else false with the reason in Why ("cannot
// measure pixel format xyz").
bool CanMeasure(AVPixelFormat Format, std::string& Why);

class PictureConverter {
public:
    // False when the frame cannot be measured (CanMeasure is false for its format, or
    // swscale fails); throws std::bad_alloc when there is no memory for the converted picture.
    bool Convert(const AVFrame* Frame, const MeasureContext& By, PlanarPicture& Out);

private:
    bool ConvertWithScaler(const AVFrame* Frame, PlanarPicture& Out);

    ScalerPtr Scaler;  // built for the last converted size and format
    int ScalerWidth = 0, ScalerHeight = 0, ScalerFormat = -1;
    FramePtr Converted;        // the scaler's output picture
    UnpackedPicture Unpacked;  // planes unpacked from a packed 4:1:1 picture
};
