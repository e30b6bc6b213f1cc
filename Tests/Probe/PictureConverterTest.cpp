// The converter on pixel formats that no container keeps but decoders and filters give:
// semi-planar, packed and deep YUV measured as the planar form of the same samples, RGB
// through swscale, and the formats it refuses. Frames are made here with swscale from random
// planar pictures by libavutil's descriptor-driven line writer.
#include "PictureConverter.h"
#include "FrameMeasurer.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <random>

namespace {

FramePtr NewFrame(AVPixelFormat Format, int W, int H)
{
    FramePtr F(av_frame_alloc());
    F->format = Format;
    F->width = W;
    F->height = H;
    if (av_frame_get_buffer(F.get(), 0) < 0)
        return nullptr;
    return F;
}

// Random samples of the format's depth in every plane of a planar YUV frame.
FramePtr RandomPlanar(AVPixelFormat Format, int W, int H, std::mt19937& Rng)
{
    FramePtr F = NewFrame(Format, W, H);
    const AVPixFmtDescriptor* D = av_pix_fmt_desc_get(Format);
    const int Depth = D->comp[0].depth;
    for (int P = 0; P < 3; ++P) {
        const int PW = P ? AV_CEIL_RSHIFT(W, D->log2_chroma_w) : W;
        const int PH = P ? AV_CEIL_RSHIFT(H, D->log2_chroma_h) : H;
        for (int Y = 0; Y < PH; ++Y) {
            uint8_t* Row = F->data[P] + F->linesize[P] * Y;
            for (int X = 0; X < PW; ++X) {
                const unsigned V = Rng() & ((1u << Depth) - 1);
                if (Depth > 8)
                    reinterpret_cast<uint16_t*>(Row)[X] = uint16_t(V);
                else
                    Row[X] = uint8_t(V);
            }
        }
    }
    return F;
}

// The samples of a planar frame written into a frame of format To by libavutil's own
// descriptor-driven writer, component by component (alpha, if any, opaque).
FramePtr LayOut(const AVFrame* From, AVPixelFormat To)
{
    FramePtr Out = NewFrame(To, From->width, From->height);
    if (!Out)
        return nullptr;
    for (AVBufferRef* Buffer : Out->buf)  // the writer adds its bits to what is there
        if (Buffer)
            std::memset(Buffer->data, 0, Buffer->size);
    const AVPixFmtDescriptor* S = av_pix_fmt_desc_get(AVPixelFormat(From->format));
    const AVPixFmtDescriptor* D = av_pix_fmt_desc_get(To);
    std::vector<uint16_t> Line(size_t(From->width));
    for (int C = 0; C < D->nb_components; ++C) {
        const int W =
            C == 1 || C == 2 ? AV_CEIL_RSHIFT(From->width, D->log2_chroma_w) : From->width;
        const int H =
            C == 1 || C == 2 ? AV_CEIL_RSHIFT(From->height, D->log2_chroma_h) : From->height;
        for (int Y = 0; Y < H; ++Y) {
            if (C < 3)
                av_read_image_line2(Line.data(), const_cast<const uint8_t**>(From->data),
                                    From->linesize, S, 0, Y, C, W, 0, 2);
            else
                std::fill(Line.begin(), Line.end(), uint16_t((1u << D->comp[C].depth) - 1));
            av_write_image_line2(Line.data(), Out->data, Out->linesize, D, 0, Y, C, W, 2);
        }
    }
    return Out;
}

}  // namespace

TEST(PictureConverter, LaidOutFormatsMeasureAsTheirPlanarForm)
{
    struct Case {
        AVPixelFormat Format, Planar;
    };
    const Case Cases[] = {
        {AV_PIX_FMT_NV16, AV_PIX_FMT_YUV422P},         {AV_PIX_FMT_NV24, AV_PIX_FMT_YUV444P},
        {AV_PIX_FMT_NV42, AV_PIX_FMT_YUV444P},         {AV_PIX_FMT_P010LE, AV_PIX_FMT_YUV420P10LE},
        {AV_PIX_FMT_P010BE, AV_PIX_FMT_YUV420P10LE},   {AV_PIX_FMT_P016LE, AV_PIX_FMT_YUV420P16LE},
        {AV_PIX_FMT_P210LE, AV_PIX_FMT_YUV422P10LE},   {AV_PIX_FMT_P410LE, AV_PIX_FMT_YUV444P10LE},
        {AV_PIX_FMT_P216LE, AV_PIX_FMT_YUV422P16LE},   {AV_PIX_FMT_P416BE, AV_PIX_FMT_YUV444P16LE},
        {AV_PIX_FMT_NV20LE, AV_PIX_FMT_YUV422P10LE},   {AV_PIX_FMT_Y210LE, AV_PIX_FMT_YUV422P10LE},
        {AV_PIX_FMT_AYUV64LE, AV_PIX_FMT_YUV444P16LE},
    };
    std::mt19937 Rng(3);
    FrameMeasurer Measurer, PlanarMeasurer;
    for (const Case& C : Cases) {
        SCOPED_TRACE(av_get_pix_fmt_name(C.Format));
        std::string Why;
        EXPECT_TRUE(CanMeasure(C.Format, Why)) << Why;
        // Two pictures, so that the differences are measured too; odd widths where the
        // format allows them.
        const int W = C.Format == AV_PIX_FMT_Y210LE ? 48 : 47, H = 20;
        FramePtr Planar[2], Laid[2];
        for (int I = 0; I < 2; ++I) {
            Planar[I] = RandomPlanar(C.Planar, W, H, Rng);
            Laid[I] = LayOut(Planar[I].get(), C.Format);
            ASSERT_TRUE(Laid[I]);
        }
        FrameStats Got, Expected;
        ASSERT_TRUE(Measurer.Measure(Laid[1].get(), Laid[0].get(), Got));
        ASSERT_TRUE(PlanarMeasurer.Measure(Planar[1].get(), Planar[0].get(), Expected));
        for (int S = 0; S < StatCount; ++S)
            EXPECT_EQ(Got.Values[S], Expected.Values[S]) << StatNames[S];
        EXPECT_GT(Got.Values[Stat_YDIF], 0);
    }
}

TEST(PictureConverter, RgbIsConvertedAndTheRestRefused)
{
    struct Case {
        AVPixelFormat Format;
        bool Measured;
    };
    const Case Cases[] = {
        {AV_PIX_FMT_RGB24, true},    {AV_PIX_FMT_GBRP10LE, true},     {AV_PIX_FMT_X2RGB10LE, true},
        {AV_PIX_FMT_RGB48BE, true},  {AV_PIX_FMT_BAYER_RGGB8, false}, {AV_PIX_FMT_GRAYF32LE, false},
        {AV_PIX_FMT_XYZ12LE, false}, {AV_PIX_FMT_MONOBLACK, false},   {AV_PIX_FMT_VAAPI, false},
        {AV_PIX_FMT_NONE, false},
    };
    FrameMeasurer Measurer;
    for (const Case& C : Cases) {
        const char* Name = av_get_pix_fmt_name(C.Format);
        SCOPED_TRACE(Name ? Name : "none");
        std::string Why;
        EXPECT_EQ(CanMeasure(C.Format, Why), C.Measured);
        if (!C.Measured) {
            EXPECT_EQ(Why, std::string("cannot measure pixel format ") + (Name ? Name : "unknown"));
            continue;
        }
        // Every component at half its range: mid-grey luma with neutral chroma.
        const int Depth = av_pix_fmt_desc_get(C.Format)->comp[0].depth;
        FramePtr Grey = NewFrame(AV_PIX_FMT_YUV444P16LE, 32, 16);
        for (int P = 0; P < 3; ++P)
            for (int Y = 0; Y < 16; ++Y)
                std::fill_n(reinterpret_cast<uint16_t*>(Grey->data[P] + Grey->linesize[P] * Y), 32,
                            uint16_t(1u << (Depth - 1)));
        FramePtr Frame = LayOut(Grey.get(), C.Format);
        ASSERT_TRUE(Frame);
        FrameStats Stats;
        ASSERT_TRUE(Measurer.Measure(Frame.get(), nullptr, Stats));
        EXPECT_NEAR(Stats.Values[Stat_YAVG], 126, 3);
        EXPECT_NEAR(Stats.Values[Stat_UAVG], 128, 1);
        EXPECT_NEAR(Stats.Values[Stat_VAVG], 128, 1);
    }
}

// A run of decoded frames on one measurer, each previous frame passed as a new reference to
// the last one measured (as the probe's pipeline passes it), so that its conversion and
// reduction are reused: the values of a fresh measurer given the same two frames. A copy of
// the last frame in buffers of its own, a frame of its own, is converted again and measures
// the same.
TEST(PictureConverter, ConsecutiveFramesMeasureAsApart)
{
    struct Case {
        AVPixelFormat Format, Planar;
    };
    const Case Cases[] = {
        {AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV422P10LE},
        {AV_PIX_FMT_Y210LE, AV_PIX_FMT_YUV422P10LE},
        {AV_PIX_FMT_P010LE, AV_PIX_FMT_YUV420P10LE},
        {AV_PIX_FMT_GRAY10LE, AV_PIX_FMT_YUV444P10LE},
        {AV_PIX_FMT_UYYVYY411, AV_PIX_FMT_YUV411P},
        {AV_PIX_FMT_RGB48BE, AV_PIX_FMT_YUV444P16LE},
        {AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV444P},
        {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P},
    };
    std::mt19937 Rng(5);
    for (const Case& C : Cases) {
        SCOPED_TRACE(av_get_pix_fmt_name(C.Format));
        FramePtr Frames[4];
        for (FramePtr& F : Frames) {
            F = LayOut(RandomPlanar(C.Planar, 48, 18, Rng).get(), C.Format);
            ASSERT_TRUE(F);
            NumberFrame(F.get());  // as the decoder's frames are numbered
        }
        FramePtr CopyOf2 = NewFrame(C.Format, 48, 18);
        ASSERT_TRUE(CopyOf2);
        ASSERT_GE(av_frame_copy(CopyOf2.get(), Frames[2].get()), 0);
        NumberFrame(CopyOf2.get());
        FrameMeasurer Measurer;
        for (int I = 0; I < 4; ++I) {
            FramePtr Previous(I == 0   ? nullptr
                              : I == 3 ? av_frame_clone(CopyOf2.get())
                                       : av_frame_clone(Frames[I - 1].get()));
            EXPECT_EQ(Measurer.Follows(Previous.get()), I == 1 || I == 2) << "frame " << I;
            FrameStats Got, Expected;
            ASSERT_TRUE(Measurer.Measure(Frames[I].get(), Previous.get(), Got));
            FrameMeasurer Fresh;
            ASSERT_TRUE(Fresh.Measure(Frames[I].get(), Previous.get(), Expected));
            for (int S = 0; S < StatCount; ++S)
                EXPECT_EQ(Got.Values[S], Expected.Values[S])
                    << "frame " << I << " " << StatNames[S];
            if (I > 0) {
                EXPECT_GT(Got.Values[Stat_YDIF], 0);
            }
        }
    }
}

// The gamut check's matrix: the frame's own where it says one, else by its height.
TEST(FrameColourMatrix, TheFramesColourspaceElseItsHeight)
{
    const struct {
        AVColorSpace Space;
        int Height;
        ColourMatrix Matrix;
    } Cases[] = {
        {AVCOL_SPC_BT709, 486, ColourMatrix::Bt709},
        {AVCOL_SPC_BT470BG, 1080, ColourMatrix::Bt601},
        {AVCOL_SPC_SMPTE170M, 1080, ColourMatrix::Bt601},
        {AVCOL_SPC_FCC, 720, ColourMatrix::Bt601},
        {AVCOL_SPC_UNSPECIFIED, 576, ColourMatrix::Bt601},
        {AVCOL_SPC_UNSPECIFIED, 719, ColourMatrix::Bt601},
        {AVCOL_SPC_UNSPECIFIED, 720, ColourMatrix::Bt709},
        {AVCOL_SPC_UNSPECIFIED, 1080, ColourMatrix::Bt709},
    };
    for (const auto& C : Cases) {
        FramePtr Frame(av_frame_alloc());
        Frame->colorspace = C.Space;
        Frame->height = C.Height;
        EXPECT_EQ(FrameColourMatrix(Frame.get()), C.Matrix) << C.Space << " " << C.Height;
    }
}
