#include "LoudnessMeter.h"

#include "AudioStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr size_t ChunkLength = 64;     // samples per chunk of the window
constexpr size_t StretchLength = 256;  // samples filtered at a time

// The loudness of a mean square, down to the floor of every level.
double LufsOf(double Power)
{
    if (!(Power > 0))
        return AudioFloorDb;
    return std::max(AudioFloorDb, -0.691 + 10 * std::log10(Power));
}

// A filter's state that decays towards 0 after a sound stops would reach the subnormal numbers,
// on which the processor is many times slower; so it is set to 0 far above them, where it is
// thousands of dB below any sound.
void FlushTiny(std::vector<double>& State)
{
    for (double& V : State)
        if (std::fabs(V) < 1e-100)
            V = 0;
}

}  // namespace

LoudnessMeter::LoudnessMeter(int Channels, int Rate, std::vector<double> ChannelWeights)
    : ChannelCount(std::max(Channels, 0)), Weights(std::move(ChannelWeights)),
      Channel(size_t(ChannelCount))
{
    Weights.resize(size_t(ChannelCount), 1.0);
    Restart(Rate);
}

// As FFmpeg's ebur128: the two filters of BS.1770 at 48 kHz, written as analogue prototypes
// (centre frequency, gain, Q) and brought to the rate by the bilinear transform.
LoudnessMeter::Coefficients LoudnessMeter::CoefficientsFor(int Rate)
{
    Coefficients C{};
    double F0 = 1681.974450955533;
    const double G = 3.999843853973347;
    double Q = 0.7071752369554196;
    double K = std::tan(M_PI * F0 / double(Rate));
    const double Vh = std::pow(10.0, G / 20.0);
    const double Vb = std::pow(Vh, 0.4996667741545416);
    const double A0 = 1.0 + K / Q + K * K;
    C.Pb0 = (Vh + Vb * K / Q + K * K) / A0;
    C.Pb1 = 2.0 * (K * K - Vh) / A0;
    C.Pb2 = (Vh - Vb * K / Q + K * K) / A0;
    C.Pa1 = 2.0 * (K * K - 1.0) / A0;
    C.Pa2 = (1.0 - K / Q + K * K) / A0;

    F0 = 38.13547087602444;
    Q = 0.5003270373238773;
    K = std::tan(M_PI * F0 / double(Rate));
    C.Ra1 = 2.0 * (K * K - 1.0) / (1.0 + K / Q + K * K);
    C.Ra2 = (1.0 - K / Q + K * K) / (1.0 + K / Q + K * K);
    return C;
}

void LoudnessMeter::Restart(int Rate)
{
    Rate = std::max(Rate, 1);
    const size_t N = size_t(ChannelCount);
    K = CoefficientsFor(Rate);
    WindowLength = std::max<size_t>(1, size_t(Rate) * 4 / 10);
    Hop = std::max<size_t>(1, size_t(Rate) / 10);
    for (std::vector<double>* State : {&X1, &X2, &Y1, &Y2, &Z1, &Z2})
        State->assign(N, 0);
    Interleaved.assign(StretchLength * N, 0);
    Squares.assign(WindowLength * N, 0);
    ChunkSlots = WindowLength / ChunkLength + 2;
    ChunkSums.assign(ChunkSlots * N, 0);
    Chunk.assign(N, 0);
    Filtered = 0;
}

void LoudnessMeter::Add(const float* const* Planes, size_t Count)
{
    if (!ChannelCount || !Count)
        return;
    AnySample = true;
    for (size_t Done = 0; Done < Count;) {
        const size_t Length = NextStop(Count - Done);
        Filter(Planes, Done, Length);
        Done += Length;
        Filtered += (long long)Length;
        if (size_t(Filtered) % ChunkLength == 0)
            EndChunk();
        if (size_t(Filtered) % Hop == 0 && size_t(Filtered) >= WindowLength)
            EndBlock();
    }
    for (std::vector<double>* State : {&X1, &X2, &Y1, &Y2, &Z1, &Z2})
        FlushTiny(*State);
}

// The samples that can be filtered in one stretch: up to the end of a chunk, of a block's step
// and of the window's storage, so that none of them falls inside the stretch.
size_t LoudnessMeter::NextStop(size_t Left) const
{
    const size_t At = size_t(Filtered);
    return std::min({Left, StretchLength, ChunkLength - At % ChunkLength, Hop - At % Hop,
                     WindowLength - At % WindowLength});
}

// The stretch is made sample-major first, so that the filters run with the channels in the
// inner loop, which the compiler vectorises: a recursive filter cannot be, along its samples.
void LoudnessMeter::Filter(const float* const* Planes, size_t From, size_t Count)
{
    const size_t N = size_t(ChannelCount);
    double* __restrict In = Interleaved.data();
    for (size_t C = 0; C < N; ++C)
        for (size_t I = 0; I < Count; ++I)
            In[I * N + C] = double(Planes[C][From + I]);
    double* __restrict Px1 = X1.data();
    double* __restrict Px2 = X2.data();
    double* __restrict Py1 = Y1.data();
    double* __restrict Py2 = Y2.data();
    double* __restrict Pz1 = Z1.data();
    double* __restrict Pz2 = Z2.data();
    double* __restrict Sum = Chunk.data();
    float* __restrict Out = Squares.data() + (size_t(Filtered) % WindowLength) * N;
    const Coefficients F = K;
    for (size_t I = 0; I < Count; ++I) {
        const double* __restrict X = In + I * N;
        float* __restrict Square = Out + I * N;
        for (size_t C = 0; C < N; ++C) {
            const double Y =
                X[C] * F.Pb0 + Px1[C] * F.Pb1 + Px2[C] * F.Pb2 - Py1[C] * F.Pa1 - Py2[C] * F.Pa2;
            const double Z = Y - 2 * Py1[C] + Py2[C] - Pz1[C] * F.Ra1 - Pz2[C] * F.Ra2;
            Px2[C] = Px1[C];
            Px1[C] = X[C];
            Py2[C] = Py1[C];
            Py1[C] = Y;
            Pz2[C] = Pz1[C];
            Pz1[C] = Z;
            Square[C] = float(Z * Z);
            Sum[C] += Z * Z;
        }
    }
}

void LoudnessMeter::EndChunk()
{
    const size_t N = size_t(ChannelCount);
    const size_t Slot = (size_t(Filtered) / ChunkLength - 1) % ChunkSlots;
    std::copy(Chunk.begin(), Chunk.end(), ChunkSums.begin() + std::ptrdiff_t(Slot * N));
    std::fill(Chunk.begin(), Chunk.end(), 0.0);
}

void LoudnessMeter::EndBlock()
{
    double Power = 0;
    for (int C = 0; C < ChannelCount; ++C) {
        const double ChannelPower = WindowSum(C) / double(WindowLength);
        Channel[size_t(C)].Add(ChannelPower);
        Power += Weights[size_t(C)] * ChannelPower;
    }
    Stream.Add(Power);
}

// The window holds the last WindowLength samples, or all since the start when fewer: the
// samples of its first chunk that are inside it, then its whole chunks, then the current one.
double LoudnessMeter::WindowSum(int C) const
{
    const size_t N = size_t(ChannelCount);
    const size_t End = size_t(Filtered);
    const size_t Start = End > WindowLength ? End - WindowLength : 0;
    const size_t FirstWhole = (Start + ChunkLength - 1) / ChunkLength * ChunkLength;
    const size_t LastWhole = End / ChunkLength * ChunkLength;
    const size_t HeadEnd = std::min(FirstWhole, End);
    double Sum = 0;
    for (size_t I = Start; I < HeadEnd; ++I)
        Sum += double(Squares[(I % WindowLength) * N + size_t(C)]);
    if (FirstWhole > LastWhole)
        return Sum;
    for (size_t J = FirstWhole / ChunkLength; J < LastWhole / ChunkLength; ++J)
        Sum += ChunkSums[(J % ChunkSlots) * N + size_t(C)];
    return Sum + Chunk[size_t(C)];
}

double LoudnessMeter::Momentary() const
{
    if (!AnySample)
        return std::numeric_limits<double>::quiet_NaN();
    double Power = 0;
    for (int C = 0; C < ChannelCount; ++C)
        Power += Weights[size_t(C)] * WindowSum(C);
    return LufsOf(Power / double(WindowLength));
}
