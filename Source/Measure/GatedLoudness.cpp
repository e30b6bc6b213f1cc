/*
 * Sorts block powers into loudness bins as they arrive, because the relative gate depends on the
 * mean of all kept blocks and can only be applied at the end, by summing the bins from the gate
 * up.
 */
#include "GatedLoudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double AbsoluteGate = -70;  // LUFS
constexpr double RelativeGate = -10;  // LU below the loudness of the blocks above AbsoluteGate
constexpr double Loudest = 10;        // LUFS, the last bin
constexpr int BinsPerLu = 100;
constexpr int BinCount = int(Loudest - AbsoluteGate) * BinsPerLu + 1;

double LoudnessOf(double Power)
{
    return -0.691 + 10 * std::log10(Power);
}

int BinOf(double Loudness)
{
    return std::clamp(int((Loudness - AbsoluteGate) * BinsPerLu), 0, BinCount - 1);
}

}  // namespace

void GatedLoudness::Add(double Power)
{
    // Negated so that a NaN power is dropped along with zero and negative ones.
    if (!(Power > 0) || LoudnessOf(Power) < AbsoluteGate)
        return;
    if (Counts.empty()) {
        Counts.assign(BinCount, 0);
        Powers.assign(BinCount, 0);
    }
    const int Bin = BinOf(LoudnessOf(Power));
    ++Counts[size_t(Bin)];
    Powers[size_t(Bin)] += Power;
    KeptPower += Power;
    ++Kept;
}

double GatedLoudness::Integrated() const
{
    if (!Kept)
        return std::numeric_limits<double>::quiet_NaN();
    // A mean of -23 LUFS puts the gate at -33, about bin 3700; a gate below -70 clamps to bin 0.
    const int Gate = BinOf(LoudnessOf(KeptPower / double(Kept)) + RelativeGate);
    double Power = 0;
    unsigned long long Blocks = 0;
    for (int Bin = Gate; Bin < BinCount; ++Bin) {
        Power += Powers[size_t(Bin)];
        Blocks += Counts[size_t(Bin)];
    }
    // Blocks is not zero here: the loudest block is at least as loud as the mean, so its bin lies
    // above the gate.
    return LoudnessOf(Power / double(Blocks));
}
