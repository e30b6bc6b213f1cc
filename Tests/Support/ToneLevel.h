// How loud a tone is in decoded sound, for the tests of what is played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The amplitude (full scale 1.0) of the sine at Hz in channel Channel of interleaved 16-bit
// samples of Channels channels at Rate, over its whole length (a single bin of the discrete
// Fourier transform: exact for a tone of whole cycles over that length, near 0 for another).
double ToneAmplitude(const std::vector<int16_t>& Samples, int Channels, int Channel, int Rate,
                     double Hz);
