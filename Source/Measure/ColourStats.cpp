// Saturation, hue and gamut (placeholder: every value 0 until the measure is written).
#include "ExtraStats.h"

void MeasureColour(const PlanarPicture&, ColourMatrix, std::vector<uint32_t>&, double* Out)
{
    for (int I = Extra_SATMIN; I <= Extra_GAMUT; ++I)
        Out[I] = 0;
}
