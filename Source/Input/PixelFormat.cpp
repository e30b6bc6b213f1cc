/*
 * Sorts a pixel format into one kind when the object is built, from FFmpeg's descriptor, and
 * answers every later question from that kind and the descriptor's flags. An unknown format has a
 * null descriptor, so its kind is None, its flag queries are false and its depth is 0. Callers
 * therefore need no check before asking.
 */
#include "PixelFormat.h"

#include <algorithm>

namespace {

PixelFormat::Kind KindOf(AVPixelFormat Format, const AVPixFmtDescriptor* D)
{
    using Kind = PixelFormat::Kind;
    // The order of the tests matters: Bayer formats carry the RGB flag too, and XYZ has three
    // components without that flag, so it would otherwise end as Yuv.
    if (!D || (D->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
        return Kind::None;
    if (D->flags & AV_PIX_FMT_FLAG_PAL)
        return Kind::Palette;
    if (D->flags & AV_PIX_FMT_FLAG_BAYER)
        return Kind::Mosaic;
    if (Format == AV_PIX_FMT_XYZ12LE || Format == AV_PIX_FMT_XYZ12BE)
        return Kind::Xyz;
    if (D->flags & AV_PIX_FMT_FLAG_RGB)
        return Kind::Rgb;
    // Grey with alpha has two components, so three is the least that means colour.
    return D->nb_components >= 3 ? Kind::Yuv : Kind::Grey;
}

}  // namespace

PixelFormat::PixelFormat(int Format)
    : Desc(av_pix_fmt_desc_get(AVPixelFormat(Format))),
      SampleKind(KindOf(AVPixelFormat(Format), Desc))
{
}

bool PixelFormat::HoldsSamples() const
{
    return SampleKind != Kind::None && SampleKind != Kind::Palette;
}

bool PixelFormat::PlainSamples() const
{
    return (SampleKind == Kind::Rgb || SampleKind == Kind::Yuv || SampleKind == Kind::Grey) &&
           !FloatSamples();
}

bool PixelFormat::FloatSamples() const
{
    return Desc && (Desc->flags & AV_PIX_FMT_FLAG_FLOAT);
}

bool PixelFormat::Alpha() const
{
    return Desc && (Desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

bool PixelFormat::BigEndian() const
{
    return Desc && (Desc->flags & AV_PIX_FMT_FLAG_BE);
}

int PixelFormat::MaxDepth() const
{
    int Depth = 0;
    for (int C = 0; Desc && C < Desc->nb_components; ++C)
        Depth = std::max(Depth, Desc->comp[C].depth);
    return Depth;
}

bool PixelFormat::EightBitPlanar() const
{
    if (!Desc || Desc->nb_components == 0)
        return false;
    // yuv420p passes; nv12 fails because its interleaved U and V have step 2.
    for (int C = 0; C < Desc->nb_components; ++C) {
        const AVComponentDescriptor& Comp = Desc->comp[C];
        if (Comp.depth != 8 || Comp.step != 1 || Comp.shift != 0 || Comp.offset != 0)
            return false;
        for (int Other = 0; Other < C; ++Other)
            if (Desc->comp[Other].plane == Comp.plane)
                return false;
    }
    return true;
}
