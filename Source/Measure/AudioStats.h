// The sound's measures, per video frame's interval of time: for each channel its peak and RMS
// levels, clipped samples and DC offset; for a pair of channels their phase correlation; for
// a stream its momentary loudness (ITU-R BS.1770, 400 ms), and over the whole stream each
// channel's peak and the integrated loudness. The levels agree with FFmpeg's astats (peak,
// RMS, DC), ebur128 (momentary and integrated loudness) and aphasemeter (phase) over the same
// samples. Samples come as float, full scale at 1.0 (integer samples divided by 2^(bits-1)).
// Pure C++, no threads of its own.
#pragma once

#include "LoudnessMeter.h"

#include <cstddef>
#include <vector>

// The level of digital silence in dBFS and LUFS, and the floor of every level: below the
// quietest level a 24-bit sample holds (-144 dBFS).
constexpr double AudioFloorDb = -150;

// One channel's samples over one frame's interval.
struct ChannelValues {
    double Peak = AudioFloorDb;  // dBFS: 20 log10 of the largest |sample| (astats' Peak level)
    double Rms = AudioFloorDb;   // dBFS: 20 log10 of the root of the mean square (RMS level)
    double Clipped = 0;          // samples at full scale in runs of two or more (a clipped wave)
    double Dc = 0;               // the mean of the samples (astats' DC offset)
};

// Phase correlation of two channels over Count samples, as aphasemeter gives it: the mean over
// the samples of 2 L R / (L² + R²), a sample where both are 0 counting +1. NaN when Count is 0.
double PairPhase(const float* Left, const float* Right, size_t Count);

// The measures of one audio stream, fed its samples in order. A frame's values are those of the
// samples added since the frame before ended.
class AudioMeter {
public:
    // Channels of the stream at Rate samples per second. Weights: each channel's weight in the
    // stream's loudness (BS.1770: 1 for the front channels, 1.41 for the surround channels, 0
    // for the LFE), one per channel. FullScale: the level from which a sample counts as at full
    // scale, (2^(B-1) - 1) / 2^(B-1) for samples of B-bit integers, 1 for float samples.
    AudioMeter(int Channels, int Rate, std::vector<double> Weights, float FullScale);

    // Adds Count samples of every channel: Planes[C][I] is sample I of channel C (0-based).
    // A sample that is not finite (NaN, infinite) is measured as at full scale (+1, or -1 for
    // minus infinity) and counted in NonFinite.
    void Add(const float* const* Planes, size_t Count);

    // What a frame's interval holds.
    struct Frame {
        std::vector<ChannelValues> Channels;  // one per channel
        // The stream's momentary loudness, in LUFS, over the 400 ms that end at the last sample
        // added (with silence before the stream's first sample, as ebur128 starts); NaN before
        // any sample was added.
        double Momentary = 0;
        size_t Samples = 0;  // samples per channel in the interval; 0: Channels hold no values
    };
    // Ends the current frame's interval and gives its values.
    Frame EndFrame();

    // The samples of channel C added since the last EndFrame, for pairs' phase (PairPhase),
    // also across streams. Valid until the next Add or EndFrame.
    const std::vector<float>& FrameSamples(int C) const;

    // Over everything added so far.
    struct Totals {
        std::vector<double> ChannelPeak;        // dBFS per channel
        std::vector<double> ChannelIntegrated;  // LUFS per channel, each measured alone
        double Integrated = 0;    // the stream's integrated loudness (LUFS, gated as BS.1770);
                                  // NaN when no 400 ms block is above the absolute gate
        long long Samples = 0;    // per channel
        long long NonFinite = 0;  // samples that were not finite, over every channel
    };
    Totals Summary() const;

    // The stream's rate changed to Rate: the loudness filters and window start again from
    // silence, the totals (peaks, samples, the blocks of the integrated loudness) are kept.
    void ChangeRate(int Rate);

private:
    // One channel's levels over the current frame.
    struct Levels {
        float Peak = 0;      // the largest |sample|
        double Sum = 0;      // of the samples
        double Squares = 0;  // of their squares
        long long Clipped = 0;
    };
    // Whether each of the last two samples of a channel was at full scale, for runs that cross
    // the end of an Add.
    struct RunEnd {
        bool Last = false;
        bool BeforeLast = false;
    };

    long long CopyFinite(const float* In, float* Out, size_t Count) const;
    void AddLevels(int C, const float* Samples, size_t Count);
    long long ClippedIn(int C, const float* Samples, size_t Count);
    ChannelValues ValuesOf(const Levels& L, size_t Count) const;

    int ChannelCount;
    float FullScale;
    std::vector<std::vector<float>> Pending;  // each channel's samples of the current frame
    std::vector<Levels> Current;              // per channel, over the current frame
    std::vector<RunEnd> Runs;                 // per channel
    std::vector<float> Peak;                  // per channel, the largest |sample| of all
    std::vector<const float*> Added;          // each channel's samples of an Add, in Pending
    long long TotalSamples = 0;               // per channel, of all
    long long TotalNonFinite = 0;             // over every channel
    LoudnessMeter Loudness;
};
