/*
 * Correlates one channel with a complex exponential at the wanted frequency.
 */
#include "ToneLevel.h"

#include <cmath>
#include <complex>

double ToneAmplitude(const std::vector<int16_t>& Samples, int Channels, int Channel, int Rate,
                     double Hz)
{
    const size_t Frames = Samples.size() / size_t(Channels);
    if (Frames == 0)
        return 0;
    std::complex<double> Sum;
    const double Step = -2 * M_PI * Hz / Rate;
    for (size_t I = 0; I < Frames; ++I)
        Sum +=
            std::polar(Samples[I * size_t(Channels) + size_t(Channel)] / 32768.0, Step * double(I));
    // A sine of amplitude A over whole cycles sums to A * Frames / 2 in magnitude, hence the
    // factor 2.
    return 2 * std::abs(Sum) / double(Frames);
}
