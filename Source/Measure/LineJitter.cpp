// Line jitter (placeholder: every value 0 until the measure is written).
#include "ExtraStats.h"

void MeasureJitter(const Plane&, std::vector<int32_t>&, double* Out, KernelPath)
{
    Out[0] = Out[1] = 0;
}
