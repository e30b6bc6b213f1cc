#include "LoudnessMeter.h"

#include "AudioStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr size_t ChunkLength = 64;     // samples per chunk of the window
constexpr size_t StretchLength = 256;  // samples filtered at a time

// Vectors of 2 and 4 doubles (GCC's and Clang's vector extension), on which an operation works
// on every element: the processor's vectors where it has them, pairs of them otherwise.
typedef double Double2 __attribute__((vector_size(2 * sizeof(double))));
typedef double Double4 __attribute__((vector_size(4 * sizeof(double))));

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
    GroupWidth = ChannelCount > 2 ? 4 : 2;
    Padded = (size_t(ChannelCount) + GroupWidth - 1) / GroupWidth * GroupWidth;
    const size_t N = Padded;
    K = CoefficientsFor(Rate);
    WindowLength = std::max<size_t>(1, size_t(Rate) * 4 / 10);
    Hop = std::max<size_t>(1, size_t(Rate) / 10);
    for (std::vector<double>* State : {&X1, &X2, &Y1, &Y2, &Z1, &Z2})
        State->assign(N, 0);
    Silence.assign(StretchLength, 0);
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

void LoudnessMeter::Filter(const float* const* Planes, size_t From, size_t Count)
{
    for (size_t G = 0; G < Padded; G += GroupWidth)
        if (GroupWidth == 4)
            FilterGroup<Double4>(G, Planes, From, Count);
        else
            FilterGroup<Double2>(G, Planes, From, Count);
}

// Width channels from G on (past the last channel, silence), over Count samples from From. A
// recursive filter cannot be vectorised along its samples, so it is along the channels: one
// vector holds a value of every channel of the group, the state stays in registers over the
// stretch, and the vectors' chains of operations overlap.
template <typename Vector>
void LoudnessMeter::FilterGroup(size_t G, const float* const* Planes, size_t From, size_t Count)
{
    constexpr size_t Width = sizeof(Vector) / sizeof(double);
    const float* In[Width];
    float* Out[Width];
    Vector X1v, X2v, Y1v, Y2v, Z1v, Z2v, Sum;
    const size_t At = size_t(Filtered) % WindowLength;
    for (size_t L = 0; L < Width; ++L) {
        const size_t C = G + L;
        In[L] = C < size_t(ChannelCount) ? Planes[C] + From : Silence.data();
        Out[L] = Squares.data() + C * WindowLength + At;
        X1v[L] = X1[C], X2v[L] = X2[C], Y1v[L] = Y1[C], Y2v[L] = Y2[C];
        Z1v[L] = Z1[C], Z2v[L] = Z2[C], Sum[L] = Chunk[C];
    }
    const Coefficients F = K;
    for (size_t I = 0; I < Count; ++I) {
        Vector X;
        for (size_t L = 0; L < Width; ++L)
            X[L] = double(In[L][I]);
        // The feedback of the last output comes last, the shortest chain from one sample to
        // the next.
        const Vector Y = X * F.Pb0 + X1v * F.Pb1 + X2v * F.Pb2 - Y2v * F.Pa2 - Y1v * F.Pa1;
        const Vector Z = Y - 2 * Y1v + Y2v - Z2v * F.Ra2 - Z1v * F.Ra1;
        X2v = X1v, X1v = X, Y2v = Y1v, Y1v = Y, Z2v = Z1v, Z1v = Z;
        const Vector Square = Z * Z;
        Sum += Square;
        for (size_t L = 0; L < Width; ++L)
            Out[L][I] = float(Square[L]);
    }
    for (size_t L = 0; L < Width; ++L) {
        const size_t C = G + L;
        X1[C] = X1v[L], X2[C] = X2v[L], Y1[C] = Y1v[L], Y2[C] = Y2v[L];
        Z1[C] = Z1v[L], Z2[C] = Z2v[L], Chunk[C] = Sum[L];
    }
}

void LoudnessMeter::EndChunk()
{
    const size_t N = Padded;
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
    const size_t End = size_t(Filtered);
    const size_t Start = End > WindowLength ? End - WindowLength : 0;
    const size_t FirstWhole = (Start + ChunkLength - 1) / ChunkLength * ChunkLength;
    const size_t LastWhole = End / ChunkLength * ChunkLength;
    const size_t HeadEnd = std::min(FirstWhole, End);
    const float* Channel = Squares.data() + size_t(C) * WindowLength;
    double Sum = 0;
    for (size_t I = Start % WindowLength, Left = HeadEnd - Start; Left; --Left) {
        Sum += double(Channel[I]);
        I = I + 1 == WindowLength ? 0 : I + 1;
    }
    if (FirstWhole > LastWhole)
        return Sum;
    for (size_t J = FirstWhole / ChunkLength, Slot = J % ChunkSlots; J < LastWhole / ChunkLength;
         ++J, Slot = Slot + 1 == ChunkSlots ? 0 : Slot + 1)
        Sum += ChunkSums[Slot * Padded + size_t(C)];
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
