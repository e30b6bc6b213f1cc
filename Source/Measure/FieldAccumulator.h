// The field sums of one picture against the one before it, row by row, so that the kernel's
// passes can add each row while it is in cache. SumFields is the same accumulator run over every
// row at once; the sums do not depend on the order the rows are added in.
#pragma once

#include "ExtraStats.h"

// One picture's field sums. Owned and used by one thread.
class FieldAccumulator {
public:
    // Starts Current against Previous (null: against itself), as SumFields; both must outlive
    // the accumulator's use.
    FieldAccumulator(const PlanarPicture& Current, const PlanarPicture* Previous, KernelPath Path);

    // Adds row Y of plane P, once, where it is one of idet's rows of a plane both pictures have
    // (else nothing): rows Y - 1 to Y + 1 of both pictures must then hold their 8-bit samples.
    void AddRow(int P, int Y);

    // The sums of the rows added.
    const FieldSums& Sums() const { return Added; }

    // The row loop of one path, with the sums of one row of idet's.
    struct RowSums {
        uint64_t AgainstPrevious = 0;      // filter_line(cur[y-1], prev[y], cur[y+1])
        uint64_t Self = 0;                 // filter_line(cur[y-1], cur[y], cur[y+1])
        uint64_t PreviousAgainstThis = 0;  // filter_line(prev[y-1], cur[y], prev[y+1])
        uint64_t Repeat = 0;               // filter_line(cur[y], prev[y], cur[y])
    };
    using RowPass = RowSums (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                                const uint8_t*, const uint8_t*, int);

private:
    const PlanarPicture& Current;
    const PlanarPicture& Previous;
    RowPass Row;
    FieldSums Added;
};
