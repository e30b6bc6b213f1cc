// Line jitter: how far the lines of a picture stand sideways from their neighbours, as a time
// base error displaces them, in pixels.
//
// Each field is read on its own (lines y, y + 2, y + 4 ...), so that motion between the two
// fields of an interlaced frame does not count. For each pair of consecutive lines of a field
// the offset o of the lower line against the upper one is the slide s in [-8, 8] pixels that
// gives the smallest sum of absolute differences D(s) over four windows of 32 columns, the same
// for every line: of 16 places spread evenly across the line (clear of its ends by the range),
// the four with the most detail over every 8th line of the picture. Ties going to the smallest |s|,
// then the negative one; refined to a 256th of a pixel by the meeting point of the two straight
// lines through D(s - 1), D(s), D(s + 1) (the V that a sum of absolute differences draws),
// by at most half a pixel. A pair gives no evidence, and is passed over, when its upper line
// is flat (its mean step from column to column under 2 levels) or when the best slide does not
// stand out: D(s) above half the mean M of D over the slides two or more pixels away (noise,
// lines that share nothing), or another of those slides within a quarter of the way from D(s)
// to M (content that matches at two places, as the two sides of a slanted shape or a fine
// periodic pattern).
//
//  - A line's displacement against its neighbours is its distance from the straight path
//    through the line above and the line below it in its field, |o_above - o_below| / 2,
//    where both pairs give evidence. Content that slants or moves shifts every line alike and
//    gives 0; a smooth curve a fraction of a pixel.
//  - The top of the picture is read against the lines below it: over the first T field lines
//    (T = max(4, field lines / 16)), each line's position is the sum of the offsets from it down
//    to line T, less T's median offset over the 2T lines below it (the content's own slant)
//    per line; pairs without evidence count as that median. A skew or flag of the top lines,
//    bent sideways as a tape's tension pulls them, reads as the largest such distance.
// JITMAX is the largest of these (displacements and top distances of both fields), JITMED the
// median displacement (the upper of the two middle ones), both 0 where no pair gives evidence.
// Everything is integer (256ths of a pixel) up to the two divisions at the end, so that every
// path gives the same values.
//
// The cost per pair of lines is 17 sums of absolute differences of up to 192 samples.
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
constexpr int Candidates = 16;  // places the windows are chosen among
constexpr int32_t Unit = 256;   // offsets in 256ths of a pixel
constexpr int32_t NoEvidence = INT32_MIN;

// The first columns of the windows in a line.
struct WindowLayout {
    int Begin[Windows] = {};
};

#define FERRITE_ROWS "JitterRows.inc"
#include "BothPaths.inc"

struct JitterRows {
    void (*ShiftSums)(const uint8_t*, const uint8_t*, const WindowLayout&, uint32_t*);
    uint32_t (*Texture)(const uint8_t*, const WindowLayout&);
};

// The windows of a picture: of Candidates places of 32 columns spread evenly across the line
// (clear of its ends by the range), the Windows with the most detail (sum of steps from column
// to column) over every 8th line, the leftmost first among equals, in column order.
WindowLayout LayOut(const Plane& Luma, const JitterRows& Rows)
{
    const int First = Range + 1, Span = Luma.Width - 2 * (Range + 1);
    std::array<std::pair<int64_t, int>, Candidates> Detail;
    for (int C = 0; C < Candidates; ++C) {
        WindowLayout One;
        One.Begin[0] = First + (Span - WindowColumns) * C / (Candidates - 1);
        for (int W = 1; W < Windows; ++W)
            One.Begin[W] = One.Begin[0];
        int64_t Sum = 0;
        for (int Y = 0; Y < Luma.Height; Y += 8)
            Sum += Rows.Texture(Luma.Data + Luma.Stride * Y, One);
        Detail[size_t(C)] = {-Sum, One.Begin[0]};
    }
    std::partial_sort(Detail.begin(), Detail.begin() + Windows, Detail.end());
    WindowLayout Layout;
    for (int W = 0; W < Windows; ++W)
        Layout.Begin[W] = Detail[size_t(W)].second;
    std::sort(Layout.Begin, Layout.Begin + Windows);
    return Layout;
}

JitterRows RowsOf(KernelPath Path)
{
#if FERRITE_KERNEL_AVX2
    if (RunnablePath(Path) == KernelPath::Avx2)
        return {Avx2::ShiftSums, Avx2::Texture};
#endif
    (void)Path;
    return {Portable::ShiftSums, Portable::Texture};
}

// The offset of Below against Above in 256ths of a pixel, or NoEvidence.
int32_t PairOffset(const uint8_t* Above, const uint8_t* Below, const WindowLayout& Layout,
                   const JitterRows& Rows)
{
    if (Rows.Texture(Above, Layout) < uint32_t(2 * Windows * WindowColumns))
        return NoEvidence;
    uint32_t D[2 * Range + 1];
    Rows.ShiftSums(Above, Below, Layout, D);
    int Best = Range;  // index of s = 0
    for (int I = 0; I <= 2 * Range; ++I) {
        const int S = I - Range, B = Best - Range;
        if (D[I] < D[Best] || (D[I] == D[Best] && (std::abs(S) < std::abs(B) ||
                                                   (std::abs(S) == std::abs(B) && S < B))))
            Best = I;
    }
    uint64_t Far = 0, Second = UINT32_MAX;
    int FarCount = 0;
    for (int I = 0; I <= 2 * Range; ++I)
        if (std::abs(I - Best) >= 2) {
            Far += D[I];
            Second = std::min<uint64_t>(Second, D[I]);
            ++FarCount;
        }
    // Far / FarCount >= 2 D(s*), and the second best slide no nearer D(s*) than a quarter of
    // the way to that mean.
    const uint64_t Least = D[Best];
    if (2 * Least * FarCount > Far || 4 * (Second - Least) * FarCount < Far - Least * FarCount)
        return NoEvidence;
    int32_t Offset = (Best - Range) * Unit;
    if (Best > 0 && Best < 2 * Range) {
        const int64_t Left = D[Best - 1], Right = D[Best + 1], Low = D[Best];
        const int64_t Slope = std::max(Left, Right) - Low;
        if (Slope > 0)
            Offset += int32_t(
                std::clamp<int64_t>((Left - Right) * (Unit / 2) / Slope, -Unit / 2, Unit / 2));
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
    if (Known == 0)
        return 0;
    const int32_t Slant = Median(Work, Work + Known);
    int32_t Position = 0, Largest = 0;
    for (int K = T - 1; K >= 0; --K) {
        Position += (Offsets[K] == NoEvidence ? Slant : Offsets[K]) - Slant;
        Largest = std::max(Largest, std::abs(Position));
    }
    return Largest;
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
    int32_t Largest = 0;
    for (int Field = 0; Field < 2; ++Field) {
        int32_t* Offsets = Scratch.data() + Field * Pairs;
        for (int K = 0; K < Pairs; ++K) {
            const uint8_t* Above = Luma.Data + Luma.Stride * (2 * K + Field);
            Offsets[K] = PairOffset(Above, Above + 2 * Luma.Stride, Layout, Rows);
        }
        for (int K = 1; K < Pairs; ++K)
            if (Offsets[K - 1] != NoEvidence && Offsets[K] != NoEvidence) {
                Displacements[Count] = std::abs(Offsets[K - 1] - Offsets[K]) / 2;
                Largest = std::max(Largest, Displacements[Count++]);
            }
        Largest = std::max(Largest, TopDistance(Offsets, Pairs, T, Work));
    }
    if (Count > 0)
        Out[1] = double(Median(Displacements, Displacements + Count)) / Unit;
    Out[0] = double(Largest) / Unit;
}
