#include "AudioStats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Vectors of 4 floats and 4 doubles (GCC's and Clang's vector extension), on which an operation
// works on every element: the levels keep 4 partial sums, so that their loop is vectorised.
typedef float Float4 __attribute__((vector_size(4 * sizeof(float))));
typedef double Double4 __attribute__((vector_size(4 * sizeof(double))));

double DbOf(double Power)
{
    if (!(Power > 0))
        return AudioFloorDb;
    return std::max(AudioFloorDb, 10 * std::log10(Power));
}

}  // namespace

double PairPhase(const float* Left, const float* Right, size_t Count)
{
    if (!Count)
        return std::numeric_limits<double>::quiet_NaN();
    double Sum = 0;
    for (size_t I = 0; I < Count; ++I) {
        const double L = Left[I];
        const double R = Right[I];
        const double Energy = L * L + R * R;
        Sum += Energy > 0 ? 2 * L * R / Energy : 1.0;
    }
    return Sum / double(Count);
}

AudioMeter::AudioMeter(int Channels, int Rate, std::vector<double> Weights, float Scale)
    : ChannelCount(std::max(Channels, 0)), FullScale(Scale), Pending(size_t(ChannelCount)),
      Current(size_t(ChannelCount)), Runs(size_t(ChannelCount)), Peak(size_t(ChannelCount), 0),
      Added(size_t(ChannelCount)), Loudness(ChannelCount, Rate, std::move(Weights))
{
}

void AudioMeter::Add(const float* const* Planes, size_t Count)
{
    if (!Count || !ChannelCount)
        return;
    for (int C = 0; C < ChannelCount; ++C) {
        std::vector<float>& Out = Pending[size_t(C)];
        const size_t From = Out.size();
        Out.resize(From + Count);
        TotalNonFinite += CopyFinite(Planes[C], Out.data() + From, Count);
        AddLevels(C, Out.data() + From, Count);
        Added[size_t(C)] = Out.data() + From;
    }
    Loudness.Add(Added.data(), Count);
    TotalSamples += (long long)Count;
}

// A sample that is not finite becomes full scale: -1 for minus infinity, +1 otherwise. Tested on
// the bits, so that the loop is vectorised.
long long AudioMeter::CopyFinite(const float* In, float* Out, size_t Count) const
{
    long long Bad = 0;
    for (size_t I = 0; I < Count; ++I) {
        uint32_t Bits;
        std::memcpy(&Bits, In + I, sizeof Bits);
        const bool NotFinite = (Bits & 0x7f800000u) == 0x7f800000u;
        const float Replacement = Bits == 0xff800000u ? -1.0f : 1.0f;
        Out[I] = NotFinite ? Replacement : In[I];
        Bad += NotFinite;
    }
    return Bad;
}

void AudioMeter::AddLevels(int C, const float* Samples, size_t Count)
{
    Float4 Largest4 = {};
    Double4 Sum4 = {}, Squares4 = {};
    size_t I = 0;
    for (; I + 4 <= Count; I += 4) {
        Float4 V;
        std::memcpy(&V, Samples + I, sizeof V);
        const Float4 Magnitude = V < 0 ? -V : V;
        Largest4 = Magnitude > Largest4 ? Magnitude : Largest4;
        const Double4 D = __builtin_convertvector(V, Double4);
        Sum4 += D;
        Squares4 += D * D;
    }
    float Largest = std::max({Largest4[0], Largest4[1], Largest4[2], Largest4[3]});
    double Sum = (Sum4[0] + Sum4[1]) + (Sum4[2] + Sum4[3]);
    double Squares = (Squares4[0] + Squares4[1]) + (Squares4[2] + Squares4[3]);
    for (; I < Count; ++I) {
        Largest = std::max(Largest, std::fabs(Samples[I]));
        Sum += double(Samples[I]);
        Squares += double(Samples[I]) * double(Samples[I]);
    }
    Levels& L = Current[size_t(C)];
    L.Peak = std::max(L.Peak, Largest);
    L.Sum += Sum;
    L.Squares += Squares;
    Peak[size_t(C)] = std::max(Peak[size_t(C)], Largest);
    // Most sound never reaches full scale: its runs are counted only where it does.
    if (Largest >= FullScale)
        L.Clipped += ClippedIn(C, Samples, Count);
    else
        Runs[size_t(C)] = RunEnd();
}

// Samples at full scale in runs of two or more: every sample at full scale after another one
// counts, and the first of its run with it when it is the run's second. A run that goes on
// from the Add before counts here from the sample that made it two.
long long AudioMeter::ClippedIn(int C, const float* Samples, size_t Count)
{
    RunEnd& Run = Runs[size_t(C)];
    const float Scale = FullScale;
    auto Full = [Samples, Scale](size_t I) { return std::fabs(Samples[I]) >= Scale; };
    long long Clipped = 0;
    bool Last = Run.Last;
    bool BeforeLast = Run.BeforeLast;
    for (size_t I = 0; I < std::min<size_t>(Count, 2); ++I) {
        const bool Now = Full(I);
        Clipped += (Now && Last) + (Now && Last && !BeforeLast);
        BeforeLast = Last;
        Last = Now;
    }
    for (size_t I = 2; I < Count; ++I) {
        const int Pair = int(Full(I)) & int(Full(I - 1));
        Clipped += Pair + (Pair & int(!Full(I - 2)));
    }
    Run = {Last, BeforeLast};
    if (Count > 2)
        Run = {Full(Count - 1), Full(Count - 2)};
    return Clipped;
}

ChannelValues AudioMeter::ValuesOf(const Levels& L, size_t Count) const
{
    ChannelValues V;
    if (!Count)
        return V;
    V.Peak = DbOf(double(L.Peak) * double(L.Peak));
    V.Rms = DbOf(L.Squares / double(Count));
    V.Clipped = double(L.Clipped);
    V.Dc = L.Sum / double(Count);
    return V;
}

AudioMeter::Frame AudioMeter::EndFrame()
{
    Frame F;
    F.Samples = Pending.empty() ? 0 : Pending[0].size();
    F.Channels.reserve(size_t(ChannelCount));
    for (int C = 0; C < ChannelCount; ++C) {
        F.Channels.push_back(ValuesOf(Current[size_t(C)], F.Samples));
        Current[size_t(C)] = Levels();
        Pending[size_t(C)].clear();
    }
    F.Momentary = Loudness.Momentary();
    return F;
}

const std::vector<float>& AudioMeter::FrameSamples(int C) const
{
    return Pending[size_t(C)];
}

AudioMeter::Totals AudioMeter::Summary() const
{
    Totals T;
    for (int C = 0; C < ChannelCount; ++C) {
        const double P = Peak[size_t(C)];
        T.ChannelPeak.push_back(DbOf(P * P));
        T.ChannelIntegrated.push_back(Loudness.ChannelIntegrated(C));
    }
    T.Integrated = Loudness.Integrated();
    T.Samples = TotalSamples;
    T.NonFinite = TotalNonFinite;
    return T;
}

void AudioMeter::ChangeRate(int Rate)
{
    Loudness.Restart(Rate);
}
