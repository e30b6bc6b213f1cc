// The one description of what a pixel format's pictures hold, on the formats each of its
// readers meets: decoders' YUV and grey, RGB, palette, and the ones no reader takes as they
// lie (hardware surfaces, bit-packed pixels, Bayer mosaics, XYZ, floating point).
#include "PixelFormat.h"

#include <gtest/gtest.h>

namespace {

using Kind = PixelFormat::Kind;

TEST(PixelFormat, TellsWhatThePicturesHold)
{
    struct Case {
        AVPixelFormat Format;
        Kind Samples;
        bool Plain, Alpha;
        int Depth;
    };
    const Case Cases[] = {
        {AV_PIX_FMT_YUV420P, Kind::Yuv, true, false, 8},
        {AV_PIX_FMT_YUV422P10LE, Kind::Yuv, true, false, 10},
        {AV_PIX_FMT_NV12, Kind::Yuv, true, false, 8},
        {AV_PIX_FMT_UYVY422, Kind::Yuv, true, false, 8},
        {AV_PIX_FMT_YUVA444P16BE, Kind::Yuv, true, true, 16},
        {AV_PIX_FMT_UYYVYY411, Kind::Yuv, true, false, 8},
        {AV_PIX_FMT_GRAY10LE, Kind::Grey, true, false, 10},
        {AV_PIX_FMT_YA8, Kind::Grey, true, true, 8},
        {AV_PIX_FMT_GRAYF32LE, Kind::Grey, false, false, 32},
        {AV_PIX_FMT_RGB24, Kind::Rgb, true, false, 8},
        {AV_PIX_FMT_GBRP12LE, Kind::Rgb, true, false, 12},
        {AV_PIX_FMT_GBRPF32LE, Kind::Rgb, false, false, 32},
        {AV_PIX_FMT_PAL8, Kind::Palette, false, true, 8},
        {AV_PIX_FMT_BAYER_RGGB16LE, Kind::Mosaic, false, false, 8},
        {AV_PIX_FMT_XYZ12LE, Kind::Xyz, false, false, 12},
        // 1-bit pixels: monow's 1 is black, no sample code.
        {AV_PIX_FMT_MONOWHITE, Kind::None, false, false, 1},
        {AV_PIX_FMT_RGB4, Kind::None, false, false, 2},
        {AV_PIX_FMT_VAAPI, Kind::None, false, false, 0},
        {AV_PIX_FMT_NONE, Kind::None, false, false, 0},
    };
    for (const Case& C : Cases) {
        const char* Name = av_get_pix_fmt_name(C.Format);
        SCOPED_TRACE(Name ? Name : "none");
        const PixelFormat Pixels(C.Format);
        EXPECT_EQ(Pixels.Samples(), C.Samples);
        EXPECT_EQ(Pixels.PlainSamples(), C.Plain);
        EXPECT_EQ(Pixels.HoldsSamples(), C.Samples != Kind::None && C.Samples != Kind::Palette);
        EXPECT_EQ(Pixels.Alpha(), C.Alpha);
        EXPECT_EQ(Pixels.MaxDepth(), C.Depth);
    }
}

TEST(PixelFormat, EightBitPlanarIsOnePlaneOfBytesPerComponent)
{
    for (AVPixelFormat Format : {AV_PIX_FMT_YUV422P, AV_PIX_FMT_GRAY8, AV_PIX_FMT_GBRP,
                                 AV_PIX_FMT_YUVA420P, AV_PIX_FMT_YUVJ444P})
        EXPECT_TRUE(PixelFormat(Format).EightBitPlanar()) << av_get_pix_fmt_name(Format);
    for (AVPixelFormat Format : {AV_PIX_FMT_NV12, AV_PIX_FMT_UYVY422, AV_PIX_FMT_RGB24,
                                 AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YA8, AV_PIX_FMT_NONE})
        EXPECT_FALSE(PixelFormat(Format).EightBitPlanar()) << av_get_pix_fmt_name(Format);
}

}  // namespace
