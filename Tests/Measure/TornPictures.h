// Luma planes with and without tape tears at the bottom, made in memory: the cases of HEAD's
// tests and of HeadDetectionBench's table.
#pragma once

#include "HeadSwitching.h"

#include <cstdint>
#include <string>
#include <vector>

// A luma plane that owns its samples. Each row is followed by padding bytes (pairs of 0 and
// 255) that would disturb the measure if it read them.
struct LumaPlane {
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    std::vector<uint8_t> Samples;

    LumaPlane(int W, int H, int Padding = 3);

    uint8_t& At(int X, int Y) { return Samples[size_t(Y) * size_t(Stride) + size_t(X)]; }
    uint8_t At(int X, int Y) const { return Samples[size_t(Y) * size_t(Stride) + size_t(X)]; }

    Plane View() const { return {Samples.data(), Stride, Width, Height}; }
};

// What a picture shows before any tear, drawn wider than the picture by Margin pixels each side
// so that a torn line shows content from beyond the picture's edge, as a shifted line does.
enum class Content {
    Scene,       // smooth detail in every direction, diagonal gratings included
    Bars,        // eight vertical bars of the levels of 100 % colour bars
    NoisyScene,  // the scene with noise of about +-4 levels
    Automaton,   // a one-dimensional cellular automaton (rule 110), a generation a line
    Fractal,     // a zoomed Mandelbrot set, detail changing from line to line
    Checkers,    // a checkerboard of squares 96 pixels wide and 20 lines high
    // bars with grain of about +-8 levels that repeats shifted from line to line, as FFmpeg's
    // noise filter makes it: one row of noise read from a new random offset on every line
    GrainyBars,
};
const char* ContentName(Content Kind);
// Every kind, and those a tear must be found on.
std::vector<Content> AllContents();

enum class TearShape {
    Straight,  // every torn line shifted alike
    Hooked,    // the shift growing towards the last line: (k / lines)^2 of it on the k-th torn line
};

struct TearCase {
    int Width = 720, Height = 486;
    Content Kind = Content::Scene;
    TearShape Shape = TearShape::Straight;
    int Lines = 0;  // the torn lines at the bottom, 0 for none
    int Shift = 0;  // pixels right (negative: left), of the last torn line
    unsigned Seed = 1;

    std::string Name() const;
};

// The picture of Case: its content, the bottom Lines shifted.
LumaPlane TornPicture(const TearCase& Case);
// The shift of torn line K (0 the first of them) of Case.
int TearShiftAt(const TearCase& Case, int K);

// An untorn picture that a tear measure must not mistake for one, with its name.
struct CleanCase {
    std::string Name;
    LumaPlane Picture;
};
// Periodic patterns: checkerboards of every row height from 3 to 30 lines at several phases and
// column widths, a Sierpinski carpet, grids, zone plates, at Width x Height.
std::vector<CleanCase> PeriodicPictures(int Width, int Height);
// Other clean content: flat, bars, a ramp, a scene with noise, fast pans of interlaced fields,
// a cut between the fields, horizons and text at every line of the bottom band, and a test
// card's objects (a slanted band, a square, text) over a gradient with grain that repeats
// shifted from line to line.
std::vector<CleanCase> OtherCleanPictures(int Width, int Height);
