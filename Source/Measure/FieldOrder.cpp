// Field order and repeated fields: the single-frame verdict of FFmpeg's idet filter. On every
// plane, over rows 2 to H - 3, filter_line(A, B, C) = sum over the row of |A + C - 2 B|:
//  - alpha[y & 1] with the previous picture's row between this one's rows y - 1 and y + 1,
//    alpha[(y ^ 1) & 1] with the next picture's row there;
//  - delta with this picture's own row there;
//  - gamma[(y ^ 1) & 1], this row against the previous picture's.
// Top field first when alpha[0] > 1.04 alpha[1], bottom first when alpha[1] > 1.04 alpha[0],
// else progressive when alpha[1] > 1.5 delta, else undetermined; the top field repeated when
// gamma[0] > 3 gamma[1], the bottom one when gamma[1] > 3 gamma[0]. The thresholds are single
// precision floats and each comparison is made in single precision, as idet makes it, so that
// a frame near a threshold falls on the same side.
#include "ExtraStats.h"

#include <algorithm>
#include <cstdlib>

#if FERRITE_KERNEL_AVX2
#include <immintrin.h>
#endif

namespace {

// What one row adds to the field sums.
struct RowFieldSums {
    uint64_t AgainstPrevious = 0;      // filter_line(cur[y-1], prev[y], cur[y+1])
    uint64_t Self = 0;                 // filter_line(cur[y-1], cur[y], cur[y+1])
    uint64_t PreviousAgainstThis = 0;  // filter_line(prev[y-1], cur[y], prev[y+1])
    uint64_t Repeat = 0;               // filter_line(cur[y], prev[y], cur[y])
};

#define FERRITE_ROWS "FieldRows.inc"
#define FERRITE_ROWS_WITH_AVX512
#include "BothPaths.inc"

using RowPass = RowFieldSums (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                                 const uint8_t*, const uint8_t*, int);

RowPass RowsOf(KernelPath Path)
{
#if FERRITE_KERNEL_AVX2
    if (RunnablePath(Path) == KernelPath::Avx512)
        return Avx512::SumRow;
    if (RunnablePath(Path) == KernelPath::Avx2)
        return Avx2::SumRow;
#endif
    (void)Path;
    return Portable::SumRow;
}

void AddPlane(const Plane& Current, const Plane& Previous, RowPass Row, FieldSums& Sums)
{
    const std::ptrdiff_t Stride = Current.Stride, PreviousStride = Previous.Stride;
    for (int Y = 2; Y < Current.Height - 2; ++Y) {
        const uint8_t* Cur = Current.Data + Stride * Y;
        const uint8_t* Prev = Previous.Data + PreviousStride * Y;
        const RowFieldSums Add = Row(Cur - Stride, Cur, Cur + Stride, Prev - PreviousStride, Prev,
                                     Prev + PreviousStride, Current.Width);
        const int Odd = Y & 1, Even = Odd ^ 1;
        Sums.AlphaPrevious[Odd] += Add.AgainstPrevious;
        Sums.Gamma[Even] += Add.Repeat;
        Sums.Delta += Add.Self;
        Sums.PreviousAlphaNext[Even] += Add.PreviousAgainstThis;
        Sums.SelfAlphaNext[Even] += Add.Self;
    }
}

// Single-precision A > Threshold * B, as idet compares its 64-bit sums with its float options.
bool Exceeds(uint64_t A, float Threshold, uint64_t B)
{
    return float(A) > Threshold * float(B);
}

}  // namespace

FieldSums SumFields(const PlanarPicture& Current, const PlanarPicture* Previous, KernelPath Path)
{
    FieldSums Sums;
    const RowPass Row = RowsOf(Path);
    const PlanarPicture& Before = Previous ? *Previous : Current;
    for (int P = 0; P < 3; ++P)
        if (Current.Planes[P].Data && Before.Planes[P].Data)
            AddPlane(Current.Planes[P], Before.Planes[P], Row, Sums);
    return Sums;
}

void JudgeFields(ExtraStats& Frame, const FieldSums* Next)
{
    const FieldSums& Own = Frame.Fields;
    const uint64_t* AlphaNext = Next ? Next->PreviousAlphaNext : Own.SelfAlphaNext;
    const uint64_t Alpha[2] = {Own.AlphaPrevious[0] + AlphaNext[0],
                               Own.AlphaPrevious[1] + AlphaNext[1]};
    constexpr float Interlace = 1.04f, Progressive = 1.5f, Repeat = 3.0f;
    FieldOrderCode Order = Field_Undetermined;
    if (Exceeds(Alpha[0], Interlace, Alpha[1]))
        Order = Field_TopFirst;
    else if (Exceeds(Alpha[1], Interlace, Alpha[0]))
        Order = Field_BottomFirst;
    else if (Exceeds(Alpha[1], Progressive, Own.Delta))
        Order = Field_Progressive;
    FieldRepeatCode Repeated = Repeat_Neither;
    if (Exceeds(Own.Gamma[0], Repeat, Own.Gamma[1]))
        Repeated = Repeat_Top;
    else if (Exceeds(Own.Gamma[1], Repeat, Own.Gamma[0]))
        Repeated = Repeat_Bottom;
    Frame.Values[Extra_FORDER] = Order;
    Frame.Values[Extra_FREPEAT] = Repeated;
}
