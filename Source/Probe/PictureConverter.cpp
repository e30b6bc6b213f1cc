/*
 * Describes a decoded frame to the measuring kernel as planes, copying samples only where the
 * layout demands it. RouteOf picks a route from the pixel format, and CanMeasure and Convert both
 * go by it, so they agree on what is refused. Direct and grey frames are described in place by
 * ComponentLayout, packed 4:1:1 is unpacked, and RGB and palette go through a scaler that is kept
 * between calls. In-place planes point into the source frame, which must therefore outlive their
 * use.
 */
#include "PictureConverter.h"

#include "PixelFormat.h"

#include <new>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

enum class Route { Refused, Direct, Grey, Packed411, Scaler };

// Where one component lies, as a kernel Plane without its data pointer and size; false when
// the kernel cannot read it: fewer than 8 bits, or bits beyond a 16-bit word.
bool ComponentLayout(const PixelFormat& Format, int C, Plane& Out, int& Offset)
{
    const AVComponentDescriptor& Comp = Format.Descriptor()->comp[C];
    const int Top = Comp.shift + Comp.depth;  // bits from bit 0 of the word to the value's top
    // An 8-bit value must fill its byte exactly, while deeper ones may sit anywhere within 16
    // bits.
    if (Comp.depth < 8 || Top > 16 || (Comp.depth == 8 && Comp.shift != 0))
        return false;
    const int WordBytes = Top > 8 ? 2 : 1;
    // Step is counted in words, so byte distances must divide evenly. The interleaved chroma of
    // P010 has a step of 4 bytes, which becomes 2 words; Offset stays in bytes.
    if (Comp.step <= 0 || Comp.step % WordBytes || Comp.offset % WordBytes)
        return false;
    // Depth counts empty low bits as part of the value, so dropping all but the top 8 bits works
    // for both alignments. A 10-bit value in the low bits gives 10 and loses 2 bits; P010, shifted
    // by 6, gives 16 and loses 8, which leaves the same 8 bits.
    Out.Depth = Top > 8 ? Top : 8;
    Out.Step = Comp.step / WordBytes;
    // AV_NE picks its first argument on a big-endian host, so this asks whether the sample order
    // differs from the host's. Single bytes have no order to swap.
    Out.Swapped = WordBytes == 2 && Format.BigEndian() != AV_NE(true, false);
    Offset = Comp.offset;
    return true;
}

Route RouteOf(AVPixelFormat Format)
{
    // Tested by name because its luma samples are unevenly spaced within each six bytes, which a
    // Plane with one fixed step cannot express.
    if (Format == AV_PIX_FMT_UYYVYY411)
        return Route::Packed411;
    const PixelFormat Pixels(Format);
    switch (Pixels.Samples()) {
    case PixelFormat::Kind::Palette:
    case PixelFormat::Kind::Rgb:
        return sws_isSupportedInput(Format) > 0 ? Route::Scaler : Route::Refused;
    case PixelFormat::Kind::Yuv:
    case PixelFormat::Kind::Grey:
        break;
    default:
        return Route::Refused;
    }
    if (!Pixels.PlainSamples())
        return Route::Refused;
    const bool Grey = Pixels.Samples() == PixelFormat::Kind::Grey;
    // Alpha is not checked, as it is not measured: grey needs only component 0 to be readable, YUV
    // its first three.
    for (int C = 0; C < (Grey ? 1 : 3); ++C) {
        Plane Layout;
        int Offset = 0;
        if (!ComponentLayout(Pixels, C, Layout, Offset))
            return Route::Refused;
    }
    return Grey ? Route::Grey : Route::Direct;
}

}  // namespace

bool CanMeasure(AVPixelFormat Format, std::string& Why)
{
    if (RouteOf(Format) != Route::Refused)
        return true;
    const char* Name = av_get_pix_fmt_name(Format);
    Why = std::string("cannot measure pixel format ") + (Name ? Name : "unknown");
    return false;
}

bool PictureConverter::Convert(const AVFrame* Frame, const MeasureContext& By, PlanarPicture& Out)
{
    const AVPixelFormat Format = AVPixelFormat(Frame->format);
    const PixelFormat Pixels(Format);
    const AVPixFmtDescriptor* D = Pixels.Descriptor();
    // The descriptor is dereferenced further down for the chroma shifts, so an unknown format has
    // to leave here.
    if (!D || Frame->width <= 0 || Frame->height <= 0)
        return false;
    switch (RouteOf(Format)) {
    case Route::Refused:
        return false;
    case Route::Scaler:
        return ConvertWithScaler(Frame, Out);
    case Route::Packed411:
        Out = Unpacked.FromUyyvyy411(By, Frame->data[0], Frame->linesize[0], Frame->width,
                                     Frame->height);
        return true;
    case Route::Direct:
    case Route::Grey:
        break;
    }
    const bool Grey = Pixels.Samples() == PixelFormat::Kind::Grey;
    Out = PlanarPicture{};
    Out.ChromaShiftX = Grey ? 0 : D->log2_chroma_w;
    Out.ChromaShiftY = Grey ? 0 : D->log2_chroma_h;
    for (int C = 0; C < (Grey ? 1 : 3); ++C) {
        Plane& P = Out.Planes[C];
        int Offset = 0;
        // The result can be ignored: RouteOf has already passed this same check for each of these
        // components.
        ComponentLayout(Pixels, C, P, Offset);
        const uint8_t* Data = Frame->data[D->comp[C].plane];
        if (!Data)
            return false;
        P.Data = Data + Offset;
        P.Stride = Frame->linesize[D->comp[C].plane];
        // Chroma sizes round up so that an odd picture keeps its last column and row: a width of
        // 1919 with a shift of 1 gives 960, not 959.
        P.Width = C ? AV_CEIL_RSHIFT(Frame->width, D->log2_chroma_w) : Frame->width;
        P.Height = C ? AV_CEIL_RSHIFT(Frame->height, D->log2_chroma_h) : Frame->height;
    }
    return true;
}

bool PictureConverter::ConvertWithScaler(const AVFrame* Frame, PlanarPicture& Out)
{
    const AVPixFmtDescriptor* D = av_pix_fmt_desc_get(AVPixelFormat(Frame->format));
    // RGB of more than 8 bits a component goes to 16-bit planes, so that the scaler does not round
    // it to 8 bits before the kernel reduces it.
    const bool Deep = D->comp[0].depth > 8;
    const AVPixelFormat Target = Deep ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_YUV444P;
    if (!Scaler || ScalerWidth != Frame->width || ScalerHeight != Frame->height ||
        ScalerFormat != Frame->format) {
        // Input and output have the same size, so the scaler changes only the format.
        Scaler.reset(sws_getContext(Frame->width, Frame->height, AVPixelFormat(Frame->format),
                                    Frame->width, Frame->height, Target, SWS_POINT, nullptr,
                                    nullptr, nullptr));
        Converted.reset(av_frame_alloc());
        if (!Converted)
            throw std::bad_alloc();
        if (!Scaler)
            return false;
        Converted->width = Frame->width;
        Converted->height = Frame->height;
        Converted->format = Target;
        if (const int Result = av_frame_get_buffer(Converted.get(), 0); Result < 0) {
            // The cached size and format still describe the earlier scaler. If the new one stayed,
            // a later frame of the earlier size would pass the test above and be converted with a
            // context built for another size.
            Scaler.reset();
            if (Result == AVERROR(ENOMEM))
                throw std::bad_alloc();
            return false;
        }
        // Recorded only once both the scaler and its output buffer exist.
        ScalerWidth = Frame->width;
        ScalerHeight = Frame->height;
        ScalerFormat = Frame->format;
    }
    if (sws_scale(Scaler.get(), Frame->data, Frame->linesize, 0, Frame->height, Converted->data,
                  Converted->linesize) <= 0)
        return false;
    Out = PlanarPicture{};
    for (int C = 0; C < 3; ++C)
        Out.Planes[C] = {Converted->data[C], Converted->linesize[C], Frame->width, Frame->height,
                         Deep ? 16 : 8};
    return true;
}
