// The integrated loudness of a programme from its 400 ms blocks, gated as ITU-R BS.1770: blocks
// quieter than -70 LUFS are left out, then those more than 10 LU below the loudness of the
// blocks kept. The blocks are kept in a histogram of 0.01 LU bins from -70 to +10 LUFS (louder
// blocks in the last bin), as FFmpeg's ebur128 keeps them, so that memory stays bounded over a
// programme of any length; each bin adds up its blocks' own powers, and the relative gate
// keeps or drops whole bins.
#pragma once

#include <vector>

class GatedLoudness {
public:
    // Adds a block: Power is its mean square, K-weighted and summed over the channels with
    // their weights (the loudness is -0.691 + 10 log10 Power).
    void Add(double Power);

    // The integrated loudness in LUFS; NaN when no block was above the absolute gate.
    double Integrated() const;

private:
    std::vector<unsigned> Counts;  // blocks per bin, from -70 LUFS; empty before the first
    std::vector<double> Powers;    // the sum of the blocks' powers per bin
    double KeptPower = 0;          // the sum of the powers of all blocks above -70 LUFS
    unsigned long long Kept = 0;   // how many
};
