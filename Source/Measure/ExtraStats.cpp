// Names of the measures beyond the 24 values, in ExtraIndex order.
#include "ExtraStats.h"

const char* const ExtraNames[ExtraCount] = {
    "SATMIN", "SATLOW", "SATAVG", "SATHIGH", "SATMAX", "HUEMED",
    "HUEAVG", "GAMUT",  "JITMAX", "JITMED",  "FORDER", "FREPEAT",
};
