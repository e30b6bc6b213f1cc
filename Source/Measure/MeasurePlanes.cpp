// The measurement kernel. Each measure has a small kernel that walks one plane row by row
// (MeasureRows.inc); MeasureContext::Measure adds their results into the 24 values. The row
// loops are written without branches in their bodies so that the compiler vectorises them, and
// built twice, portable and for AVX2, the path chosen per context.
#include "MeasurePlanes.h"

#include "ExtraStats.h"
#include "Percentile.h"
#include "ReducePlanes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if FERRITE_KERNEL_AVX2
#include <immintrin.h>
#endif

namespace {

// 0 for no samples (an empty field, or no previous picture to differ from).
double Mean(double Sum, int64_t Count)
{
    return Count > 0 ? Sum / double(Count) : 0.0;
}

// Tables of the histogram, each consecutive sample of a row counted in the next table.
constexpr int HistogramTables = 8;

// Levels and differences of one plane.
struct PlaneSums {
    int64_t Samples = 0;
    uint32_t Histogram[HistogramTables][256];
    uint64_t DiffEvenRows = 0;  // sum of |current - previous| over rows 0, 2, 4, ...
    uint64_t DiffOddRows = 0;   // the same over rows 1, 3, 5, ...
    int64_t EvenRowSamples = 0;
};

// What the luma pass counts besides its plane's sums.
struct LumaCounts {
    int64_t Outliers = 0;    // TOUT
    int64_t Repeated = 0;    // VREP, in lines
    int64_t OutOfRange = 0;  // BRNG
};

// MIN LOW AVG HIGH MAX into Out[0..4]. A percentile is the first level at which the running
// count reaches PercentileCount(N, P).
void WriteLevels(const PlaneSums& Sums, double* Out)
{
    const int64_t N = Sums.Samples;
    const int64_t LowCount = PercentileCount(N, 10);
    const int64_t HighCount = PercentileCount(N, 95);
    int Minimum = -1, Maximum = 0, Low = -1, High = -1;
    int64_t Running = 0, Total = 0;
    for (int V = 0; V < 256; ++V) {
        int64_t Count = 0;
        for (const uint32_t(&Table)[256] : Sums.Histogram)
            Count += Table[V];
        if (Count > 0) {
            if (Minimum < 0)
                Minimum = V;
            Maximum = V;
        }
        Running += Count;
        Total += Count * V;
        if (Low < 0 && Running >= LowCount)
            Low = V;
        if (High < 0 && Running >= HighCount)
            High = V;
    }
    Out[0] = std::max(Minimum, 0);
    Out[1] = std::max(Low, 0);
    Out[2] = Mean(double(Total), N);
    Out[3] = std::max(High, 0);
    Out[4] = Maximum;
}

// ---- The row loops, once per path ----

#define FERRITE_ROWS "MeasureRows.inc"
#include "BothPaths.inc"

// The measures of one path.
using LumaPass = void (*)(const Plane&, const PlanarPicture&, const Plane*, PlaneSums&, LumaCounts&,
                          std::vector<uint8_t>&, std::vector<uint8_t>&);
using PlanePass = void (*)(const Plane&, const Plane&, const Plane*, PlaneSums&);

// The passes of one path.
struct KernelRows {
    PlanePass MeasurePlane;
    LumaPass MeasureLuma;
};

const KernelRows& RowsOf(KernelPath Path)
{
    static const KernelRows PortableRows = {Portable::MeasurePlane, Portable::MeasureLuma};
#if FERRITE_KERNEL_AVX2
    static const KernelRows Avx2Rows = {Avx2::MeasurePlane, Avx2::MeasureLuma};
    if (Path == KernelPath::Avx2)
        return Avx2Rows;
#endif
    (void)Path;
    return PortableRows;
}

}  // namespace

bool MeasureContext::CanReuseLast(const PlanarPicture& Previous) const
{
    if (!HasLast)
        return false;
    for (int P = 0; P < 3; ++P) {
        const Plane& A = Previous.Planes[P];
        const Plane& B = LastSource.Planes[P];
        if (A.Data != B.Data || A.Stride != B.Stride || A.Width != B.Width ||
            A.Height != B.Height || A.Depth != B.Depth || A.Step != B.Step ||
            A.Swapped != B.Swapped)
            return false;
    }
    return true;
}

FrameStats MeasureContext::Measure(const PlanarPicture& Current, const PlanarPicture* Previous,
                                   bool PreviousWasLast)
{
    const PlanarPicture *CurrentPlain = nullptr, *PreviousPlain = nullptr;
    return MeasureValues(Current, Previous, PreviousWasLast, CurrentPlain, PreviousPlain);
}

FrameStats MeasureContext::Measure(const PlanarPicture& Current, const PlanarPicture* Previous,
                                   bool PreviousWasLast, ExtraStats& Extra, ColourMatrix Matrix)
{
    const PlanarPicture *CurrentPlain = nullptr, *PreviousPlain = nullptr;
    const FrameStats Stats =
        MeasureValues(Current, Previous, PreviousWasLast, CurrentPlain, PreviousPlain);
    if (!CurrentPlain)
        return Stats;
    MeasureColour(*CurrentPlain, Matrix, ColourScratch, Extra.Values.data(), Requested);
    MeasureJitter(CurrentPlain->Planes[0], JitterScratch, Extra.Values.data() + Extra_JITMAX,
                  Requested);
    Extra.Fields = SumFields(*CurrentPlain, PreviousPlain, Requested);
    Extra.Fields.Compared = PreviousPlain != nullptr;
    return Stats;
}

FrameStats MeasureContext::MeasureValues(const PlanarPicture& Current,
                                         const PlanarPicture* Previous, bool PreviousWasLast,
                                         const PlanarPicture*& CurrentPlainOut,
                                         const PlanarPicture*& PreviousPlainOut)
{
    FrameStats Stats;
    double* Values = Stats.Values.data();
    if (!Current.Planes[0].Data || Current.Planes[0].Width <= 0 || Current.Planes[0].Height <= 0) {
        HasLast = false;
        return Stats;
    }
    // The previous picture's 8-bit planes: those of the last call when they stand for it, else
    // reduced now into the last call's slot. Current's go into the other slot, which makes
    // them the last ones for the next call.
    const PlanarPicture* PreviousPlain = nullptr;
    if (Previous)
        PreviousPlain = PreviousWasLast && CanReuseLast(*Previous) ? &PlainPictures[LastSlot]
                                                                   : &Plain(*Previous, LastSlot);
    const int Slot = 1 - LastSlot;
    const PlanarPicture& CurrentPlain = PlainLayout(Current, Slot);
    LastSource = Current;
    LastSlot = Slot;
    HasLast = true;
    const Plane& Luma = CurrentPlain.Planes[0];
    const KernelRows& Rows = RowsOf(Chosen);

    // The chroma planes first: the luma pass reads their 8-bit rows for BRNG.
    PlaneSums Sums;
    for (int P = 1; P < 3; ++P) {
        if (!CurrentPlain.Planes[P].Data) {  // grey: neutral chroma
            std::fill_n(Values + Stat_YMIN + 5 * P, 5, 128.0);
            continue;
        }
        const Plane* Before = PreviousPlain ? &PreviousPlain->Planes[P] : nullptr;
        Rows.MeasurePlane(Current.Planes[P], CurrentPlain.Planes[P],
                          Before && Before->Data ? Before : nullptr, Sums);
        WriteLevels(Sums, Values + Stat_YMIN + 5 * P);
        Values[Stat_YDIF + P] = Mean(double(Sums.DiffEvenRows + Sums.DiffOddRows), Sums.Samples);
    }
    LumaCounts Counts;
    Rows.MeasureLuma(Current.Planes[0], CurrentPlain,
                     PreviousPlain ? &PreviousPlain->Planes[0] : nullptr, Sums, Counts,
                     OutlierFlags, ChromaFlags);
    WriteLevels(Sums, Values + Stat_YMIN);
    Values[Stat_YDIF] = Mean(double(Sums.DiffEvenRows + Sums.DiffOddRows), Sums.Samples);
    Values[Stat_YDIF1] = Mean(double(Sums.DiffEvenRows), Sums.EvenRowSamples);
    Values[Stat_YDIF2] = Mean(double(Sums.DiffOddRows), Sums.Samples - Sums.EvenRowSamples);

    const int64_t Width = Luma.Width;
    const double Pixels = double(Width * Luma.Height);
    Values[Stat_TOUT] = double(Counts.Outliers) / Pixels;
    Values[Stat_VREP] = double(Counts.Repeated * Width) / Pixels;
    Values[Stat_BRNG] = double(Counts.OutOfRange) / Pixels;
    Values[Stat_HEAD] = Head(Luma);
    CurrentPlainOut = &CurrentPlain;
    PreviousPlainOut = PreviousPlain;
    return Stats;
}
