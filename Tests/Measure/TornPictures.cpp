/*
 * Builds 8-bit luma pictures in memory, some with a block of displaced lines at the bottom and
 * others untorn. For a torn picture, Draw paints a canvas wider than the result, and TornPicture
 * copies each row from it at a column offset given by TearShiftAt, then adds noise and grain. The
 * untorn sets instead pass a level function for one pixel to Drawn, and some get text or grain on
 * top. Random values come from generators seeded by the case or a loop counter, so they repeat
 * from run to run. The one state kept between calls is Draw's store of finished fractals.
 */
#include "TornPictures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <tuple>

namespace {

uint8_t Clamp(int V)
{
    return static_cast<uint8_t>(std::clamp(V, 0, 255));
}

// Noise of about +-Level (the mean of four uniform draws, so nearly Gaussian).
int Noise(std::mt19937& Rng, int Level)
{
    // Level 4 gives draws of -4 to 4, a sum within -16 to 16 and a result within -8 to 8. Level 0
    // draws nothing, so it leaves Rng where it was. Taking % of the raw generator output keeps the
    // values the same across standard libraries, which standard distributions don't promise.
    int Sum = 0;
    for (int I = 0; Level > 0 && I < 4; ++I)
        Sum += int(Rng() % unsigned(2 * Level + 1)) - Level;
    return Sum / 2;
}

const int BarLevels[8] = {235, 210, 170, 145, 106, 81, 41, 16};

// Grain as FFmpeg's noise filter adds it: one row of noise of about +-Level, each line of the
// picture reading it from its own random offset, so that two lines hold the same noise shifted
// by a random amount.
class ShiftedGrain {
public:
    // The 1024 extra samples leave room for the largest offset: 1023 + Width - 1 is still inside
    // Row. Rng must stay declared before Row, as members are initialised in that order and the
    // body draws from Rng. Level 0 makes a row of zeros.
    ShiftedGrain(int Width, int Level, unsigned Seed) : Rng(Seed), Row(size_t(Width) + 1024)
    {
        for (int& N : Row)
            N = Noise(Rng, Level);
    }
    void NextLine() { Offset = size_t(Rng() % 1024); }
    int At(int X) const { return Row[Offset + size_t(X)]; }

private:
    std::mt19937 Rng;
    std::vector<int> Row;
    size_t Offset = 0;
};

// The content of Kind over Width x Height, as rows of Width samples; X is the picture's column.
using Canvas = std::vector<std::vector<uint8_t>>;

Canvas Automaton(int Width, int Height, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    Canvas Rows(static_cast<size_t>(Height), std::vector<uint8_t>(static_cast<size_t>(Width)));
    std::vector<int> Generation(static_cast<size_t>(Width)), Next(static_cast<size_t>(Width));
    for (int& C : Generation)
        C = int(Rng() % 2);
    for (int Y = 0; Y < Height; ++Y) {
        for (int X = 0; X < Width; ++X)
            Rows[size_t(Y)][size_t(X)] = Generation[size_t(X)] ? 235 : 16;
        for (int X = 0; X < Width; ++X) {
            // The row wraps round, so the first and last cells are neighbours. Adding Width before
            // the % keeps the index from going negative at X = 0.
            const int Left = Generation[size_t((X + Width - 1) % Width)];
            const int Right = Generation[size_t((X + 1) % Width)];
            // The three cells form a number from 0 to 7 that picks a bit of 110 (binary 01101110):
            // 0,0,1 picks bit 1, which is 1, while 1,1,1 picks bit 7, which is 0. Writing to Next
            // keeps the old generation whole until the swap.
            Next[size_t(X)] = 110 >> (4 * Left + 2 * Generation[size_t(X)] + Right) & 1;
        }
        Generation.swap(Next);
    }
    return Rows;
}

// Near the seahorse valley, about 1/1500 of the unit a pixel, levels by escape time.
Canvas Fractal(int Width, int Height)
{
    Canvas Rows(static_cast<size_t>(Height), std::vector<uint8_t>(static_cast<size_t>(Width)));
    // Column Width / 2 and row Height / 2 land on the chosen centre. A canvas of 880 columns spans
    // 880 / 4000 = 0.22.
    const double Step = 1.0 / 4000, X0 = -0.7436 - Width / 2 * Step,
                 Y0 = 0.1318 - Height / 2 * Step;
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const std::complex<double> C(X0 + X * Step, Y0 + Y * Step);
            std::complex<double> Z = 0;
            int N = 0;
            // std::norm is the squared magnitude, so the loop stops once |Z| reaches 2.
            while (N < 200 && std::norm(Z) < 4) {
                Z = Z * Z + C;
                ++N;
            }
            // Points that last all 200 rounds are black. For the rest, one more round moves the
            // level by 23 or wraps it within 16 to 235, so close counts still contrast: 9 gives
            // 223 and 10 gives 26.
            Rows[size_t(Y)][size_t(X)] = uint8_t(N == 200 ? 16 : 16 + (N * 23) % 220);
        }
    return Rows;
}

Canvas Draw(Content Kind, int Width, int Height, int Margin, unsigned Seed)
{
    if (Kind == Content::Automaton)
        return Automaton(Width, Height, Seed);
    if (Kind == Content::Fractal) {
        // The fractal doesn't depend on Seed, so one canvas per size is computed and later calls
        // get a copy. The map is changed without a lock.
        static std::map<std::pair<int, int>, Canvas> Drawn;
        auto& Rows = Drawn[{Width, Height}];
        if (Rows.empty())
            Rows = Fractal(Width, Height);
        return Rows;
    }
    std::mt19937 Rng(Seed);
    Canvas Rows(static_cast<size_t>(Height), std::vector<uint8_t>(static_cast<size_t>(Width)));
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            // Column 0 is the picture's left edge; it is negative in the left margin and reaches
            // the picture's width in the right one.
            const int Column = X - Margin;
            int V = 0;
            if (Kind == Content::Bars || Kind == Content::GrainyBars)
                V = BarLevels[std::clamp(Column * 8 / (Width - 2 * Margin), 0, 7)];
            else if (Kind == Content::Checkers)
                V = ((Column + 960) / 96 + Y / 20) % 2 ? 200 : 40;
            else
                V = int(120 + 40 * std::sin(Column * 0.05 + Y * 0.02) +
                        30 * std::sin(Column * 0.013 - Y * 0.031 + 1) +
                        20 * std::sin(Column * 0.21 + Y * 0.17));
            Rows[size_t(Y)][size_t(X)] = Clamp(V);
        }
    return Rows;
}

}  // namespace

LumaPlane::LumaPlane(int W, int H, int Padding)
    : Width(W), Height(H), Stride(W + Padding), Samples(size_t(Stride) * size_t(H))
{
    // The pattern 0, 0, 255, 255 fills the whole buffer. Painting through At at columns below
    // Width leaves it standing in the padding.
    for (size_t I = 0; I < Samples.size(); ++I)
        Samples[I] = (I / 2) % 2 ? 255 : 0;
}

const char* ContentName(Content Kind)
{
    switch (Kind) {
    case Content::Scene:
        return "scene";
    case Content::Bars:
        return "bars";
    case Content::NoisyScene:
        return "noisy scene";
    case Content::Automaton:
        return "automaton";
    case Content::Fractal:
        return "fractal";
    case Content::Checkers:
        return "checkers";
    case Content::GrainyBars:
        return "grainy bars";
    }
    return "";
}

std::vector<Content> AllContents()
{
    return {Content::Scene,   Content::Bars,     Content::NoisyScene, Content::Automaton,
            Content::Fractal, Content::Checkers, Content::GrainyBars};
}

std::string TearCase::Name() const
{
    std::string Text =
        std::string(ContentName(Kind)) + " " + std::to_string(Width) + "x" + std::to_string(Height);
    if (Lines == 0)
        return Text + ", untorn";
    return Text + ", " + std::to_string(Lines) + " lines " +
           (Shape == TearShape::Straight ? "straight " : "hooked ") + std::to_string(Shift) + " px";
}

int TearShiftAt(const TearCase& Case, int K)
{
    if (Case.Shape == TearShape::Straight)
        return Case.Shift;
    // K + 1 makes the last torn line take the full Shift. With 4 lines and a Shift of 20 the lines
    // move by 1, 5, 11 and 20.
    const double Part = double(K + 1) / Case.Lines;
    return int(std::lround(Case.Shift * Part * Part));
}

LumaPlane TornPicture(const TearCase& Case)
{
    // Shift must stay within -Margin to Margin, or the row lookup below leaves the canvas. A width
    // of 720 allows 80 pixels either way.
    const int Margin = Case.Width / 10 + 8;
    const Canvas Rows = Draw(Case.Kind, Case.Width + 2 * Margin, Case.Height, Margin, Case.Seed);
    LumaPlane Picture(Case.Width, Case.Height);
    std::mt19937 Rng(Case.Seed + 100);
    const int Noisy = Case.Kind == Content::NoisyScene ? 4 : 0;
    ShiftedGrain Grain(Case.Width, Case.Kind == Content::GrainyBars ? 8 : 0, Case.Seed + 200);
    for (int Y = 0; Y < Case.Height; ++Y) {
        const int K = Y - (Case.Height - Case.Lines);
        const int Shift = K >= 0 ? TearShiftAt(Case, K) : 0;
        Grain.NextLine();
        for (int X = 0; X < Case.Width; ++X)
            Picture.At(X, Y) = Clamp(Rows[size_t(Y)][size_t(X + Margin - Shift)] +
                                     Noise(Rng, Noisy) + Grain.At(X));
    }
    return Picture;
}

namespace {

// Calls At once per pixel, row by row from the left. Level functions that draw from a generator
// rely on this order for repeatable pictures.
template <typename Level> LumaPlane Drawn(int Width, int Height, Level At)
{
    LumaPlane Picture(Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Picture.At(X, Y) = Clamp(At(X, Y));
    return Picture;
}

bool InCarpet(int X, int Y)
{
    // Compares the base-3 digits of X and Y; a place where both are 1 is a hole. X = 4 (11) and Y
    // = 3 (10) meet in the second digit, so that cell is empty.
    for (; X > 0 || Y > 0; X /= 3, Y /= 3)
        if (X % 3 == 1 && Y % 3 == 1)
            return false;
    return true;
}

int SceneLevel(int X, int Y)
{
    return int(120 + 40 * std::sin(X * 0.05 + Y * 0.02) + 30 * std::sin(X * 0.013 - Y * 0.031 + 1) +
               20 * std::sin(X * 0.21 + Y * 0.17));
}

// Text of 5 x 7 cells drawn Scale pixels to a cell, white on Picture, its top at Top.
void DrawText(LumaPlane& Picture, int Top, int Scale)
{
    static const char* const Glyphs[] = {
        " ### #   ##   #######   ##   ##   #", "#### #   ##### #   ##   ##   ##### ",
        " #####    #    #    #    #     ####", "######    #### #    #    #    #####",
        "#   ### ### # ##   ##   ##   ##   #", " ### #   ##   ##   ##   ##   # ### ",
        "#####  #    #    #    #    #    #  ", "#   ##   # # #  # #   #    #    #  ",
    };
    int Glyph = 0;
    // A step of 3 through 8 glyphs reaches them all, and every fifth position stays blank. Rows
    // outside the picture are skipped, so Top may be negative or near the bottom.
    for (int X0 = 24; X0 + 6 * Scale < Picture.Width - 24; X0 += 6 * Scale, Glyph += 3)
        for (int R = 0; R < 7 * Scale; ++R)
            for (int C = 0; C < 5 * Scale; ++C)
                if (Glyph % 5 != 4 && Glyphs[Glyph % 8][R / Scale * 5 + C / Scale] == '#' &&
                    Top + R >= 0 && Top + R < Picture.Height)
                    Picture.At(X0 + C, Top + R) = 235;
}

// A test card's moving objects over a gradient, with shifted grain: a slanted band, a grey
// square and text crossing the bottom band, placed by Seed.
LumaPlane TestCard(int Width, int Height, unsigned Seed)
{
    const int Band = HeadLayoutOf(Width, Height).Band;
    const int Square = Height - Band - int(Seed * 17 % unsigned(Band)), Left = int(Seed * 97) % 400;
    LumaPlane Card = Drawn(Width, Height, [=](int X, int Y) {
        // The band is 16 lines thick and climbs one line every 3 columns to the right. It is
        // tested first, so it covers the square.
        const int Slant = X / 3 + Y - (Height - Band) - int(Seed) * 40;
        if (Slant >= 0 && Slant < 16)
            return 60 + (X * 3) % 180;
        if (X >= Left && X < Left + 64 && Y >= Square && Y < Square + 64)
            return 128;
        return 40 + X * 180 / Width + BarLevels[X * 8 / Width] / 8;
    });
    DrawText(Card, Height - 2 * Band + int(Seed) * 9, 2);
    ShiftedGrain Grain(Width, 8, Seed);
    for (int Y = 0; Y < Height; ++Y) {
        Grain.NextLine();
        for (int X = 0; X < Width; ++X)
            Card.At(X, Y) = Clamp(Card.At(X, Y) + Grain.At(X));
    }
    return Card;
}

}  // namespace

std::vector<CleanCase> PeriodicPictures(int Width, int Height)
{
    std::vector<CleanCase> Cases;
    for (int Rows = 3; Rows <= 30; ++Rows)
        for (int Columns : {3, 8, 16, 30, 45, 72})
            for (int Phase : {0, Rows / 2}) {
                Cases.push_back({"checkerboard of " + std::to_string(Columns) + " x " +
                                     std::to_string(Rows) + ", phase " + std::to_string(Phase),
                                 Drawn(Width, Height, [=](int X, int Y) {
                                     return (X / Columns + (Y + Phase) / Rows) % 2 ? 210 : 30;
                                 })});
            }
    for (int Cell : {1, 2, 3})
        Cases.push_back({"Sierpinski carpet, cells of " + std::to_string(Cell),
                         Drawn(Width, Height, [=](int X, int Y) {
                             return InCarpet(X / Cell, Y / Cell) ? 200 : 20;
                         })});
    for (int Step : {6, 16, 32, 64})
        Cases.push_back(
            {"grid every " + std::to_string(Step), Drawn(Width, Height, [=](int X, int Y) {
                 return X % Step < 2 || Y % Step < 2 ? 235 : 40;
             })});
    for (double K : {0.0005, 0.002}) {
        Cases.push_back({"zone plate " + std::to_string(K), Drawn(Width, Height, [=](int X, int Y) {
                             const double DX = X - Width / 2, DY = Y - Height / 2;
                             // The rings tighten outwards: at K = 0.002, 360 pixels from the
                             // centre, the phase turns about 1.44 radians a pixel, a period of
                             // some 4.4 pixels.
                             return int(128 + 100 * std::cos(K * (DX * DX + DY * DY)));
                         })});
    }
    return Cases;
}

std::vector<CleanCase> OtherCleanPictures(int Width, int Height)
{
    std::vector<CleanCase> Cases;
    Cases.push_back({"flat grey", Drawn(Width, Height, [](int, int) { return 128; })});
    Cases.push_back(
        {"ramp", Drawn(Width, Height, [=](int X, int) { return 16 + X * 219 / Width; })});
    for (unsigned Seed = 1; Seed <= 4; ++Seed) {
        // Both pictures of a seed share this generator, the bars continuing where the noise
        // stopped, so swapping them would change both.
        std::mt19937 Rng(Seed);
        Cases.push_back({"noise, seed " + std::to_string(Seed),
                         Drawn(Width, Height, [&](int, int) { return 128 + Noise(Rng, 12); })});
        Cases.push_back(
            {"noisy bars, seed " + std::to_string(Seed), Drawn(Width, Height, [&](int X, int) {
                 return BarLevels[X * 8 / Width] + Noise(Rng, 4);
             })});
    }
    for (int Pan : {4, 16, 40})
        Cases.push_back(
            {"pan of " + std::to_string(Pan) + " px a field",
             Drawn(Width, Height, [=](int X, int Y) { return SceneLevel(X + (Y % 2) * Pan, Y); })});
    Cases.push_back({"cut between the fields", Drawn(Width, Height, [=](int X, int Y) {
                         return Y % 2 ? SceneLevel(X, Y) : (X / 90 % 2 ? 200 : 50);
                     })});
    const int Band = HeadLayoutOf(Width, Height).Band;
    for (int Edge = Height - 2 * Band; Edge <= Height; Edge += 3) {
        Cases.push_back({"sky above a horizon at line " + std::to_string(Edge),
                         Drawn(Width, Height, [=](int X, int Y) {
                             return Y < Edge ? 200 : SceneLevel(X, Y) / 2;
                         })});
        LumaPlane Text = Drawn(Width, Height, [](int X, int Y) { return SceneLevel(X, Y) / 3; });
        // Glyphs are 7 cells of 3 pixels high, so the text's last line is Edge - 1.
        DrawText(Text, Edge - 21, 3);
        Cases.push_back({"text to line " + std::to_string(Edge), Text});
    }
    for (unsigned Seed = 1; Seed <= 4; ++Seed)
        Cases.push_back(
            {"test card with grain, seed " + std::to_string(Seed), TestCard(Width, Height, Seed)});
    return Cases;
}
