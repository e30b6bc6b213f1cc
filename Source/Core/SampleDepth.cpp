#include "SampleDepth.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// The flags that make two layouts different kinds of picture; float samples have 8-bit
// integer counterparts.
constexpr uint64_t KindFlags = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_BAYER;
// The flags of layouts that are no pictures of samples.
constexpr uint64_t OtherFlags =
    AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM;

int MaxDepth(const AVPixFmtDescriptor& Desc)
{
    int Depth = 0;
    for (int Index = 0; Index < Desc.nb_components; ++Index)
        Depth = std::max(Depth, Desc.comp[Index].depth);
    return Depth;
}

// 8 bits in every component, each component alone in its plane.
bool IsEightBitPlanar(const AVPixFmtDescriptor& Desc)
{
    for (int Index = 0; Index < Desc.nb_components; ++Index) {
        const AVComponentDescriptor& Comp = Desc.comp[Index];
        if (Comp.depth != 8 || Comp.step != 1 || Comp.shift != 0 || Comp.offset != 0)
            return false;
        for (int Other = 0; Other < Index; ++Other)
            if (Desc.comp[Other].plane == Comp.plane)
                return false;
    }
    return Desc.nb_components > 0;
}

} // namespace

std::string EightBitFormatName(int PixelFormat)
{
    const AVPixFmtDescriptor* Source = av_pix_fmt_desc_get(AVPixelFormat(PixelFormat));
    if (!Source || (Source->flags & OtherFlags) || MaxDepth(*Source) <= 8)
        return {};
    // The table runs in the library's order, where the plain formats (yuv422p) come before
    // the deprecated full-range ones (yuvj422p).
    for (const AVPixFmtDescriptor* Desc = av_pix_fmt_desc_next(nullptr); Desc;
         Desc = av_pix_fmt_desc_next(Desc)) {
        if ((Desc->flags & OtherFlags) || (Desc->flags & KindFlags) != (Source->flags & KindFlags))
            continue;
        if (Desc->nb_components == Source->nb_components &&
            Desc->log2_chroma_w == Source->log2_chroma_w &&
            Desc->log2_chroma_h == Source->log2_chroma_h && IsEightBitPlanar(*Desc))
            return Desc->name;
    }
    return {};
}
