// Bringing planes into the form every measure reads: rows of 8-bit bytes, one byte per sample.
// Deep samples are reduced by a shift, interleaved ones gathered, packed pictures unpacked.
// Each row loop has a fixed step and no branch in its body, so that the compiler vectorises it;
// they are built portable and for AVX2 (ReduceRows.inc).
#include "ReducePlanes.h"

#include <cstring>

#if FERRITE_KERNEL_AVX2
#include <immintrin.h>
#endif

namespace {

#define FERRITE_ROWS "ReduceRows.inc"
#include "BothPaths.inc"

// The unpacking of v210 (Uyyvyy411 false) or uyyvyy411 rows by the loops of Path.
auto UnpackRowOf(KernelPath Path, bool Uyyvyy411) -> decltype(&Portable::UnpackV210Row)
{
#if FERRITE_KERNEL_AVX2
    if (Path >= KernelPath::Avx2)
        return Uyyvyy411 ? Avx2::UnpackUyyvyy411Row : Avx2::UnpackV210Row;
#endif
    (void)Path;
    return Uyyvyy411 ? Portable::UnpackUyyvyy411Row : Portable::UnpackV210Row;
}

}  // namespace

bool IsPlainPlane(const Plane& P)
{
    return !P.Data || (P.Depth == 8 && P.Step == 1);
}

void ReduceRow(const Plane& P, int Y, uint8_t* Dst, KernelPath Path)
{
#if FERRITE_KERNEL_AVX2
    if (Path >= KernelPath::Avx2)
        return Avx2::ReducePlaneRow(P, Y, Dst);
#endif
    (void)Path;
    Portable::ReducePlaneRow(P, Y, Dst);
}

PlanarPicture& MeasureContext::PlainLayout(const PlanarPicture& Picture, int Slot)
{
    PlanarPicture& Out = PlainPictures[Slot];
    Out = Picture;
    for (int P = 0; P < 3; ++P) {
        const Plane& In = Picture.Planes[P];
        if (IsPlainPlane(In))
            continue;
        std::vector<uint8_t>& Buffer = Reduced[Slot][P];
        const size_t Width = size_t(In.Width);
        Buffer.resize(Width * size_t(In.Height));
        Out.Planes[P] = {Buffer.data(), std::ptrdiff_t(Width), In.Width, In.Height};
    }
    return Out;
}

const PlanarPicture& MeasureContext::Plain(const PlanarPicture& Picture, int Slot)
{
    PlanarPicture& Out = PlainLayout(Picture, Slot);
    for (int P = 0; P < 3; ++P) {
        const Plane& In = Picture.Planes[P];
        if (IsPlainPlane(In))
            continue;
        uint8_t* Buffer = Reduced[Slot][P].data();
        for (int Y = 0; Y < In.Height; ++Y)
            ReduceRow(In, Y, Buffer + size_t(In.Width) * size_t(Y), Chosen);
    }
    return Out;
}

void UnpackedPicture::Allocate(int Width, int Height, int ShiftX)
{
    const int ChromaWidth = (Width + (1 << ShiftX) - 1) >> ShiftX;
    const int Widths[3] = {Width, ChromaWidth, ChromaWidth};
    for (int P = 0; P < 3; ++P) {
        Samples[P].resize(size_t(Widths[P]) * size_t(Height));
        Picture.Planes[P] = {Samples[P].data(), Widths[P], Widths[P], Height};
    }
    Picture.ChromaShiftX = ShiftX;
    Picture.ChromaShiftY = 0;
}

const PlanarPicture& UnpackedPicture::Unpack(UnpackRow Row, const uint8_t* Data,
                                             std::ptrdiff_t Stride, int Width, int Height,
                                             int ShiftX)
{
    Allocate(Width, Height, ShiftX);
    const int ChromaWidth = Picture.Planes[1].Width;
    for (int Y = 0; Y < Height; ++Y)
        Row(Data + Stride * Y, Width, Samples[0].data() + size_t(Width) * Y,
            Samples[1].data() + size_t(ChromaWidth) * Y,
            Samples[2].data() + size_t(ChromaWidth) * Y);
    return Picture;
}

const PlanarPicture& UnpackedPicture::FromV210(const MeasureContext& By, const uint8_t* Data,
                                               std::ptrdiff_t Stride, int Width, int Height)
{
    return Unpack(UnpackRowOf(By.Path(), false), Data, Stride, Width, Height, 1);
}

const PlanarPicture& UnpackedPicture::FromUyyvyy411(const MeasureContext& By, const uint8_t* Data,
                                                    std::ptrdiff_t Stride, int Width, int Height)
{
    return Unpack(UnpackRowOf(By.Path(), true), Data, Stride, Width, Height, 2);
}
