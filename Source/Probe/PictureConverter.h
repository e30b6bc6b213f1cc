// Turns a decoded frame into the 8-bit planar YUV picture the measurement kernel reads.
// 8-bit planar YUV is used in place. Planar YUV of 9 to 16 bits is reduced by dropping the
// low bits (10-bit value >> 2). Other formats (packed or semi-planar YUV, RGB, grey) are
// first converted to planar YUV, keeping the chroma subsampling where the source is YUV.
// One converter per thread; what Convert returns stays valid until its next call.
#pragma once

#include "FFmpegPtr.h"
#include "MeasurePlanes.h"

#include <vector>

class PictureConverter {
public:
    // False when the frame cannot be brought into planar YUV.
    bool Convert(const AVFrame* Frame, PlanarPicture& Out);

private:
    bool ConvertWithScaler(const AVFrame* Frame, PlanarPicture& Out);
    void Reduce(const uint8_t* const Data[3], const int Linesize[3], int Depth,
                const int Width[3], const int Height[3], PlanarPicture& Out);

    ScalerPtr Scaler;              // built for the last converted size and format
    int ScalerWidth = 0, ScalerHeight = 0, ScalerFormat = -1;
    FramePtr Converted;            // the scaler's output picture
    std::vector<uint8_t> Reduced[3];  // 8-bit planes reduced from deeper samples
};
