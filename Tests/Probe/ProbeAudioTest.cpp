// The probe's sound against Debian's ffmpeg filters over the same decoded samples (astats,
// ebur128, aphasemeter), on the sound's codecs and containers; and on files hard to measure:
// many channels, one sample a frame, a high rate, samples that are not numbers, a file of
// sound alone, damaged packets and a codec without a decoder. Each has a clear outcome; what
// cannot be decoded is never written as silence.
#include "AudioMeasures.h"
#include "FileBytes.h"
#include "FilterNameEscape.h"
#include "ProbeOutput.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

// What a frames run with the sound printed, line by line.
struct SoundRun {
    ProcessResult Run;
    std::vector<AudioStreamInfo> Streams;
    std::vector<std::vector<std::string>> Frames;  // each frame's audio fields
    std::vector<AudioStreamSummary> Summaries;
    std::string Records;  // every other line
};

SoundRun ProbeSound(const std::string& Folder, const std::string& Name)
{
    SoundRun R;
    R.Run =
        RunProcess(ProbePath,
                   {"-f", "lavfi",
                    "movie=" + EscapeFilterName(Name) + ",values=stat=tout|vrep|rang|head|audio",
                    "-show_frames", "-of", "csv"},
                   Folder);
    for (const std::string& Line : SplitText(R.Run.Out, '\n')) {
        int K = 0;
        AudioStreamInfo Stream;
        AudioStreamSummary Summary;
        if (ReadAudioStreamLine(Line, K, Stream)) {
            R.Streams.push_back(Stream);
        } else if (ReadAudioSummaryLine(Line, K, Summary)) {
            R.Summaries.push_back(Summary);
        } else if (Line.compare(0, 6, "audio,") == 0) {
            std::vector<std::string> Fields = SplitText(Line, ',');
            Fields.erase(Fields.begin());
            R.Frames.push_back(Fields);
        } else if (!Line.empty()) {
            R.Records += Line + '\n';
        }
    }
    return R;
}

// Seconds of a picture and the sound of the first input, both of Seconds.
std::vector<std::string> WithPicture(std::vector<std::string> Sound, const std::string& Seconds,
                                     const std::vector<std::string>& Encode)
{
    for (const std::string& A : {std::string("-f"), std::string("lavfi"), std::string("-i"),
                                 "testsrc2=size=64x48:rate=25:duration=" + Seconds,
                                 std::string("-c:v"), std::string("ffv1")})
        Sound.push_back(A);
    Sound.insert(Sound.end(), Encode.begin(), Encode.end());
    return Sound;
}

std::string Tones(int Channels)
{
    std::string Expression;
    for (int C = 0; C < Channels; ++C)
        Expression +=
            (C ? "|" : "") + std::string("0.5*sin(2*PI*") + std::to_string(200 + 50 * C) + "*t)";
    return Expression;
}

// Mono float samples, one second at 48 kHz, among them two NaNs in a row (samples 10000 and
// 10001, in the interval of picture 5), +inf (20000, picture 10) and -inf (30000, picture 15).
void WriteNonFinite(const std::string& Path)
{
    std::vector<float> Samples(48000);
    for (size_t I = 0; I < Samples.size(); ++I)
        Samples[I] = float(0.25 * std::sin(2 * M_PI * 440 * double(I) / 48000));
    Samples[10000] = Samples[10001] = std::numeric_limits<float>::quiet_NaN();
    Samples[20000] = std::numeric_limits<float>::infinity();
    Samples[30000] = -std::numeric_limits<float>::infinity();
    std::string Bytes(Samples.size() * sizeof(float), '\0');
    std::memcpy(Bytes.data(), Samples.data(), Bytes.size());
    WriteFileBytes(Path, Bytes);
}

// Zeroes the AC-3 frames Begin to End (not included) of a mono 48 kHz stream at its default
// rate (384 bytes a frame, each starting with its sync word), as a dropout of the tape's sound.
void ZeroAc3Frames(const std::string& Path, int Begin, int End)
{
    constexpr size_t FrameBytes = 384;
    std::string Bytes = ReadFileBytes(Path);
    int Index = 0;
    for (size_t At = Bytes.find("\x0b\x77"); At != std::string::npos && Index < End;
         At = Bytes.find("\x0b\x77", At + FrameBytes), ++Index)
        if (Index >= Begin)
            std::fill_n(Bytes.begin() + long(At), FrameBytes, '\0');
    ASSERT_EQ(Index, End);
    WriteFileBytes(Path, Bytes);
}

// The frames whose first audio field (A1PEAK) is empty: not measured.
size_t NotMeasured(const SoundRun& R)
{
    size_t Count = 0;
    for (const auto& F : R.Frames)
        Count += F.empty() || F[0].empty();
    return Count;
}

double Number(const std::string& Text)
{
    return Text.empty() ? std::numeric_limits<double>::quiet_NaN() : std::stod(Text);
}

// A reference tag as a number; NaN when the frame has none.
double Tag(const TimedTags& Frame, const std::string& Name)
{
    const auto It = Frame.Tags.find(Name);
    return It == Frame.Tags.end() ? std::numeric_limits<double>::quiet_NaN() : Number(It->second);
}

// How long before the picture's first frame the sound starts in Name (negative: after it), in
// samples at 48 kHz, as Debian's ffprobe gives the streams' start times.
long SoundLead(const std::string& Folder, const std::string& Name)
{
    const ProcessResult R = RunProcess(
        "/usr/bin/ffprobe",
        {"-v", "error", "-show_entries", "stream=codec_type,start_time", "-of", "csv=p=0", Name},
        Folder);
    double Video = 0, Audio = 0;
    for (const std::string& Line : SplitText(R.Out, '\n')) {
        const std::vector<std::string> Fields = SplitText(Line, ',');
        if (Fields.size() == 2)
            (Fields[0] == "video" ? Video : Audio) = std::stod(Fields[1]);
    }
    return std::lround((Video - Audio) * 48000);
}

}  // namespace

// One stereo stream of 48 kHz beside 25 pictures a second, so that a frame's interval holds
// 1920 samples: Debian's ffmpeg regroups the decoded samples into frames of 1920 for astats
// (reset every frame) and aphasemeter, and ebur128 gives the momentary loudness of the 400 ms
// that end at each 100 ms, which is a picture's end every fifth picture. The tones swell and
// drift in phase, so that a frame taken for its neighbour shows.
TEST(ProbeAudio, AgreesWithFfmpegFiltersOnEveryCodec)
{
    const std::vector<std::string> Sound = {
        "-f", "lavfi", "-i",
        "aevalsrc=0.5*(0.6+0.4*sin(2*PI*1.3*t))*sin(2*PI*440*t)+0.01|"
        "0.3*sin(2*PI*440*t+PI*t)-0.02:s=48000:d=2"};
    const struct {
        const char* Name;
        std::vector<std::string> Make;
    } Clips[] = {
        {"pcm.mov", WithPicture(Sound, "2", {"-c:a", "pcm_s24le"})},
        {"pcm.mxf", WithPicture(Sound, "2", {"-c:v", "mpeg2video", "-c:a", "pcm_s24le"})},
        {"ac3.mkv", WithPicture(Sound, "2", {"-c:a", "ac3"})},
        {"aac.mov", WithPicture(Sound, "2", {"-c:a", "aac"})},
        {"dv.dv",
         {"-f", "lavfi", "-i", Sound[3], "-f", "lavfi", "-i",
          "testsrc2=size=720x576:rate=25:duration=2", "-vf", "format=yuv420p", "-c:v", "dvvideo",
          "-c:a", "pcm_s16le", "-f", "dv"}},
    };
    TempFolder Folder;
    for (const auto& C : Clips) {
        SCOPED_TRACE(C.Name);
        std::vector<std::string> Make = C.Make;
        Make.push_back(C.Name);
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), Make));
        const SoundRun R = ProbeSound(Folder.Path(), C.Name);
        ASSERT_EQ(R.Run.ExitCode, 0) << R.Run.Err;
        ASSERT_EQ(R.Summaries.size(), 1u);
        ASSERT_EQ(R.Frames.size(), 50u);
        // The reference starts where the records' time does.
        const long Lead = SoundLead(Folder.Path(), C.Name);
        ASSERT_GE(Lead, 0);
        EXPECT_NEAR(R.Summaries[0].Start, -double(Lead) / 48000, 1e-6);
        AudioLayout Layout;
        Layout.Streams = R.Streams;
        const size_t Loud = size_t(AudioLoudColumn(Layout, 0));

        const std::string Whole = "amovie=" + std::string(C.Name);
        const std::string Movie =
            Whole + ",atrim=start_sample=" + std::to_string(Lead) + ",asetpts=PTS-STARTPTS";
        const std::vector<TimedTags> Levels =
            TimedFrameTagsOf(Folder.Path(),
                             Movie + ",aformat=sample_fmts=fltp,asetnsamples=n=1920:p=0,"
                                     "astats=metadata=1:reset=1,aphasemeter=video=0",
                             "");
        ASSERT_GE(Levels.size(), 50u);
        for (const TimedTags& L : Levels) {
            const long N = std::lround(L.Time * 25);
            if (N >= 50)
                continue;
            SCOPED_TRACE(N);
            const std::vector<std::string>& F = R.Frames[size_t(N)];
            for (int Channel = 1; Channel <= 2; ++Channel) {
                const std::string Prefix = "astats." + std::to_string(Channel) + ".";
                auto Value = [&](AudioChannelMeasure M) {
                    return Number(F[size_t(AudioChannelColumn(Channel, M))]);
                };
                EXPECT_NEAR(Value(Audio_PEAK), Tag(L, Prefix + "Peak_level"), 0.1);
                EXPECT_NEAR(Value(Audio_RMS), Tag(L, Prefix + "RMS_level"), 0.1);
                EXPECT_NEAR(Value(Audio_DC), Tag(L, Prefix + "DC_offset"), 1e-4);
            }
            EXPECT_NEAR(Number(F[size_t(AudioPhaseColumn(Layout, 0))]), Tag(L, "aphasemeter.phase"),
                        0.02);
        }

        // ebur128 takes 100 ms a frame, each tagged with the 400 ms that end with it, and
        // gives none before 400 ms; every other one ends where a picture does.
        const std::vector<TimedTags> Loudness =
            TimedFrameTagsOf(Folder.Path(), Movie + ",ebur128=metadata=1", "r128.");
        ASSERT_GE(Loudness.size(), 20u);
        int Compared = 0;
        for (const TimedTags& L : Loudness) {
            const double End = (L.Time + 0.1) * 25;  // the pictures up to the block's end
            const long Pictures = std::lround(End);
            if (L.Time < 0.3 || Pictures > 50 || std::fabs(End - double(Pictures)) > 1e-6)
                continue;
            SCOPED_TRACE(Pictures - 1);
            EXPECT_NEAR(Number(R.Frames[size_t(Pictures - 1)][Loud]), Tag(L, "M"), 0.2);
            ++Compared;
        }
        EXPECT_EQ(Compared, 9);
        // Over the whole stream, as the probe's summary: the last frame that ends a block (a
        // lossy codec's last frame may end before the next).
        double Integrated = std::numeric_limits<double>::quiet_NaN();
        for (const TimedTags& L :
             TimedFrameTagsOf(Folder.Path(), Whole + ",ebur128=metadata=1", "r128."))
            if (L.Tags.count("I"))
                Integrated = Tag(L, "I");
        EXPECT_NEAR(R.Summaries[0].Integrated, Integrated, 0.1);
    }
}

TEST(ProbeAudio, HardFilesHaveAClearOutcome)
{
    TempFolder Folder;
    WriteNonFinite(Folder / "nonfinite.f32");
    const std::vector<std::string> Sine = {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=2"};
    const struct {
        const char* Name;
        std::vector<std::string> Make;
        int Channels;  // of the first stream
        int Rate;
        std::function<void(const std::string&)> Damage;
        std::function<void(const SoundRun&)> Check;
    } Cases[] = {
        {"8 channels.mov", WithPicture(Sine, "2", {"-ac", "8", "-c:a", "pcm_s24le"}), 8, 48000,
         nullptr, [](const SoundRun& R) { EXPECT_EQ(R.Streams[0].Layout, "7.1"); }},
        {"16 channels.mkv",
         WithPicture({"-f", "lavfi", "-i", "aevalsrc=" + Tones(16) + ":s=48000:d=2"}, "2",
                     {"-c:a", "pcm_s16le"}),
         16, 48000, nullptr, nullptr},
        {"one sample a frame.mkv",
         WithPicture({"-f", "lavfi", "-i", "aevalsrc=" + Tones(2) + ":s=25:d=2"}, "2",
                     {"-c:a", "pcm_s16le"}),
         2, 25, nullptr, nullptr},
        {"384 kHz.mov",
         WithPicture({"-f", "lavfi", "-i", "sine=f=1000:r=384000:d=2"}, "2", {"-c:a", "pcm_s24le"}),
         1, 384000, nullptr, nullptr},
        {"non-finite.mkv",
         WithPicture({"-f", "f32le", "-ar", "48000", "-ac", "1", "-i", "nonfinite.f32"}, "1",
                     {"-c:a", "pcm_f32le"}),
         1, 48000, nullptr,
         [](const SoundRun& R) {
             EXPECT_EQ(R.Summaries[0].Samples, 48000);
             EXPECT_EQ(R.Summaries[0].NonFinite, 4);
             EXPECT_EQ(R.Summaries[0].ChannelPeak[0], 0);
             EXPECT_TRUE(std::isfinite(R.Summaries[0].Integrated));
             // Measured as full scale: the NaNs a clipped run of two, the others one sample.
             for (size_t F = 0; F < R.Frames.size(); ++F) {
                 SCOPED_TRACE(F);
                 const bool Full = F == 5 || F == 10 || F == 15;
                 for (const std::string& Value : R.Frames[F])
                     EXPECT_TRUE(std::isfinite(Number(Value))) << Value;
                 EXPECT_NEAR(Number(R.Frames[F][Audio_PEAK]), Full ? 0 : -12.04, 0.01);
                 EXPECT_EQ(Number(R.Frames[F][Audio_CLIP]), F == 5 ? 2 : 0);
             }
         }},
        {"damaged ac3.mkv", WithPicture(Sine, "2", {"-c:a", "ac3"}), 1, 48000,
         [](const std::string& Path) { ZeroAc3Frames(Path, 20, 30); },
         [](const SoundRun& R) {
             // The parser takes the zeroed frames as one packet.
             EXPECT_GE(R.Summaries[0].Undecoded, 1);
             // Ten AC-3 frames of 32 ms: at least six pictures' intervals without sound,
             // none among the first ten.
             EXPECT_GE(NotMeasured(R), 6u);
             for (size_t F = 0; F < 10; ++F)
                 EXPECT_FALSE(R.Frames[F][0].empty()) << F;
         }},
        {"no decoder.mkv", WithPicture(Sine, "2", {"-c:a", "ac3"}), 1, 48000,
         [](const std::string& Path) {
             std::string Bytes = ReadFileBytes(Path);
             const size_t At = Bytes.find("A_AC3");
             ASSERT_NE(At, std::string::npos);
             Bytes[At + 2] = 'X';
             WriteFileBytes(Path, Bytes);
         },
         [](const SoundRun& R) {
             EXPECT_EQ(NotMeasured(R), R.Frames.size());
             EXPECT_NE(R.Summaries[0].Error.find("no decoder"), std::string::npos);
             EXPECT_EQ(R.Summaries[0].Samples, 0);
         }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<std::string> Make = C.Make;
        Make.push_back(C.Name);
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), Make));
        if (C.Damage)
            C.Damage(Folder / C.Name);
        const SoundRun R = ProbeSound(Folder.Path(), C.Name);
        ASSERT_EQ(R.Run.ExitCode, 0) << R.Run.Err;
        ASSERT_EQ(R.Streams.size(), 1u);
        ASSERT_EQ(R.Summaries.size(), 1u);
        EXPECT_EQ(R.Streams[0].Channels, C.Channels);
        EXPECT_EQ(R.Streams[0].SampleRate, C.Rate);
        AudioLayout Layout;
        Layout.Streams = R.Streams;
        const size_t Records = size_t(std::count(R.Records.begin(), R.Records.end(), '\n'));
        ASSERT_EQ(R.Frames.size(), Records);
        for (const auto& F : R.Frames)
            ASSERT_EQ(F.size(), size_t(Layout.ColumnCount()));
        // Without the sound asked, the same records.
        EXPECT_EQ(ProbeFrames(Folder.Path(), C.Name).Out, R.Records);
        if (!C.Damage) {  // the sound covers the picture: every frame measured
            EXPECT_EQ(NotMeasured(R), 0u);
        }
        if (C.Check)
            C.Check(R);
    }
}

// A stream whose rate changes (MPEG-TS keeps MP2 at 44.1 and then 48 kHz in one stream, when
// two pieces are joined): every frame measured, and the summary's integrated loudness over
// both pieces, as ebur128's over the whole sound brought to 48 kHz; the louder piece alone
// would read 1.5 LU louder.
TEST(ProbeAudio, ARateChangeIsMeasuredAsOneStream)
{
    TempFolder Folder;
    const struct {
        const char* Name;
        int Rate;
        double Level;
    } Pieces[] = {{"44k.ts", 44100, 0.5}, {"48k.ts", 48000, 0.25}};
    std::string List;
    for (const auto& P : Pieces) {
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                                   {"-f", "lavfi", "-i",
                                    "aevalsrc=" + std::to_string(P.Level) +
                                        "*sin(2*PI*440*t):s=" + std::to_string(P.Rate) + ":d=4",
                                    "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=4",
                                    "-c:v", "mpeg2video", "-c:a", "mp2", "-b:a", "256k", P.Name}));
        List += "file " + std::string(P.Name) + "\n";
    }
    WriteFileBytes(Folder / "pieces.txt", List);
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "concat", "-i", "pieces.txt", "-c", "copy", "joined.ts"}));
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), {"-i", "joined.ts", "-vn", "-af", "aresample=48000",
                                               "-c:a", "pcm_f32le", "joined.wav"}));

    const SoundRun R = ProbeSound(Folder.Path(), "joined.ts");
    ASSERT_EQ(R.Run.ExitCode, 0) << R.Run.Err;
    ASSERT_EQ(R.Summaries.size(), 1u);
    EXPECT_EQ(R.Streams[0].SampleRate, 44100);
    EXPECT_EQ(R.Frames.size(), 200u);
    EXPECT_EQ(NotMeasured(R), 0u);
    EXPECT_NEAR(double(R.Summaries[0].Samples), 4 * 44100 + 4 * 48000, 2 * 1152);
    double Integrated = std::numeric_limits<double>::quiet_NaN();
    for (const TimedTags& L :
         TimedFrameTagsOf(Folder.Path(), "amovie=joined.wav,ebur128=metadata=1", "r128."))
        if (L.Tags.count("I"))
            Integrated = Tag(L, "I");
    EXPECT_NEAR(R.Summaries[0].Integrated, Integrated, 0.15);
}

// A file of sound alone is refused as a video, as without the sound; a video without sound
// gives its records alone.
TEST(ProbeAudio, SoundAloneIsRefusedAndAPictureAloneHasNoSoundLines)
{
    TempFolder Folder;
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), {"-f", "lavfi", "-i", "sine=r=48000:d=1", "-c:a",
                                               "pcm_s16le", "sound.mkv"}));
    const SoundRun Sound = ProbeSound(Folder.Path(), "sound.mkv");
    EXPECT_NE(Sound.Run.ExitCode, 0);
    EXPECT_EQ(Sound.Run.Out, "");
    EXPECT_NE(Sound.Run.Err.find("no video stream"), std::string::npos) << Sound.Run.Err;

    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1",
                                "-c:v", "ffv1", "picture.mkv"}));
    const SoundRun Picture = ProbeSound(Folder.Path(), "picture.mkv");
    EXPECT_EQ(Picture.Run.ExitCode, 0);
    EXPECT_EQ(Picture.Run.Out, ProbeFrames(Folder.Path(), "picture.mkv").Out);
}
