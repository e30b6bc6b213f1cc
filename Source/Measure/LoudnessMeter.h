// The loudness of one audio stream as ITU-R BS.1770 measures it: each channel K-weighted (the
// high-shelf pre-filter and the high-pass RLB filter, their coefficients computed for the
// sample rate as FFmpeg's ebur128 computes them, in double), its square kept over a window of
// 400 ms; the momentary loudness is the weighted sum of the channels' windows, and every
// 100 ms the window ending there is a block of the integrated loudness, of the stream and of
// each channel measured alone. Pure C++, no threads of its own.
#pragma once

#include "GatedLoudness.h"

#include <cstddef>
#include <vector>

class LoudnessMeter {
public:
    // Weights: each channel's weight in the stream's loudness, one per channel.
    LoudnessMeter(int Channels, int Rate, std::vector<double> Weights);

    // Starts the filters and the window again, from silence, at a new rate; the blocks gated so
    // far are kept.
    void Restart(int Rate);

    // Adds Count samples of every channel (finite, full scale 1.0): Planes[C][I].
    void Add(const float* const* Planes, size_t Count);

    // LUFS over the 400 ms ending at the last sample added (silence before the first sample
    // since the start or the last Restart); AudioFloorDb for silence; NaN before any sample.
    double Momentary() const;

    // LUFS, NaN when no block was above the absolute gate.
    double Integrated() const { return Stream.Integrated(); }
    double ChannelIntegrated(int C) const { return Channel[size_t(C)].Integrated(); }

private:
    // The filters' coefficients for a rate: b0 b1 b2 a1 a2 of the pre-filter, a1 a2 of the RLB
    // filter (its numerator is 1 -2 1).
    struct Coefficients {
        double Pb0, Pb1, Pb2, Pa1, Pa2, Ra1, Ra2;
    };
    static Coefficients CoefficientsFor(int Rate);

    void Filter(const float* const* Planes, size_t From, size_t Count);
    template <typename Vector>
    void FilterGroup(size_t G, const float* const* Planes, size_t From, size_t Count);
    void EndChunk();
    void EndBlock();
    double WindowSum(int C) const;  // the sum of channel C's squares over the window
    size_t NextStop(size_t Left) const;

    int ChannelCount;
    std::vector<double> Weights;
    Coefficients K{};
    size_t WindowLength = 1;  // samples in 400 ms
    size_t Hop = 1;           // samples in 100 ms, the blocks' step

    // The channels are filtered in groups of GroupWidth (4, or 2 for one or two channels), the
    // last one padded with silent channels: Padded channels in all.
    size_t GroupWidth = 2;
    size_t Padded = 2;

    // The filters' state, one entry per channel each: the last two inputs, pre-filter outputs
    // and RLB outputs.
    std::vector<double> X1, X2, Y1, Y2, Z1, Z2;
    std::vector<float> Silence;  // the input of the padding channels

    // The window: every channel's squares of the last WindowLength samples (channel after
    // channel, at sample index mod WindowLength), and the exact sums of its chunks of
    // ChunkLength samples (each channel's sum per chunk, at chunk index mod ChunkSlots), so that
    // a window's sum adds its chunks and the samples of the first, partial one: no running sum
    // that drifts.
    std::vector<float> Squares;
    std::vector<double> ChunkSums;
    std::vector<double> Chunk;  // the current chunk's sum so far, per channel
    size_t ChunkSlots = 1;
    long long Filtered = 0;  // samples since the start or the last Restart
    bool AnySample = false;  // since the start

    GatedLoudness Stream;
    std::vector<GatedLoudness> Channel;
};
