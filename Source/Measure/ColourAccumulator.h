// Saturation, hue and gamut of one picture, chroma row by chroma row, so that the kernel's luma
// pass can add each chroma row while it and its luma rows are in cache. MeasureColour is the same
// accumulator run over every row at once; the values do not depend on when the rows are added.
#pragma once

#include "ExtraStats.h"

#include <cstdint>
#include <vector>

struct GamutTable;

// The lowest and highest level of some samples.
struct LevelRange {
    uint8_t Low = 255, High = 0;
};

// The histograms of saturation and hue, the pixels outside the gamut, and the levels of U and
// V the picture spans.
struct ColourSums {
    uint64_t Saturation[256] = {};
    uint64_t Hue[360] = {};
    int64_t OutOfGamut = 0;
    LevelRange Us, Vs;
};

// One picture's colour measure. Owned and used by one thread.
class ColourAccumulator {
public:
    // Starts Picture, a plain 8-bit picture with chroma planes; Scratch is MeasureColour's (its
    // joint histogram of chroma pairs all 0 between pictures). Picture and Scratch must outlive
    // the accumulator's use.
    ColourAccumulator(const PlanarPicture& Picture, ColourMatrix Matrix,
                      std::vector<uint32_t>& Scratch, KernelPath Path);

    // Adds chroma row ChromaY, once, with the luma rows that share it, which must then hold
    // their 8-bit samples. Rows may come in any order.
    void AddChromaRow(int ChromaY);

    // SATMIN .. GAMUT into Out[Extra_SATMIN .. Extra_GAMUT], once every chroma row is added;
    // leaves Scratch all 0 again.
    void Finish(double* Out);

private:
    using RowPass = void (*)(const PlanarPicture&, const GamutTable&, uint32_t*, uint32_t*, int,
                             ColourSums&);

    const PlanarPicture& Picture;
    const GamutTable& Bounds;
    uint32_t* Pairs;  // the joint histogram, PairTables counts per chroma pair
    uint32_t* Slots;  // one chroma row's pairs
    RowPass Row;
    ColourSums Sums;
};
