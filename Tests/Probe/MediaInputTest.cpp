// The bounds a MediaInput can be given (the fuzz targets rely on them): a file whose pictures
// are larger than MaxPixels is refused when it opens, and so is a decoder for them; pictures
// of exactly MaxPixels are decoded, by the input's own decoder and by the segment decoders
// alike.
#include "MediaInput.h"
#include "ProcessRunner.h"
#include "StatsRun.h"

#include <cstdio>
#include <gtest/gtest.h>

TEST(MediaInput, MaxPixelsRefusesLargerPictures)
{
    // Motion JPEG: every packet is a place to cut, and its decoder opens whatever the size,
    // so each picture meets the bound in the decoder that decodes it.
    TempFolder Folder;
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.12",
                                "-c:v", "mjpeg", "clip.mkv"}));
    std::FILE* Null = std::fopen("/dev/null", "w");
    ASSERT_TRUE(Null);
    const struct {
        int64_t MaxPixels;
        long long Frames;  // -1: the file is refused when it opens
    } Cases[] = {{0, 3}, {64 * 48, 3}, {64 * 48 - 1, -1}};
    using Way = StatsRunOptions::Way;
    for (const Way How : {Way::Sequential, Way::Segmented}) {
        for (const auto& Case : Cases) {
            SCOPED_TRACE(std::to_string(int(How)) + " " + std::to_string(Case.MaxPixels));
            MediaInputLimits Limits;
            Limits.DecoderThreads = 1;
            Limits.MaxPixels = Case.MaxPixels;
            MediaInput Input(Limits);
            if (!Input.Open(Folder / "clip.mkv")) {
                EXPECT_EQ(Case.Frames, -1);
                EXPECT_EQ(Input.Error(), Folder / "clip.mkv" +
                                             ": pictures of 64 x 48 are more than the 3071 "
                                             "pixels a picture may have");
                continue;
            }
            ASSERT_TRUE(Input.OpenDecoder()) << Input.Error();
            StatsRunOptions Options;
            Options.How = How;
            Options.Threads = 1;
            Options.Workers = 2;
            Options.DecoderThreads = 1;
            Options.MinSegmentPackets = 1;
            EXPECT_EQ(RunStats(Input, Null, Options).FramesWritten, Case.Frames);
            // A decoder under a lower bound, as a segment's would be, refuses to open.
            std::string Error;
            EXPECT_FALSE(OpenVideoDecoder(Input.VideoStream(), 1, Error, 64 * 48 - 1));
            EXPECT_NE(Error.find("64 x 48 are more than the 3071"), std::string::npos) << Error;
        }
    }
    std::fclose(Null);
}

// The probe opens a decoder of one thread to check the stream decodes; the run that decodes
// with it widens it to the threads of the limits, once, and one opened as wide is kept; a run
// short of memory narrows it.
TEST(MediaInput, ReopenDecoderOpensTheThreadsAsked)
{
    TempFolder Folder;
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.2",
                                "-c:v", "mpeg2video", "clip.ts"}));
    MediaInputLimits Limits;
    Limits.DecoderThreads = 3;
    MediaInput Input(Limits);
    ASSERT_TRUE(Input.Open(Folder / "clip.ts")) << Input.Error();
    ASSERT_TRUE(Input.OpenDecoder(1)) << Input.Error();
    EXPECT_EQ(Input.Decoder()->thread_count, 1);
    Input.ReopenDecoder();
    ASSERT_TRUE(Input.Decoder());
    EXPECT_EQ(Input.Decoder()->thread_count, 3);
    const AVCodecContext* Wide = Input.Decoder();
    Input.ReopenDecoder();
    EXPECT_EQ(Input.Decoder(), Wide);
    Input.ReopenDecoder(2);
    EXPECT_EQ(Input.Decoder()->thread_count, 2);

    std::FILE* Null = std::fopen("/dev/null", "w");
    ASSERT_TRUE(Null);
    MediaInput Narrow(Limits);
    ASSERT_TRUE(Narrow.Open(Folder / "clip.ts"));
    ASSERT_TRUE(Narrow.OpenDecoder(1));
    StatsRunOptions Options;
    Options.How = StatsRunOptions::Way::Sequential;
    EXPECT_EQ(RunStats(Narrow, Null, Options).FramesWritten, 5);
    EXPECT_EQ(Narrow.Decoder()->thread_count, 3);
    std::fclose(Null);
}
