// HEAD, the head-switching measure of the bottom lines of a luma plane.
//
// A deck switches between its video heads a few lines before the vertical sync, so a badly
// aligned or clogged head shows at the bottom of the picture: from some line down to the last,
// the lines shift sideways or break up into noise. The disturbed run can be anything from one
// line to a tenth of the picture. Horizontal edges of the content that happen to lie there (the
// bottom of a box, a horizon, a line of text) are none of these, and must not count.
//
// Each line y is compared with line y - 2, the line above in the same field, so that motion
// between the two fields of an interlaced frame does not count (S = max(2, floor(W / 24))). Two
// things are read from each such pair of lines:
//  - shift: how much of their difference a sideways displacement explains, read on the lines
//    smoothed over 4 pixels, l'(x) = (l(x - 1) + l(x) + l(x + 1) + l(x + 2) + 2) / 4 (the samples
//    beyond either end repeating the end one), at every second column x = S, S + 2, ... below
//    W - S (P = ceil((W - 2S) / 2) samples). Smoothing keeps the displacement of edges and
//    detail whole but halves what noise gains from being slid: a noise pattern that a generator
//    repeats from line to line at another place would otherwise line up as if shifted. Line y
//    is slid by s pixels, |s| <= S; D(s) is the sum of absolute differences at offset s, and s*
//    the best offset (the smallest sum, then the smallest |s|, then the negative). A is the
//    larger of D(s*) and of the same sum with line y - 2 slid by -s* instead, so that content
//    merely entering or leaving the compared columns (a textured line under a flat one)
//    explains nothing. The gain D(0) - A counts only as far as it exceeds what the alignment
//    leaves unexplained beyond the floor F, the smallest A of all the pairs compared (about the
//    noise of the picture): shift = max(0, D(0) - A - max(0, A - F)). It is 0 for unchanged
//    content, about 0 for horizontal edges and text, where sliding lines up nothing or only a
//    part, and large for a line that moved. Inside a run of lines shifted alike it is 0 again,
//    but the first two lines of the run (one per field) carry the whole displacement against
//    the undisturbed lines above them;
//  - break-up: how much of the difference r(x) = line y - line y - 2 (the lines themselves) is
//    noise. q(x) = |r(x - 1) - 2 r(x) + r(x + 1)| is 0 along flat parts, ramps and smooth curves
//    and non-zero on at most two adjacent columns at a step; m(x) = min(q(x - 1), q(x),
//    q(x + 1)) drops the steps of edges. The columns from S + 2 on are cut into whole blocks of
//    8 (up to W - S - 2), and every block but the first and the last adds the smallest of its
//    own sum of m and its two neighbours': the few columns of text strokes that survive leave
//    blocks without any between them, noise fills every block.
// A line's disturbance e(y) is shift / P + break-up / (16 * (blocks - 2)), in 8-bit levels: the
// shift per compared sample and half the break-up per column, so that the fine detail of busy
// content weighs less against a displacement (a line broken into noise still reads tens of
// levels).
//
// HEAD is how far the largest e over the bottom region exceeds the largest e over the reference
// band. The region is the last N = max(2, ceil(H / 8)) lines, at most 768, which holds a run of
// up to N lines with its first two lines; the band is as many lines, every third line (both
// fields) of the 3N lines above the region, so that a line of text or an edge there cannot fill
// it. Detail and noise that run through the whole picture reach both, and as both maxima are
// taken over equally many lines, the largest of many noisy lines is not read against the largest
// of fewer: a clean picture gives about 0. Where the median e of the band (the upper of the two
// middle ones) exceeds 4 levels, as on textures whose every line differs from the next, the
// excess is multiplied by 4 / median, so that it is read against the content's own level and
// its natural scatter stays small. Per line, e is kept as an integer numerator over the common
// denominator and divided once at the end; the division is monotonic, so the largest numerator
// gives the largest e.
//
// The cost is the 2S + 2 sums of absolute differences of P samples per line pair over 2N pairs
// (7564 sums of 330 samples on a 486-line SD picture), one break-up pass per pair and 3N + 2
// lines smoothed. Each smoothed line is kept as its even then its odd columns, so that every
// offset of the search reads consecutive bytes; the sums are taken eight offsets of one parity
// per pass, each compiled to one sum-of-absolute-differences instruction per 16 samples. A pair
// whose smoothed lines match exactly needs no search at all, and lines that match exactly no
// break-up pass either.
#include "HeadSwitching.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if FERRITE_KERNEL_AVX2
#include <immintrin.h>
#endif

namespace {

constexpr int BlockColumns = 8;
constexpr int MaxBottomLines = 768;
constexpr int ReferenceStep = 3;
// Above this median disturbance of the reference band (in 8-bit levels), HEAD is read relative
// to it.
constexpr int64_t LevelScale = 4;
// Bytes of the scratch space past its last line, which the vector loops may read.
constexpr size_t ScratchPadding = 64;

#define FERRITE_ROWS "HeadRows.inc"
#include "BothPaths.inc"

}  // namespace

HeadBands HeadBandLines(int Height)
{
    const int Lines = std::min(MaxBottomLines, std::max(2, (Height + 7) / 8));
    return {Lines, Lines};
}

double MeasureContext::Head(const Plane& Luma)
{
#if FERRITE_KERNEL_AVX2
    if (Chosen == KernelPath::Avx2)
        return Avx2::MeasureHead(Luma, HeadLines);
#endif
    return Portable::MeasureHead(Luma, HeadLines);
}
