// The plot groups: which statistics (or which of the sound's measures) each plot of the plot
// panel draws, how its left axis
// starts and grows, and the main window's check box that shows it (its name, text, default,
// place in the row of boxes and tool tip). One row per group in group
// order, which is the plots' order top to bottom and the index of ffmpeg_Stats::GroupMax and
// of every per-group array; the last row is the axis row, which draws nothing. Everything
// else about the groups (curve counts, the statistics that raise a maximum) follows from it.
#pragma once

#include "PlotGroupTips.h"
#include "Series.h"

#include <array>
#include <iterator>

// Consecutive series First .. Last (Series.h), the 24 statistics in StatIndex order, then the
// measures in ExtraIndex order; empty when Last < First.
struct StatSpan {
    int First;
    int Last;
    constexpr int Count() const { return Last < First ? 0 : Last - First + 1; }
    constexpr bool Holds(int Stat) const { return Stat >= First && Stat <= Last; }
};

inline constexpr StatSpan NoStats{0, -1};

// How a group's maximum (the top of its left axis) starts and grows.
enum GroupScale : int {
    Scale_Levels,       // 8-bit levels: 255 from the start, raised by nothing
    Scale_Differences,  // 0 at the start, raised by its statistics, the axis held to 255
    Scale_Raised,       // 0 at the start, raised by its statistics
    Scale_Fixed,        // 0, raised by nothing (the axis row)
    Scale_Degrees,      // hue: 360 from the start, raised by nothing
    Scale_Codes,        // the field codes: 3 from the start, raised by nothing
    Scale_Sound,        // the sound's: a fixed range of its kind (SoundAxis), raised by nothing
};

// How a group's left axis labels its values, and how its curves join them.
enum GroupUnit : int {
    Unit_Plain,    // the values as they are, lines between frames
    Unit_Percent,  // fractions, labelled as percentages
    Unit_Codes,    // the field codes, drawn as steps
};

// The pens of a group's curves, in curve order (the plot panel gives their colours).
enum GroupPens : int {
    Pens_Levels,      // MIN, LOW, AVG, HIGH, MAX: an outer pair, an inner pair, the average
    Pens_Pair,        // two curves told apart
    Pens_OneAndPair,  // one curve, then two told apart
    Pens_Single,      // every curve alike
};

// The main window's check box that shows a group.
struct GroupBox {
    const char* Name;  // object name; null: the group has no box and is always shown
    const char* Text;  // the box's text
    bool Checked;      // checked when the window opens
    int Place;         // place in the row of boxes, from the left
    const char* Tip;   // its tool tip, in one or two parts (More may be null)
    const char* More;
};

inline constexpr GroupBox NoBox{nullptr, nullptr, false, -1, nullptr, nullptr};

// Which of the sound's measures a group draws (AudioMeasures.h). Its curves follow the open
// file's audio layout, a curve per channel, pair or stream however many the file has, in
// place of Curves.
enum GroupSound : int {
    Sound_None,
    Sound_Levels,    // each channel's peak and RMS level, dBFS: two curves a channel
    Sound_Phase,     // each pair's phase correlation, -1 .. +1
    Sound_Loudness,  // each stream's momentary loudness, LUFS
};

// The left axis of a group of the sound's: Bottom .. Top in labelled steps of Step.
struct SoundAxisRange {
    double Bottom, Top, Step;
};
constexpr SoundAxisRange SoundAxis(GroupSound Sound)
{
    switch (Sound) {
    case Sound_Levels:
        return {-90, 0, 30};
    case Sound_Phase:
        return {-1, 1, 1};
    case Sound_Loudness:
        return {-60, 0, 20};
    case Sound_None:
        break;
    }
    return {0, 1, 1};
}

struct PlotGroup {
    const char* Name;
    StatSpan Curves;  // curve j shows statistic Curves.First + j
    GroupScale Scale;
    GroupPens Pens;
    int LeftSteps;  // labelled steps of the left axis up to the maximum
    GroupBox Box;
    GroupUnit Unit = Unit_Plain;
    GroupSound Sound = Sound_None;
};

inline constexpr PlotGroup PlotGroups[] = {
    {"Y",
     {Stat_YMIN, Stat_YMAX},
     Scale_Levels,
     Pens_Levels,
     3,
     {"check_Y", "Y values", true, 0, YLevelsTip, nullptr}},
    {"U",
     {Stat_UMIN, Stat_UMAX},
     Scale_Levels,
     Pens_Levels,
     3,
     {"check_U", "U values", true, 1, ChromaLevelsTip, nullptr}},
    {"V",
     {Stat_VMIN, Stat_VMAX},
     Scale_Levels,
     Pens_Levels,
     3,
     {"check_V", "V values", true, 2, ChromaLevelsTip, nullptr}},
    {"YDiff",
     {Stat_YDIF, Stat_YDIF},
     Scale_Differences,
     Pens_Single,
     3,
     {"check_YDiff", "YDiff", false, 3, YDiffTip, HeadsTip}},
    {"YDiffX",
     {Stat_YDIF1, Stat_YDIF2},
     Scale_Differences,
     Pens_Pair,
     3,
     {"check_YDiffX", "YDiffX", false, 4, HeadsTip, nullptr}},
    {"UDiff",
     {Stat_UDIF, Stat_UDIF},
     Scale_Differences,
     Pens_Single,
     3,
     {"check_UDiff", "UDiff", false, 5, HeadsTip, nullptr}},
    {"VDiff",
     {Stat_VDIF, Stat_VDIF},
     Scale_Differences,
     Pens_Single,
     3,
     {"check_VDiff", "VDiff", false, 6, HeadsTip, nullptr}},
    {"Diffs",
     {Stat_YDIF, Stat_VDIF},
     Scale_Differences,
     Pens_OneAndPair,
     2,
     {"check_Diffs", "Diffs", true, 7, HeadsTip, nullptr}},
    {"TOUT",
     {Stat_TOUT, Stat_TOUT},
     Scale_Raised,
     Pens_Single,
     3,
     {"check_TOUT", "TOUT", false, 8, ToutTip, nullptr}},
    {"VREP",
     {Stat_VREP, Stat_VREP},
     Scale_Raised,
     Pens_Single,
     3,
     {"check_VREP", "VREP", false, 9, VrepTip, nullptr}},
    {"HEAD",
     {Stat_HEAD, Stat_HEAD},
     Scale_Raised,
     Pens_Single,
     3,
     {"check_HEAD", "HEAD", false, 11, HeadSwitchingTip, nullptr}},
    {"BRNG",
     {Stat_BRNG, Stat_BRNG},
     Scale_Raised,
     Pens_Single,
     3,
     {"check_BRNG", "BRNG", false, 10, BrngTip, nullptr}},
    {"Saturation",
     {ExtraSeries(Extra_SATMIN), ExtraSeries(Extra_SATMAX)},
     Scale_Raised,
     Pens_Levels,
     3,
     {"check_Saturation", "Sat", false, 12, SaturationTip, nullptr}},
    {"Hue",
     {ExtraSeries(Extra_HUEMED), ExtraSeries(Extra_HUEAVG)},
     Scale_Degrees,
     Pens_Pair,
     4,
     {"check_Hue", "Hue", false, 13, HueTip, nullptr}},
    {"Gamut",
     {ExtraSeries(Extra_GAMUT), ExtraSeries(Extra_GAMUT)},
     Scale_Raised,
     Pens_Single,
     3,
     {"check_Gamut", "Gamut", false, 14, GamutTip, nullptr},
     Unit_Percent},
    {"Jitter",
     {ExtraSeries(Extra_JITMAX), ExtraSeries(Extra_JITMED)},
     Scale_Raised,
     Pens_Pair,
     3,
     {"check_Jitter", "Jitter", false, 15, JitterTip, nullptr}},
    {"Fields",
     {ExtraSeries(Extra_FORDER), ExtraSeries(Extra_FREPEAT)},
     Scale_Codes,
     Pens_Pair,
     3,
     {"check_Fields", "Fields", false, 16, FieldsTip, nullptr},
     Unit_Codes},
    {"AudioLevels",
     NoStats,
     Scale_Sound,
     Pens_Single,
     3,
     {"check_AudioLevels", "Audio levels", false, 17, AudioLevelsTip, nullptr},
     Unit_Plain,
     Sound_Levels},
    {"AudioPhase",
     NoStats,
     Scale_Sound,
     Pens_Single,
     2,
     {"check_AudioPhase", "Audio phase", false, 18, AudioPhaseTip, nullptr},
     Unit_Plain,
     Sound_Phase},
    {"Loudness",
     NoStats,
     Scale_Sound,
     Pens_Single,
     3,
     {"check_Loudness", "Loudness", false, 19, LoudnessTip, nullptr},
     Unit_Plain,
     Sound_Loudness},
    {"axis row", NoStats, Scale_Fixed, Pens_Single, 3, NoBox},
};
constexpr int GroupCount = int(std::size(PlotGroups));
// The group of the axis row, which carries the bottom axis and the axis kind selector.
constexpr int AxisGroup = GroupCount - 1;

// The maximum a group starts from when a file is opened.
constexpr double StartingGroupMax(int Group)
{
    switch (PlotGroups[Group].Scale) {
    case Scale_Levels:
        return 255.0;
    case Scale_Degrees:
        return 360.0;
    case Scale_Codes:
        return 3.0;
    default:
        return 0.0;
    }
}

// Whether statistic Stat raises the maximum of Group: it is one of the group's curves and the
// group's scale grows.
constexpr bool RaisesGroupMax(int Stat, int Group)
{
    const PlotGroup& G = PlotGroups[Group];
    return G.Curves.Holds(Stat) && (G.Scale == Scale_Differences || G.Scale == Scale_Raised);
}

// The most curves a group draws (Y, U and V draw five).
inline constexpr int GroupCurveMax = [] {
    int Most = 0;
    for (const PlotGroup& G : PlotGroups)
        Most = G.Curves.Count() > Most ? G.Curves.Count() : Most;
    return Most;
}();

// Curve j of group g (j < GroupCurveCount[g]) shows statistic GroupFirstStat[g] + j.
inline constexpr std::array<int, GroupCount> GroupCurveCount = [] {
    std::array<int, GroupCount> Counts{};
    for (int G = 0; G < GroupCount; ++G)
        Counts[G] = PlotGroups[G].Curves.Count();
    return Counts;
}();
inline constexpr std::array<int, GroupCount> GroupFirstStat = [] {
    std::array<int, GroupCount> Firsts{};
    for (int G = 0; G < GroupCount; ++G)
        Firsts[G] = PlotGroups[G].Curves.First;
    return Firsts;
}();

// The number of groups with a check box.
inline constexpr int GroupBoxCount = [] {
    int Count = 0;
    for (const PlotGroup& G : PlotGroups)
        Count += G.Box.Name ? 1 : 0;
    return Count;
}();

// The group of each check box from the left; the places of the boxes are 0 .. GroupBoxCount - 1,
// each taken once (-1 marks a place no row takes, refused below).
inline constexpr std::array<int, GroupBoxCount> GroupsByBoxPlace = [] {
    std::array<int, GroupBoxCount> Groups{};
    for (int& G : Groups)
        G = -1;
    for (int G = 0; G < GroupCount; ++G) {
        const int Place = PlotGroups[G].Box.Place;
        if (PlotGroups[G].Box.Name && Place >= 0 && Place < GroupBoxCount)
            Groups[Place] = G;
    }
    return Groups;
}();
static_assert(
    [] {
        for (int G : GroupsByBoxPlace)
            if (G < 0)
                return false;
        return true;
    }(),
    "every check box has a place of its own in 0 .. GroupBoxCount - 1");
