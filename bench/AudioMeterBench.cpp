// Times AudioMeter on one core on ten seconds of 48 kHz sound (noise, as the meter's work does
// not depend on the content), fed and ended in frames of 1920 samples as the probe feeds it, with
// each frame's first pair's phase, for 2 and for 8 channels. Prints ns per sample of one channel,
// the share of one core that a second of sound takes, and the ratio to a plain pass that only
// adds up the same samples, measured in the same run. The share is the figure to hold well below
// one per cent.
#include "AudioStats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr size_t FrameLength = 1920;
constexpr size_t Length = Rate * 10;

double Seconds(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Seconds of the meter over every frame of Samples.
double MeterOnce(const std::vector<std::vector<float>>& Samples, double& Sink)
{
    const int Channels = int(Samples.size());
    const auto Start = std::chrono::steady_clock::now();
    AudioMeter Meter(Channels, Rate, std::vector<double>(size_t(Channels), 1.0), 1.0f);
    std::vector<const float*> Planes(static_cast<size_t>(Channels));
    for (size_t At = 0; At < Length; At += FrameLength) {
        for (int C = 0; C < Channels; ++C)
            Planes[size_t(C)] = Samples[size_t(C)].data() + At;
        Meter.Add(Planes.data(), FrameLength);
        Sink += PairPhase(Meter.FrameSamples(0).data(), Meter.FrameSamples(1).data(), FrameLength);
        const AudioMeter::Frame F = Meter.EndFrame();
        Sink += F.Momentary + F.Channels[0].Rms;
    }
    Sink += Meter.Summary().Integrated;
    return Seconds(Start);
}

// Seconds of a plain pass that adds up the same samples.
double PlainOnce(const std::vector<std::vector<float>>& Samples, double& Sink)
{
    const auto Start = std::chrono::steady_clock::now();
    float Sum = 0;
    for (const std::vector<float>& Channel : Samples)
        for (float V : Channel)
            Sum += V;
    Sink += double(Sum);
    return Seconds(Start);
}

void Run(int Channels)
{
    std::mt19937 Random(7);
    std::uniform_real_distribution<float> Noise(-0.5f, 0.5f);
    std::vector<std::vector<float>> Samples(static_cast<size_t>(Channels),
                                            std::vector<float>(Length));
    for (std::vector<float>& Channel : Samples)
        for (float& V : Channel)
            V = Noise(Random);
    double Meter = 1e9, Plain = 1e9, Sink = 0;
    for (int Batch = 0; Batch < 5; ++Batch) {
        Meter = std::min(Meter, MeterOnce(Samples, Sink));
        Plain = std::min(Plain, PlainOnce(Samples, Sink));
    }
    const double SampleChannels = double(Length) * Channels;
    const double SoundSeconds = double(Length) / Rate;
    std::printf("%d channels of 48 kHz  %6.2f ns/sample-channel  %6.3f %% of a core per second "
                "of sound  %5.1fx the plain pass\n",
                Channels, Meter * 1e9 / SampleChannels, 100 * Meter / SoundSeconds, Meter / Plain);
    if (Sink == 1234.5)  // never: keeps the results from being optimised away
        std::puts("");
}

}  // namespace

int main()
{
    for (int Channels : {2, 8})
        Run(Channels);
    return 0;
}
