// The rules of FindSuspects (SuspectReport.h): each kind of suspect run, read from the
// measurements of every frame against the file's own levels.
#include "SuspectReport.h"

#include "ExtraStats.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using Thresholds = SuspectThresholds;
constexpr double None = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinite = std::numeric_limits<double>::infinity();
constexpr double FlatBlack = 20;   // a YLOW at or below this: a tenth of the picture is black
constexpr double FlatSpread = 10;  // YHIGH - YLOW below this: a flat picture

double Median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    std::nth_element(Values.begin(), Values.begin() + long(Values.size() / 2), Values.end());
    return Values[Values.size() / 2];
}

std::vector<double> ValuesOf(const std::vector<FrameValues>& Frames, double FrameValues::*Member)
{
    std::vector<double> Out;
    Out.reserve(Frames.size());
    for (const FrameValues& F : Frames)
        Out.push_back(std::isfinite(F.*Member) ? F.*Member : 0.0);
    return Out;
}

// The Quantile (0.5: the median) of the Count values before each one (fewer at the start;
// None for the first): a window kept sorted as it slides, so a file costs its length times
// the window's.
std::vector<double> LevelsBefore(const std::vector<double>& Values, size_t Count, double Quantile)
{
    std::vector<double> Out(Values.size(), None);
    std::vector<double> Window;
    Window.reserve(Count + 1);
    for (size_t I = 0; I < Values.size(); ++I) {
        if (!Window.empty())
            Out[I] = Window[size_t(double(Window.size()) * Quantile)];
        if (I >= Count)
            Window.erase(std::lower_bound(Window.begin(), Window.end(), Values[I - Count]));
        Window.insert(std::upper_bound(Window.begin(), Window.end(), Values[I]), Values[I]);
    }
    return Out;
}

std::vector<double> LevelsAfter(std::vector<double> Values, size_t Count, double Quantile)
{
    std::reverse(Values.begin(), Values.end());
    std::vector<double> Out = LevelsBefore(Values, Count, Quantile);
    std::reverse(Out.begin(), Out.end());
    return Out;
}

// When a value is a spike over a usual level: above Level and SpikeFactor times the usual
// level, above LowLevel and FarFactor times it, or above High whatever the usual level.
struct SpikeRule {
    double Level, LowLevel, High;
    // A run that reaches the first or the last frame has only one side to be judged against;
    // BothSides: such a run is not listed (a coder's first pictures repeat their lines).
    bool BothSides;
    bool JoinSingleGaps = false;
    // A run that does not set in from one frame to the next is no fault (SetsInAtOnce):
    // dropout compensation does, the smooth areas of a zoom or a pan grow over many frames.
    bool AbruptOnset = false;
    // The level around a frame: this quantile of the frames before it and after it. Above the
    // median for a measure whose usual level itself swings from frame to frame (a long-GOP
    // coder's pictures repeat their lines by their type and content).
    double UsualQuantile = 0.5;
};

bool Above(double V, double Usual, const SpikeRule& Rule, const Thresholds& T)
{
    return V > Rule.High || (V > Rule.Level && V > T.SpikeFactor * Usual) ||
           (V > Rule.LowLevel && V > T.FarFactor * Usual);
}

constexpr size_t OnsetFrames = 3;    // the first frames of a run that show its onset
constexpr size_t BeforeFrames = 12;  // the frames just before a run, its level before

// Whether the run [First, Last] of V sets in at once over the level just before it (the
// median of the BeforeFrames frames before First): one of its first OnsetFrames stands
// SpikeFactor times above that level, and has risen at least half way from it to the run's
// upper quartile.
bool SetsInAtOnce(const std::vector<double>& V, size_t First, size_t Last, const Thresholds& T)
{
    const double Before =
        First == 0 ? 0
                   : Median(std::vector<double>(
                         V.begin() + long(First > BeforeFrames ? First - BeforeFrames : 0),
                         V.begin() + long(First)));
    std::vector<double> Run(V.begin() + long(First), V.begin() + long(Last) + 1);
    const double Onset =
        *std::max_element(Run.begin(), Run.begin() + long(std::min(OnsetFrames, Run.size())));
    const size_t Quartile = Run.size() * 3 / 4;
    std::nth_element(Run.begin(), Run.begin() + long(Quartile), Run.end());
    return Onset > T.SpikeFactor * Before && Onset - Before >= (Run[Quartile] - Before) / 2;
}

// Clears the runs of Spike that do not set in at once (SpikeRule::AbruptOnset).
void DropSlowOnsets(const std::vector<double>& V, const Thresholds& T, std::vector<char>& Spike)
{
    for (size_t First = 0; First < V.size();) {
        if (!Spike[First]) {
            ++First;
            continue;
        }
        size_t Last = First;
        while (Last + 1 < V.size() && Spike[Last + 1])
            ++Last;
        if (!SetsInAtOnce(V, First, Last, T))
            std::fill(Spike.begin() + long(First), Spike.begin() + long(Last) + 1, 0);
        First = Last + 1;
    }
}

// The frames whose value is a spike over the level around it. Each frame is first held
// against the quieter of the medians before and after it, which a fault shorter than the
// window leaves as they were; each run of frames found so is then held against the level on
// both sides of the whole run, the larger of the median before its first frame and after its
// last. A fault stands above both and is kept; motion that picks up and stays (a pan that
// speeds up, a cut from an interview to sport) is at the level after it and is not. Skip:
// frames never counted.
std::vector<char> Spikes(const std::vector<double>& V, const SpikeRule& Rule, const Thresholds& T,
                         const std::function<bool(size_t)>& Skip)
{
    const size_t N = V.size(), Window = size_t(T.SpikeFrames);
    const std::vector<double> Before = LevelsBefore(V, Window, Rule.UsualQuantile),
                              After = LevelsAfter(V, Window, Rule.UsualQuantile);
    auto Quieter = [](double A, double B) {
        return std::isnan(A) ? B : std::isnan(B) ? A : std::min(A, B);
    };
    std::vector<char> Out(N, 0);
    for (size_t First = 0; First < N;) {
        auto Candidate = [&](size_t I) {
            const double Usual = Quieter(Before[I], After[I]);
            return !Skip(I) && Above(V[I], std::isnan(Usual) ? V[I] : Usual, Rule, T);
        };
        if (!Candidate(First)) {
            ++First;
            continue;
        }
        size_t Last = First;
        while (Last + 1 < N && Candidate(Last + 1))
            ++Last;
        const bool Edge = First == 0 || Last + 1 == N;
        double Usual = std::max(std::isnan(Before[First]) ? -Infinite : Before[First],
                                std::isnan(After[Last]) ? -Infinite : After[Last]);
        if (std::isinf(Usual))
            Usual =
                Median(std::vector<double>(V.begin() + long(First), V.begin() + long(Last) + 1));
        for (size_t I = First; I <= Last; ++I)
            Out[I] = !(Rule.BothSides && Edge) && Above(V[I], Usual, Rule, T);
        First = Last + 1;
    }
    return Out;
}

// The run of Kind over frames First .. Last, its peak Peak at PeakFrame.
SuspectRun RunOf(const std::vector<FrameValues>& Frames, const char* Kind, size_t First,
                 size_t Last, double Peak, size_t PeakFrame)
{
    SuspectRun Run;
    Run.Kind = Kind;
    Run.First = (long long)First;
    Run.Last = (long long)Last;
    Run.FirstTime = Frames[First].Time;
    Run.LastTime = Frames[Last].Time;
    Run.Peak = Peak;
    Run.PeakFrame = (long long)PeakFrame;
    return Run;
}

// Appends the runs of consecutive frames for which Suspect holds; Value gives the peak.
void AddRuns(const std::vector<FrameValues>& Frames, const char* Kind, long long MinLength,
             const std::function<bool(size_t)>& Suspect, const std::function<double(size_t)>& Value,
             std::vector<SuspectRun>& Out)
{
    for (size_t I = 0; I < Frames.size();) {
        if (!Suspect(I)) {
            ++I;
            continue;
        }
        size_t End = I;
        double Peak = Value(I);
        size_t PeakFrame = I;
        while (End + 1 < Frames.size() && Suspect(End + 1)) {
            const double V = Value(++End);
            if (V > Peak) {
                Peak = V;
                PeakFrame = End;
            }
        }
        if ((long long)(End - I + 1) >= MinLength)
            Out.push_back(RunOf(Frames, Kind, I, End, Peak, PeakFrame));
        I = End + 1;
    }
}

void AddSpikeRuns(const std::vector<FrameValues>& Frames, const char* Kind,
                  double FrameValues::*Member, const SpikeRule& Rule, long long MinLength,
                  const Thresholds& T, const std::function<bool(size_t)>& Skip,
                  std::vector<SuspectRun>& Out)
{
    const std::vector<double> V = ValuesOf(Frames, Member);
    std::vector<char> Spike = Spikes(V, Rule, T, Skip);
    if (Rule.AbruptOnset)
        DropSlowOnsets(V, T, Spike);
    // A frame between two spike frames that reads low is part of the run when the kind says
    // so (a tear whose shift that frame's content hides).
    for (size_t I = 1; Rule.JoinSingleGaps && I + 1 < V.size(); ++I)
        if (!Spike[I] && Spike[I - 1] && Spike[I + 1])
            Spike[I] = 1;
    AddRuns(
        Frames, Kind, MinLength, [&](size_t I) { return Spike[I] != 0; },
        [&](size_t I) { return V[I]; }, Out);
}

constexpr size_t FreezeBridge = 2;   // frames of a key frame's refresh inside a freeze
constexpr size_t FreezeStretch = 2;  // the frozen frames it must lie between, on each side

// Frozen frames: the frame repeats the one before it where the file usually moves (YDIF below
// Still). A coder's key frame inside a freeze codes the held picture again and differs a
// little from it: up to FreezeBridge frames below the usual motion, between frozen stretches
// of FreezeStretch frames or more, are part of the freeze.
std::vector<char> FrozenFrames(const std::vector<FrameValues>& Frames, double Still, double Usual,
                               const std::function<bool(size_t)>& Black)
{
    const size_t N = Frames.size();
    std::vector<char> Frozen(N, 0);
    for (size_t I = 1; I < N; ++I)
        Frozen[I] = !Black(I) && Frames[I].Ydif < Still;
    auto StretchAt = [&](size_t From, long Step) {  // frozen frames from From on, by Step
        size_t Count = 0;
        for (long I = long(From); I >= 0 && I < long(N) && Frozen[size_t(I)]; I += Step)
            ++Count;
        return Count;
    };
    for (size_t I = 1; I + 1 < N; ++I) {
        if (Frozen[I] || !Frozen[I - 1] || StretchAt(I - 1, -1) < FreezeStretch)
            continue;
        size_t End = I;
        while (End < N && End - I < FreezeBridge && !Frozen[End] && !Black(End) &&
               Frames[End].Ydif < Usual)
            ++End;
        if (End > I && End < N && Frozen[End] && StretchAt(End, 1) >= FreezeStretch)
            std::fill(Frozen.begin() + long(I), Frozen.begin() + long(End), 1);
    }
    return Frozen;
}

// ---- The kinds of the measures file ----

// The count of frames in the window of Width frames centred on each frame (fewer at the ends)
// for which Counted holds, and the window's frames.
struct WindowCounts {
    std::vector<int> Count, Size;
};

WindowCounts CountInWindows(size_t N, long long Width, const std::function<bool(size_t)>& Counted)
{
    WindowCounts Out{std::vector<int>(N, 0), std::vector<int>(N, 0)};
    std::vector<int> Prefix(N + 1, 0);
    for (size_t I = 0; I < N; ++I)
        Prefix[I + 1] = Prefix[I] + (Counted(I) ? 1 : 0);
    const size_t Half = size_t(std::max(1LL, Width) / 2);
    for (size_t I = 0; I < N; ++I) {
        const size_t From = I > Half ? I - Half : 0, To = std::min(N, I + Half + 1);
        Out.Count[I] = Prefix[To] - Prefix[From];
        Out.Size[I] = int(To - From);
    }
    return Out;
}

// The order the frame should have: the container's when it declares the frame interlaced,
// else the file's usual one (Field_Undetermined when it has none).
int ExpectedOrder(const FrameValues& F, int Usual)
{
    if (F.Interlaced == 1 && F.TopFieldFirst >= 0)
        return F.TopFieldFirst ? Field_TopFirst : Field_BottomFirst;
    return Usual;
}

// The file's usual order: that of most of its interlaced verdicts, when they are most of its
// determined ones (else it is progressive or undetermined: Field_Undetermined).
int UsualOrder(const std::vector<FrameValues>& Frames)
{
    long long Top = 0, Bottom = 0, Determined = 0;
    for (const FrameValues& F : Frames) {
        Top += F.FieldOrder == Field_TopFirst;
        Bottom += F.FieldOrder == Field_BottomFirst;
        Determined += F.FieldOrder != Field_Undetermined;
    }
    if (2 * (Top + Bottom) <= Determined || Top == Bottom)
        return Field_Undetermined;
    return Top > Bottom ? Field_TopFirst : Field_BottomFirst;
}

// FIELDS: stretches of frames whose interlaced verdicts are the reverse of the order expected.
// A single-frame verdict follows the motion as well as the fields: on progressive content that
// moves, it swings between top first and bottom first for a second or two at a time (about 45
// frames of each on testsrc2), which no stretch rule on short windows can tell from a swap. A
// swap that a transfer carries lasts far longer, so a stretch counts once it holds
// T.FieldsFrames reversed verdicts (2.4 s at 25 frames a second), at least FieldsShare of its
// interlaced verdicts are reversed and at least half its frames have an interlaced verdict
// (progressive, undetermined or mostly undetermined content is never judged). The stretch goes
// on through frames without an interlaced verdict and through up to FieldsGap expected verdicts
// in a row. The peak is the share of its interlaced verdicts that are reversed.
constexpr double FieldsShare = 0.9;
constexpr int FieldsGap = 2;

void AddFieldRuns(const std::vector<FrameValues>& Frames, const Thresholds& T,
                  std::vector<SuspectRun>& Out)
{
    const size_t N = Frames.size();
    const int Usual = UsualOrder(Frames);
    auto Interlaced = [](int Order) {
        return Order == Field_TopFirst || Order == Field_BottomFirst;
    };
    // +1 reversed, -1 as expected, 0 no interlaced verdict or no order expected.
    auto Verdict = [&](size_t I) {
        const int Expected = ExpectedOrder(Frames[I], Usual);
        if (!Interlaced(Frames[I].FieldOrder) || !Interlaced(Expected))
            return 0;
        return Frames[I].FieldOrder == Expected ? -1 : 1;
    };
    for (size_t I = 0; I < N; ++I) {
        if (Verdict(I) != 1)
            continue;
        size_t Last = I;
        long long Reversed = 1, Matching = 0, RunOfMatching = 0;
        for (size_t J = I + 1; J < N; ++J) {
            const int V = Verdict(J);
            if (V == -1 && ++RunOfMatching > FieldsGap)
                break;
            if (V == 1) {
                Matching += RunOfMatching;
                RunOfMatching = 0;
                ++Reversed;
                Last = J;
            }
        }
        const long long Span = (long long)(Last - I + 1);
        const double Share = double(Reversed) / double(Reversed + Matching);
        if (Reversed >= T.FieldsFrames && Share >= FieldsShare && 2 * (Reversed + Matching) >= Span)
            Out.push_back(RunOf(Frames, "FIELDS", I, Last, Share, I));
        I = Last;
    }
}

// A repeated field barely differs from the frame before: its field difference at most this
// share of the file's usual motion (the median YDIF) and of the other field's. idet's verdict
// alone only says that one field differs far less than the other, which a field of snow (and
// the clean frame after one) gives as well, its other field moving as usual.
constexpr double RepeatedFieldStill = 0.25;

// REPEAT: windows where the share of frames repeating a field stands above T.Repeat and
// SpikeFactor times the file's usual share (the median of its windows': a telecined file
// repeats in its cadence throughout); each run from its first to its last repeating frame.
void AddRepeatRuns(const std::vector<FrameValues>& Frames, const Thresholds& T,
                   std::vector<SuspectRun>& Out)
{
    const size_t N = Frames.size();
    const double Motion = Median(ValuesOf(Frames, &FrameValues::Ydif));
    auto Repeats = [&](size_t I) {
        const FrameValues& F = Frames[I];
        const double Still = std::min(F.Ydif1, F.Ydif2);
        return F.FieldRepeat != Repeat_Neither &&
               Still <= RepeatedFieldStill * std::min(Motion, std::max(F.Ydif1, F.Ydif2));
    };
    const WindowCounts Windows = CountInWindows(N, T.RepeatFrames, Repeats);
    std::vector<double> Share(N);
    for (size_t I = 0; I < N; ++I)
        Share[I] = double(Windows.Count[I]) / std::max(1, Windows.Size[I]);
    const double Usual = Median(Share);
    std::vector<char> Suspect(N, 0);
    for (size_t I = 0; I < N; ++I)
        Suspect[I] = Share[I] > T.Repeat && Share[I] > T.SpikeFactor * Usual;
    // Each run starts and ends at a repeating frame.
    for (size_t First = 0; First < N; ++First) {
        if (!Suspect[First])
            continue;
        size_t Last = First;
        while (Last + 1 < N && Suspect[Last + 1])
            ++Last;
        size_t A = First, B = Last;
        while (A <= B && !Repeats(A))
            ++A;
        while (B > A && !Repeats(B))
            --B;
        for (size_t I = First; I <= Last; ++I)
            Suspect[I] = A <= B && I >= A && I <= B;
        First = Last;
    }
    AddRuns(
        Frames, "REPEAT", 1, [&](size_t I) { return Suspect[I] != 0; },
        [&](size_t I) { return Share[I]; }, Out);
}

// The usual level of a measure that a cadence raises on some frames of every few (a
// telecine's mixed frames and repeated fields, two in five): a quantile above them.
constexpr double CadenceQuantile = 0.9;

// The kinds of the measures file, for a file whose every frame has its measures.
void AddMeasuredRuns(const std::vector<FrameValues>& Frames, const Thresholds& T,
                     std::vector<SuspectRun>& Runs)
{
    if (Frames.empty() || !NotJudgedText(Frames).empty())
        return;
    auto Never = [](size_t) { return false; };
    // JITMAX rather than JITMED: a skew at the top of the picture and a time base error on a
    // few lines displace too few lines to move the median. Clean pictures read a few tenths of
    // a pixel, the file's own level; JitterLow is the floor in pixels below which nothing is
    // listed, however quiet the file.
    if (T.On("JITTER"))
        AddSpikeRuns(Frames, "JITTER", &FrameValues::JitMax,
                     {T.Jitter, std::max(T.JitterLow, 1.0), Infinite, false}, 1, T, Never, Runs);
    // GAMUT's usual level is a high quantile of the frames around: a picture whose fields
    // differ (the mixed frames of a telecine cadence, two in five) puts the luma of one field
    // beside the shared chroma of the other at every moving colour edge, and reads a few times
    // its neighbours' level on every such frame; that is the file's own level, not a fault.
    if (T.On("GAMUT"))
        AddSpikeRuns(Frames, "GAMUT", &FrameValues::Gamut,
                     {T.Gamut, T.Gamut, Infinite, false, false, false, CadenceQuantile}, 1, T,
                     Never, Runs);
    if (T.On("FIELDS"))
        AddFieldRuns(Frames, T, Runs);
    if (T.On("REPEAT"))
        AddRepeatRuns(Frames, T, Runs);
}

}  // namespace

std::vector<SuspectRun> FindSuspects(const std::vector<FrameValues>& Frames,
                                     const SuspectThresholds& T)
{
    std::vector<SuspectRun> Runs;
    // A black picture: most of it near the black level. Noise around black reaches below 16
    // and a flat black picture does not move, so black frames count neither as out of range
    // nor as frozen; they are reported as BLACK.
    auto Black = [&](size_t I) { return Frames[I].Yavg < T.Black && Frames[I].Yhigh < T.Black; };
    auto Never = [](size_t) { return false; };
    if (T.On("BLACK"))
        AddRuns(
            Frames, "BLACK", T.BlackFrames, Black, [&](size_t I) { return -Frames[I].Yavg; }, Runs);
    // BRNG against the file's own usual level: a lossy codec's ringing puts a steady fraction
    // of samples outside the range on every frame (a few hundredths at most), which is not a
    // fault of the transfer. Above BrngHigh the levels are off whatever the usual level, so
    // that a transfer out of range from start to end is listed too.
    if (T.On("BRNG"))
        AddSpikeRuns(Frames, "BRNG", &FrameValues::Brng, {T.Brng, T.Brng, T.BrngHigh, false},
                     T.BrngFrames, T, Black, Runs);
    if (T.On("TOUT"))
        AddSpikeRuns(Frames, "TOUT", &FrameValues::Tout, {T.Tout, T.ToutLow, Infinite, false}, 1, T,
                     Never, Runs);
    // A file that is a still picture throughout has a median YDIF near 0 and no freeze.
    const double Motion = Median(ValuesOf(Frames, &FrameValues::Ydif));
    if (T.On("FREEZE")) {
        const std::vector<char> Frozen =
            FrozenFrames(Frames, std::min(T.Freeze, Motion / 10), Motion, Black);
        AddRuns(
            Frames, "FREEZE", T.FreezeFrames, [&](size_t I) { return Frozen[I] != 0; },
            [&](size_t I) { return -Frames[I].Ydif; }, Runs);
    }
    // A cut raises YDIF on one frame, the first of the new scene; a frame that differs from
    // both of its neighbours raises it on itself and on the frame after it.
    std::vector<SuspectRun> Differences;
    if (T.On("YDIF"))
        AddSpikeRuns(Frames, "YDIF", &FrameValues::Ydif, {T.Ydif, T.Ydif, Infinite, false}, 2, T,
                     Never, Differences);
    // The fields of a frame differ from the frame before by amounts far apart: one field lost
    // or damaged. Judged against the file's own level, a high quantile of the frames around:
    // a telecine cadence repeats a field in two frames of every five, whose fields then differ
    // by the motion itself, all through the file.
    if (T.On("YDIF1/YDIF2")) {
        std::vector<double> Apart(Frames.size());
        for (size_t I = 0; I < Frames.size(); ++I) {
            const double A = Frames[I].Ydif1, B = Frames[I].Ydif2;
            Apart[I] = std::max(A, B) > 2 * std::min(A, B) ? std::fabs(A - B) : 0;
        }
        const std::vector<char> Spike = Spikes(
            Apart, {T.FieldDiff, T.FieldDiff, Infinite, false, false, false, CadenceQuantile}, T,
            Never);
        AddRuns(
            Frames, "YDIF1/YDIF2", 1, [&](size_t I) { return Spike[I] != 0; },
            [&](size_t I) { return std::fabs(Frames[I].Ydif1 - Frames[I].Ydif2); }, Differences);
    }
    for (SuspectRun& Run : Differences) {
        // A difference to the previous frame also lifts the first good frame after the
        // damaged ones: the run ends a frame earlier, unless it reaches the end of the file.
        if (Run.Last > Run.First && Run.Last + 1 < (long long)Frames.size()) {
            Run.Last -= 1;
            Run.LastTime = Frames[size_t(Run.Last)].Time;
            Run.PeakFrame = std::min(Run.PeakFrame, Run.Last);
        }
        Runs.push_back(Run);
    }
    // Repeated lines are dropout compensation where the picture has detail. Lines that are
    // flat repeat by themselves: black bars, a flat picture, the smooth areas a lossy coder
    // leaves (whose share changes with the content and with its first pictures). So VREP
    // counts as a spike over the file's own level only, never on a picture whose darkest
    // tenth is black (bars or a dark part), that is flat, or black, and only where it sets in
    // from one frame to the next.
    auto FlatOrDark = [&](size_t I) {
        return Black(I) || Frames[I].Ylow <= FlatBlack ||
               Frames[I].Yhigh - Frames[I].Ylow < FlatSpread;
    };
    if (T.On("VREP"))
        AddSpikeRuns(Frames, "VREP", &FrameValues::Vrep,
                     {T.Vrep, T.Vrep, Infinite, true, false, true, 0.75}, 1, T, FlatOrDark, Runs);
    if (T.On("HEAD"))
        AddSpikeRuns(Frames, "HEAD", &FrameValues::Head, {T.Head, T.HeadLow, Infinite, false, true},
                     1, T, Never, Runs);
    AddMeasuredRuns(Frames, T, Runs);
    // The lowest value is the peak of FREEZE and BLACK; AddRuns keeps the largest, of the
    // negated values.
    for (SuspectRun& Run : Runs)
        if (Run.Kind == "FREEZE" || Run.Kind == "BLACK")
            Run.Peak = -Run.Peak;
    std::stable_sort(Runs.begin(), Runs.end(),
                     [](const SuspectRun& A, const SuspectRun& B) { return A.First < B.First; });
    return Runs;
}
