// HEAD, the head-switching measure of the bottom lines of a luma plane.
//
// A deck switches between its video heads a few lines before the vertical sync, so a badly
// aligned head or a tape stretched at the switch shows at the bottom of the picture: from some
// line down to the last, the lines are displaced sideways against the picture above them, by the
// same amount (a straight tear) or by more and more towards the last line (a hook). HEAD is that
// displacement, in pixels: 0 on an untorn picture, the shift of the torn lines on a straight
// tear, the shift of the last line on a hook.
//
// The bottom band is the last N = max(4, ceil(H / 8)) lines (at most 768), which holds a tear of
// up to N lines with the two lines above it; the reference band is the N lines above it, and the
// four lines above that are read too. Each line y of both bands is compared with line y - 2, the
// line above in the same field, so that motion between the two fields of an interlaced frame (a
// pan) does not count. The shifts
// searched reach R = 4 floor(W / 40) pixels either way (a tenth of the width; at most 1024), and
// 3 pixels more, so that a tear of R over content that moves from line to line is still matched:
//  - coarse: the lines averaged over groups of 4 pixels, the sum of absolute differences of
//    line y slid by t groups against line y - 2 for every t in [-R/4, R/4], over the groups
//    [R/4, W/4 - R/4); the best t is the smallest sum, then the smallest |t|, then the
//    negative. A pattern that repeats along the line gives another minimum as good; when an
//    offset at least two groups away and no farther from 0 comes within a quarter of what the
//    best gains over t = 0 (the margin), and the sums between the two rise more than the margin
//    above it, the pair is ambiguous: it tells nothing of a shift. (The sums sloping down to the
//    best offset of a wide bar or a gradient come close to it with no such rise between.)
//  - fine: the lines themselves slid by every s within 3 pixels of 4t, over the columns
//    [R + 4, W - R - 4): the best s as above, with its sum A, against D, the sum with no shift.
//    The pair's shift is s and its gain D - A (0 and 0 where no shift does better than none).
// Each pair whose shift s is not the median shift m of all 2N pairs (the content's own motion
// from line to line, not 0 on diagonal content) is also compared, over the same columns:
//  - line y with itself displaced by s - m: what that displacement costs by the line's own
//    detail (Own);
//  - line y against line y - 4, and line y + 2 against line y - 2 (where the band has it),
//    displaced by s + m against 2m: how much better the pair's shift holds against lines beyond
//    its pair (Confirmed, the better of the two).
// Where a displacement reaches beyond R + 4, its sums leave out as many more columns each side.
// A pair is evidence of a shift where it is not ambiguous, its shift differs from m and from 0,
// and where:
//  - its gain G = D - A is more than a third of D (the shift explains much of how the lines
//    differ, as it does where the whole line is displaced; a diagonal edge of the content
//    explains only its own part), more than three times the median gain of all 2N pairs (the
//    content's usual, on texture that moves from line to line), at least a quarter of Own, and
//    at least three eighths of a level per compared pixel (less is what coding noise gives on a
//    near-flat line, whose few details, a thin object, match elsewhere on the line above), on a
//    line whose detail is at least an eighth of a level per pixel (flat lines give no evidence);
//  - what the shift leaves, A, is within twice the median of the pairs' (plus an eighth of a
//    level per pixel) and at least a quarter of it: a shift that matches two lines far better
//    than lines match has found the same noise in both (a noise pattern that repeats shifted
//    from line to line), not a displaced picture, whose noise is new on every line;
//  - the lines beyond the pair do not contradict it: Confirmed is above -G / 8.
//
// Down each band, each field keeps the running sum of the shifts of its evidence pairs less m:
// on a straight tear the first torn line of each field carries the whole shift, the lines below
// it none; on a hook every line adds its step. The band's displacement is the largest half of
// |sum of the field of line y + sum of the other field so far| over its lines y: the two fields
// together, so that a spurious shift in one counts half. HEAD is how far the bottom band's
// displacement exceeds the reference band's (what content and noise give where nothing is torn),
// and 0 where it does not. A tear that starts above the bottom band is not seen.
//
// The cost is per line pair R / 2 + 1 sums of W / 4 - R / 2 quarter samples, 7 sums of
// W - 2 R - 8 samples and one of them again for no shift, over 2N pairs (122 pairs at 486 lines),
// five more sums of W - 2 R - 8 samples for each pair whose shift is not the content's motion, and
// every line read copied once and averaged into quarters once. A pair whose lines are equal
// over the compared columns needs no search.
#include "HeadSwitching.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if FERRITE_KERNEL_AVX2
#include <immintrin.h>
#endif

namespace {

constexpr int MaxBandLines = 768;
constexpr int MinBandLines = 4;
constexpr int MaxQuarterRange = 256;
// Bytes of scratch space past each line, which the vector loops may read.
constexpr size_t ScratchPadding = 64;

// The median of Values (the upper of the two middle ones), reordering them.
template <typename T> T MedianOf(T* Values, int Count)
{
    T* Middle = Values + Count / 2;
    std::nth_element(Values, Middle, Values + Count);
    return *Middle;
}

#define FERRITE_ROWS "HeadRows.inc"
#include "BothPaths.inc"

// The two fields' running sums down one band of Pairs: the largest |sum of the field of a line
// + the other's| over its lines, twice the band's displacement.
int64_t BandDisplacement(const PairShift* Pairs, int Band, int Motion, const bool* Evidence)
{
    int64_t Sums[2] = {0, 0}, Largest = 0;
    for (int I = 0; I < Band; ++I) {
        if (Evidence[I])
            Sums[I & 1] += Pairs[I].Shift - Motion;
        Largest = std::max(Largest, std::abs(Sums[0] + Sums[1]));
    }
    return Largest;
}

// What a pair is judged against: the least gain that tells anything, and the usual gain and
// residual of the pairs that tell a shift.
struct PairLevels {
    uint64_t Least, UsualGain, UsualResidual;
};

// Whether Pair is evidence of a tear (the definition at the top of the file).
bool IsEvidence(const PairShift& Pair, int Motion, const PairLevels& Levels)
{
    if (Pair.Ambiguous || Pair.Shift == Motion || Pair.Shift == 0)
        return false;
    const uint64_t Gain = Pair.Gain, Residual = Pair.Straight - Pair.Gain;
    const bool Stands = 3 * Gain > Pair.Straight && Gain > 3 * Levels.UsualGain &&
                        Gain >= 3 * Levels.Least && Pair.Detail >= Levels.Least &&
                        4 * Gain >= Pair.OwnCost;
    const bool UsualResidual =
        Residual <= 2 * Levels.UsualResidual + Levels.Least && 4 * Residual >= Levels.UsualResidual;
    const bool NotContradicted = 8 * int64_t{Pair.Confirmed} > -int64_t(Gain);
    return Stands && UsualResidual && NotContradicted;
}

}  // namespace

uint32_t LeastGainOf(const HeadLayout& Layout)
{
    return uint32_t(Layout.Width - 2 * Layout.Margin) / 8;
}

HeadLayout HeadLayoutOf(int Width, int Height)
{
    HeadLayout Layout;
    Layout.Width = Width;
    Layout.Band = std::min(MaxBandLines, std::max(MinBandLines, (Height + 7) / 8));
    Layout.Range = std::min(4 * MaxQuarterRange, 4 * (Width / 40));
    Layout.Margin = Layout.Range + 4;
    Layout.Measured = Layout.Range >= 4 && Height >= 2 * Layout.Band + 4;
    return Layout;
}

double TornDisplacement(const PairShift* Pairs, const HeadLayout& Layout, int Motion)
{
    const int Count = 2 * Layout.Band;
    const uint64_t LeastGain = LeastGainOf(Layout);
    // The usual gain and what the best shift leaves, over the pairs that tell a shift.
    uint32_t Gains[2 * MaxBandLines], Residuals[2 * MaxBandLines];
    int Informative = 0;
    for (int I = 0; I < Count; ++I)
        if (Pairs[I].Detail >= LeastGain && !Pairs[I].Ambiguous) {
            Gains[Informative] = Pairs[I].Gain;
            Residuals[Informative++] = Pairs[I].Straight - Pairs[I].Gain;
        }
    if (Informative == 0)
        return 0.0;
    const uint64_t UsualGain = MedianOf(Gains, Informative);
    const uint64_t UsualResidual = MedianOf(Residuals, Informative);
    bool Evidence[2 * MaxBandLines];
    for (int I = 0; I < Count; ++I)
        Evidence[I] = IsEvidence(Pairs[I], Motion, {LeastGain, UsualGain, UsualResidual});
    const int64_t Reference = BandDisplacement(Pairs, Layout.Band, Motion, Evidence);
    const int64_t Bottom =
        BandDisplacement(Pairs + Layout.Band, Layout.Band, Motion, Evidence + Layout.Band);
    return Bottom > Reference ? double(Bottom - Reference) / 2 : 0.0;
}

double MeasureContext::Head(const Plane& Luma)
{
#if FERRITE_KERNEL_AVX2
    if (Chosen == KernelPath::Avx2)
        return Avx2::MeasureHead(Luma, HeadLines);
#endif
    return Portable::MeasureHead(Luma, HeadLines);
}
