#include "PictureConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace {

// Planar YUV whose three components each fill their own plane with no packing, in the
// machine's byte order: the kernel can read it directly (8 bits) or after reduction.
bool IsPlainPlanarYuv(const AVPixFmtDescriptor* D)
{
    if (!D || D->nb_components < 3 || (D->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL |
                                                   AV_PIX_FMT_FLAG_BITSTREAM |
                                                   AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT)))
        return false;
    if (!(D->flags & AV_PIX_FMT_FLAG_PLANAR))
        return false;
    const int Depth = D->comp[0].depth;
    if (Depth < 8 || Depth > 16)
        return false;
    if (Depth > 8 && (D->flags & AV_PIX_FMT_FLAG_BE) != (AV_NE(AV_PIX_FMT_FLAG_BE, 0)))
        return false;
    for (int C = 0; C < 3; ++C) {
        const AVComponentDescriptor& Comp = D->comp[C];
        if (Comp.plane != C || Comp.shift != 0 || Comp.offset != 0 || Comp.depth != Depth ||
            Comp.step != (Depth > 8 ? 2 : 1))
            return false;
    }
    return true;
}

// Planar YUV of the given subsampling, 8 or 16 bits, or AV_PIX_FMT_NONE.
AVPixelFormat PlanarTarget(int ShiftX, int ShiftY, bool Deep)
{
    struct Entry { int X, Y; AVPixelFormat Eight, Sixteen; };
    static const Entry Table[] = {
        {0, 0, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV444P16},
        {1, 0, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P16},
        {1, 1, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P16},
        {2, 0, AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUV422P16},
        {2, 2, AV_PIX_FMT_YUV410P, AV_PIX_FMT_YUV420P16},
        {0, 1, AV_PIX_FMT_YUV440P, AV_PIX_FMT_YUV444P16},
    };
    for (const Entry& E : Table)
        if (E.X == ShiftX && E.Y == ShiftY)
            return Deep ? E.Sixteen : E.Eight;
    return Deep ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_YUV444P;
}

void PlaneSizes(const AVPixFmtDescriptor* D, int W, int H, int Width[3], int Height[3])
{
    Width[0] = W;
    Height[0] = H;
    Width[1] = Width[2] = AV_CEIL_RSHIFT(W, D->log2_chroma_w);
    Height[1] = Height[2] = AV_CEIL_RSHIFT(H, D->log2_chroma_h);
}

}  // namespace

void PictureConverter::Reduce(const uint8_t* const Data[3], const int Linesize[3], int Depth,
                              const int Width[3], const int Height[3], PlanarPicture& Out)
{
    const int Shift = Depth - 8;
    for (int C = 0; C < 3; ++C) {
        const size_t W = Width[C], H = Height[C];
        Reduced[C].resize(W * H);
        for (size_t Y = 0; Y < H; ++Y) {
            const uint16_t* Src = reinterpret_cast<const uint16_t*>(Data[C] + Y * Linesize[C]);
            uint8_t* Dst = Reduced[C].data() + Y * W;
            for (size_t X = 0; X < W; ++X)
                Dst[X] = uint8_t(Src[X] >> Shift);
        }
        Out.Planes[C] = {Reduced[C].data(), std::ptrdiff_t(W), int(W), int(H)};
    }
}

bool PictureConverter::Convert(const AVFrame* Frame, PlanarPicture& Out)
{
    const AVPixFmtDescriptor* D = av_pix_fmt_desc_get(AVPixelFormat(Frame->format));
    if (!D || Frame->width <= 0 || Frame->height <= 0)
        return false;
    if (!IsPlainPlanarYuv(D))
        return ConvertWithScaler(Frame, Out);
    int Width[3], Height[3];
    PlaneSizes(D, Frame->width, Frame->height, Width, Height);
    Out.ChromaShiftX = D->log2_chroma_w;
    Out.ChromaShiftY = D->log2_chroma_h;
    const int Depth = D->comp[0].depth;
    if (Depth == 8) {
        for (int C = 0; C < 3; ++C)
            Out.Planes[C] = {Frame->data[C], Frame->linesize[C], Width[C], Height[C]};
        return true;
    }
    const uint8_t* const Data[3] = {Frame->data[0], Frame->data[1], Frame->data[2]};
    Reduce(Data, Frame->linesize, Depth, Width, Height, Out);
    return true;
}

bool PictureConverter::ConvertWithScaler(const AVFrame* Frame, PlanarPicture& Out)
{
    const AVPixFmtDescriptor* D = av_pix_fmt_desc_get(AVPixelFormat(Frame->format));
    const bool Yuv = !(D->flags & AV_PIX_FMT_FLAG_RGB) && D->nb_components >= 3;
    const bool Deep = D->comp[0].depth > 8;
    const AVPixelFormat Target =
        Yuv ? PlanarTarget(D->log2_chroma_w, D->log2_chroma_h, Deep) : PlanarTarget(0, 0, Deep);
    if (!Scaler || ScalerWidth != Frame->width || ScalerHeight != Frame->height ||
        ScalerFormat != Frame->format) {
        Scaler.reset(sws_getContext(Frame->width, Frame->height, AVPixelFormat(Frame->format),
                                    Frame->width, Frame->height, Target, SWS_POINT, nullptr,
                                    nullptr, nullptr));
        Converted.reset(av_frame_alloc());
        if (!Scaler || !Converted)
            return false;
        Converted->width = Frame->width;
        Converted->height = Frame->height;
        Converted->format = Target;
        if (av_frame_get_buffer(Converted.get(), 0) < 0) {
            Scaler.reset();
            return false;
        }
        ScalerWidth = Frame->width;
        ScalerHeight = Frame->height;
        ScalerFormat = Frame->format;
    }
    sws_scale(Scaler.get(), Frame->data, Frame->linesize, 0, Frame->height, Converted->data,
              Converted->linesize);
    const AVPixFmtDescriptor* T = av_pix_fmt_desc_get(Target);
    int Width[3], Height[3];
    PlaneSizes(T, Frame->width, Frame->height, Width, Height);
    Out.ChromaShiftX = T->log2_chroma_w;
    Out.ChromaShiftY = T->log2_chroma_h;
    if (!Deep) {
        for (int C = 0; C < 3; ++C)
            Out.Planes[C] = {Converted->data[C], Converted->linesize[C], Width[C], Height[C]};
        return true;
    }
    const uint8_t* const Data[3] = {Converted->data[0], Converted->data[1], Converted->data[2]};
    Reduce(Data, Converted->linesize, 16, Width, Height, Out);
    return true;
}
