// The measurement kernel: three 8-bit planes of a picture (and of the previous picture) in,
// the 24 values out. Pure C++; no threads of its own, no allocation per call once the
// scratch buffers of a MeasureContext have grown to the picture size.
#pragma once

#include "FrameStats.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One plane of 8-bit samples. Stride is in bytes and may exceed Width.
struct Plane {
    const uint8_t* Data = nullptr;
    std::ptrdiff_t Stride = 0;
    int Width = 0;
    int Height = 0;
};

// A planar YUV picture: Planes[0] luma, [1] U (Cb), [2] V (Cr). Chroma plane sizes are the
// luma size shifted right (rounded up) by ChromaShiftX / ChromaShiftY, as in 4:2:2 (1, 0),
// 4:2:0 (1, 1), 4:1:1 (2, 0), 4:4:4 (0, 0).
struct PlanarPicture {
    Plane Planes[3];
    int ChromaShiftX = 0;
    int ChromaShiftY = 0;
};

// Scratch space of one measuring thread; reuse it from frame to frame.
class MeasureContext {
public:
    // Measures Current. Previous is the picture before it in presentation order, or null for
    // the first frame (then every difference is 0). Both must have the same geometry.
    FrameStats Measure(const PlanarPicture& Current, const PlanarPicture* Previous);

private:
    std::vector<uint8_t> OutlierFlags;  // one luma row: 1 where the pixel is a temporal outlier
    std::vector<uint8_t> ChromaFlags;   // one chroma row: 1 where U or V is out of range
};
