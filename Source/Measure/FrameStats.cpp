// Names of the 24 measurements, in StatIndex order.
#include "FrameStats.h"

const char* const StatNames[StatCount] = {
    "YMIN",  "YLOW", "YAVG",  "YHIGH", "YMAX", "UMIN",  "ULOW", "UAVG",
    "UHIGH", "UMAX", "VMIN",  "VLOW",  "VAVG", "VHIGH", "VMAX", "YDIF",
    "UDIF",  "VDIF", "YDIF1", "YDIF2", "TOUT", "VREP",  "BRNG", "HEAD",
};
