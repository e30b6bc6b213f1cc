/*
 * Turns the per-frame sound measures of a file into suspect runs. FindAudioSuspects builds one
 * AudioJudge and calls a rule for each kind that is on; the rules append to the judge's shared
 * Runs, which are then sorted by first frame. Four of the rules label each judged frame with a
 * State, and AddStretches joins the labels into stretches, drops the short ones and works out a
 * peak for the rest. The fifth, AudioEnd, compares the streams' summaries with the picture's time
 * line instead. Timeline turns frame numbers into seconds, so the limits hold at different frame
 * rates.
 */
#include "AudioSuspects.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double SilenceMargin = 20;         // dB a channel's own level lies above silence
constexpr double OwnLevelQuantile = 0.9;     // a channel's own level over programme
constexpr double ClippingJoinSeconds = 0.5;  // frames without clipping inside a CLIPPING run
constexpr double ToleratedSeconds = 0.1;     // frames that break a stretch without ending it
constexpr double NeutralSeconds = 1;         // frames without sound inside CHANNEL and PHASE

// The records' time line: frame I's interval is [Start(I), End(I)).
class Timeline {
public:
    Timeline(const std::vector<FrameValues>& Frames, double FrameDuration) : Frames(Frames)
    {
        // UsualStep reads Frames, which the initialiser list has already set. With no duration and
        // no usable times the frame is 0 s long.
        Frame = FrameDuration > 0 ? FrameDuration : UsualStep();
    }
    double Start(size_t I) const
    {
        // A record without a time (negative) is placed by its number: with frames of 0.04 s, frame
        // 50 starts at 2 s.
        return I < Frames.size() && Frames[I].Time >= 0 ? Frames[I].Time : double(I) * Frame;
    }
    double End(size_t I) const { return Start(I) + Frame; }
    double Seconds(size_t First, size_t Last) const { return End(Last) - Start(First); }
    // The frame whose interval holds T: the last one starting at or before it.
    size_t FrameAt(double T) const
    {
        // A T before the first frame gives frame 0. The walk stops at the first frame that starts
        // after T, so it relies on starts that do not fall.
        size_t I = 0;
        while (I + 1 < Frames.size() && Start(I + 1) <= T)
            ++I;
        return I;
    }

private:
    double UsualStep() const
    {
        // Takes the median of the rising steps, so that a few long jumps do not stretch the frame;
        // of an even number, the upper middle one.
        std::vector<double> Steps;
        for (size_t I = 1; I < Frames.size(); ++I)
            if (Frames[I].Time >= 0 && Frames[I - 1].Time >= 0 &&
                Frames[I].Time > Frames[I - 1].Time)
                Steps.push_back(Frames[I].Time - Frames[I - 1].Time);
        if (Steps.empty())
            return 0;
        std::nth_element(Steps.begin(), Steps.begin() + long(Steps.size() / 2), Steps.end());
        return Steps[Steps.size() / 2];
    }

    const std::vector<FrameValues>& Frames;
    double Frame = 0;
};

// What a frame says for a stretch: part of it, against it, neither (no sound to judge by),
// or not measured (which ends it).
enum class State { Bad, Good, Neutral, Unmeasured };

struct Stretch {
    size_t First, Last;  // its first and last Bad frame
};

// The stretches of Bad frames: through Neutral frames (at most NeutralSeconds in a row) and
// Good ones (at most GoodSeconds in a row), ended by an Unmeasured frame or longer stretches.
std::vector<Stretch> FindStretches(const std::vector<State>& States, const Timeline& Time,
                                   double GoodSeconds, double MaxNeutral)
{
    std::vector<Stretch> Found;
    bool Open = false;
    Stretch Current{0, 0};
    // These mark the first Good and the first Neutral frame since the last Bad one. Only a Bad
    // frame or the end of the stretch resets them, so a Neutral frame between two Good ones does
    // not restart the Good time.
    size_t GoodFrom = 0, NeutralFrom = 0;
    bool InGood = false, InNeutral = false;
    for (size_t I = 0; I < States.size(); ++I) {
        const State S = States[I];
        if (S == State::Bad) {
            if (!Open)
                Current.First = I;
            Open = true;
            Current.Last = I;
            InGood = InNeutral = false;
            continue;
        }
        if (!Open)
            continue;
        if (S == State::Good && !InGood) {
            InGood = true;
            GoodFrom = I;
        }
        if (S == State::Neutral && !InNeutral) {
            InNeutral = true;
            NeutralFrom = I;
        }
        // The time includes frame I, and only more than the limit ends the stretch. With
        // GoodSeconds 0.1 and frames of 0.04 s, two Good frames (0.08 s) are bridged and a third
        // (0.12 s) ends it.
        const bool Ends = S == State::Unmeasured ||
                          (S == State::Good && Time.Seconds(GoodFrom, I) > GoodSeconds) ||
                          (S == State::Neutral && Time.Seconds(NeutralFrom, I) > MaxNeutral);
        // Current.Last is still the last Bad frame, so the bridged frames at the tail are left out
        // of the stretch.
        if (Ends) {
            Found.push_back(Current);
            Open = InGood = InNeutral = false;
        }
    }
    if (Open)
        Found.push_back(Current);
    return Found;
}

// Works on a copy because nth_element reorders the values. They must hold no NaN, which cannot be
// ordered.
double Quantile(std::vector<double> Values, double Q)
{
    if (Values.empty())
        return std::nan("");
    const size_t K = std::min(Values.size() - 1, size_t(double(Values.size()) * Q));
    std::nth_element(Values.begin(), Values.begin() + long(K), Values.end());
    return Values[K];
}

// The judging of one file: its frames, sound and thresholds, and the runs found.
class AudioJudge {
public:
    // Keeps references to all but the duration, so the arguments must outlive the judge. Time
    // spans all the records even when the sound covers fewer.
    AudioJudge(const std::vector<FrameValues>& Frames, double FrameDuration,
               const AudioSeries& Audio, const SuspectThresholds& T)
        : Frames(Frames), Audio(Audio), T(T), Time(Frames, FrameDuration),
          Count(std::min(Frames.size(), Audio.Frames()))
    {
    }

    std::vector<SuspectRun> Runs;

    void Silence();
    void Clipping();
    void Channel();
    void Phase();
    void AudioEnd();

private:
    float Value(size_t I, int Column) const { return Audio.At(I, Column); }
    float Rms(size_t I, int C) const { return Value(I, AudioChannelColumn(C, Audio_RMS)); }
    // False for a NaN too, so a rule that tells silence from unmeasured sound has to test for NaN
    // first.
    bool HasSound(size_t I, int C) const { return Rms(I, C) >= T.SilenceLevel; }
    void Add(const char* Kind, const std::string& Channels, size_t First, size_t Last, double Peak);
    // Each stretch of States of at least Seconds, as a run of Kind with Peak(First, Last).
    void AddStretches(const char* Kind, const std::string& Channels,
                      const std::vector<State>& States, double GoodSeconds, double MaxNeutral,
                      double Seconds, const std::function<double(size_t, size_t)>& Peak);
    std::vector<State> States(const std::function<State(size_t)>& Of) const
    {
        std::vector<State> Out(Count);
        for (size_t I = 0; I < Count; ++I)
            Out[I] = Of(I);
        return Out;
    }

    const std::vector<FrameValues>& Frames;
    const AudioSeries& Audio;
    const SuspectThresholds& T;
    Timeline Time;
    size_t Count;  // the frames judged: those with both picture and sound measured
};

void AudioJudge::Add(const char* Kind, const std::string& Channels, size_t First, size_t Last,
                     double Peak)
{
    SuspectRun Run;
    Run.Kind = Kind;
    Run.Channels = Channels;
    // PeakFrame is the first frame, not the one where the peak lies. The times below are copied as
    // recorded, negative ones included.
    Run.First = Run.PeakFrame = (long long)First;
    Run.Last = (long long)Last;
    Run.FirstTime = Frames[First].Time;
    Run.LastTime = Frames[Last].Time;
    Run.Peak = Peak;
    Runs.push_back(Run);
}

void AudioJudge::AddStretches(const char* Kind, const std::string& Channels,
                              const std::vector<State>& States, double GoodSeconds,
                              double MaxNeutral, double Seconds,
                              const std::function<double(size_t, size_t)>& Peak)
{
    // The 1e-9 absorbs rounding in the times, so that a stretch exactly as long as the limit
    // counts. Peak is called only for stretches that are kept.
    for (const Stretch& S : FindStretches(States, Time, GoodSeconds, MaxNeutral))
        if (Time.Seconds(S.First, S.Last) >= Seconds - 1e-9)
            Add(Kind, Channels, S.First, S.Last, Peak(S.First, S.Last));
}

void AudioJudge::Silence()
{
    // Channels are numbered from 1 across all streams: with streams of 2 and 6 channels, the
    // second one holds channels 3 to 8.
    int First = 1;
    for (const AudioStreamInfo& Stream : Audio.Layout.Streams) {
        const int Channels = Stream.Channels;
        const auto StreamHasSound = [&](size_t I) {
            for (int C = First; C < First + Channels; ++C)
                if (HasSound(I, C))
                    return true;
            return false;
        };
        size_t From = Count, To = 0;  // the stream's programme
        for (size_t I = 0; I < Count; ++I)
            if (StreamHasSound(I)) {
                From = std::min(From, I);
                To = I;
            }
        for (int C = First; From < Count && C < First + Channels; ++C) {
            std::vector<double> Levels;
            for (size_t I = From; I <= To; ++I)
                if (!std::isnan(Rms(I, C)))
                    Levels.push_back(Rms(I, C));
            // Written as a negated >= so that the NaN Quantile gives for no levels also skips the
            // channel. With a silence level of -60, the channel's own level has to reach -40.
            if (!(Quantile(Levels, OwnLevelQuantile) >= T.SilenceLevel + SilenceMargin))
                continue;
            // Marking frames outside the programme Unmeasured keeps the silence before and after
            // it out of the stretches. NaN is tested before HasSound, which would take it for
            // silence.
            const std::vector<State> S = States([&](size_t I) {
                if (I < From || I > To || std::isnan(Rms(I, C)))
                    return State::Unmeasured;
                return HasSound(I, C) ? State::Good : State::Bad;
            });
            AddStretches("SILENCE", ChannelsText(C, 1), S, 0, 0, T.SilenceSeconds,
                         [&](size_t A, size_t B) {
                             double Least = 0;
                             for (size_t I = A; I <= B; ++I)
                                 Least = std::min(Least, double(Rms(I, C)));
                             return Least;
                         });
        }
        First += Channels;
    }
}

void AudioJudge::Clipping()
{
    for (int C = 1; C <= Audio.Layout.ChannelCount(); ++C) {
        const int Column = AudioChannelColumn(C, Audio_CLIP);
        const std::vector<State> S = States([&](size_t I) {
            const float V = Value(I, Column);
            return std::isnan(V) ? State::Unmeasured : V > 0 ? State::Bad : State::Good;
        });
        // The least length is 0 s, so a single clipped frame makes a run. At 0.04 s a frame, 9
        // unclipped frames between two clipped ones (0.36 s) are joined over, while 13 (0.52 s)
        // make two runs.
        AddStretches("CLIPPING", ChannelsText(C, 1), S, ClippingJoinSeconds, 0, 0,
                     [&](size_t A, size_t B) {
                         double Sum = 0;
                         for (size_t I = A; I <= B; ++I)
                             Sum += std::isnan(Value(I, Column)) ? 0 : Value(I, Column);
                         return Sum;
                     });
    }
}

void AudioJudge::Channel()
{
    for (const auto& [A, B] : Audio.Layout.Pairs())
        for (const auto& [Quiet, Other] : {std::make_pair(A, B), std::make_pair(B, A)}) {
            // Q and O are copies because a C++17 lambda cannot capture a structured binding. The
            // result is positive when the quiet channel lies below the other.
            const auto Below = [&, Q = Quiet, O = Other](size_t I) {
                return double(Rms(I, O)) - double(Rms(I, Q));
            };
            const std::vector<State> S = States([&, Q = Quiet, O = Other](size_t I) {
                if (std::isnan(Rms(I, Q)) || std::isnan(Rms(I, O)))
                    return State::Unmeasured;
                // Neutral lets a pause in the programme pass without ending the stretch, up to
                // NeutralSeconds.
                if (!HasSound(I, O))
                    return State::Neutral;
                // A silent channel is Bad whatever the difference: with a silence level of -60,
                // -62 beside -50 is Bad at 12 dB even if ChannelLevel is higher.
                return !HasSound(I, Q) || Below(I) > T.ChannelLevel ? State::Bad : State::Good;
            });
            AddStretches("CHANNEL", ChannelsText(Quiet, 1), S, ToleratedSeconds, NeutralSeconds,
                         T.ChannelSeconds, [&](size_t First, size_t Last) {
                             // Bridged frames are left out so that they do not shift the median. A
                             // stretch starts on a Bad frame, so the list is not empty.
                             std::vector<double> Differences;
                             for (size_t I = First; I <= Last; ++I)
                                 if (S[I] == State::Bad)
                                     Differences.push_back(Below(I));
                             return Quantile(Differences, 0.5);
                         });
        }
}

void AudioJudge::Phase()
{
    const std::vector<std::pair<int, int>> Pairs = Audio.Layout.Pairs();
    for (size_t P = 0; P < Pairs.size(); ++P) {
        const auto [A, B] = Pairs[P];
        const int Column = AudioPhaseColumn(Audio.Layout, int(P));
        const std::vector<State> S = States([&, A = A, B = B](size_t I) {
            const float V = Value(I, Column);
            if (std::isnan(V) || std::isnan(Rms(I, A)) || std::isnan(Rms(I, B)))
                return State::Unmeasured;
            if (!HasSound(I, A) || !HasSound(I, B))
                return State::Neutral;
            return V < T.Phase ? State::Bad : State::Good;
        });
        AddStretches("PHASE", ChannelsText(A, 1) + "/" + ChannelsText(B, 1), S, ToleratedSeconds,
                     NeutralSeconds, T.PhaseSeconds, [&](size_t First, size_t Last) {
                         double Least = 1;
                         for (size_t I = First; I <= Last; ++I)
                             if (S[I] == State::Bad)
                                 Least = std::min(Least, double(Value(I, Column)));
                         return Least;
                     });
    }
}

void AudioJudge::AudioEnd()
{
    // Judged from the whole file's summaries only: while a file is measured its sound has no
    // end yet.
    if (Audio.Summaries.size() != Audio.Layout.Streams.size() || Frames.empty())
        return;
    // Uses all the records rather than Count, since the picture's own end is what the sound is
    // held against.
    const size_t Last = Frames.size() - 1;
    const double PictureStart = Time.Start(0), PictureEnd = Time.End(Last);
    const double Limit = T.AudioEndSeconds;
    int First = 1;
    for (size_t K = 0; K < Audio.Summaries.size(); ++K) {
        const AudioStreamSummary& S = Audio.Summaries[K];
        const std::string Channels = ChannelsText(First, Audio.Layout.Streams[K].Channels);
        // Advanced before the checks below, so that a stream passed over still uses up its channel
        // numbers.
        First += Audio.Layout.Streams[K].Channels;
        if (!S.Error.empty() || !std::isfinite(S.Start) || !std::isfinite(S.End))
            continue;
        // Start and end are judged apart, so one stream can give two runs. Sound that begins
        // before the picture has no frame of its own, and frame 0 stands for it.
        if (S.Start - PictureStart > Limit)
            Add("AUDIO-END", Channels, 0, Time.FrameAt(S.Start), S.Start - PictureStart);
        else if (PictureStart - S.Start > Limit)
            Add("AUDIO-END", Channels, 0, 0, PictureStart - S.Start);
        // With frames of 0.04 s, a picture ending at 100 s and a limit of 1 s, sound ending at
        // 98.82 s gives a run from frame 2470 (which starts at 98.80 s) to the last, 2499, with a
        // peak of 1.18.
        if (PictureEnd - S.End > Limit)
            Add("AUDIO-END", Channels, Time.FrameAt(S.End), Last, PictureEnd - S.End);
        else if (S.End - PictureEnd > Limit)
            Add("AUDIO-END", Channels, Last, Last, S.End - PictureEnd);
    }
}

}  // namespace

std::vector<SuspectRun> FindAudioSuspects(const std::vector<FrameValues>& Frames,
                                          double FrameDuration, const AudioSeries& Audio,
                                          const SuspectThresholds& Thresholds)
{
    if (Audio.Empty())
        return {};
    AudioJudge Judge(Frames, FrameDuration, Audio, Thresholds);
    // The names are those the thresholds are asked for. Their order also decides between runs with
    // the same first frame, because the sort below is stable.
    const std::pair<const char*, void (AudioJudge::*)()> Kinds[] = {
        {"SILENCE", &AudioJudge::Silence},
        {"CLIPPING", &AudioJudge::Clipping},
        {"CHANNEL", &AudioJudge::Channel},
        {"PHASE", &AudioJudge::Phase},
        {"AUDIO-END", &AudioJudge::AudioEnd}};
    for (const auto& [Kind, Rule] : Kinds)
        if (Thresholds.On(Kind))
            (Judge.*Rule)();
    std::stable_sort(Judge.Runs.begin(), Judge.Runs.end(),
                     [](const SuspectRun& A, const SuspectRun& B) { return A.First < B.First; });
    return Judge.Runs;
}

std::string AudioNotDecodedText(const AudioSeries& Audio)
{
    std::string Text;
    const auto Say = [&](const std::string& Words) { Text += (Text.empty() ? "" : "; ") + Words; };
    for (size_t K = 0; K < Audio.Summaries.size(); ++K) {
        const AudioStreamSummary& S = Audio.Summaries[K];
        const std::string Stream = "audio stream " + std::to_string(K + 1);
        if (!S.Error.empty()) {
            Say(Stream + " not decoded: " + S.Error);
            continue;
        }
        if (S.Undecoded > 0)
            Say(Stream + ": " + std::to_string(S.Undecoded) + " packet" +
                (S.Undecoded == 1 ? "" : "s") + " not decoded");
        if (S.NonFinite > 0)
            Say(Stream + ": " + std::to_string(S.NonFinite) + " sample" +
                (S.NonFinite == 1 ? "" : "s") + " not finite, measured as full scale");
    }
    return Text;
}

const char* const AudioNotJudgedText =
    "SILENCE, CLIPPING, CHANNEL, PHASE and AUDIO-END not judged: the sound was not measured";

std::string ChannelsText(int First, int Count)
{
    const std::string A = "A" + std::to_string(First);
    // Two channels read as a pair and more as a range: First 3 and Count 4 give A3-A6. A Count of
    // 0 reads as one channel.
    if (Count <= 1)
        return A;
    const std::string B = "A" + std::to_string(First + Count - 1);
    return A + (Count == 2 ? "/" : "-") + B;
}
