// The sound decoded for listening: the channels a file offers, the chosen ones decoded and
// down-mixed (each tone where it belongs and nowhere else), and the samples placed on the
// pictures' time line from the time asked, a sound that starts late silent before it starts.
// The clips are made with Debian's ffmpeg: a tone of its own frequency on each channel.

#include "ProcessRunner.h"
#include "ToneLevel.h"
#include "ffmpeg_AudioPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr double Tone = 0.125;  // the amplitude of lavfi's sine

std::string SineInput(int Hz)
{
    return "sine=f=" + std::to_string(Hz) + ":r=" + std::to_string(Rate) + ":d=2";
}

// A 2-second clip of 25 pictures a second with Tones: Merged into one stream, or one mono
// stream each; the sound Offset seconds after the pictures.
bool MakeClip(const std::string& Folder, const std::string& Name, const std::vector<int>& Tones,
              bool Merged, const std::string& Audio = "pcm_s16le", double Offset = 0)
{
    std::vector<std::string> A = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2"};
    for (int Hz : Tones) {
        if (Offset > 0)
            A.insert(A.end(), {"-itsoffset", std::to_string(Offset)});
        A.insert(A.end(), {"-f", "lavfi", "-i", SineInput(Hz)});
    }
    A.insert(A.end(), {"-map", "0:v"});
    if (Merged && Tones.size() > 1) {
        std::string Graph;
        for (size_t I = 1; I <= Tones.size(); ++I)
            Graph += "[" + std::to_string(I) + ":a]";
        Graph += "amerge=inputs=" + std::to_string(Tones.size()) + "[a]";
        A.insert(A.end(), {"-filter_complex", Graph, "-map", "[a]"});
    } else {
        for (size_t I = 1; I <= Tones.size(); ++I)
            A.insert(A.end(), {"-map", std::to_string(I) + ":a"});
    }
    A.insert(A.end(), {"-c:v", "mpeg4", "-c:a", Audio, Name});
    return MakeWithFfmpeg(Folder, A);
}

class AudioPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Folder = new TempFolder;
        const std::string& F = Folder->Path();
        ASSERT_TRUE(MakeClip(F, "stereo.mov", {440, 880}, true, "pcm_s24le"));
        ASSERT_TRUE(MakeClip(F, "mono-tracks.mkv", {440, 880}, false));
        ASSERT_TRUE(MakeClip(F, "four.mkv", {440, 880, 1320, 1760}, true));
        ASSERT_TRUE(MakeClip(F, "late.mkv", {440, 880}, true, "pcm_s16le", 0.5));
        ASSERT_TRUE(MakeClip(F, "silent.mkv", {}, false));
    }
    static void TearDownTestSuite() { delete Folder; }

    static ffmpeg_AudioPlayer& Opened(ffmpeg_AudioPlayer& Player, const std::string& Name)
    {
        EXPECT_TRUE(Player.Open(*Folder / Name)) << Player.Error();
        return Player;
    }

    // Plays the choice named Choice of Name from Seconds on, for Frames sample frames.
    static std::vector<int16_t> Heard(const std::string& Name, const std::string& Choice,
                                      double Seconds, size_t Frames, int& Channels)
    {
        ffmpeg_AudioPlayer Player;
        Opened(Player, Name);
        const std::vector<SoundChoice>& Choices = Player.Choices();
        size_t Index = 0;
        while (Index < Choices.size() && Choices[Index].Name != Choice)
            ++Index;
        EXPECT_TRUE(Player.Start(Index, Seconds)) << Name << " " << Choice;
        EXPECT_EQ(Player.Rate(), Rate);
        Channels = Player.OutputChannels();
        std::vector<int16_t> Samples(Frames * size_t(Channels));
        Player.Read(Samples.data(), Frames);
        return Samples;
    }

    static TempFolder* Folder;
};

TempFolder* AudioPlayerTest::Folder = nullptr;

TEST_F(AudioPlayerTest, ListsTheChannels)
{
    const std::map<std::string, std::vector<std::string>> Expected = {
        {"stereo.mov", {"A1", "A2", "A1+A2"}},
        {"mono-tracks.mkv", {"A1", "A2", "A1+A2"}},
        {"four.mkv", {"A1", "A2", "A3", "A4", "A1+A2", "A3+A4", "All"}},
        {"silent.mkv", {}},
    };
    for (const auto& [Name, Names] : Expected) {
        ffmpeg_AudioPlayer Player;
        std::vector<std::string> Listed;
        for (const SoundChoice& Choice : Opened(Player, Name).Choices())
            Listed.push_back(Choice.Name);
        EXPECT_EQ(Listed, Names) << Name;
    }
}

// Each output channel holds its tones at their level, and no other clip's tone.
TEST_F(AudioPlayerTest, DecodesTheChosenChannels)
{
    const std::vector<int> Tones = {440, 880, 1320, 1760};
    struct Case {
        const char* Clip;
        const char* Choice;
        std::vector<std::map<int, double>> Sides;  // per output channel: tone -> amplitude
    } Cases[] = {
        {"stereo.mov", "A2", {{{880, Tone}}}},
        {"stereo.mov", "A1", {{{440, Tone}}}},
        {"stereo.mov", "A1+A2", {{{440, Tone}}, {{880, Tone}}}},
        {"mono-tracks.mkv", "A2", {{{880, Tone}}}},
        {"mono-tracks.mkv", "A1+A2", {{{440, Tone}}, {{880, Tone}}}},
        {"four.mkv", "A3+A4", {{{1320, Tone}}, {{1760, Tone}}}},
        // Odd-numbered channels on the left, even-numbered on the right, each side averaged.
        {"four.mkv",
         "All",
         {{{440, Tone / 2}, {1320, Tone / 2}}, {{880, Tone / 2}, {1760, Tone / 2}}}},
    };
    for (const Case& C : Cases) {
        int Channels = 0;
        const std::vector<int16_t> Samples = Heard(C.Clip, C.Choice, 0.4, Rate / 2, Channels);
        ASSERT_EQ(Channels, int(C.Sides.size())) << C.Clip << " " << C.Choice;
        for (int Side = 0; Side < Channels; ++Side)
            for (int Hz : Tones) {
                const auto Found = C.Sides[size_t(Side)].find(Hz);
                const double Want = Found == C.Sides[size_t(Side)].end() ? 0 : Found->second;
                EXPECT_NEAR(ToneAmplitude(Samples, Channels, Side, Rate, Hz), Want, 0.002)
                    << C.Clip << " " << C.Choice << " channel " << Side << " " << Hz << " Hz";
            }
    }
}

// The sample read first is the one at the time asked (the tone's phase there); a sound whose
// timestamps start half a second after the pictures' is silence before that, then its first
// sample.
TEST_F(AudioPlayerTest, PlacesTheSoundOnThePicturesTimeLine)
{
    auto Expect = [](const std::vector<int16_t>& Samples, size_t From, double SoundTime,
                     const char* What) {
        for (size_t I = 0; I < 480; ++I) {
            const double Want = Tone * std::sin(2 * M_PI * 440 * (SoundTime + double(I) / Rate));
            ASSERT_NEAR(Samples[From + I] / 32768.0, Want, 2e-3) << What << " sample " << I;
        }
    };
    int Channels = 0;
    Expect(Heard("stereo.mov", "A1", 1.01, 480, Channels), 0, 1.01, "from 1.01 s");
    Expect(Heard("late.mkv", "A1", 0.8, 480, Channels), 0, 0.3, "late sound from 0.8 s");
    const std::vector<int16_t> Late = Heard("late.mkv", "A1", 0, Rate, Channels);
    for (size_t I = 0; I + 10 < size_t(Rate) / 2; ++I)
        ASSERT_EQ(Late[I], 0) << "before the late sound, sample " << I;
    Expect(Late, size_t(Rate) / 2, 0, "late sound from its start");
}

}  // namespace
