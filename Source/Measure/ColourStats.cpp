// Saturation, hue and gamut of a picture.
//
// Saturation and hue are signalstats' (FFmpeg 5.1), to the bit on 8-bit pictures: per chroma
// sample, saturation is hypotf(U - 128, V - 128) truncated to an integer (0 to 181), hue is
// fmodf(floorf(180 / pi * atan2f(U - 128, V - 128) + 180), 360) in whole degrees (neutral
// chroma reads 180). SATMIN and SATMAX are the least and greatest saturation, SATLOW and
// SATHIGH the levels at which the running count of the saturation histogram first reaches
// PercentileCount(N, 10) and (N, 90), SATAVG and HUEAVG the means, HUEMED the first hue at
// which the running count exceeds N / 2 (integer division), N the chroma samples.
// Deeper pictures are measured on the kernel's 8-bit reduction (value >> (depth - 8)), where
// signalstats measures the deep samples themselves: its saturation is then in the deep scale,
// about ours times 2 ^ (depth - 8) (ours is computed from truncated chroma, so it may differ
// from that by a level), and its hue may differ from ours by a degree or so.
//
// GAMUT is the fraction of luma pixels whose R', G' or B' lies outside -5 % to 105 % of the
// nominal range, each luma sample taken with the chroma sample it shares (no interpolation):
// limited-range Y'CbCr (Y' 16-235, Cb and Cr 16-240 about 128) to R'G'B' through the matrix of
// the given weights (BT.601: Kr 0.299, Kb 0.114; BT.709: Kr 0.2126, Kb 0.0722). The check is
// done in integers, exact at every boundary: for each (Cb, Cr) pair the range of Y' whose three
// components are all within bounds is worked out once, and a pixel is outside when its Y' lies
// outside the range of its chroma pair.
#include "ExtraStats.h"

#include "Percentile.h"

#include <algorithm>
#include <cmath>
#include <memory>

#if FERRITE_KERNEL_AVX2
#include <immintrin.h>
#endif

namespace {

// Every table below is indexed by a chroma pair, U << 8 | V.
constexpr int ChromaPairs = 65536;

// Signalstats' saturation and hue of each chroma pair.
struct SatHueTable {
    uint8_t Saturation[ChromaPairs];
    uint16_t Hue[ChromaPairs];
};

// For each chroma pair, the luma levels Low to High whose R', G' and B' all lie within bounds;
// Low > High when none does.
struct GamutTable {
    uint8_t Low[ChromaPairs];
    uint8_t High[ChromaPairs];
};

// Written as signalstats writes it, so that the float operations and conversions are the same.
uint8_t SaturationOf(int U, int V)
{
    return static_cast<uint8_t>(std::hypot(float(U - 128), float(V - 128)));
}

uint16_t HueOf(int U, int V)
{
    const double Degrees = (180 / M_PI) * std::atan2(float(U - 128), float(V - 128)) + 180;
    return static_cast<uint16_t>(std::fmod(std::floor(float(Degrees)), 360.f));
}

const SatHueTable& SatHue()
{
    static const std::unique_ptr<const SatHueTable> Table = [] {
        auto T = std::make_unique<SatHueTable>();
        for (int U = 0; U < 256; ++U)
            for (int V = 0; V < 256; ++V) {
                T->Saturation[U << 8 | V] = SaturationOf(U, V);
                T->Hue[U << 8 | V] = HueOf(U, V);
            }
        return T;
    }();
    return *Table;
}

// The luma weights of a matrix as integers over a common denominator.
struct LumaWeights {
    int64_t Denominator, Red, Blue;
};

LumaWeights WeightsOf(ColourMatrix Matrix)
{
    return Matrix == ColourMatrix::Bt709 ? LumaWeights{10000, 2126, 722}
                                         : LumaWeights{1000, 299, 114};
}

int64_t FloorDivide(int64_t A, int64_t B)  // B > 0
{
    return A / B - (A % B < 0);
}

int64_t CeilDivide(int64_t A, int64_t B)  // B > 0
{
    return -FloorDivide(-A, B);
}

// With y = (Y - 16) / 219, b = (Cb - 128) / 224, r = (Cr - 128) / 224 and the weights Kr, Kb,
// Kg = 1 - Kr - Kb: R' = y + 2 (1 - Kr) r, B' = y + 2 (1 - Kb) b,
// G' = y - (2 Kb (1 - Kb) b + 2 Kr (1 - Kr) r) / Kg. Each is multiplied by
// Scale = 219 * 224 * K * Kg * 20 (K the weights' denominator, Kg here over K), so that every
// term is an integer: component * Scale = PerLuma * (Y - 16) + Offset, within bounds when it
// lies in [-Scale / 20, 21 * Scale / 20].
GamutTable* MakeGamutTable(ColourMatrix Matrix)
{
    const LumaWeights W = WeightsOf(Matrix);
    const int64_t K = W.Denominator, Kr = W.Red, Kb = W.Blue, Kg = K - Kr - Kb;
    const int64_t Unit = 219 * 224 * K * Kg;  // Scale / 20
    const int64_t PerLuma = 20 * 224 * K * Kg;
    auto* T = new GamutTable;
    for (int Cb = 0; Cb < 256; ++Cb)
        for (int Cr = 0; Cr < 256; ++Cr) {
            const int64_t B = Cb - 128, R = Cr - 128;
            const int64_t Offsets[3] = {20 * 219 * 2 * (K - Kr) * Kg * R,
                                        -20 * 219 * 2 * (Kb * (K - Kb) * B + Kr * (K - Kr) * R),
                                        20 * 219 * 2 * (K - Kb) * Kg * B};
            int64_t Low = 0, High = 255;
            for (const int64_t Offset : Offsets) {
                Low = std::max(Low, 16 + CeilDivide(-Unit - Offset, PerLuma));
                High = std::min(High, 16 + FloorDivide(21 * Unit - Offset, PerLuma));
            }
            if (Low > High)
                Low = 255, High = 0;
            T->Low[Cb << 8 | Cr] = uint8_t(Low);
            T->High[Cb << 8 | Cr] = uint8_t(High);
        }
    return T;
}

const GamutTable& Gamut(ColourMatrix Matrix)
{
    static const std::unique_ptr<const GamutTable> Bt601(MakeGamutTable(ColourMatrix::Bt601));
    static const std::unique_ptr<const GamutTable> Bt709(MakeGamutTable(ColourMatrix::Bt709));
    return Matrix == ColourMatrix::Bt709 ? *Bt709 : *Bt601;
}

// The lowest and highest level of some samples.
struct LevelRange {
    uint8_t Low = 255, High = 0;
};

// The joint histogram of chroma pairs holds PairTables counts of each pair side by side.
constexpr int PairTables = 4;

// The small histograms of saturation and hue, in SatHueCopies copies counted in turn.
constexpr int SatHueCopies = 4;
struct SatHueCounts {
    uint32_t Saturation[SatHueCopies][256] = {};
    uint32_t Hue[SatHueCopies][360] = {};
};

// How a picture's chroma samples are counted: as saturation and hue (two look-ups and two
// increments a sample), as chroma pairs in the joint histogram (one increment a sample), or,
// where the picture spans few pairs, as couples of pairs: the pairs of two neighbouring samples
// of a row, numbered within the box of levels, counted together (one increment for two samples).
enum class Counting { SatHue, Pairs, Couples };

// The box of U and V levels a picture spans, its pairs numbered (U - Us.Low) * VLevels +
// (V - Vs.Low).
struct ChromaBox {
    LevelRange Us, Vs;
    int VLevels = 0;
    int Pairs = 0;
};

// The histograms of saturation and hue, the pixels outside the gamut, the box of levels the
// picture spans, and how its samples were counted (the couples in the first Box.Pairs squared
// counts of the joint histogram, the last sample of each row of an odd width in the Box.Pairs
// after them).
struct ColourSums {
    uint64_t Saturation[256] = {};
    uint64_t Hue[360] = {};
    SatHueCounts Counts;
    int64_t OutOfGamut = 0;
    ChromaBox Box;
    Counting How = Counting::SatHue;
};

// MeasureColour's scratch: the joint histogram (all 0 between pictures), the pairs of a chroma
// row, and the legal luma range of each luma pixel of a row.
struct ColourRoom {
    uint32_t* Pairs;
    uint32_t* Slots;
    uint8_t *Lows, *Highs;
};

// Whether the chroma pairs of Samples chroma samples within the box Us by Vs are counted in
// the joint histogram: one increment a sample and a walk over the box once, against a look-up
// of saturation and hue and two increments a sample, the walk's reads and writes of each pair's
// PairTables counts costing about as much as that per sample where the box is small.
constexpr int64_t JointWalkPerSample = 4;

// Couples are counted where the box holds at most 256 pairs, so that a couple's number fits 16
// bits, and where the walk over every couple, a read and two additions each, costs no more than
// a read per sample.
constexpr int MostCoupledPairs = 256;

Counting CountingOf(const ChromaBox& Box, int64_t Samples)
{
    if (Box.Pairs <= MostCoupledPairs && int64_t(Box.Pairs) * Box.Pairs <= Samples)
        return Counting::Couples;
    return Box.Pairs * JointWalkPerSample <= Samples ? Counting::Pairs : Counting::SatHue;
}

// ---- The row loops, once per path ----

#define FERRITE_ROWS "ColourRows.inc"
#define FERRITE_ROWS_WITH_AVX512
#include "BothPaths.inc"

using PicturePass = void (*)(const PlanarPicture&, const GamutTable&, const ColourRoom&,
                             ColourSums&);

PicturePass PassOf(KernelPath Path)
{
#if FERRITE_KERNEL_AVX2
    if (RunnablePath(Path) == KernelPath::Avx512)
        return Avx512::MeasurePicture;
    if (RunnablePath(Path) == KernelPath::Avx2)
        return Avx2::MeasurePicture;
#endif
    (void)Path;
    return Portable::MeasurePicture;
}

// Count samples of the pair numbered Pair in Box into the histograms of saturation and hue.
void AddPair(const ChromaBox& Box, int Pair, uint64_t Count, ColourSums& Sums)
{
    const SatHueTable& Colour = SatHue();
    const int Slot = (Box.Us.Low + Pair / Box.VLevels) << 8 | (Box.Vs.Low + Pair % Box.VLevels);
    Sums.Saturation[Colour.Saturation[Slot]] += Count;
    Sums.Hue[Colour.Hue[Slot]] += Count;
}

// The couples of pairs and the lone samples into the histograms of saturation and hue, each
// couple counting once for each of its two pairs; the counts are left at 0 for the next picture.
void SumCouples(uint32_t* Couples, ColourSums& Sums)
{
    const int N = Sums.Box.Pairs;
    uint64_t Counts[MostCoupledPairs] = {};
    for (int A = 0; A < N; ++A) {
        uint32_t* Row = Couples + A * N;
        uint64_t First = 0;
        for (int B = 0; B < N; ++B) {
            First += Row[B];
            Counts[B] += Row[B];
            Row[B] = 0;
        }
        Counts[A] += First;
    }
    uint32_t* Lone = Couples + N * N;
    for (int A = 0; A < N; ++A) {
        AddPair(Sums.Box, A, Counts[A] + Lone[A], Sums);
        Lone[A] = 0;
    }
}

// The joint histogram of chroma pairs, within the box of levels Sums spans, into the
// histograms of saturation and hue; the pairs are left at 0 for the next picture.
void SumPairs(uint32_t* Pairs, ColourSums& Sums)
{
    const SatHueTable& Colour = SatHue();
    for (int U = Sums.Box.Us.Low; U <= Sums.Box.Us.High; ++U)
        for (int V = Sums.Box.Vs.Low; V <= Sums.Box.Vs.High; ++V) {
            const int Pair = U << 8 | V;
            uint32_t* Counts = Pairs + Pair * PairTables;
            uint64_t Count = 0;
            for (int K = 0; K < PairTables; ++K) {
                Count += Counts[K];
                Counts[K] = 0;
            }
            Sums.Saturation[Colour.Saturation[Pair]] += Count;
            Sums.Hue[Colour.Hue[Pair]] += Count;
        }
}

// The copies of the small histograms into the histograms of saturation and hue.
void SumCopies(ColourSums& Sums)
{
    for (int K = 0; K < SatHueCopies; ++K) {
        for (int S = 0; S < 256; ++S)
            Sums.Saturation[S] += Sums.Counts.Saturation[K][S];
        for (int H = 0; H < 360; ++H)
            Sums.Hue[H] += Sums.Counts.Hue[K][H];
    }
}

// SATMIN SATLOW SATAVG SATHIGH SATMAX HUEMED HUEAVG from the histograms of N chroma samples.
void WriteSatHue(const ColourSums& Sums, int64_t N, double* Out)
{
    const int64_t LowCount = PercentileCount(N, 10), HighCount = PercentileCount(N, 90);
    int Minimum = -1, Maximum = 0, Low = -1, High = -1;
    int64_t Running = 0, Total = 0;
    for (int S = 0; S < 256; ++S) {
        const int64_t Count = int64_t(Sums.Saturation[S]);
        if (Count > 0) {
            Minimum = Minimum < 0 ? S : Minimum;
            Maximum = S;
        }
        Running += Count;
        Total += Count * S;
        Low = Low < 0 && Running >= LowCount ? S : Low;
        High = High < 0 && Running >= HighCount ? S : High;
    }
    Out[Extra_SATMIN] = std::max(Minimum, 0);
    Out[Extra_SATLOW] = std::max(Low, 0);
    Out[Extra_SATAVG] = double(Total) / double(N);
    Out[Extra_SATHIGH] = std::max(High, 0);
    Out[Extra_SATMAX] = Maximum;
    int Median = -1;
    Running = Total = 0;
    for (int H = 0; H < 360; ++H) {
        const int64_t Count = int64_t(Sums.Hue[H]);
        Running += Count;
        Total += Count * H;
        Median = Median < 0 && Running > N / 2 ? H : Median;
    }
    Out[Extra_HUEMED] = std::max(Median, 0);
    Out[Extra_HUEAVG] = double(Total) / double(N);
}

// A grey picture: neutral chroma, every luma pixel checked against the range of (128, 128).
void MeasureGrey(const Plane& Luma, ColourMatrix Matrix, double* Out)
{
    const int Low = Gamut(Matrix).Low[128 << 8 | 128], High = Gamut(Matrix).High[128 << 8 | 128];
    int64_t Outside = 0;
    for (int Y = 0; Y < Luma.Height; ++Y) {
        const uint8_t* Samples = Luma.Data + Luma.Stride * Y;
        for (int X = 0; X < Luma.Width; ++X)
            Outside += (Samples[X] < Low) | (Samples[X] > High);
    }
    Out[Extra_SATMIN] = Out[Extra_SATLOW] = Out[Extra_SATAVG] = 0;
    Out[Extra_SATHIGH] = Out[Extra_SATMAX] = 0;
    Out[Extra_HUEMED] = Out[Extra_HUEAVG] = SatHue().Hue[128 << 8 | 128];
    Out[Extra_GAMUT] = double(Outside) / (double(Luma.Width) * Luma.Height);
}

}  // namespace

void MeasureColour(const PlanarPicture& Picture, ColourMatrix Matrix,
                   std::vector<uint32_t>& Scratch, double* Out, KernelPath Path)
{
    std::fill(Out + Extra_SATMIN, Out + Extra_GAMUT + 1, 0.0);
    const Plane& Luma = Picture.Planes[0];
    const Plane& U = Picture.Planes[1];
    if (!Luma.Data || Luma.Width <= 0 || Luma.Height <= 0)
        return;
    if (!U.Data || !Picture.Planes[2].Data) {
        MeasureGrey(Luma, Matrix, Out);
        return;
    }
    // The joint histogram of the chroma pairs (or of the couples), all 0 between calls, the
    // pairs of a row (or its couples, 16 bits each), and the luma ranges of a row (bytes, for
    // every luma pixel its chroma samples cover).
    const size_t Spread = size_t(U.Width) << Picture.ChromaShiftX;
    Scratch.resize(ChromaPairs * PairTables + size_t(U.Width) + (2 * Spread + 3) / 4);
    uint32_t* Slots = Scratch.data() + ChromaPairs * PairTables;
    uint8_t* Lows = reinterpret_cast<uint8_t*>(Slots + U.Width);
    const ColourRoom Room{Scratch.data(), Slots, Lows, Lows + Spread};
    ColourSums Sums;
    PassOf(Path)(Picture, Gamut(Matrix), Room, Sums);
    if (Sums.How == Counting::Couples)
        SumCouples(Scratch.data(), Sums);
    else if (Sums.How == Counting::Pairs)
        SumPairs(Scratch.data(), Sums);
    else
        SumCopies(Sums);
    WriteSatHue(Sums, int64_t(U.Width) * U.Height, Out);
    Out[Extra_GAMUT] = double(Sums.OutOfGamut) / (double(Luma.Width) * Luma.Height);
}
