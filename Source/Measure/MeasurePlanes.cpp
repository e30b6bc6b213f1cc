// The measurement kernel. Each measure has a small kernel that walks one plane row by row;
// MeasureContext::Measure adds their results into the 24 values. The row loops are written
// without branches in their bodies so that the compiler vectorises them.
#include "MeasurePlanes.h"

#include "HeadSwitching.h"
#include "ReducePlanes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const uint8_t* Row(const Plane& plane, int y)
{
    return plane.Data + plane.Stride * y;
}

// 0 for no samples (an empty field, or no previous picture to differ from).
double Mean(double sum, int64_t count)
{
    return count > 0 ? sum / double(count) : 0.0;
}

// Sum of |a[x] - b[x]| over a row; fits 32 bits for rows shorter than 16 million samples.
uint32_t RowAbsDiff(const uint8_t* a, const uint8_t* b, int width)
{
    uint32_t sum = 0;
    for (int x = 0; x < width; ++x)
        sum += static_cast<uint32_t>(std::abs(a[x] - b[x]));
    return sum;
}

// Sum of Term(i) over i in [begin, end), each term at most 65535 / Chunk: partial sums of
// Chunk terms fit 16 bits, which keeps the compiler's vector lanes narrow.
template <int Chunk, typename Term>
uint32_t SumSmallTerms(int begin, int end, Term term)
{
    uint32_t total = 0;
    for (int start = begin; start < end; start += Chunk) {
        const int stop = std::min(end, start + Chunk);
        uint16_t partial = 0;
        for (int i = start; i < stop; ++i)
            partial = static_cast<uint16_t>(partial + term(i));
        total += partial;
    }
    return total;
}

// ---- Levels and differences of one plane ----

struct PlaneSums {
    int64_t Samples = 0;
    uint32_t Histogram[4][256];  // interleaved: consecutive samples go to different tables
    uint64_t DiffEvenRows = 0;   // sum of |current - previous| over rows 0, 2, 4, ...
    uint64_t DiffOddRows = 0;    // the same over rows 1, 3, 5, ...
    int64_t EvenRowSamples = 0;
};

// Four tables so that runs of equal samples do not wait on each other's increments.
void AddRowToHistogram(const uint8_t* row, int width, uint32_t (&histogram)[4][256])
{
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t v;
        std::memcpy(&v, row + x, 8);
        ++histogram[0][v & 0xFF];
        ++histogram[1][(v >> 8) & 0xFF];
        ++histogram[2][(v >> 16) & 0xFF];
        ++histogram[3][(v >> 24) & 0xFF];
        ++histogram[0][(v >> 32) & 0xFF];
        ++histogram[1][(v >> 40) & 0xFF];
        ++histogram[2][(v >> 48) & 0xFF];
        ++histogram[3][v >> 56];
    }
    for (; x < width; ++x)
        ++histogram[x & 3][row[x]];
}

// One pass over the plane: histogram and, with a previous plane, the differences per field.
// Where Source is not plain bytes, each of its rows is first reduced into the same row of
// Current (its 8-bit form, which the later measures read) while that row is in the cache;
// else Current is Source.
void MeasurePlane(const Plane& source, const Plane& current, const Plane* previous,
                  PlaneSums& sums)
{
    std::memset(sums.Histogram, 0, sizeof sums.Histogram);
    sums.Samples = static_cast<int64_t>(current.Width) * current.Height;
    sums.EvenRowSamples = static_cast<int64_t>(current.Width) * ((current.Height + 1) / 2);
    sums.DiffEvenRows = 0;
    sums.DiffOddRows = 0;
    const bool reduce = source.Data != current.Data;
    for (int y = 0; y < current.Height; ++y) {
        const uint8_t* row = Row(current, y);
        if (reduce)
            ReduceRow(source, y, const_cast<uint8_t*>(row));
        AddRowToHistogram(row, current.Width, sums.Histogram);
        if (previous) {
            const uint32_t diff = RowAbsDiff(row, Row(*previous, y), current.Width);
            (y & 1 ? sums.DiffOddRows : sums.DiffEvenRows) += diff;
        }
    }
}

// N * p / 100 rounded to the nearest integer, an exact half to the even one.
int64_t PercentileCount(int64_t n, int p)
{
    const int64_t whole = n * p / 100, rest = n * p % 100;
    return whole + (rest > 50 || (rest == 50 && (whole & 1)));
}

// MIN LOW AVG HIGH MAX into out[0..4]. A percentile is the first level at which the running
// count reaches PercentileCount(N, p).
void WriteLevels(const PlaneSums& sums, double* out)
{
    const int64_t n = sums.Samples;
    const int64_t lowCount = PercentileCount(n, 10);
    const int64_t highCount = PercentileCount(n, 95);
    int minimum = -1, maximum = 0, low = -1, high = -1;
    int64_t running = 0, total = 0;
    for (int v = 0; v < 256; ++v) {
        const int64_t count = int64_t{sums.Histogram[0][v]} + sums.Histogram[1][v]
                              + sums.Histogram[2][v] + sums.Histogram[3][v];
        if (count > 0) {
            if (minimum < 0)
                minimum = v;
            maximum = v;
        }
        running += count;
        total += count * v;
        if (low < 0 && running >= lowCount)
            low = v;
        if (high < 0 && running >= highCount)
            high = v;
    }
    out[0] = std::max(minimum, 0);
    out[1] = std::max(low, 0);
    out[2] = Mean(double(total), n);
    out[3] = std::max(high, 0);
    out[4] = maximum;
}

// ---- TOUT: temporal outliers ----

inline uint8_t SaturatedSub(uint8_t x, uint8_t y)
{
    return static_cast<uint8_t>(std::max(x, y) - y);
}

// 1 when b stands out from a and c (the samples j lines above and below):
// ((|a-b| + |c-b|) / 2) - |c-a| > 4 in integers. Equivalently, b lies beyond both a and c, on
// the same side, by more than 4 + ceil(|c-a| / 2); this form stays within 8 bits (the limit is
// at most 132), so the row loops run on 16 samples per vector.
inline uint8_t IsOutlier(uint8_t a, uint8_t b, uint8_t c)
{
    const uint8_t high = std::max(a, c);
    const uint8_t low = std::min(a, c);
    const uint8_t beyond = SaturatedSub(b, high) | SaturatedSub(low, b);
    const uint8_t spread = static_cast<uint8_t>(high - low);
    const uint8_t limit = static_cast<uint8_t>(4 + spread - (spread >> 1));
    return beyond > limit;
}

// Outliers of luma row y (1 <= y <= Height - 2): a pixel counts when it and both horizontal
// neighbours are outliers against the lines 1 above and below and, where the picture has them,
// against the lines 2 above and below (the same field).
uint32_t CountRowOutliers(const Plane& luma, int y, uint8_t* flags)
{
    const int width = luma.Width;
    const uint8_t* up1 = Row(luma, y - 1);
    const uint8_t* row = Row(luma, y);
    const uint8_t* down1 = Row(luma, y + 1);
    if (y >= 2 && y + 2 < luma.Height) {
        const uint8_t* up2 = Row(luma, y - 2);
        const uint8_t* down2 = Row(luma, y + 2);
        for (int x = 0; x < width; ++x)
            flags[x] = IsOutlier(up1[x], row[x], down1[x]) & IsOutlier(up2[x], row[x], down2[x]);
    } else {
        for (int x = 0; x < width; ++x)
            flags[x] = IsOutlier(up1[x], row[x], down1[x]);
    }
    return SumSmallTerms<65535>(1, width - 1, [flags](int x) {
        return flags[x - 1] & flags[x] & flags[x + 1];
    });
}

int64_t CountOutliers(const Plane& luma, std::vector<uint8_t>& flags)
{
    if (flags.size() < static_cast<size_t>(luma.Width))
        flags.resize(luma.Width);
    int64_t count = 0;
    for (int y = 1; y + 1 < luma.Height; ++y)
        count += CountRowOutliers(luma, y, flags.data());
    return count;
}

// ---- VREP: repeated lines ----

// Lines from the fifth on whose summed absolute difference to the line 4 above is below 512.
int64_t CountRepeatedRows(const Plane& luma)
{
    int64_t count = 0;
    for (int y = 4; y < luma.Height; ++y)
        count += RowAbsDiff(Row(luma, y), Row(luma, y - 4), luma.Width) < 512;
    return count;
}

// ---- BRNG: out-of-range pixels ----

inline uint8_t IsOutOfLumaRange(uint8_t v)
{
    return static_cast<uint8_t>(v - 16) > 235 - 16;
}

inline uint8_t IsOutOfChromaRange(uint8_t v)
{
    return static_cast<uint8_t>(v - 16) > 240 - 16;
}

void FlagChromaRow(const uint8_t* u, const uint8_t* v, int width, uint8_t* flags)
{
    for (int x = 0; x < width; ++x)
        flags[x] = IsOutOfChromaRange(u[x]) | IsOutOfChromaRange(v[x]);
}

// Luma pixels of a row that are out of range or whose co-sited chroma (ChromaFlags[x >> Shift])
// is; a fixed shift lets the compiler vectorise the groups of 1 << Shift luma pixels.
template <int Shift>
uint32_t CountOutOfRangeRow(const uint8_t* luma, const uint8_t* chromaFlags, int width)
{
    constexpr int group = 1 << Shift;
    const int groups = width >> Shift;
    uint32_t count = SumSmallTerms<(65535 >> Shift)>(0, groups, [=](int xc) {
        int inGroup = 0;
        for (int k = 0; k < group; ++k)
            inGroup += IsOutOfLumaRange(luma[xc * group + k]) | chromaFlags[xc];
        return inGroup;
    });
    for (int x = groups << Shift; x < width; ++x)
        count += IsOutOfLumaRange(luma[x]) | chromaFlags[x >> Shift];
    return count;
}

uint32_t CountOutOfRangeRow(const uint8_t* luma, const uint8_t* chromaFlags, int width,
                            int shift)
{
    switch (shift) {
    case 0: return CountOutOfRangeRow<0>(luma, chromaFlags, width);
    case 1: return CountOutOfRangeRow<1>(luma, chromaFlags, width);
    case 2: return CountOutOfRangeRow<2>(luma, chromaFlags, width);
    default: break;
    }
    uint32_t count = 0;
    for (int x = 0; x < width; ++x)
        count += IsOutOfLumaRange(luma[x]) | chromaFlags[x >> shift];
    return count;
}

int64_t CountOutOfRange(const PlanarPicture& picture, std::vector<uint8_t>& chromaFlags)
{
    const Plane& luma = picture.Planes[0];
    const Plane& u = picture.Planes[1];
    const Plane& v = picture.Planes[2];
    if (!u.Data) {  // grey: neutral chroma is in range
        int64_t count = 0;
        for (int y = 0; y < luma.Height; ++y) {
            const uint8_t* row = Row(luma, y);
            count += SumSmallTerms<65535>(0, luma.Width,
                                          [row](int x) { return IsOutOfLumaRange(row[x]); });
        }
        return count;
    }
    if (chromaFlags.size() < static_cast<size_t>(u.Width))
        chromaFlags.resize(u.Width);
    int64_t count = 0;
    int flaggedChromaRow = -1;
    for (int y = 0; y < luma.Height; ++y) {
        const int yc = y >> picture.ChromaShiftY;
        if (yc != flaggedChromaRow) {
            FlagChromaRow(Row(u, yc), Row(v, yc), u.Width, chromaFlags.data());
            flaggedChromaRow = yc;
        }
        count += CountOutOfRangeRow(Row(luma, y), chromaFlags.data(), luma.Width,
                                    picture.ChromaShiftX);
    }
    return count;
}

}  // namespace

bool MeasureContext::CanReuseLast(const PlanarPicture& Previous) const
{
    if (!HasLast)
        return false;
    for (int p = 0; p < 3; ++p) {
        const Plane& a = Previous.Planes[p];
        const Plane& b = LastSource.Planes[p];
        if (a.Data != b.Data || a.Stride != b.Stride || a.Width != b.Width ||
            a.Height != b.Height || a.Depth != b.Depth || a.Step != b.Step ||
            a.Swapped != b.Swapped)
            return false;
    }
    return true;
}

FrameStats MeasureContext::Measure(const PlanarPicture& Source, const PlanarPicture* Before,
                                   bool PreviousWasLast)
{
    FrameStats stats;
    double* values = stats.Values.data();
    if (!Source.Planes[0].Data || Source.Planes[0].Width <= 0 || Source.Planes[0].Height <= 0) {
        HasLast = false;
        return stats;
    }
    // The previous picture's 8-bit planes: those of the last call when they stand for it, else
    // reduced now into the last call's slot. Current goes into the other slot, which makes it
    // the last one for the next call.
    const PlanarPicture* Previous = nullptr;
    if (Before)
        Previous = PreviousWasLast && CanReuseLast(*Before) ? &PlainPictures[LastSlot]
                                                            : &Plain(*Before, LastSlot);
    const int slot = 1 - LastSlot;
    const PlanarPicture& Current = PlainLayout(Source, slot);
    LastSource = Source;
    LastSlot = slot;
    HasLast = true;
    const Plane& luma = Current.Planes[0];

    PlaneSums sums;
    for (int p = 0; p < 3; ++p) {
        if (p > 0 && !Current.Planes[p].Data) {  // grey: neutral chroma
            std::fill_n(values + Stat_YMIN + 5 * p, 5, 128.0);
            continue;
        }
        const Plane* before = Previous ? &Previous->Planes[p] : nullptr;
        MeasurePlane(Source.Planes[p], Current.Planes[p],
                     before && before->Data ? before : nullptr, sums);
        WriteLevels(sums, values + Stat_YMIN + 5 * p);
        values[Stat_YDIF + p] = Mean(double(sums.DiffEvenRows + sums.DiffOddRows), sums.Samples);
        if (p == 0) {
            values[Stat_YDIF1] = Mean(double(sums.DiffEvenRows), sums.EvenRowSamples);
            values[Stat_YDIF2] = Mean(double(sums.DiffOddRows), sums.Samples - sums.EvenRowSamples);
        }
    }

    const int64_t width = luma.Width;
    const double pixels = double(width * luma.Height);
    values[Stat_TOUT] = double(CountOutliers(luma, OutlierFlags)) / pixels;
    values[Stat_VREP] = double(CountRepeatedRows(luma) * width) / pixels;
    values[Stat_BRNG] = double(CountOutOfRange(Current, ChromaFlags)) / pixels;
    values[Stat_HEAD] = HeadSwitching(luma, HeadLines);
    return stats;
}
