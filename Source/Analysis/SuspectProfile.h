// The thresholds a collection is judged by: which kinds of suspect run are listed and their
// levels, kept in a profile file (JSON) that the window and ferrite-measure both read.
#pragma once

#include <limits>
#include <set>
#include <string>

// Where a report finds a suspect run; the defaults are those of the help text. A spike is a
// value above its usual level (SuspectReport.h): above Level and SpikeFactor times the usual
// level, or above LowLevel and FarFactor times it.
struct SuspectThresholds {
    double Brng = 0.01;           // BRNG spike level
    double BrngHigh = 0.05;       // or above this, whatever the usual level
    long long BrngFrames = 5;     // for this many frames in a row
    double Tout = 0.002;          // TOUT spike level
    double ToutLow = 0.0005;      // TOUT far above its usual level
    double Ydif = 8;              // YDIF spike (not a scene change) level
    double Head = 3;              // HEAD spike level, in pixels
    double HeadLow = 2;           // HEAD far above its usual level, in pixels
    double FieldDiff = 6;         // |YDIF1 - YDIF2| above this, the larger over twice the smaller
    double Vrep = 0.01;           // VREP spike level
    double SpikeFactor = 3;       // a spike stands this many times above its usual level
    double FarFactor = 10;        // ... or this many times, above the low level
    long long SpikeFrames = 150;  // the usual level: the median of this many frames each side
    double Freeze = 0.5;          // frozen: YDIF below this and a tenth of the file's median
    long long FreezeFrames = 10;
    double Black = 40;  // black: YAVG and YHIGH below this
    long long BlackFrames = 10;
    double Jitter = 3;            // JITTER spike level, pixels (JITMAX)
    double JitterLow = 1.5;       // JITTER far above its usual level, pixels
    double Gamut = 0.01;          // GAMUT spike level, the fraction of pixels outside the gamut
    long long FieldsFrames = 60;  // FIELDS: the reversed verdicts a stretch must hold
    double Repeat = 0.2;          // REPEAT: the fraction of a window's frames repeating a field
    long long RepeatFrames = 25;  // REPEAT: that window
    // The sound's kinds (AudioSuspects.h), levels in dBFS (RMS), dB and seconds.
    double SilenceLevel = -60;    // SILENCE: a channel's RMS below this is silence
    double SilenceSeconds = 0.2;  // SILENCE: for at least this long inside programme
    double ChannelLevel = 10;     // CHANNEL: this many dB quieter than its pair, or silent
    double ChannelSeconds = 1;    // CHANNEL: over a stretch at least this long
    double Phase = -0.5;          // PHASE: a pair's correlation below this
    double PhaseSeconds = 0.5;    // PHASE: for at least this long
    double AudioEndSeconds = 1;   // AUDIO-END: the sound starts or ends this far from the picture
    std::set<std::string> Off;    // the kinds not listed

    bool On(const std::string& Kind) const { return Off.count(Kind) == 0; }
};

// The kinds a profile names, in the order the help lists them.
extern const char* const SuspectKinds[];
extern const size_t SuspectKindCount;

// Reads the profile in Text over the defaults: every kind and level it names replaces the
// default, the rest stay. False with Error saying what is wrong (the JSON, an unknown kind or
// level, a value of the wrong type or range), Out unchanged: a profile is used whole or not
// at all.
bool ParseProfile(const std::string& Text, SuspectThresholds& Out, std::string& Error);

// The profile of Thresholds as a file: every kind with "on" and its levels, indented.
std::string ProfileText(const SuspectThresholds& Thresholds);

// A short name of the thresholds, the same for equal thresholds: "fnv1a64:" and 16 hex
// digits of the compact ProfileText.
std::string ProfileHash(const SuspectThresholds& Thresholds);

// $XDG_CONFIG_HOME/ferrite/profile.json, else $HOME/.config/ferrite/profile.json; empty when
// neither variable is set.
std::string DefaultProfilePath();

// The profile a run uses: the file Given names (which must be there), else the default path
// when a file is there, else the defaults (Path empty). False with Error (the path first)
// when the file cannot be read or is not a good profile.
struct ChosenProfile {
    std::string Path;  // empty: the defaults
    SuspectThresholds Thresholds;
};
bool ChooseProfile(const std::string& Given, ChosenProfile& Out, std::string& Error);
