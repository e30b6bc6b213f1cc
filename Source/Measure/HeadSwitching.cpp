// HEAD, the head-switching measure of the bottom lines of a luma plane.
#include "HeadSwitching.h"

#include <algorithm>
#include <cstdlib>

namespace {

const uint8_t* Row(const Plane& plane, int y)
{
    return plane.Data + plane.Stride * y;
}

uint32_t RowAbsDiff(const uint8_t* a, const uint8_t* b, int width)
{
    uint32_t sum = 0;
    for (int x = 0; x < width; ++x)
        sum += static_cast<uint32_t>(std::abs(a[x] - b[x]));
    return sum;
}

// ---- HEAD: head switching ----
//
// A deck switches between its video heads a few lines before the vertical sync, so a badly
// aligned or clogged head shows at the bottom of the picture: the last lines shift sideways,
// tear, or break up into noise. A horizontal edge of the picture content that happens to lie
// there (the bottom of a box, a horizon) is none of these, and must not count.
//
// Each line y is compared with line y - 2, the line above in the same field, so that motion
// between the two fields of an interlaced frame does not count. Line y is slid sideways by s
// pixels, |s| <= S, against that line, over the columns [S, W - S) that every offset keeps
// inside the picture; d(y, s) is the mean absolute luma difference at offset s. Two things are
// read from these:
//  - shift: d(y, 0) minus the smallest d(y, s), that is how much of the difference a sideways
//    displacement explains. It is 0 for unchanged content, about 0 for a horizontal edge
//    (sliding a line does not line up an edge across it), and large for a line that moved;
//  - tear: at the best offset (the smallest |s| among equals, the negative first), the mean
//    absolute change from one column to the next of the remaining difference. An edge leaves
//    a difference that is constant along the line apart from a few steps, so little tear;
//    noise and garbage that alignment cannot explain leave a lot.
// A line's disturbance e(y) is shift + tear, in 8-bit levels. HEAD is how far the largest e of
// the bottom band (b lines) exceeds the largest e of the reference band, the 4b lines just
// above it: detail that runs through both bands cancels out, so a clean picture gives about
// 0. Per line, e is kept as an integer numerator over the common denominator
// count * (count - 1) (count = W - 2S columns, count - 1 column pairs) and divided once at
// the end; the division is monotonic, so the largest numerator gives the largest e.
//
// The cost is the 2S + 1 sums of absolute differences per line over 5b lines (2440 sums of
// 660 samples on SD). They are taken eight offsets per pass over the line, each compiled to
// one sum-of-absolute-differences instruction per 16 samples; a line that matches the line
// above exactly needs no search at all.

int HeadSearchRange(int width)
{
    return std::max(2, width / 24);
}

// Sum of |(shifted[x] - above[x]) - (shifted[x - 1] - above[x - 1])| over x in [1, count):
// how much the difference between two aligned lines changes from one column to the next.
uint32_t RowDifferenceChange(const uint8_t* shifted, const uint8_t* above, int count)
{
    uint32_t sum = 0;
    for (int x = 1; x < count; ++x) {
        const int now = shifted[x] - above[x];
        const int before = shifted[x - 1] - above[x - 1];
        sum += static_cast<uint32_t>(std::abs(now - before));
    }
    return sum;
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
        if (sum < Sum || (sum == Sum && (distance < bestDistance
                                         || (distance == bestDistance && offset < Offset)))) {
            Sum = sum;
            Offset = offset;
        }
    }
};

// e of a line as the numerator over count * (count - 1): row and above point at column S of
// line y and of line y - 2; row may be read from S columns before to S columns after.
int64_t LineDisturbance(const uint8_t* row, const uint8_t* above, int count, int range)
{
    constexpr int block = 8;
    const uint32_t straight = RowAbsDiff(row, above, count);
    BestOffset best{straight, 0};
    if (straight > 0) {  // else no offset can do better than none
        uint32_t sums[block];
        int offset = -range;
        for (; offset + block - 1 <= range; offset += block) {
            RowAbsDiffs<block>(row + offset, above, count, sums);
            for (int k = 0; k < block; ++k)
                best.Consider(sums[k], offset + k);
        }
        for (; offset <= range; ++offset)
            best.Consider(RowAbsDiff(row + offset, above, count), offset);
    }
    const uint32_t tear = RowDifferenceChange(row + best.Offset, above, count);
    return int64_t{straight - best.Sum} * (count - 1) + int64_t{tear} * count;
}

double HeadSwitchingOf(const Plane& luma)
{
    const int band = HeadBandLines(luma.Height);
    const int range = HeadSearchRange(luma.Width);
    if (luma.Height < 5 * band + 2 || luma.Width < 2 * range + 4)
        return 0.0;
    const int count = luma.Width - 2 * range;
    const int bottomStart = luma.Height - band;
    int64_t referenceMax = 0, bottomMax = 0;
    for (int y = luma.Height - 5 * band; y < luma.Height; ++y) {
        const int64_t e = LineDisturbance(Row(luma, y) + range, Row(luma, y - 2) + range,
                                          count, range);
        int64_t& bandMax = y < bottomStart ? referenceMax : bottomMax;
        bandMax = std::max(bandMax, e);
    }
    const double denominator = double(int64_t{count} * (count - 1));
    return std::max(0.0, double(bottomMax - referenceMax) / denominator);
}

}  // namespace

int HeadBandLines(int Height)
{
    return std::max(2, (Height + 63) / 64);
}


double HeadSwitching(const Plane& Luma)
{
    return HeadSwitchingOf(Luma);
}
