#include "SampleDepth.h"

#include "PixelFormat.h"

namespace {

// Whether the two formats' samples are of one family (grey, YUV and XYZ formats are told
// apart by their components) and both have alpha or neither.
bool SameFamily(const PixelFormat& A, const PixelFormat& B)
{
    const auto Family = [](PixelFormat::Kind Samples) {
        return Samples == PixelFormat::Kind::Rgb || Samples == PixelFormat::Kind::Mosaic
                   ? Samples
                   : PixelFormat::Kind::Yuv;
    };
    return Family(A.Samples()) == Family(B.Samples()) && A.Alpha() == B.Alpha();
}

}  // namespace

std::string EightBitFormatName(int Format)
{
    const PixelFormat Source(Format);
    if (!Source.HoldsSamples() || Source.MaxDepth() <= 8)
        return {};
    const AVPixFmtDescriptor& Wanted = *Source.Descriptor();
    // The table runs in the library's order, where the plain formats (yuv422p) come before
    // the deprecated full-range ones (yuvj422p).
    for (const AVPixFmtDescriptor* Desc = av_pix_fmt_desc_next(nullptr); Desc;
         Desc = av_pix_fmt_desc_next(Desc)) {
        const PixelFormat Candidate(av_pix_fmt_desc_get_id(Desc));
        if (!Candidate.HoldsSamples() || !SameFamily(Candidate, Source))
            continue;
        if (Desc->nb_components == Wanted.nb_components &&
            Desc->log2_chroma_w == Wanted.log2_chroma_w &&
            Desc->log2_chroma_h == Wanted.log2_chroma_h && Candidate.EightBitPlanar())
            return Desc->name;
    }
    return {};
}
