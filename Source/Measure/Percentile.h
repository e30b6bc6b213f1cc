// The count of samples a percentile of a histogram stands at, shared by every measure that
// reads percentiles off a histogram, so that they all round as signalstats does.
#pragma once

#include <cstdint>

// N * P / 100 rounded to the nearest integer, an exact half to the even one.
inline int64_t PercentileCount(int64_t N, int P)
{
    const int64_t Whole = N * P / 100, Rest = N * P % 100;
    return Whole + (Rest > 50 || (Rest == 50 && (Whole & 1)));
}
