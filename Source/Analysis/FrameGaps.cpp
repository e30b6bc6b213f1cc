/*
 * Finds jumps in the times of the frame records and merges them with the other suspect runs.
 * FindSuspectRuns ties it together: it takes the picture's runs, adds the sound's when there is
 * sound, then the gaps, and AddGaps sorts again after each merge. FindGaps compares each step with
 * the longer of the stream's frame duration and a usual step taken from its neighbours, so that
 * irregular streams raise their own limit.
 */
#include "FrameGaps.h"

#include "AudioSuspects.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr long long StepRadius = 12;  // the steps on each side that give the usual one
constexpr double GapFactor = 1.5;     // a jump of more than this many frames is a gap

// The step from the record before frame I to frame I; negative when either has no time.
double StepTo(const std::vector<FrameValues>& Frames, size_t I)
{
    if (I == 0 || Frames[I - 1].Time < 0 || Frames[I].Time < 0)
        return -1;
    return Frames[I].Time - Frames[I - 1].Time;
}

// The upper quartile of the positive steps within StepRadius of step I, itself left out; 0
// when there are none.
double UsualStep(const std::vector<double>& Steps, size_t I, std::vector<double>& Scratch)
{
    Scratch.clear();
    // Steps[0] is not a step, so the window starts at 1 at the earliest. Near either end of the
    // file it holds fewer than 24 steps.
    const size_t From = I > size_t(StepRadius) ? I - size_t(StepRadius) : 1;
    const size_t To = std::min(Steps.size() - 1, I + size_t(StepRadius));
    for (size_t J = From; J <= To; ++J)
        if (J != I && Steps[J] > 0)
            Scratch.push_back(Steps[J]);
    if (Scratch.empty())
        return 0;
    // Of 24 steps this is index 18, the 19th smallest, so in a cadence alternating 0.03 and 0.05 s
    // the longer step is the usual one.
    const size_t Quartile = Scratch.size() * 3 / 4;
    std::nth_element(Scratch.begin(), Scratch.begin() + long(Quartile), Scratch.end());
    return Scratch[Quartile];
}

}  // namespace

std::vector<SuspectRun> FindGaps(const std::vector<FrameValues>& Frames, double FrameSeconds)
{
    std::vector<SuspectRun> Gaps;
    std::vector<double> Steps(Frames.size(), -1), Scratch;
    for (size_t I = 1; I < Frames.size(); ++I)
        Steps[I] = StepTo(Frames, I);
    for (size_t I = 1; I < Frames.size(); ++I) {
        if (Steps[I] <= 0)
            continue;
        const double Frame =
            std::max(FrameSeconds > 0 ? FrameSeconds : 0.0, UsualStep(Steps, I, Scratch));
        // With a frame of 0.04 s a step has to exceed 0.06 s; one of 0.20 s gives a peak of 0.16
        // s, four frames' worth.
        if (Frame <= 0 || Steps[I] <= GapFactor * Frame)
            continue;
        SuspectRun Gap;
        Gap.Kind = "GAP";
        Gap.First = Gap.PeakFrame = (long long)I - 1;
        Gap.Last = (long long)I;
        Gap.FirstTime = Frames[I - 1].Time;
        Gap.LastTime = Frames[I].Time;
        Gap.Peak = Steps[I] - Frame;
        Gaps.push_back(Gap);
    }
    return Gaps;
}

void AddGaps(std::vector<SuspectRun>& Runs, const std::vector<SuspectRun>& Gaps)
{
    Runs.insert(Runs.end(), Gaps.begin(), Gaps.end());
    std::stable_sort(Runs.begin(), Runs.end(),
                     [](const SuspectRun& A, const SuspectRun& B) { return A.First < B.First; });
}

std::string GapsText(const std::vector<SuspectRun>& Gaps)
{
    if (Gaps.empty())
        return {};
    double Missing = 0;
    for (const SuspectRun& Gap : Gaps)
        Missing += Gap.Peak;
    char Text[128];
    std::snprintf(Text, sizeof Text, "%.3f s missing in %zu gap%s, from %.3f s", Missing,
                  Gaps.size(), Gaps.size() == 1 ? "" : "s", Gaps.front().FirstTime);
    return Text;
}

std::vector<SuspectRun> FindSuspectRuns(const std::vector<FrameValues>& Values,
                                        double FrameDuration, const SuspectThresholds& Thresholds,
                                        std::vector<SuspectRun>* Gaps, const AudioSeries* Audio)
{
    std::vector<SuspectRun> Runs = FindSuspects(Values, Thresholds);
    if (Audio && !Audio->Empty())
        AddGaps(Runs, FindAudioSuspects(Values, FrameDuration, *Audio, Thresholds));
    // Found even when GAP is off, because the caller's Gaps receives them whatever the thresholds
    // say.
    const std::vector<SuspectRun> Missing = FindGaps(Values, FrameDuration);
    if (Thresholds.On("GAP"))
        AddGaps(Runs, Missing);
    if (Gaps)
        *Gaps = Missing;
    return Runs;
}
