// The measurement kernel: three planes of a picture (and of the previous picture) in, the 24
// values out. Every measure works on 8-bit samples; planes of deeper samples or with samples
// interleaved with others are reduced into the context's own 8-bit buffers, row by row during
// the first pass over the plane, and kept for the next frame's differences. Pure C++; no
// threads of its own, no allocation per call once the scratch buffers of a MeasureContext have
// grown to the picture size.
#pragma once

#include "FrameStats.h"
#include "KernelPath.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct ExtraStats;
enum class ColourMatrix;

// One plane of samples. Stride is in bytes and may exceed the row's bytes. Data points at the
// first sample of the first row.
//  - Depth 8: a sample is one byte.
//  - Depth 9 to 16: a sample is a 16-bit word in the machine's byte order (the other order
//    when Swapped) whose most significant bit is bit Depth - 1; it is measured as
//    word >> (Depth - 8), so a 10-bit sample as value >> 2, and a 10-bit value stored in the
//    top bits of its word (Depth 16) as the same.
// Step is the distance from one sample of the row to the next, in bytes or words: 1 for a
// plane of its own, more where the samples interleave with others (2 for the luma of uyvy422
// or of grey with alpha, 2 for each chroma of nv12, 4 for the chroma of uyvy422).
struct Plane {
    const uint8_t* Data = nullptr;
    std::ptrdiff_t Stride = 0;
    int Width = 0;
    int Height = 0;
    int Depth = 8;
    int Step = 1;
    bool Swapped = false;
};

// A YUV picture: Planes[0] luma, [1] U (Cb), [2] V (Cr). Chroma plane sizes are the luma size
// shifted right (rounded up) by ChromaShiftX / ChromaShiftY, as in 4:2:2 (1, 0), 4:2:0 (1, 1),
// 4:1:1 (2, 0), 4:4:4 (0, 0). A grey picture has no chroma planes (null Data in Planes[1]
// and [2]): its chroma is neutral, every U and V level 128, no difference, never out of range.
struct PlanarPicture {
    Plane Planes[3];
    int ChromaShiftX = 0;
    int ChromaShiftY = 0;
};

// Scratch space of one measuring thread; reuse it from frame to frame. It keeps the 8-bit
// reduction of the last picture it measured, so that a run of consecutive frames reduces each
// deep picture once. It holds the one choice of the kernel's path: every loop it runs (measuring,
// reducing, HEAD, and the unpacking of packed pictures for it) is the build of that path.
class MeasureContext {
public:
    // Measures with the row loops of Path where the processor runs them, else the portable
    // ones; the values are the same either way.
    explicit MeasureContext(KernelPath Path = FastestKernelPath())
        : Requested(RunnablePath(Path)), Chosen(std::min(Requested, KernelPath::Avx2))
    {
    }

    // The path this context runs.
    KernelPath Path() const { return Requested; }

    // Measures Current. Previous is the picture before it in presentation order, or null for
    // the first frame (then every difference is 0). Both must have the same geometry.
    // PreviousWasLast tells that Previous is the Current of this context's last call, its
    // samples unchanged where they lie (the caller still holds that frame): the planes reduced
    // then are reused for the differences instead of being reduced again. Only the caller can
    // know it, since a freed frame's memory may hold another picture at the same address; the
    // context still reduces again when Previous's planes do not lie where the last Current's
    // did.
    FrameStats Measure(const PlanarPicture& Current, const PlanarPicture* Previous,
                       bool PreviousWasLast = false);
    // The same, and the measures beyond the 24 values (ExtraStats.h) into Extra, made on the
    // 8-bit pictures the 24 values were measured on: colour (by Matrix), line jitter, and the
    // field sums of Current against Previous. Extra's FORDER and FREPEAT stay for JudgeFields,
    // which needs the next frame's sums too.
    FrameStats Measure(const PlanarPicture& Current, const PlanarPicture* Previous,
                       bool PreviousWasLast, ExtraStats& Extra, ColourMatrix Matrix);

    // HEAD alone of an 8-bit luma plane, as Measure gives it (HeadSwitching.h has the measure).
    double Head(const Plane& Luma);

private:
    // The 24 values, with the 8-bit pictures of Current and Previous (null when none) left in
    // Plain.
    FrameStats MeasureValues(const PlanarPicture& Current, const PlanarPicture* Previous,
                             bool PreviousWasLast, const PlanarPicture*& CurrentPlain,
                             const PlanarPicture*& PreviousPlain);
    // Picture with every plane that is not plain 8-bit bytes reduced into Reduced[Slot],
    // as PlainPictures[Slot].
    const PlanarPicture& Plain(const PlanarPicture& Picture, int Slot);
    // PlainPictures[Slot] pointing at Picture's plain planes and at Reduced[Slot] for the
    // others, sized but not yet filled: the measuring pass reduces them row by row.
    PlanarPicture& PlainLayout(const PlanarPicture& Picture, int Slot);
    // True when the planes of the last Current can stand for Previous.
    bool CanReuseLast(const PlanarPicture& Previous) const;

    KernelPath Requested;  // the measures beyond the 24 values run its loops
    KernelPath Chosen;     // the 24 values' and HEAD's loops, built for AVX2 at most
    PlanarPicture PlainPictures[2];
    std::vector<uint8_t> Reduced[2][3];  // [slot][plane], rows of Width bytes
    PlanarPicture LastSource;            // the last Current as given; its planes are in LastSlot
    int LastSlot = 0;
    bool HasLast = false;
    std::vector<uint8_t> OutlierFlags;    // one luma row: 1 where the pixel is a temporal outlier
    std::vector<uint8_t> ChromaFlags;     // one chroma row: 1 where U or V is out of range
    std::vector<uint8_t> HeadLines;       // the smoothed luma lines of HEAD
    std::vector<uint32_t> ColourScratch;  // the colour measure's, kept from call to call
    std::vector<int32_t> JitterScratch;   // the line jitter's
};

// Packed pictures unpacked into 8-bit planes that the kernel measures, by the loops of the path
// of the context By that is to measure them; the buffers are kept from call to call. What a call
// returns stays valid until the next call.
class UnpackedPicture {
public:
    // v210: 10-bit 4:2:2, each 16 bytes four little-endian 32-bit words holding six pixels
    // (Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5, ten bits each from bit 0). Samples are
    // reduced to 8 bits (value >> 2). Stride is the bytes from one row to the next; each row
    // holds (Width + 5) / 6 whole groups, the last one padded as the format pads it.
    const PlanarPicture& FromV210(const MeasureContext& By, const uint8_t* Data,
                                  std::ptrdiff_t Stride, int Width, int Height);
    // uyyvyy411: 8-bit 4:1:1, each 6 bytes four pixels (U Y0 Y1 V Y2 Y3); each row holds
    // (Width + 3) / 4 whole groups.
    const PlanarPicture& FromUyyvyy411(const MeasureContext& By, const uint8_t* Data,
                                       std::ptrdiff_t Stride, int Width, int Height);

private:
    // One row of a packed picture into its three planes.
    using UnpackRow = void (*)(const uint8_t* Src, int Width, uint8_t* Y, uint8_t* U, uint8_t* V);

    void Allocate(int Width, int Height, int ShiftX);
    const PlanarPicture& Unpack(UnpackRow Row, const uint8_t* Data, std::ptrdiff_t Stride,
                                int Width, int Height, int ShiftX);

    std::vector<uint8_t> Samples[3];
    PlanarPicture Picture;
};
