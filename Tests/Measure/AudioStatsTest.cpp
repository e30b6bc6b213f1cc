// AudioMeter and PairPhase: levels, clipped runs and samples that are not finite on samples
// written here, and every measure against Debian's ffmpeg (astats with its metadata reset on
// each frame, ebur128, aphasemeter) over the same samples of clips its ffmpeg makes.
#include "AudioStats.h"

#include "FfmpegReference.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Planes = std::vector<std::vector<float>>;

constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// A meter's run over samples: each frame's values and the phase of the first two channels.
struct Metered {
    std::vector<AudioMeter::Frame> Frames;
    // One value per frame, or empty when there are fewer than two channels.
    std::vector<double> Phase;
    AudioMeter::Totals Totals;
};

// Feeds Samples in frames of FrameLength, each frame in two Adds of unequal lengths, so that
// runs, filters and windows go on across the Adds as across the frames.
Metered Measure(const Planes& Samples, int Rate, const std::vector<double>& Weights,
                size_t FrameLength, float FullScale = 1)
{
    AudioMeter Meter(int(Samples.size()), Rate, Weights, FullScale);
    Metered M;
    // The first channel's length stands for all, so the planes must be equally long and there must
    // be at least one. FrameLength must not be 0, or the loop below would never advance.
    const size_t Length = Samples[0].size();
    for (size_t At = 0; At < Length; At += FrameLength) {
        const size_t End = std::min(At + FrameLength, Length);
        // A frame of 1920 is added as 640 and 1280 samples. A frame of one sample gives an empty
        // first Add and then an Add of one.
        const size_t Split = At + (End - At) / 3;
        for (const auto& [From, To] : {std::pair{At, Split}, std::pair{Split, End}}) {
            std::vector<const float*> P;
            for (const std::vector<float>& Channel : Samples)
                P.push_back(Channel.data() + From);
            Meter.Add(P.data(), To - From);
        }
        // The phase is taken from the samples the meter holds for the current frame, so it has to
        // be read before EndFrame closes that frame. The last frame may be short, hence End - At
        // and not FrameLength.
        if (Samples.size() >= 2)
            M.Phase.push_back(
                PairPhase(Meter.FrameSamples(0).data(), Meter.FrameSamples(1).data(), End - At));
        M.Frames.push_back(Meter.EndFrame());
    }
    M.Totals = Meter.Summary();
    return M;
}

// For amplitudes, so 0.5 gives -6.02. Zero would give minus infinity, which is why the silent
// cases expect AudioFloorDb instead.
double Db(double Linear)
{
    return 20 * std::log10(Linear);
}

// ---------------------------------------------------------------------------------------------
// Samples written here.

struct LevelsCase {
    const char* Name;
    std::vector<float> Samples;
    float FullScale;
    // Peak and Rms are in dB, Clipped is a number of samples, and Dc is the plain mean of the
    // samples, not in dB.
    double Peak, Rms, Clipped, Dc;
    long long NonFinite;
};

TEST(AudioMeter, LevelsOfOneFrameAddedInTwoPartsSplitAnywhere)
{
    // The largest positive 16-bit code falls one step short of 1 while the negative end reaches
    // -1, so clipping at both ends can only be seen with this as the full scale.
    const float Int16Full = 32767.0f / 32768.0f;
    // In the case with runs, 1, 1 and then -1, -1, -1, 1 make 2 + 4 = 6 clipped samples: a change
    // of sign does not end a run, and the two lone full-scale samples add nothing. In the case
    // that is not finite, NaN counts as +1 and each infinity as 1 with its sign, so the mean is (1
    // + 0 - 1 - 1 + 1) / 5 = 0 and four fifths of the power of full scale remain. In the 16-bit
    // case the peak is 0 dB by FullScale, but Rms and Dc stay relative to 1.
    const std::vector<LevelsCase> Cases = {
        {"digital silence", {0, 0, 0, 0}, 1, AudioFloorDb, AudioFloorDb, 0, 0, 0},
        {"square at half scale", {0.5f, -0.5f, 0.5f, -0.5f}, 1, Db(0.5), Db(0.5), 0, 0, 0},
        {"offset", {0.25f, 0.25f, 0.25f, 0.25f}, 1, Db(0.25), Db(0.25), 0, 0.25, 0},
        {"runs of 2 and 4 clipped, single samples not",
         {1, 1, 0.5f, 1, 0.2f, -1, -1, -1, 1, 0, -1},
         1,
         0,
         10 * std::log10(8.0 / 11 + (0.25 + 0.04) / 11),
         6,
         (4.7 - 4) / 11,
         0},
        {"not finite as full scale",
         {Nan, 0, -Inf, -Inf, Inf},
         1,
         0,
         10 * std::log10(0.8),
         3,
         0,
         4},
        {"16-bit full scale",
         {Int16Full, Int16Full, -1, 0.5f},
         Int16Full,
         0,
         10 * std::log10((2 * Int16Full * Int16Full + 1 + 0.25) / 4),
         3,
         (2 * Int16Full - 1 + 0.5) / 4,
         0},
    };
    for (const LevelsCase& Case : Cases)
        for (size_t Split = 0; Split <= Case.Samples.size(); ++Split) {
            SCOPED_TRACE(std::string(Case.Name) + ", split at " + std::to_string(Split));
            // A new meter for each split, so that the summary read below covers this one frame and
            // no run is carried over from the split before.
            AudioMeter Meter(1, 48000, {1}, Case.FullScale);
            const float* First = Case.Samples.data();
            // At the last split this points one past the end and goes with a count of 0, as the
            // first split gives the first Add nothing. An empty Add must change no value.
            const float* Second = First + Split;
            Meter.Add(&First, Split);
            Meter.Add(&Second, Case.Samples.size() - Split);
            // Copied into a vector of its own, since it is checked only after EndFrame has closed
            // the frame.
            const std::vector<float> Kept = Meter.FrameSamples(0);
            const AudioMeter::Frame F = Meter.EndFrame();
            ASSERT_EQ(F.Samples, Case.Samples.size());
            EXPECT_NEAR(F.Channels[0].Peak, Case.Peak, 1e-4);
            EXPECT_NEAR(F.Channels[0].Rms, Case.Rms, 1e-4);
            EXPECT_EQ(F.Channels[0].Clipped, Case.Clipped);
            EXPECT_NEAR(F.Channels[0].Dc, Case.Dc, 1e-6);
            EXPECT_EQ(Meter.Summary().NonFinite, Case.NonFinite);
            EXPECT_TRUE(std::all_of(Kept.begin(), Kept.end(), [](float V) {
                return std::isfinite(V);
            })) << "the pairs' phase is measured on the samples as measured";
        }
}

// A run that crosses the end of a frame counts in the frame of its second sample, both samples
// there; a frame without samples holds no values, and the meter's totals go on over it.
TEST(AudioMeter, FramesOneAfterAnother)
{
    AudioMeter Meter(2, 48000, {1, 1}, 1);
    const std::vector<std::vector<float>> Frames = {{0.5f, 1}, {1, 0.5f}, {}, {0, 0}};
    // The 1 that ends frame 0 is alone when that frame closes, so it counts 0. The 1 that opens
    // frame 1 completes the run, and both samples are counted there, which makes 2 although frame
    // 1 holds only one of them.
    const std::vector<double> Clipped = {0, 2, 0, 0};
    for (size_t I = 0; I < Frames.size(); ++I) {
        SCOPED_TRACE("frame " + std::to_string(I));
        const float* P[2] = {Frames[I].data(), Frames[I].data()};
        Meter.Add(P, Frames[I].size());
        const AudioMeter::Frame F = Meter.EndFrame();
        EXPECT_EQ(F.Samples, Frames[I].size());
        ASSERT_EQ(F.Channels.size(), 2u);
        EXPECT_EQ(F.Channels[1].Clipped, Clipped[I]);
        if (Frames[I].empty()) {
            EXPECT_EQ(F.Channels[0].Peak, AudioFloorDb);
        }
        // A window that is not yet full still gives a value once samples have come, even in the
        // empty third frame; it is NaN only before the first sample, as the next test checks.
        EXPECT_FALSE(std::isnan(F.Momentary));
    }
    const AudioMeter::Totals T = Meter.Summary();
    EXPECT_EQ(T.Samples, 6);
    // The peaks outlive the frames: both channels reached 1, which is 0 dB, and the empty and
    // silent frames after that do not lower them.
    EXPECT_EQ(T.ChannelPeak, (std::vector<double>{0, 0}));
    EXPECT_TRUE(std::isnan(T.Integrated)) << "far shorter than a block of 400 ms";
}

TEST(AudioMeter, BeforeAnySampleAndInDigitalSilence)
{
    AudioMeter Meter(2, 48000, {1, 1}, 1);
    const AudioMeter::Frame Empty = Meter.EndFrame();
    EXPECT_EQ(Empty.Samples, 0u);
    EXPECT_TRUE(std::isnan(Empty.Momentary));
    // A full second, longer than the 400 ms block, so the missing integrated loudness below comes
    // from the gate and not from a lack of samples.
    const std::vector<float> Zeros(48000, 0.0f);
    const float* P[2] = {Zeros.data(), Zeros.data()};
    Meter.Add(P, Zeros.size());
    // Silence reads the floor, while a meter that has had no samples reads NaN; callers can tell
    // the two apart.
    EXPECT_EQ(Meter.EndFrame().Momentary, AudioFloorDb);
    const AudioMeter::Totals T = Meter.Summary();
    EXPECT_TRUE(std::isnan(T.Integrated)) << "silence is below the absolute gate";
    EXPECT_TRUE(std::isnan(T.ChannelIntegrated[0]));
    EXPECT_EQ(T.ChannelPeak[1], AudioFloorDb);
}

struct PhaseCase {
    const char* Name;
    std::vector<float> Left, Right;
    double Phase;
};

TEST(PairPhase, Cases)
{
    // In the last case the first sample is in phase and the second inverted with equal strength,
    // so they cancel to 0. Silence on both sides has no phase of its own and is defined as 1.
    const std::vector<PhaseCase> Cases = {
        {"the same", {0.5f, -0.25f, 0.1f}, {0.5f, -0.25f, 0.1f}, 1},
        {"one inverted", {0.5f, -0.25f, 0.1f}, {-0.5f, 0.25f, -0.1f}, -1},
        {"both silent count as in phase", {0, 0}, {0, 0}, 1},
        {"one silent", {0.5f, 0.5f}, {0, 0}, 0},
        {"half and half", {0.5f, 0.5f}, {0.5f, -0.5f}, 0},
    };
    for (const PhaseCase& Case : Cases)
        EXPECT_NEAR(PairPhase(Case.Left.data(), Case.Right.data(), Case.Left.size()), Case.Phase,
                    1e-9)
            << Case.Name;
    // No samples give NaN, and the null pointers must not be read.
    EXPECT_TRUE(std::isnan(PairPhase(nullptr, nullptr, 0)));
}

std::vector<float> Sine(int Rate, double Seconds, double Frequency, double Amplitude)
{
    std::vector<float> S(size_t(Rate * Seconds));
    // The angle is worked out from the index each time and not summed up step by step, so no
    // rounding error builds up over long tones.
    for (size_t I = 0; I < S.size(); ++I)
        S[I] = float(Amplitude * std::sin(2 * M_PI * Frequency * double(I) / Rate));
    return S;
}

// A 3 kHz tone, on the K-weighting's shelf, at 48 kHz then at 96 kHz: the filters take the new
// rate (with those of 48 kHz it would read about 1.5 LU quieter) and the totals go on.
TEST(AudioMeter, ChangeRateKeepsTheTotals)
{
    AudioMeter Meter(1, 48000, {1}, 1);
    const std::vector<float> At48 = Sine(48000, 2, 3000, 0.25);
    const std::vector<float> At96 = Sine(96000, 2, 3000, 0.25);
    const float* P = At48.data();
    Meter.Add(&P, At48.size());
    // Two seconds as a single frame: the 400 ms window is full and holds nothing but the steady
    // tone, so this value can stand for the integrated loudness as well.
    const double Before = Meter.EndFrame().Momentary;
    Meter.ChangeRate(96000);
    P = At96.data();
    Meter.Add(&P, At96.size());
    const double After = Meter.EndFrame().Momentary;
    EXPECT_NEAR(After, Before, 0.05);
    const AudioMeter::Totals T = Meter.Summary();
    // Samples are counted as they come, whatever their rate: 96000 + 192000 = 288000 for four
    // seconds.
    EXPECT_EQ(T.Samples, 48000 * 2 + 96000 * 2);
    EXPECT_NEAR(T.ChannelPeak[0], Db(0.25), 0.01);
    // The total spans both halves, so it equals the first half's reading only if the second was
    // measured with filters made for 96 kHz.
    EXPECT_NEAR(T.Integrated, Before, 0.05);
    EXPECT_NEAR(T.ChannelIntegrated[0], Before, 0.05);
}

// The same tone at every rate from 8 to 384 kHz, on 1 to 16 channels, down to one sample an Add:
// the same loudness (the K-weighting made for the rate, the window and blocks counted in
// samples), the same levels. The first channel of 16 weighs 0, as an LFE.
TEST(AudioMeter, OneToneAtEveryRateAndChannelCount)
{
    struct Case {
        int Rate, Channels;
        size_t PerAdd;
    };
    const double Reference = [] {
        const std::vector<float> Tone = Sine(48000, 2, 1000, 0.25);
        return Measure({Tone}, 48000, {1}, 1920).Totals.Integrated;
    }();
    // PerAdd is the frame length given to Measure, which still splits each frame in two.
    for (const Case& C : {Case{8000, 1, 1}, Case{44100, 2, 1470}, Case{96000, 6, 4000},
                          Case{384000, 2, 7680}, Case{48000, 16, 1}}) {
        SCOPED_TRACE(std::to_string(C.Rate) + " Hz, " + std::to_string(C.Channels) + " channels, " +
                     std::to_string(C.PerAdd) + " a frame");
        // All channels carry the same tone, so weights that sum to 1 make the whole as loud as the
        // mono reference: 1/6 each for six channels. For 16 the comparison subtracts 1, giving
        // 1/15 each, because the first channel is set to 0 below.
        std::vector<double> Weights(size_t(C.Channels), 1.0 / (C.Channels - (C.Channels == 16)));
        if (C.Channels == 16)
            Weights[0] = 0;
        const Metered M = Measure(Planes(size_t(C.Channels), Sine(C.Rate, 2, 1000, 0.25)), C.Rate,
                                  Weights, C.PerAdd);
        EXPECT_NEAR(M.Totals.Integrated, Reference, 0.05);
        EXPECT_NEAR(M.Frames.back().Momentary, Reference, 0.05);
        // A channel's own loudness leaves its weight out. With 1/15 applied, the last of 16
        // channels would read about 11.8 LU below the reference.
        EXPECT_NEAR(M.Totals.ChannelIntegrated.back(), Reference, 0.05);
        EXPECT_NEAR(M.Totals.ChannelPeak.back(), Db(0.25), 0.01);
        EXPECT_EQ(M.Totals.Samples, C.Rate * 2);
    }
}

// ---------------------------------------------------------------------------------------------
// Against Debian's ffmpeg.

struct ClipCase {
    const char* Name;
    std::string Source;  // lavfi, three seconds
    int Rate;
    // One per channel in the clip's channel order; SetUp also takes the number of channels from
    // its size.
    std::vector<double> Weights;
    size_t FrameLength;  // a whole number of frames in ebur128's step of 100 ms
};

// GoogleTest prints a parameter with this operator, so a failure shows the clip's name instead of
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& Out, const ClipCase& Case)
{
    return Out << Case.Name;
}

// Three seconds of aevalsrc's expressions, one per channel of Layout (their commas escaped).
std::string Eval(const std::string& Expressions, const std::string& Layout, int Rate)
{
    // The d=3 must agree with the length that SetUp asserts, three times the rate. The bars in
    // Expressions separate the channels.
    return "aevalsrc=" + Expressions + ":c=" + Layout + ":s=" + std::to_string(Rate) + ":d=3";
}

// In QuietEndGated48k the first channel drops to 0.003, around -53 dB, which is above the absolute
// gate of -70. When that channel is measured alone, only the relative gate can leave out its quiet
// half. In FivePointOne48k the fourth channel is the LFE, with weight 0, and the two surrounds
// weigh 1.41. The silence in SilenceAndClipping96k lasts 500 ms, long enough to fill a whole 400
// ms window of its channel.
const ClipCase ClipCases[] = {
    {"SineStereo48k",
     Eval("0.5*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t)", "stereo", 48000),
     48000,
     {1, 1},
     1920},
    {"PinkNoiseMono44k", "anoisesrc=r=44100:a=0.5:c=pink:d=3:seed=7", 44100, {1}, 1470},
    {"SilenceAndClipping96k",
     Eval("if(between(t\\,1\\,1.5)\\,0\\,0.4*sin(2*PI*440*t))|clip(1.6*sin(2*PI*300*t)\\,-1\\,1)",
          "stereo", 96000),
     96000,
     {1, 1},
     1920},
    {"InvertedChannel48k",
     Eval("0.3*sin(2*PI*220*t)+0.1*sin(2*PI*3000*t)|-0.3*sin(2*PI*220*t)-0.1*sin(2*PI*3000*t)",
          "stereo", 48000),
     48000,
     {1, 1},
     1920},
    {"HumAndDc48k",
     Eval("0.1+0.05*sin(2*PI*50*t)+0.02*sin(2*PI*150*t)|0.02*sin(2*PI*60*t)-0.05", "stereo", 48000),
     48000,
     {1, 1},
     1920},
    {"QuietEndGated48k",
     Eval("if(lt(t\\,1.5)\\,0.5\\,0.003)*sin(2*PI*1000*t)|0.2*sin(2*PI*700*t)", "stereo", 48000),
     48000,
     {1, 1},
     1920},
    {"FivePointOne48k",
     Eval("0.3*(2*random(0)-1)|0.3*(2*random(1)-1)|0.2*sin(2*PI*500*t)|0.5*sin(2*PI*40*t)|"
          "0.1*sin(2*PI*2000*t)|0.1*sin(2*PI*5000*t)",
          "5.1", 48000),
     48000,
     {1, 1, 1, 0, 1.41, 1.41},
     1920},
};

class AgainstFfmpeg : public testing::TestWithParam<ClipCase> {
protected:
    // Runs anew for every test on every clip. A failed ASSERT here keeps the test's body from
    // running, so the tests can rely on Samples and Result being filled.
    void SetUp() override
    {
        const ClipCase& Case = GetParam();
        ASSERT_TRUE(MakeWithFfmpeg(
            Folder.Path(), {"-f", "lavfi", "-i", Case.Source, "-c:a", "pcm_f32le", "clip.wav"}));
        // Decoded from clip.wav and not made from the source again, so that the meter and ffmpeg's
        // filters, which read clip.wav later, have the same input.
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), {"-i", "clip.wav", "-f", "f32le", "clip.raw"}));
        std::ifstream In(Folder / "clip.raw", std::ios::binary);
        const std::string Bytes((std::istreambuf_iterator<char>(In)), {});
        const size_t Channels = Case.Weights.size();
        const size_t Length = Bytes.size() / sizeof(float) / Channels;
        // Also catches a missing or cut file, which would otherwise give short or empty planes to
        // Measure.
        ASSERT_EQ(Length, size_t(Case.Rate) * 3);
        Samples.assign(Channels, std::vector<float>(Length));
        // The raw samples are interleaved: in stereo, float 5 is sample 5 / 2 = 2 of channel 5 % 2
        // = 1. The bytes are copied as they lie, so this expects a little-endian machine, as f32le
        // is.
        for (size_t I = 0; I < Length * Channels; ++I)
            std::memcpy(&Samples[I % Channels][I / Channels], Bytes.data() + I * sizeof(float),
                        sizeof(float));
        Result = Measure(Samples, Case.Rate, Case.Weights, Case.FrameLength);
    }

    // The tags per frame of Debian's ffprobe for Graph after the clip.
    std::vector<std::map<std::string, std::string>> Tags(const std::string& Graph,
                                                         const std::string& Prefix)
    {
        return FrameTagsOf(Folder.Path(), "amovie=clip.wav," + Graph, Prefix);
    }

    // Kept for the whole test, since Tags reads the clip from it after SetUp.
    TempFolder Folder;
    Planes Samples;
    Metered Result;
};

// A level in dBFS as astats prints it ("-inf" for silence), or as we give it.
void ExpectSameLevel(double Ours, const std::string& Theirs, const char* What)
{
    const double Reference = std::stod(Theirs);
    // Minus infinity cannot be compared within a tolerance, so it has to match our finite floor
    // exactly.
    if (std::isinf(Reference))
        EXPECT_EQ(Ours, AudioFloorDb) << What;
    else
        EXPECT_NEAR(Ours, Reference, 0.1) << What;
}

TEST_P(AgainstFfmpeg, LevelsAsAstatsResetEachFrame)
{
    // asetnsamples cuts the clip at the same places as Measure, and reset=1 starts the statistics
    // afresh on each frame, so entry N on both sides covers the same samples.
    const auto Reference = Tags("asetnsamples=n=" + std::to_string(GetParam().FrameLength) +
                                    ",astats=metadata=1:reset=1",
                                "astats.");
    ASSERT_EQ(Reference.size(), Result.Frames.size());
    for (size_t N = 0; N < Reference.size(); ++N)
        for (size_t C = 0; C < Samples.size(); ++C) {
            SCOPED_TRACE("frame " + std::to_string(N) + ", channel " + std::to_string(C + 1));
            // astats numbers its channels from 1.
            const std::string Key = std::to_string(C + 1) + ".";
            const ChannelValues& V = Result.Frames[N].Channels[C];
            ExpectSameLevel(V.Peak, Reference[N].at(Key + "Peak_level"), "peak");
            ExpectSameLevel(V.Rms, Reference[N].at(Key + "RMS_level"), "RMS");
            EXPECT_NEAR(V.Dc, std::stod(Reference[N].at(Key + "DC_offset")), 1e-4);
        }
}

// ebur128 gives the momentary loudness every 100 ms, over the 400 ms that end there, from the
// first whole window on (before it, and in silence, -120.7).
TEST_P(AgainstFfmpeg, MomentaryAndIntegratedAsEbur128)
{
    const ClipCase& Case = GetParam();
    const auto Reference = Tags("ebur128=metadata=1", "r128.");
    const size_t Step = size_t(Case.Rate) / 10;
    ASSERT_EQ(Reference.size(), Samples[0].size() / Step);
    int Compared = 0;
    for (size_t K = 3; K < Reference.size(); ++K) {
        const size_t End = (K + 1) * Step;
        // Only frames that end exactly where ebur128 reports can be compared. At 48 kHz with
        // frames of 1920, the step of 4800 falls on a frame's end every second time, at 9600,
        // 19200 and so on.
        if (End % Case.FrameLength)
            continue;
        SCOPED_TRACE("at sample " + std::to_string(End));
        // The frame that ends at sample End: 19200 / 1920 - 1 = 9, the tenth frame.
        const double Ours = Result.Frames[End / Case.FrameLength - 1].Momentary;
        const double Theirs = std::stod(Reference[K].at("M"));
        // In silence each side has its own floor, so both need only lie far down.
        if (Theirs < -100)
            EXPECT_LT(Ours, -100);
        else
            EXPECT_NEAR(Ours, Theirs, 0.2);
        ++Compared;
    }
    // Guards against a frame length that would let the loop skip nearly every step and pass
    // without comparing.
    EXPECT_GT(Compared, 5);
    // The integrated value runs on from frame to frame, so the last one covers the whole clip.
    EXPECT_NEAR(Result.Totals.Integrated, std::stod(Reference.back().at("I")), 0.2);
}

TEST_P(AgainstFfmpeg, EachChannelAloneAsEbur128)
{
    for (size_t C = 0; C < Samples.size(); ++C) {
        SCOPED_TRACE("channel " + std::to_string(C + 1));
        // The channel becomes a mono clip, which ebur128 weighs as 1, so even the LFE with weight
        // 0 in the mix has a loudness to compare.
        const auto Reference =
            Tags("pan=mono|c0=c" + std::to_string(C) + ",ebur128=metadata=1", "r128.");
        ASSERT_FALSE(Reference.empty());
        const double Theirs = std::stod(Reference.back().at("I"));
        // ebur128 reports -70 when no block passes the gate, where the meter gives NaN.
        if (Theirs <= -70)
            EXPECT_TRUE(std::isnan(Result.Totals.ChannelIntegrated[C]));
        else
            EXPECT_NEAR(Result.Totals.ChannelIntegrated[C], Theirs, 0.2);
        double Peak = AudioFloorDb;
        for (const AudioMeter::Frame& F : Result.Frames)
            Peak = std::max(Peak, F.Channels[C].Peak);
        // Exact equality holds because the total is one of the frames' own values and not a new
        // calculation.
        EXPECT_EQ(Result.Totals.ChannelPeak[C], Peak) << "the largest of the frames' peaks";
    }
}

TEST_P(AgainstFfmpeg, PhaseOfTheFirstPairAsAphasemeter)
{
    // Measure stores no phase for a single channel, so there is nothing to compare.
    if (Samples.size() < 2)
        GTEST_SKIP() << "one channel";
    // aphasemeter works on stereo, so the first two channels are picked out; this matters for the
    // 5.1 clip. With video=0 it gives no picture output.
    const auto Reference =
        Tags("pan=stereo|c0=c0|c1=c1,asetnsamples=n=" + std::to_string(GetParam().FrameLength) +
                 ",aphasemeter=video=0",
             "aphasemeter.");
    ASSERT_EQ(Reference.size(), Result.Phase.size());
    for (size_t N = 0; N < Reference.size(); ++N)
        EXPECT_NEAR(Result.Phase[N], std::stod(Reference[N].at("phase")), 0.02) << "frame " << N;
}

INSTANTIATE_TEST_SUITE_P(Clips, AgainstFfmpeg, testing::ValuesIn(ClipCases),
                         [](const testing::TestParamInfo<ClipCase>& Info) {
                             // The name becomes part of the test's name, so each must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(Info.param.Name);
                         });

}  // namespace
