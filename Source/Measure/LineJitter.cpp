// Line jitter: how far the lines of a picture stand sideways from their neighbours, as a time
// base error displaces them, in pixels.
//
// Each field is read on its own (lines y, y + 2, y + 4 ...), so that motion between the two
// fields of an interlaced frame does not count. For each pair of consecutive lines of a field
// the offset o of the lower line against the upper one is found over four windows of 32
// columns, the same for every line: of 32 places spread evenly across the line (clear of its
// ends by the range), the four with the most detail over every 16th line of the picture that do
// not overlap. D(s) is the sum of absolute differences over the four windows with the lower
// line slid by s in [-8, 8] pixels, D_w(s) that of window w alone. The best slide s* is the
// smallest D(s), ties going to the smallest |s|, then the negative one. A pair gives no
// evidence, and is passed over, when
//  - its upper line is flat (its mean step from column to column under 2 levels),
//  - the best slide does not stand out: D(s*) above half the mean M of D over the slides two or
//    more pixels away (noise, lines that share nothing), or another of those slides within a
//    quarter of the way from D(s*) to M (content that matches at two places),
//  - or fewer than three windows agree with it: a window agrees when its own smallest sum
//    within a pixel of s* is below all its sums two or more pixels away. A time base error
//    moves the whole line; a slanted or moving shape in one window moves that window alone.
// The offset is the median of the agreeing windows' own offsets (the mean of the middle two of
// four), each its slide refined to a 256th of a pixel by the meeting point of the two straight
// lines through D_w(s - 1), D_w(s), D_w(s + 1) (the V that a sum of absolute differences draws),
// by at most half a pixel.
//
//  - A line's displacement against its neighbours is its distance from the straight path
//    through the line above and the line below it in its field, |o_above - o_below| / 2,
//    where both pairs give evidence. Content that slants or moves shifts every line alike and
//    gives 0. One mismatched pair gives two such displacements, a displaced line one in full.
//  - The top of the picture is read against the lines below it: over the first T field lines
//    (T = max(4, field lines / 16)), the slant is the median offset of the 2T pairs below line
//    T (at least T of them with evidence, else the top is not read); each top pair's bend is its
//    offset less the slant (0 without evidence), taken as the median of itself and its two
//    neighbours (the first pair: of the first three) and counted where it is half a pixel or
//    more. A line's top distance is the sum of the bends from it down to line T: a skew or flag
//    of the top lines, bent sideways as a tape's tension pulls them, reads as its size, while one
//    mismatched pair, or the fraction of a pixel that the matching of content that is not quite
//    upright gives, does not carry to the lines above it.
// JITMAX is the larger of the fifth largest displacement of both fields (the displacement that
// several lines reach) and the largest top distance; JITMED the median displacement (the upper
// of the two middle ones). Displacements count only where there are at least 16 of them; both
// values are 0 where there is no evidence. Everything is integer (256ths of a pixel) up to the
// two divisions at the end, so that every path gives the same values.
//
// The cost per pair of lines is 17 sums of absolute differences of 128 samples.
#include "ExtraStats.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#if FERRITE_KERNEL_AVX2
#include <immintrin.h>
#endif

namespace {

constexpr int Range = 8;           // the offsets searched, in pixels either way
constexpr int WindowColumns = 32;  // columns of each window
constexpr int Windows = 4;
constexpr int Candidates = 32;  // places the windows are chosen among
constexpr int32_t Unit = 256;   // offsets in 256ths of a pixel
constexpr int32_t NoEvidence = INT32_MIN;
constexpr int Slides = 2 * Range + 1;
constexpr int AgreeingNeeded = 3;  // windows that must agree on a pair's offset
constexpr int Several = 5;         // JITMAX's rank among the displacements, from the largest
constexpr int LeastDisplacements = 16;

// The first columns of the windows in a line.
struct WindowLayout {
    int Begin[Windows] = {};
};

#define FERRITE_ROWS "JitterRows.inc"
#include "BothPaths.inc"

struct JitterRows {
    void (*ShiftSums)(const uint8_t*, const uint8_t*, const WindowLayout&, uint64_t*);
    uint64_t (*Texture)(const uint8_t*, const WindowLayout&);
};

// The windows of a picture: of Candidates places of 32 columns spread evenly across the line
// (clear of its ends by the range), the Windows with the most detail (sum of steps from column
// to column) over every 16th line that do not overlap those taken before them (overlapping ones
// only where too few are clear, on narrow pictures), the leftmost first among equals, in
// column order.
WindowLayout LayOut(const Plane& Luma, const JitterRows& Rows)
{
    const int First = Range + 1, Span = Luma.Width - 2 * (Range + 1);
    std::array<std::pair<int64_t, int>, Candidates> Detail;
    static_assert(Candidates % Windows == 0, "candidates measured four at a time");
    for (int C = 0; C < Candidates; C += Windows) {
        WindowLayout Four;
        for (int W = 0; W < Windows; ++W)
            Four.Begin[W] = First + (Span - WindowColumns) * (C + W) / (Candidates - 1);
        int64_t Sum[Windows] = {};
        for (int Y = 0; Y < Luma.Height; Y += 16) {
            const uint64_t Packed = Rows.Texture(Luma.Data + Luma.Stride * Y, Four);
            for (int W = 0; W < Windows; ++W)
                Sum[W] += int64_t(Packed >> (16 * W) & 0xFFFF);
        }
        for (int W = 0; W < Windows; ++W)
            Detail[size_t(C + W)] = {-Sum[W], Four.Begin[W]};
    }
    std::sort(Detail.begin(), Detail.end());
    WindowLayout Layout;
    int Taken = 0;
    for (const int Overlap : {WindowColumns, 1})
        for (const auto& Place : Detail) {
            bool Clear = true;
            for (int W = 0; W < Taken; ++W)
                Clear = Clear && std::abs(Place.second - Layout.Begin[W]) >= Overlap;
            if (Clear && Taken < Windows)
                Layout.Begin[Taken++] = Place.second;
        }
    std::sort(Layout.Begin, Layout.Begin + Windows);
    return Layout;
}

JitterRows RowsOf(KernelPath Path)
{
#if FERRITE_KERNEL_AVX2
    if (RunnablePath(Path) >= KernelPath::Avx2)
        return {Avx2::ShiftSums, Avx2::Texture};
#endif
    (void)Path;
    return {Portable::ShiftSums, Portable::Texture};
}

// The index of the smallest of D[0 .. Slides - 1], ties going to the smallest |s|, then the
// negative one: the slides are tried in that order and only a smaller sum replaces the best.
int BestSlide(const uint32_t* D)
{
    int Best = Range;  // index of s = 0
    for (int Step = 1; Step <= Range; ++Step) {
        if (D[Range - Step] < D[Best])
            Best = Range - Step;
        if (D[Range + Step] < D[Best])
            Best = Range + Step;
    }
    return Best;
}

// The smaller of each of the four 16-bit fields of A and B (each below 2^15).
uint64_t FieldMin(uint64_t A, uint64_t B)
{
    constexpr uint64_t High = 0x8000800080008000ull;
    const uint64_t NotBelow = (((A | High) - B) & High) >> 15;  // 1 where A >= B
    const uint64_t Mask = NotBelow * 0xFFFF;
    return (B & Mask) | (A & ~Mask);
}

// The windows whose own smallest sum within a pixel of Best lies strictly below their sums two
// or more pixels away, as a bit per window.
unsigned AgreeingWindows(const uint64_t* Packed, int Best)
{
    uint64_t Near = 0x7FFF7FFF7FFF7FFFull, Far = Near;
    for (int I = 0; I < Best - 1; ++I)
        Far = FieldMin(Far, Packed[I]);
    for (int I = Best + 2; I < Slides; ++I)
        Far = FieldMin(Far, Packed[I]);
    for (int I = std::max(0, Best - 1); I <= std::min(2 * Range, Best + 1); ++I)
        Near = FieldMin(Near, Packed[I]);
    unsigned Agreeing = 0;
    for (int W = 0; W < Windows; ++W)
        Agreeing |= unsigned(((Near >> (16 * W)) & 0xFFFF) < ((Far >> (16 * W)) & 0xFFFF)) << W;
    return Agreeing;
}

// The sums of the windows of Agreeing (a bit per window) in each of Packed's fields.
uint32_t FieldSum(uint64_t Packed, unsigned Agreeing)
{
    uint32_t Sum = 0;
    for (int W = 0; W < Windows; ++W)
        if (Agreeing >> W & 1)
            Sum += uint32_t(Packed >> (16 * W)) & 0xFFFF;
    return Sum;
}

// The offset of Below against Above in 256ths of a pixel, or NoEvidence.
int32_t PairOffset(const uint8_t* Above, const uint8_t* Below, const WindowLayout& Layout,
                   const JitterRows& Rows)
{
    if (((Rows.Texture(Above, Layout) * 0x0001000100010001ull) >> 48) < 2 * Windows * WindowColumns)
        return NoEvidence;
    uint64_t Packed[Slides];
    Rows.ShiftSums(Above, Below, Layout, Packed);
    uint32_t D[Slides];
    uint64_t Total = 0;
    for (int I = 0; I < Slides; ++I) {
        // The four fields added up into the top 16 bits (the total is below 2^16).
        D[I] = uint32_t((Packed[I] * 0x0001000100010001ull) >> 48);
        Total += D[I];
    }
    const int Best = BestSlide(D);
    uint64_t Far = Total, Second = UINT32_MAX;
    int FarCount = Slides;
    for (int I = std::max(0, Best - 1); I <= std::min(2 * Range, Best + 1); ++I) {
        Far -= D[I];
        --FarCount;
    }
    for (int I = 0; I < Best - 1; ++I)
        Second = std::min<uint64_t>(Second, D[I]);
    for (int I = Best + 2; I < Slides; ++I)
        Second = std::min<uint64_t>(Second, D[I]);
    // Far / FarCount >= 2 D(s*), and the second best slide no nearer D(s*) than a quarter of
    // the way to that mean.
    const uint64_t Least = D[Best];
    if (2 * Least * FarCount > Far || 4 * (Second - Least) * FarCount < Far - Least * FarCount)
        return NoEvidence;
    const unsigned Agreeing = AgreeingWindows(Packed, Best);
    if ((Agreeing & 1) + (Agreeing >> 1 & 1) + (Agreeing >> 2 & 1) + (Agreeing >> 3) <
        AgreeingNeeded)
        return NoEvidence;
    // Refined on the agreeing windows' sums alone.
    int32_t Offset = (Best - Range) * Unit;
    if (Best > 0 && Best < 2 * Range) {
        const int32_t Left = int32_t(FieldSum(Packed[Best - 1], Agreeing));
        const int32_t Right = int32_t(FieldSum(Packed[Best + 1], Agreeing));
        const int32_t Low = int32_t(FieldSum(Packed[Best], Agreeing));
        const int32_t Slope = std::max(Left, Right) - Low;
        if (Slope > 0)
            Offset += std::clamp((Left - Right) * (Unit / 2) / Slope, -Unit / 2, Unit / 2);
    }
    return Offset;
}

// The median of Values (the upper of the two middle ones); Values is reordered.
int32_t Median(int32_t* Begin, int32_t* End)
{
    int32_t* Middle = Begin + (End - Begin) / 2;
    std::nth_element(Begin, Middle, End);
    return *Middle;
}

// The middle one of three values.
int32_t Median3(int32_t A, int32_t B, int32_t C)
{
    return std::max(std::min(A, B), std::min(std::max(A, B), C));
}

// The largest distance of the top T lines of a field from the path of the lines below them.
// Offsets[K] is the offset of line K + 1 against line K; Work holds 2T values.
int32_t TopDistance(const int32_t* Offsets, int Pairs, int T, int32_t* Work)
{
    if (3 * T > Pairs)
        return 0;
    int Known = 0;
    for (int K = T; K < 3 * T; ++K)
        if (Offsets[K] != NoEvidence)
            Work[Known++] = Offsets[K];
    if (Known < T)
        return 0;
    const int32_t Slant = Median(Work, Work + Known);
    // The top pairs' offsets against the slant (0 without evidence), each the median of itself
    // and its two neighbours, so that one mismatched pair does not bend the lines above it.
    int32_t* Bend = Work;
    for (int K = 0; K <= T; ++K)
        Bend[K] = Offsets[K] == NoEvidence ? 0 : Offsets[K] - Slant;
    int32_t Position = 0, Largest = 0;
    for (int K = T - 1; K >= 0; --K) {
        const int32_t Bent =
            K > 0 ? Median3(Bend[K - 1], Bend[K], Bend[K + 1]) : Median3(Bend[0], Bend[1], Bend[2]);
        if (std::abs(Bent) >= Unit / 2)
            Position += Bent;
        Largest = std::max(Largest, std::abs(Position));
    }
    return Largest;
}

// The fifth largest of Count displacements into Out[0] and their median into Out[1], in
// pixels; both 0 when there are too few. Displacements is reordered.
void RankDisplacements(int32_t* Displacements, int Count, double* Out)
{
    if (Count < LeastDisplacements)
        return;
    Out[1] = double(Median(Displacements, Displacements + Count)) / Unit;
    int32_t* Rank = Displacements + Count - Several;
    std::nth_element(Displacements, Rank, Displacements + Count);
    Out[0] = double(*Rank) / Unit;
}

}  // namespace

void MeasureJitter(const Plane& Luma, std::vector<int32_t>& Scratch, double* Out, KernelPath Path)
{
    Out[0] = Out[1] = 0;
    const int FieldLines = Luma.Height / 2;
    if (Luma.Width < 2 * (Range + 1) + Windows * WindowColumns || FieldLines < 3)
        return;
    const JitterRows Rows = RowsOf(Path);
    const WindowLayout Layout = LayOut(Luma, Rows);
    const int Pairs = FieldLines - 1;
    const int T = std::max(4, FieldLines / 16);
    // Per field: the offsets of its pairs; then every displacement of both fields, and the
    // work space of the medians.
    Scratch.resize(size_t(2 * Pairs + 2 * FieldLines + 2 * T));
    int32_t* Displacements = Scratch.data() + 2 * Pairs;
    int32_t* Work = Displacements + 2 * FieldLines;
    int Count = 0;
    int32_t Top = 0;
    for (int Field = 0; Field < 2; ++Field) {
        int32_t* Offsets = Scratch.data() + Field * Pairs;
        for (int K = 0; K < Pairs; ++K) {
            const uint8_t* Above = Luma.Data + Luma.Stride * (2 * K + Field);
            Offsets[K] = PairOffset(Above, Above + 2 * Luma.Stride, Layout, Rows);
        }
        for (int K = 1; K < Pairs; ++K)
            if (Offsets[K - 1] != NoEvidence && Offsets[K] != NoEvidence)
                Displacements[Count++] = std::abs(Offsets[K - 1] - Offsets[K]) / 2;
        Top = std::max(Top, TopDistance(Offsets, Pairs, T, Work));
    }
    double Ranked[2] = {0, 0};
    RankDisplacements(Displacements, Count, Ranked);
    Out[0] = std::max(Ranked[0], double(Top) / Unit);
    Out[1] = Ranked[1];
}
