// The 24 per-frame measurements and their fixed order.
#pragma once

#include <array>

// Index of each statistic in a FrameStats and in every table that lists them.
enum StatIndex : int {
    Stat_YMIN,
    Stat_YLOW,
    Stat_YAVG,
    Stat_YHIGH,
    Stat_YMAX,
    Stat_UMIN,
    Stat_ULOW,
    Stat_UAVG,
    Stat_UHIGH,
    Stat_UMAX,
    Stat_VMIN,
    Stat_VLOW,
    Stat_VAVG,
    Stat_VHIGH,
    Stat_VMAX,
    Stat_YDIF,
    Stat_UDIF,
    Stat_VDIF,
    Stat_YDIF1,
    Stat_YDIF2,
    Stat_TOUT,
    Stat_VREP,
    Stat_BRNG,
    Stat_HEAD,
    StatCount
};

// Names in StatIndex order, as written in record headers and shown to the user.
extern const char* const StatNames[StatCount];

// The measurements of one frame, indexed by StatIndex. Levels are in 8-bit sample units,
// TOUT, VREP and BRNG are fractions (0 to 1), HEAD is in pixels.
struct FrameStats {
    std::array<double, StatCount> Values{};
};
