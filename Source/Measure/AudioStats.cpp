#include "AudioStats.h"

#include <cmath>
#include <limits>

// A placeholder meter: keeps each frame's samples and gives no values yet.

double PairPhase(const float*, const float*, size_t)
{
    return std::numeric_limits<double>::quiet_NaN();
}

AudioMeter::AudioMeter(int Channels, int, std::vector<double>, float)
    : ChannelCount(Channels), Pending(size_t(Channels))
{
}

void AudioMeter::Add(const float* const* Planes, size_t Count)
{
    for (int C = 0; C < ChannelCount; ++C)
        Pending[size_t(C)].insert(Pending[size_t(C)].end(), Planes[C], Planes[C] + Count);
}

AudioMeter::Frame AudioMeter::EndFrame()
{
    Frame F;
    F.Channels.resize(size_t(ChannelCount));
    F.Momentary = std::numeric_limits<double>::quiet_NaN();
    F.Samples = Pending.empty() ? 0 : Pending[0].size();
    for (auto& P : Pending)
        P.clear();
    return F;
}

const std::vector<float>& AudioMeter::FrameSamples(int C) const
{
    return Pending[size_t(C)];
}

AudioMeter::Totals AudioMeter::Summary() const
{
    Totals T;
    T.ChannelPeak.assign(size_t(ChannelCount), AudioFloorDb);
    T.ChannelIntegrated.assign(size_t(ChannelCount), std::numeric_limits<double>::quiet_NaN());
    T.Integrated = std::numeric_limits<double>::quiet_NaN();
    return T;
}
