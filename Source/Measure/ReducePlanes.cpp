// Bringing planes into the form every measure reads: rows of 8-bit bytes, one byte per sample.
// Deep samples are reduced by a shift, interleaved ones gathered, packed pictures unpacked.
// Each row loop has a fixed step and no branch in its body, so that the compiler vectorises it.
#include "ReducePlanes.h"

#include <cstring>

namespace {

template <int Step> void GatherBytes(const uint8_t* Src, uint8_t* Dst, int Width)
{
    for (int X = 0; X < Width; ++X)
        Dst[X] = Src[X * Step];
}

void GatherBytes(const uint8_t* Src, int Step, uint8_t* Dst, int Width)
{
    switch (Step) {
    case 2:
        return GatherBytes<2>(Src, Dst, Width);
    case 3:
        return GatherBytes<3>(Src, Dst, Width);
    case 4:
        return GatherBytes<4>(Src, Dst, Width);
    default:
        break;
    }
    for (int X = 0; X < Width; ++X)
        Dst[X] = Src[X * Step];
}

template <int Step, bool Swapped>
void ReduceWords(const uint16_t* Src, int Shift, uint8_t* Dst, int Width)
{
    for (int X = 0; X < Width; ++X) {
        uint16_t Word = Src[X * Step];
        if (Swapped)
            Word = static_cast<uint16_t>((Word >> 8) | (Word << 8));
        Dst[X] = static_cast<uint8_t>(Word >> Shift);
    }
}

template <bool Swapped>
void ReduceWords(const uint16_t* Src, int Step, int Shift, uint8_t* Dst, int Width)
{
    switch (Step) {
    case 1:
        return ReduceWords<1, Swapped>(Src, Shift, Dst, Width);
    case 2:
        return ReduceWords<2, Swapped>(Src, Shift, Dst, Width);
    case 4:
        return ReduceWords<4, Swapped>(Src, Shift, Dst, Width);
    default:
        break;
    }
    for (int X = 0; X < Width; ++X) {
        uint16_t Word = Src[X * Step];
        if (Swapped)
            Word = static_cast<uint16_t>((Word >> 8) | (Word << 8));
        Dst[X] = static_cast<uint8_t>(Word >> Shift);
    }
}

uint32_t Word32(const uint8_t* Bytes)
{
    return uint32_t(Bytes[0]) | uint32_t(Bytes[1]) << 8 | uint32_t(Bytes[2]) << 16 |
           uint32_t(Bytes[3]) << 24;
}

// The 8-bit value of the ten bits of Word from bit Shift on.
inline uint8_t Ten(uint32_t Word, int Shift)
{
    return static_cast<uint8_t>((Word >> (Shift + 2)) & 0xFF);
}

// One v210 row: Width luma samples, (Width + 1) / 2 of each chroma.
void UnpackV210Row(const uint8_t* Src, int Width, uint8_t* Y, uint8_t* U, uint8_t* V)
{
    const int Groups = Width / 6;
    for (int G = 0; G < Groups; ++G) {
        const uint8_t* Block = Src + 16 * G;
        const uint32_t W0 = Word32(Block), W1 = Word32(Block + 4), W2 = Word32(Block + 8),
                       W3 = Word32(Block + 12);
        uint8_t* L = Y + 6 * G;
        uint8_t* Cb = U + 3 * G;
        uint8_t* Cr = V + 3 * G;
        Cb[0] = Ten(W0, 0);
        L[0] = Ten(W0, 10);
        Cr[0] = Ten(W0, 20);
        L[1] = Ten(W1, 0);
        Cb[1] = Ten(W1, 10);
        L[2] = Ten(W1, 20);
        Cr[1] = Ten(W2, 0);
        L[3] = Ten(W2, 10);
        Cb[2] = Ten(W2, 20);
        L[4] = Ten(W3, 0);
        Cr[2] = Ten(W3, 10);
        L[5] = Ten(W3, 20);
    }
    const int Rest = Width - 6 * Groups;
    if (Rest == 0)
        return;
    // A last, partial group: its samples in the order they are stored.
    const uint8_t* Block = Src + 16 * Groups;
    uint8_t Samples[12];
    for (int W = 0; W < 4; ++W)
        for (int K = 0; K < 3; ++K)
            Samples[3 * W + K] = Ten(Word32(Block + 4 * W), 10 * K);
    // Stored order: Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5.
    static const int LumaAt[6] = {1, 3, 5, 7, 9, 11};
    static const int CbAt[3] = {0, 4, 8}, CrAt[3] = {2, 6, 10};
    for (int X = 0; X < Rest; ++X)
        Y[6 * Groups + X] = Samples[LumaAt[X]];
    for (int X = 0; X < (Rest + 1) / 2; ++X) {
        U[3 * Groups + X] = Samples[CbAt[X]];
        V[3 * Groups + X] = Samples[CrAt[X]];
    }
}

// One uyyvyy411 row: Width luma samples, (Width + 3) / 4 of each chroma.
void UnpackUyyvyy411Row(const uint8_t* Src, int Width, uint8_t* Y, uint8_t* U, uint8_t* V)
{
    const int Groups = Width / 4;
    for (int G = 0; G < Groups; ++G) {
        const uint8_t* Block = Src + 6 * G;
        U[G] = Block[0];
        Y[4 * G] = Block[1];
        Y[4 * G + 1] = Block[2];
        V[G] = Block[3];
        Y[4 * G + 2] = Block[4];
        Y[4 * G + 3] = Block[5];
    }
    const int Rest = Width - 4 * Groups;
    if (Rest == 0)
        return;
    const uint8_t* Block = Src + 6 * Groups;
    static const int LumaAt[4] = {1, 2, 4, 5};
    U[Groups] = Block[0];
    V[Groups] = Block[3];
    for (int X = 0; X < Rest; ++X)
        Y[4 * Groups + X] = Block[LumaAt[X]];
}

}  // namespace

bool IsPlainPlane(const Plane& P)
{
    return !P.Data || (P.Depth == 8 && P.Step == 1);
}

void ReduceRow(const Plane& P, int Y, uint8_t* Dst)
{
    const uint8_t* Src = P.Data + P.Stride * Y;
    if (P.Depth <= 8) {
        GatherBytes(Src, P.Step, Dst, P.Width);
        return;
    }
    // Deep samples are 16-bit words at even addresses, as the decoders lay them out.
    const uint16_t* Words = reinterpret_cast<const uint16_t*>(Src);
    const int Shift = P.Depth - 8;
    if (P.Swapped)
        ReduceWords<true>(Words, P.Step, Shift, Dst, P.Width);
    else
        ReduceWords<false>(Words, P.Step, Shift, Dst, P.Width);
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
            ReduceRow(In, Y, Buffer + size_t(In.Width) * size_t(Y));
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

const PlanarPicture& UnpackedPicture::FromV210(const uint8_t* Data, std::ptrdiff_t Stride,
                                               int Width, int Height)
{
    Allocate(Width, Height, 1);
    const int ChromaWidth = Picture.Planes[1].Width;
    for (int Y = 0; Y < Height; ++Y)
        UnpackV210Row(Data + Stride * Y, Width, Samples[0].data() + size_t(Width) * Y,
                      Samples[1].data() + size_t(ChromaWidth) * Y,
                      Samples[2].data() + size_t(ChromaWidth) * Y);
    return Picture;
}

const PlanarPicture& UnpackedPicture::FromUyyvyy411(const uint8_t* Data, std::ptrdiff_t Stride,
                                                    int Width, int Height)
{
    Allocate(Width, Height, 2);
    const int ChromaWidth = Picture.Planes[1].Width;
    for (int Y = 0; Y < Height; ++Y)
        UnpackUyyvyy411Row(Data + Stride * Y, Width, Samples[0].data() + size_t(Width) * Y,
                           Samples[1].data() + size_t(ChromaWidth) * Y,
                           Samples[2].data() + size_t(ChromaWidth) * Y);
    return Picture;
}
