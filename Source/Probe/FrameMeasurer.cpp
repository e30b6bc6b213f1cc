/*
 * Measures a frame against the one before it, reusing the earlier conversion when that frame was
 * the last one measured. NumberFrame must have numbered the frames for this reuse to happen;
 * Follows then recognises them by serial and plane pointers. The two converters swap roles after
 * each success.
 */
#include "FrameMeasurer.h"

#include <atomic>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Atomic, so threads can number frames at once. The first serial is 1, which leaves null to mean
// no serial.
std::atomic<uintptr_t> Serials{0};

}  // namespace

bool FrameMeasurer::Measure(const AVFrame* Current, const AVFrame* Previous, FrameStats& Stats,
                            ExtraStats* Extra)
{
    const bool PreviousWasLast = Follows(Previous);
    // Cleared after Follows has read it and before anything can fail, so an early return leaves
    // nothing to reuse.
    LastSerial = nullptr;
    const int Now = 1 - LastConverter;
    PlanarPicture CurrentPicture, PreviousPicture;
    if (!Converters[Now].Convert(Current, Context, CurrentPicture))
        return false;
    if (PreviousWasLast)
        PreviousPicture = LastPicture;
    else if (Previous && !Converters[LastConverter].Convert(Previous, Context, PreviousPicture))
        return false;
    const PlanarPicture* Before = Previous ? &PreviousPicture : nullptr;
    Stats = Extra ? Context.Measure(CurrentPicture, Before, PreviousWasLast, *Extra,
                                    FrameColourMatrix(Current))
                  : Context.Measure(CurrentPicture, Before, PreviousWasLast);
    LastConverter = Now;
    LastPicture = CurrentPicture;
    LastSerial = Current->opaque;
    std::memcpy(LastData, Current->data, sizeof LastData);
    return true;
}

bool FrameMeasurer::Follows(const AVFrame* Previous) const
{
    return Previous && LastSerial && Previous->opaque == LastSerial &&
           std::memcmp(LastData, Previous->data, sizeof LastData) == 0;
}

ColourMatrix FrameColourMatrix(const AVFrame* Frame)
{
    switch (Frame->colorspace) {
    case AVCOL_SPC_BT709:
        return ColourMatrix::Bt709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        return ColourMatrix::Bt601;
    default:
        return Frame->height < 720 ? ColourMatrix::Bt601 : ColourMatrix::Bt709;
    }
}

void NumberFrame(AVFrame* Frame)
{
    Frame->opaque = reinterpret_cast<void*>(++Serials);
}

std::string UnmeasurableFrame(const AVFrame* Frame)
{
    std::string Why;
    if (!CanMeasure(AVPixelFormat(Frame->format), Why))
        return Why;
    const char* Name = av_get_pix_fmt_name(AVPixelFormat(Frame->format));
    return std::string("cannot measure a frame of pixel format ") + (Name ? Name : "unknown");
}
