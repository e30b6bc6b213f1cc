// The probe's "-show_format -show_streams" answer on real containers and on bad input.
#include "ProbeOutput.h"
#include "SafeText.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Makes small clips with ffmpeg in a temporary folder, runs the probe on them and checks the text
// it prints. A table of containers gives, for each clip, the ffmpeg arguments and the frame count
// and duration expected; the basic answer is checked against these, and the frames run against the
// same count. Two further tests cover tags that try to pass for output lines, and inputs without
// usable video, where both runs must fail.
struct Container {
    // Also the last ffmpeg argument, so its extension chooses the container.
    const char* Name;
    std::vector<std::string> Arguments;  // ffmpeg arguments after the inputs
    int Frames;
    // In seconds. Divided by Frames it gives the expected frame duration, so the two must agree:
    // 30 frames at 30000/1001 last 1.001 s, not 1.
    double Duration;
};

const std::vector<std::string> Video25 = {"-f", "lavfi", "-i",
                                          "testsrc=size=320x240:rate=25:duration=1"};
const std::vector<std::string> Sd25 = {"-f", "lavfi", "-i",
                                       "testsrc=size=720x576:rate=25:duration=1"};
const std::vector<std::string> Ntsc = {"-f", "lavfi", "-i",
                                       "testsrc=size=720x480:rate=30000/1001:duration=1"};
// Joined ahead of the picture input, which makes it input 0 in the -map arguments.
const std::vector<std::string> Tone = {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=1"};

// A is taken by value, so the shared constants stay unchanged when they are passed in and calls
// can be nested.
std::vector<std::string> Join(std::vector<std::string> A, const std::vector<std::string>& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// Each container is made with an audio stream first where it can hold one, so that the
// video stream must be put first by the probe.
const std::vector<Container>& Containers()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Container> All = {
        {"clip.mkv",
         Join(Join(Tone, Video25), {"-map", "0:a", "-map", "1:v", "-c:v", "ffv1", "-c:a", "flac"}),
         25, 1.0},
        {"clip.mov",
         Join(Join(Tone, Video25),
              {"-map", "0:a", "-map", "1:v", "-c:v", "mjpeg", "-c:a", "pcm_s16le"}),
         25, 1.0},
        {"clip.mp4", Join(Video25, {"-c:v", "libx264", "-bf", "2", "-g", "10"}), 25, 1.0},
        {"fragmented.mp4",
         Join(Video25, {"-c:v", "libx264", "-g", "5", "-movflags", "frag_keyframe+empty_moov"}), 25,
         1.0},
        {"clip.avi",
         Join(Join(Tone, Video25),
              {"-map", "0:a", "-map", "1:v", "-c:v", "ffv1", "-c:a", "pcm_s16le"}),
         25, 1.0},
        {"clip.mxf", Join(Sd25, {"-c:v", "mpeg2video", "-b:v", "5M", "-pix_fmt", "yuv422p"}), 25,
         1.0},
        {"clip.dv", Join(Ntsc, {"-c:v", "dvvideo", "-pix_fmt", "yuv411p"}), 30, 1.001},
        {"clip.ts", Join(Sd25, {"-c:v", "mpeg2video", "-b:v", "5M"}), 25, 1.0},
    };
    return All;
}

bool HasStreamBefore(const std::string& Output, const std::string& Type)
{
    // The newline in the search text makes the whole value match. Without a stream of Type the
    // answer is false, so clips without sound pass; without a video stream the position is npos
    // and any stream of Type counts as before it.
    const size_t Video = Output.find("codec_type=video\n");
    const size_t Other = Output.find("codec_type=" + Type + "\n");
    return Other != std::string::npos && Other < Video;
}

}  // namespace

TEST(ProbeBasicInfo, GivesTheExactFrameCountAndDurationOfTheVideoStreamFirst)
{
    TempFolder Folder;
    for (const Container& C : Containers()) {
        SCOPED_TRACE(C.Name);
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), Join(C.Arguments, {C.Name})));
        const ProcessResult R = ProbeBasicInfo(Folder.Path(), C.Name);
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_EQ(FirstValue(R.Out, "nb_frames"), std::to_string(C.Frames));
        const std::string Duration = FirstValue(R.Out, "duration");
        // Stops here when the value has no decimal point, before std::stod, which throws on text
        // that is not a number.
        ASSERT_NE(Duration.find('.'), std::string::npos) << Duration;
        EXPECT_NEAR(std::stod(Duration), C.Duration, 0.05);
        // The frame duration every reader of the records goes by, after the duration.
        EXPECT_NEAR(std::stod(FirstValue(R.Out, "frame_duration")), C.Duration / C.Frames, 1e-6);
        // "duration=" is also found inside "frame_duration=", six characters in. Were
        // frame_duration printed first, the second search would land within it and give the larger
        // position, so the check would fail.
        EXPECT_GT(R.Out.find("frame_duration="), R.Out.find("duration="));
        EXPECT_FALSE(HasStreamBefore(R.Out, "audio"));
        EXPECT_EQ(R.Out.compare(0, 9, "[STREAM]\n"), 0);
        EXPECT_EQ(R.Out.back(), '\n');
        EXPECT_NE(R.Out.find("[FORMAT]\nfilename=" + std::string(C.Name) + "\n"),
                  std::string::npos);

        // The frames run gives one record per counted frame, the first at time 0.
        const ProcessResult F = ProbeFrames(Folder.Path(), C.Name);
        ASSERT_EQ(F.ExitCode, 0) << F.Err;
        const auto Records = ParseRecords(F.Out);
        // Has to stop the test on a mismatch, since front() below needs at least one record.
        ASSERT_EQ(Records.size(), size_t(C.Frames));
        // Field 6 of a record is its time in seconds.
        EXPECT_NEAR(std::stod(Records.front()[6]), 0.0, 1e-9);
        // Times must rise strictly, also for clip.mp4, whose B-frames are stored in another order
        // than they are shown.
        for (size_t I = 1; I < Records.size(); ++I)
            EXPECT_GT(std::stod(Records[I][6]), std::stod(Records[I - 1][6]));
    }
}

TEST(ProbeBasicInfo, OutputIsUtf8OnOneLinePerKeyWhateverTheTagsHold)
{
    TempFolder Folder;
    // Holds bytes that are not UTF-8, then line breaks followed by text shaped like the probe's
    // own keys.
    const std::string Title = "bad \xFF\xFE bytes\nnb_frames=999\nduration=999";
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), Join(Video25, {"-c:v", "ffv1", "-metadata",
                                                             "title=" + Title, "tagged.mkv"})));
    const ProcessResult R = ProbeBasicInfo(Folder.Path(), "tagged.mkv");
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // SafeText changes whatever is not clean text, so a line it returns unchanged has nothing to
    // mend. The split comes first because SafeText would also rewrite the line breaks.
    for (const std::string& Line : SplitText(R.Out, '\n'))  // valid UTF-8, no control bytes
        EXPECT_EQ(SafeText(Line), Line);
    EXPECT_EQ(FirstValue(R.Out, "nb_frames"), "25");
    // Looks through the whole output, as FirstValue would miss a false line that came after the
    // true one.
    EXPECT_EQ(R.Out.find("\nnb_frames=999"), std::string::npos);
}

TEST(ProbeBasicInfo, BadInputFailsWithAMessageAndNoFrameCount)
{
    TempFolder Folder;
    std::ofstream(Folder / "empty.mov").close();
    // The temporary stream is destroyed at the end of the statement, which writes the text out
    // before the probe reads the file.
    std::ofstream(Folder / "text.mov") << "not a video at all\n";
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), Join(Tone, {"tone.wav"})));
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), Join(Tone, {"tone.mkv"})));
    // missing.mkv is never created, and the two tone files are valid media with sound but no
    // picture.
    for (const char* Name : {"missing.mkv", "empty.mov", "text.mov", "tone.wav", "tone.mkv"}) {
        SCOPED_TRACE(Name);
        const ProcessResult R = ProbeBasicInfo(Folder.Path(), Name);
        EXPECT_NE(R.ExitCode, 0);
        EXPECT_NE(R.Err.find(Name), std::string::npos) << R.Err;
        // Only the frame count is ruled out here, while the frames run below must print nothing at
        // all.
        EXPECT_EQ(R.Out.find("nb_frames="), std::string::npos);

        const ProcessResult F = ProbeFrames(Folder.Path(), Name);
        EXPECT_NE(F.ExitCode, 0);
        EXPECT_FALSE(F.Err.empty());
        EXPECT_TRUE(F.Out.empty());
    }
}
