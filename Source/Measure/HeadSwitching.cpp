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

namespace {

constexpr int BlockColumns = 8;
constexpr int MaxBottomLines = 768;
constexpr int ReferenceStep = 3;
// Above this median disturbance of the reference band (in 8-bit levels), HEAD is read relative
// to it.
constexpr int64_t LevelScale = 4;

const uint8_t* Row(const Plane& plane, int y)
{
    return plane.Data + plane.Stride * y;
}

// A line smoothed over 4 pixels, s(x) = (line[x - 1] + line[x] + line[x + 1] + line[x + 2] + 2)
// / 4 with the samples beyond either end repeating the end one, kept as its even columns then its
// odd ones, so that the run s(x), s(x + 2), s(x + 4) ... lies in consecutive bytes.
struct SmoothLine {
    const uint8_t* Phase[2] = {};

    // The run from column x on.
    const uint8_t* From(int x) const { return Phase[x & 1] + (x >> 1); }

    SmoothLine() = default;
    // Smooths line (width >= 4) into out, width bytes, through work, width bytes more.
    SmoothLine(const uint8_t* line, int width, uint8_t* out, uint8_t* work)
    {
        // The line smoothed in column order, then split into its even and odd columns: both
        // loops are plain enough for the compiler to vectorise.
        work[0] = uint8_t((2 * line[0] + line[1] + line[2] + 2) >> 2);
        for (int x = 1; x < width - 2; ++x)
            work[x] = uint8_t((line[x - 1] + line[x] + line[x + 1] + line[x + 2] + 2) >> 2);
        work[width - 2] =
            uint8_t((line[width - 3] + line[width - 2] + 2 * line[width - 1] + 2) >> 2);
        work[width - 1] = uint8_t((line[width - 2] + 3 * line[width - 1] + 2) >> 2);
        uint8_t* even = out;
        uint8_t* odd = out + (width + 1) / 2;
        Phase[0] = even;
        Phase[1] = odd;
        const int pairs = width / 2;
        for (int j = 0; j < pairs; ++j) {
            even[j] = work[2 * j];
            odd[j] = work[2 * j + 1];
        }
        if (width & 1)
            even[pairs] = work[width - 1];
    }
};

uint32_t RowAbsDiff(const uint8_t* a, const uint8_t* b, int width)
{
    uint32_t sum = 0;
    for (int x = 0; x < width; ++x)
        sum += static_cast<uint32_t>(std::abs(a[x] - b[x]));
    return sum;
}

int HeadSearchRange(int width)
{
    return std::max(2, width / 24);
}

// Break-up numerator of line y and line y - 2 (row and above point at column S), over the blocks
// 1 ... blocks - 2 of 8 columns from column S + 2. The lines are taken in chunks of up to 128
// blocks, each stage a plain loop over 16-bit values that the compiler vectorises: r in
// [-255, 255], q in [0, 1020], a block's sum of m at most 8160.
uint32_t RowBreakUp(const uint8_t* row, const uint8_t* above, int blocks)
{
    constexpr int chunkBlocks = 128, chunkColumns = chunkBlocks * BlockColumns;
    int16_t r[chunkColumns + 4], q[chunkColumns + 2], m[chunkColumns];
    uint16_t sums[chunkBlocks];
    uint32_t total = 0, before = 0, now = 0;
    for (int first = 0; first < blocks; first += chunkBlocks) {
        const int n = std::min(chunkBlocks, blocks - first), columns = n * BlockColumns;
        // r[x], q[x] and m[x] are at the columns 8 * first + x, + x + 1 and + x + 2 from S.
        const uint8_t* a = row + first * BlockColumns;
        const uint8_t* b = above + first * BlockColumns;
        for (int x = 0; x < columns + 4; ++x)
            r[x] = int16_t(a[x] - b[x]);
        for (int x = 0; x < columns + 2; ++x) {
            const int16_t second = int16_t(r[x] - 2 * r[x + 1] + r[x + 2]);
            q[x] = second < 0 ? int16_t(-second) : second;
        }
        for (int x = 0; x < columns; ++x) {
            const int16_t left = q[x], middle = q[x + 1], right = q[x + 2];
            const int16_t low = left < middle ? left : middle;
            m[x] = low < right ? low : right;
        }
        for (int k = 0; k < n; ++k) {
            uint16_t sum = 0;
            for (int x = 0; x < BlockColumns; ++x)
                sum = uint16_t(sum + m[k * BlockColumns + x]);
            sums[k] = sum;
        }
        for (int k = 0; k < n; ++k) {
            const uint32_t after = sums[k];
            if (first + k >= 2)
                total += std::min(before, std::min(now, after));
            before = now;
            now = after;
        }
    }
    return total;
}

// Sums of |row[x + k] - above[x]| over x in [0, count) for the offsets k = 0 ... Block - 1 in
// one pass: each 16 samples of the line above are loaded once for all the offsets, and the
// compiler turns every sum into one sum-of-absolute-differences instruction per 16 samples,
// accumulated in 32 bits. It recognises this abs-of-difference form; a byte max - min
// compiles to several times as many instructions.
template <int Block>
void RowAbsDiffs(const uint8_t* row, const uint8_t* above, int count, uint32_t* sums)
{
    uint32_t partial[Block] = {};
    for (int x = 0; x < count; ++x) {
        const uint8_t level = above[x];
        for (int k = 0; k < Block; ++k)
            partial[k] += static_cast<uint32_t>(std::abs(row[x + k] - level));
    }
    std::copy_n(partial, Block, sums);
}

// The best offset so far: the smallest sum, then the smallest |s|, then the negative.
struct BestOffset {
    uint32_t Sum;
    int Offset;

    void Consider(uint32_t sum, int offset)
    {
        const int distance = std::abs(offset), bestDistance = std::abs(Offset);
        if (sum < Sum || (sum == Sum && (distance < bestDistance ||
                                         (distance == bestDistance && offset < Offset)))) {
            Sum = sum;
            Offset = offset;
        }
    }
};

// What one line pair gives: D(0), A and the break-up numerator.
struct LinePair {
    uint32_t Straight = 0;
    uint32_t Aligned = 0;
    uint32_t BreakUp = 0;
};

// row and above point at column S of line y and of line y - 2, of which count columns are
// compared; smoothRow and smoothAbove are the two lines smoothed. The break-up is read on the lines
// over the blocks; the shift is searched on the smoothed lines over every second column from S on,
// samples of them.
LinePair CompareLines(const uint8_t* row, const uint8_t* above, int count,
                      const SmoothLine& smoothRow, const SmoothLine& smoothAbove, int range,
                      int samples, int blocks)
{
    constexpr int block = 8;
    LinePair pair;
    const uint8_t* const aboveRun = smoothAbove.From(range);
    pair.Straight = RowAbsDiff(smoothRow.From(range), aboveRun, samples);
    if (pair.Straight == 0) {  // no offset can do better than none
        // Lines equal over the compared columns leave nothing to break up either.
        if (std::memcmp(row, above, size_t(count)) != 0)
            pair.BreakUp = RowBreakUp(row, above, blocks);
        return pair;
    }
    pair.BreakUp = RowBreakUp(row, above, blocks);
    BestOffset best{pair.Straight, 0};
    uint32_t sums[block];
    // The offsets of one parity of S + s lie at consecutive bytes of one phase: -S + phase,
    // -S + phase + 2, ... up to S.
    for (int phase = 0; phase < 2; ++phase) {
        int offset = -range + phase;
        for (; offset + 2 * (block - 1) <= range; offset += 2 * block) {
            RowAbsDiffs<block>(smoothRow.From(range + offset), aboveRun, samples, sums);
            for (int k = 0; k < block; ++k)
                best.Consider(sums[k], offset + 2 * k);
        }
        for (; offset <= range; offset += 2)
            best.Consider(RowAbsDiff(smoothRow.From(range + offset), aboveRun, samples), offset);
    }
    const uint32_t reverse =
        best.Offset
            ? RowAbsDiff(smoothRow.From(range), smoothAbove.From(range - best.Offset), samples)
            : best.Sum;
    pair.Aligned = std::min(pair.Straight, std::max(best.Sum, reverse));
    return pair;
}

// e of a line pair as the numerator over samples * breakUpUnit.
int64_t Disturbance(const LinePair& pair, uint32_t floor, int samples, int breakUpUnit)
{
    const int64_t unexplained = std::max<int64_t>(0, int64_t{pair.Aligned} - floor);
    const int64_t shift = std::max<int64_t>(0, int64_t{pair.Straight} - pair.Aligned - unexplained);
    return shift * breakUpUnit + int64_t{pair.BreakUp} * samples;
}

}  // namespace

HeadBands HeadBandLines(int Height)
{
    const int lines = std::min(MaxBottomLines, std::max(2, (Height + 7) / 8));
    return {lines, lines};
}

double HeadSwitching(const Plane& Luma)
{
    std::vector<uint8_t> scratch;
    return HeadSwitching(Luma, scratch);
}

double HeadSwitching(const Plane& Luma, std::vector<uint8_t>& Scratch)
{
    const HeadBands bands = HeadBandLines(Luma.Height);
    const int range = HeadSearchRange(Luma.Width);
    const int count = Luma.Width - 2 * range;
    const int blocks = (count - 4) / BlockColumns;
    if (Luma.Height < bands.Bottom + ReferenceStep * bands.Reference + 2 || blocks < 3)
        return 0.0;
    // The break-up per column counts half, against the shift per compared sample.
    const int breakUpUnit = 2 * BlockColumns * (blocks - 2);
    const int width = Luma.Width, samples = (count + 1) / 2;
    // Scratch: the work line, the two lines of a reference pair, then the bottom region's lines
    // from two above it, each smoothed once.
    const size_t lineBytes = size_t(width);
    if (Scratch.size() < (bands.Bottom + 5) * lineBytes)
        Scratch.resize((bands.Bottom + 5) * lineBytes);
    uint8_t* const work = Scratch.data();
    auto compare = [&](int y, const SmoothLine& row, const SmoothLine& above) {
        return CompareLines(Row(Luma, y) + range, Row(Luma, y - 2) + range, count, row, above,
                            range, samples, blocks);
    };
    // Every line pair first: their smallest A is the floor of each. The reference band is every
    // third line (both fields) of the 3N lines above the bottom region.
    const int bottomStart = Luma.Height - bands.Bottom;
    const int referenceStart = bottomStart - ReferenceStep * bands.Reference;
    LinePair reference[MaxBottomLines];
    LinePair bottom[MaxBottomLines];
    uint32_t floor = UINT32_MAX;
    for (int i = 0; i < bands.Reference; ++i) {
        const int y = referenceStart + ReferenceStep * i;
        const SmoothLine row(Row(Luma, y), width, work + lineBytes, work);
        const SmoothLine above(Row(Luma, y - 2), width, work + 2 * lineBytes, work);
        reference[i] = compare(y, row, above);
        floor = std::min(floor, reference[i].Aligned);
    }
    SmoothLine smooth[MaxBottomLines + 2];  // the lines bottomStart - 2 ... H - 1
    for (int k = 0; k < bands.Bottom + 2; ++k)
        smooth[k] =
            SmoothLine(Row(Luma, bottomStart - 2 + k), width, work + (3 + k) * lineBytes, work);
    for (int i = 0; i < bands.Bottom; ++i) {
        bottom[i] = compare(bottomStart + i, smooth[i + 2], smooth[i]);
        floor = std::min(floor, bottom[i].Aligned);
    }
    int64_t referenceE[MaxBottomLines];
    int64_t bottomMax = 0;
    for (int i = 0; i < bands.Reference; ++i)
        referenceE[i] = Disturbance(reference[i], floor, samples, breakUpUnit);
    for (int i = 0; i < bands.Bottom; ++i)
        bottomMax = std::max(bottomMax, Disturbance(bottom[i], floor, samples, breakUpUnit));
    const int64_t referenceMax = *std::max_element(referenceE, referenceE + bands.Reference);
    if (bottomMax <= referenceMax)
        return 0.0;
    int64_t* middle = referenceE + bands.Reference / 2;
    std::nth_element(referenceE, middle, referenceE + bands.Reference);
    const int64_t denominator = int64_t{samples} * breakUpUnit;
    const int64_t excess = bottomMax - referenceMax;
    // Busy content whose lines differ by more than LevelScale levels even where undisturbed:
    // the excess relative to that level, so that its natural scatter reads small.
    if (*middle > LevelScale * denominator)
        return double(excess) * double(LevelScale) / double(*middle);
    return double(excess) / double(denominator);
}
