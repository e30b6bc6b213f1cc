// The bounds a MediaInput can be given (the fuzz targets rely on them): a picture larger than
// MaxPixels is not decoded (the decoder may refuse to open or refuse each picture), one of
// exactly MaxPixels is, by the input's own decoder and by the segment decoders alike.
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
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), {"-f", "lavfi", "-i",
                                               "testsrc=size=64x48:rate=25:duration=0.12",
                                               "-c:v", "mjpeg", "clip.mkv"}));
    std::FILE* Null = std::fopen("/dev/null", "w");
    ASSERT_TRUE(Null);
    const struct {
        int64_t MaxPixels;
        long long Frames;
    } Cases[] = {{0, 3}, {64 * 48, 3}, {64 * 48 - 1, 0}};
    using Way = StatsRunOptions::Way;
    for (const Way How : {Way::Sequential, Way::Segmented}) {
        for (const auto& Case : Cases) {
            MediaInputLimits Limits;
            Limits.DecoderThreads = 1;
            Limits.MaxPixels = Case.MaxPixels;
            MediaInput Input(Limits);
            ASSERT_TRUE(Input.Open(Folder / "clip.mkv")) << Input.Error();
            StatsRunOptions Options;
            Options.How = How;
            Options.Threads = 1;
            Options.Workers = 2;
            Options.DecoderThreads = 1;
            Options.MinSegmentPackets = 1;
            const long long Frames =
                Input.OpenDecoder() ? RunStats(Input, Null, Options).FramesWritten : 0;
            EXPECT_EQ(Frames, Case.Frames) << int(How) << " " << Case.MaxPixels;
        }
    }
    std::fclose(Null);
}
