// The per-frame measures beyond the 24 values: saturation and hue, colours outside the legal
// RGB gamut, line jitter, and the field order and repeated fields of the content. They are
// written to the measures file beside the statistics file (MeasuresFile.h), never into the
// statistics file itself. Every measure works on the 8-bit planes the kernel measures (deeper
// samples reduced as MeasurePlanes.h says). Pure C++, no threads of its own.
#pragma once

#include "MeasurePlanes.h"

#include <array>
#include <cstdint>
#include <vector>

// Index of each measure in an ExtraStats and in the measures file's columns.
enum ExtraIndex : int {
    Extra_SATMIN,   // saturation, as signalstats: hypot(U - 128, V - 128) per chroma sample
    Extra_SATLOW,   // 10th percentile
    Extra_SATAVG,   // mean
    Extra_SATHIGH,  // 90th percentile
    Extra_SATMAX,
    Extra_HUEMED,   // hue in degrees (0 to 359), as signalstats: median
    Extra_HUEAVG,   // mean
    Extra_GAMUT,    // fraction of pixels whose R, G or B lies outside -5 % to 105 % of nominal
    Extra_JITMAX,   // line jitter: the largest sideways displacement of a line, in pixels
    Extra_JITMED,   // line jitter: the typical (median) displacement, in pixels
    Extra_FORDER,   // field order of the content, idet's single-frame verdict (FieldOrderCode)
    Extra_FREPEAT,  // repeated field, idet's single-frame verdict (FieldRepeatCode)
    ExtraCount
};

// Names in ExtraIndex order, as the measures file's header and the window show them.
extern const char* const ExtraNames[ExtraCount];

// The values of FORDER and FREPEAT.
enum FieldOrderCode : int {
    Field_Undetermined = 0,
    Field_TopFirst = 1,
    Field_BottomFirst = 2,
    Field_Progressive = 3
};
enum FieldRepeatCode : int { Repeat_Neither = 0, Repeat_Top = 1, Repeat_Bottom = 2 };

// The sums that idet's single-frame verdict is made of, over every plane of a picture. A
// picture's verdict needs the picture after it, which its own measuring does not see: the
// measuring of picture N gives N's sums against N - 1, and the part of N - 1's sums that
// compares it with N; JudgeFields puts them together once both are known.
// filter_line(A, B, C) is the sum over a row of |A + C - 2 B|; y runs over idet's rows of each
// plane; cur, prev and next are the pictures' rows y.
struct FieldSums {
    // This picture against the one before it (itself for the first picture of a run):
    uint64_t AlphaPrevious[2] = {};  // [y & 1] += filter_line(cur[y-1], prev[y], cur[y+1])
    uint64_t Gamma[2] = {};          // [(y ^ 1) & 1] += filter_line(cur[y], prev[y], cur[y])
    uint64_t Delta = 0;              // += filter_line(cur[y-1], cur[y], cur[y+1])
    // The picture before this one against this one: its "next" part.
    uint64_t PreviousAlphaNext[2] =
        {};  // [(y ^ 1) & 1] += filter_line(prev[y-1], cur[y], prev[y+1])
    // This picture against itself as its own next, for the last picture of a run.
    uint64_t SelfAlphaNext[2] = {};  // [(y ^ 1) & 1] += filter_line(cur[y-1], cur[y], cur[y+1])
    // Whether the picture was compared with the one before it. When it was not (the first
    // picture of a file, or one after a change of geometry), the picture before it is judged
    // against itself as its own next (JudgeFields with no next sums).
    bool Compared = false;
};

// The measures of one frame, indexed by ExtraIndex, and its field sums. FORDER and FREPEAT are
// 0 until JudgeFields has seen the next frame.
struct ExtraStats {
    std::array<double, ExtraCount> Values{};
    FieldSums Fields;
};

// FORDER and FREPEAT of Frame from its sums and from those of the frame after it (null for the
// last frame of the file, or when the next frame has another geometry): idet's thresholds,
// interlace 1.04, progressive 1.5, repeat 3.
void JudgeFields(ExtraStats& Frame, const FieldSums* Next);

// The colour matrix that turns Y'CbCr into R'G'B' for the gamut check.
enum class ColourMatrix { Bt601, Bt709 };

// Saturation, hue and gamut of a plain 8-bit picture into Out[Extra_SATMIN .. Extra_GAMUT]
// (ColourStats.cpp has the definitions), by the row loops of Path where the processor runs
// them; the values are the same on every path. A grey picture (no chroma planes) is measured
// as neutral chroma, as the kernel measures it: saturation 0, hue 180 as signalstats reads
// neutral chroma, and its luma alone decides the gamut. Scratch is MeasureColour's own, kept from
// call to call (it is left all 0, as a fresh one is).
void MeasureColour(const PlanarPicture& Picture, ColourMatrix Matrix,
                   std::vector<uint32_t>& Scratch, double* Out,
                   KernelPath Path = FastestKernelPath());

// Line jitter of an 8-bit luma plane into Out[0] (JITMAX) and Out[1] (JITMED), by the loops
// of Path where the processor runs them (the values are the same on every path).
void MeasureJitter(const Plane& Luma, std::vector<int32_t>& Scratch, double* Out,
                   KernelPath Path = FastestKernelPath());

// The field sums of Current against Previous (null: the first picture of a run, compared with
// itself), both plain 8-bit pictures of the same geometry, by the loops of Path where the
// processor runs them (the sums are the same on every path).
FieldSums SumFields(const PlanarPicture& Current, const PlanarPicture* Previous,
                    KernelPath Path = FastestKernelPath());
