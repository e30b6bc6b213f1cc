/*
 * Settles what happens to pictures where two segments meet. OwnerOf works from packet numbers
 * alone, SamePicture compares decoded samples, and the text functions build and recognise the
 * reason for a stop from one shared prefix, which keeps them in agreement.
 */
#include "SeamOwnership.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

// The order of the tests matters, as leading pictures also lie between First and End. With First
// 100, Before 2, End 200 and After 3: 100 is Own, 101 and 102 are Other, 103 to 199 Own, 200
// Other, 201 to 203 Own, and 99 or 204 Unknown.
SeamOwnership::Owner SeamOwnership::OwnerOf(long long Picture, long long End) const
{
    if (!Any() || Picture == First)
        return Owner::Own;
    if (Picture > First && Picture <= First + (long long)Before)
        return Owner::Other;
    if (Picture > First && (End < 0 || Picture < End))
        return Owner::Own;
    if (After > 0 && Picture == End)
        return Owner::Other;
    if (After > 0 && Picture > End && Picture <= End + (long long)After)
        return Owner::Own;
    return Owner::Unknown;
}

bool SamePicture(const AVFrame* A, const AVFrame* B)
{
    if (!A || !B || A->format != B->format || A->width != B->width || A->height != B->height)
        return false;
    const AVPixFmtDescriptor* Format = av_pix_fmt_desc_get(AVPixelFormat(A->format));
    // Hardware frames hold handles in their data pointers rather than samples, so there is nothing
    // to compare.
    if (!Format || (Format->flags & AV_PIX_FMT_FLAG_HWACCEL))
        return false;
    for (int Plane = 0; Plane < av_pix_fmt_count_planes(AVPixelFormat(A->format)); ++Plane) {
        // Only the bytes that carry samples are compared: the padding after them is undefined, and
        // the two frames may have different line sizes.
        const int Bytes = av_image_get_linesize(AVPixelFormat(A->format), A->width, Plane);
        // Plane 3 is alpha and has the full height, like plane 0.
        const bool Chroma = Plane == 1 || Plane == 2;
        const int Rows = Chroma ? AV_CEIL_RSHIFT(A->height, Format->log2_chroma_h) : A->height;
        if (Bytes <= 0)
            return false;
        for (int Row = 0; Row < Rows; ++Row)
            if (std::memcmp(A->data[Plane] + ptrdiff_t(Row) * A->linesize[Plane],
                            B->data[Plane] + ptrdiff_t(Row) * B->linesize[Plane],
                            size_t(Bytes)) != 0)
                return false;
    }
    return true;
}

namespace {

const char MismatchText[] = "two decoders disagree on the picture of packet ";

}  // namespace

std::string SeamMismatchText(long long Packet)
{
    return MismatchText + std::to_string(Packet);
}

bool IsSeamMismatchText(const std::string& Reason)
{
    // The - 1 leaves out the terminator, so the packet number that follows the prefix does not
    // matter.
    return Reason.compare(0, sizeof MismatchText - 1, MismatchText) == 0;
}

bool IsSeamMismatch(const StatsRunResult& Result)
{
    return Result.Stopped == StatsRunResult::Stop::Unmeasurable &&
           IsSeamMismatchText(Result.Reason);
}
