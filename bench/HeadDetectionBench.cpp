// Prints HEAD's detection table: per content and shape of tear, the share of the cases (tear
// heights 3 to 60 lines, shifts 4 to 72 pixels either way) that reach the report's default level
// (3 px), for each geometry of standard definition (720 x 486, 576 and 480 lines, as 4:2:2, 4:2:0
// and 4:1:1 pictures have them; HEAD reads the luma plane alone) and over all three; the share of
// untorn periodic and other clean pictures that reach it; and the time of HEAD per 720x486 frame
// on the path the processor runs.
#include "HeadSwitching.h"
#include "TornPictures.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr double Level = 3;

struct Geometry {
    int Height;
    const char* Name;
};
const Geometry Geometries[] = {{486, "486 4:2:2"}, {576, "576 4:2:0"}, {480, "480 4:1:1"}};

// The share of the tears of Kind and Shape at Height that reach the level, and their count.
std::pair<int, int> Detected(MeasureContext& Context, Content Kind, TearShape Shape, int Height)
{
    int Cases = 0, Found = 0;
    for (int Lines : {3, 8, 24, 60})
        for (int Shift : {4, 8, 16, 24, 48, 72, -8, -24, -72}) {
            if (Shape == TearShape::Hooked && std::abs(Shift) < 8)
                continue;
            TearCase Case;
            Case.Height = Height;
            Case.Kind = Kind;
            Case.Shape = Shape;
            Case.Lines = Lines;
            Case.Shift = Shift;
            ++Cases;
            Found += Context.Head(TornPicture(Case).View()) > Level;
        }
    return {Found, Cases};
}

void PrintDetection(MeasureContext& Context)
{
    std::printf("%-12s %-9s", "content", "shape");
    for (const Geometry& G : Geometries)
        std::printf(" %10s", G.Name);
    std::printf(" %10s  %s\n", "all", "cases");
    for (Content Kind : AllContents())
        for (TearShape Shape : {TearShape::Straight, TearShape::Hooked}) {
            std::printf("%-12s %-9s", ContentName(Kind),
                        Shape == TearShape::Straight ? "straight" : "hooked");
            int AllFound = 0, AllCases = 0;
            for (const Geometry& G : Geometries) {
                const auto [Found, Cases] = Detected(Context, Kind, Shape, G.Height);
                std::printf(" %9.1f%%", 100.0 * Found / Cases);
                AllFound += Found;
                AllCases += Cases;
            }
            std::printf(" %9.1f%%  %d\n", 100.0 * AllFound / AllCases, AllCases);
        }
}

void PrintFalseAlarms(MeasureContext& Context)
{
    for (auto Group : {&PeriodicPictures, &OtherCleanPictures}) {
        int Cases = 0, Raised = 0;
        for (const Geometry& G : Geometries)
            for (const CleanCase& Case : Group(720, G.Height)) {
                ++Cases;
                Raised += Context.Head(Case.Picture.View()) > Level;
            }
        std::printf("false alarms on %-9s %5.1f%%  of %d\n",
                    Group == &PeriodicPictures ? "periodic" : "clean", 100.0 * Raised / Cases,
                    Cases);
    }
    // Denser zone plates than the periodic group holds.
    for (int Height : {486, 576}) {
        LumaPlane Plate(720, Height);
        for (double K : {0.005, 0.01}) {
            for (int Y = 0; Y < Height; ++Y)
                for (int X = 0; X < 720; ++X) {
                    const double DX = X - 360, DY = Y - Height / 2;
                    Plate.At(X, Y) = uint8_t(128 + 100 * std::cos(K * (DX * DX + DY * DY)));
                }
            std::printf("zone plate %.3f, %d lines: HEAD %.1f\n", K, Height,
                        Context.Head(Plate.View()));
        }
    }
}

void PrintTime(MeasureContext& Context)
{
    TearCase Case;
    Case.Kind = Content::NoisyScene;
    const LumaPlane Clean = TornPicture(Case);
    Case.Lines = 24;
    Case.Shift = 8;
    const LumaPlane Torn = TornPicture(Case);
    double Sum = 0;
    const int Frames = 2000;
    const auto Start = std::chrono::steady_clock::now();
    for (int I = 0; I < Frames; ++I)
        Sum += Context.Head((I & 1 ? Torn : Clean).View());
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::printf("HEAD %8.0f ns per 720x486 frame (%s path, noisy scene)  (%g)\n",
                Seconds / Frames * 1e9, KernelPathName(Context.Path()), Sum);
}

}  // namespace

int main()
{
    MeasureContext Context;
    PrintDetection(Context);
    PrintFalseAlarms(Context);
    PrintTime(Context);
}
