/*
 * Decodes and measures audio on a thread of its own, between a reader that queues packets and time
 * marks and a writer that asks for intervals and takes lines. Run moves both queues into local
 * ones under Lock, then works without it: DecodeAsNeeded feeds the tracks, MeasureReady finds the
 * intervals whose sound is complete, and MeasureInterval fills one row of columns for each. Lines
 * go back under Lock; the summaries are written last and read once Stop has joined the thread.
 */
#include "AudioStage.h"

#include "AudioTrack.h"
#include "MediaInput.h"
#include "MemoryAllowance.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

AudioStage::AudioStage(const MediaInput& Input)
{
    const AVFormatContext* Format = Input.Format();
    TrackOf.assign(Format->nb_streams, -1);
    for (unsigned I = 0; I < Format->nb_streams; ++I) {
        const AVCodecParameters* P = Format->streams[I]->codecpar;
        if (P->codec_type != AVMEDIA_TYPE_AUDIO || P->sample_rate <= 0 ||
            P->ch_layout.nb_channels <= 0)
            continue;
        TrackOf[I] = int(Tracks.size());
        Tracks.push_back(std::make_unique<AudioTrack>(Format->streams[I]));
        Streams.Streams.push_back(Tracks.back()->Info());
    }
    // Started last, since Run reads the tracks and layout filled above. Without a track there is
    // no thread to join.
    if (!Tracks.empty())
        Thread = std::thread([this] { Run(); });
}

AudioStage::~AudioStage()
{
    Cancel();
}

// Needs no lock, as TrackOf is not changed after the constructor.
bool AudioStage::Takes(int Index) const
{
    return Index >= 0 && size_t(Index) < TrackOf.size() && TrackOf[size_t(Index)] >= 0;
}

// The packet's stream must be one that Takes accepts: DecodeAsNeeded uses its TrackOf entry as an
// index without testing for -1.
void AudioStage::Add(PacketPtr Packet)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (InputEnded || Dropping)
        return;
    Packets.push_back({std::move(Packet), 0});
    if (Packets.size() == 1)  // the thread takes the whole queue at once
        Wake.notify_one();
}

// The mark shares the packets' queue, so that it takes effect only after the packets read before
// it are decoded.
void AudioStage::ReadTo(double Seconds)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (InputEnded || Dropping)
        return;
    Packets.push_back({nullptr, Seconds});
    if (Packets.size() == 1)
        Wake.notify_one();
}

void AudioStage::EndInput()
{
    std::lock_guard<std::mutex> Guard(Lock);
    InputEnded = true;
    Wake.notify_one();
}

void AudioStage::Ask(double Begin, double End)
{
    std::lock_guard<std::mutex> Guard(Lock);
    Intervals.emplace_back(Begin, End);
    Wake.notify_one();
}

bool AudioStage::TakeLine(std::string& Line)
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (Lines.empty())
        return false;
    Line = std::move(Lines.front());
    Lines.pop_front();
    return true;
}

void AudioStage::OnProgress(std::function<void()> Callback)
{
    std::lock_guard<std::mutex> Guard(Lock);
    Progress = std::move(Callback);
}

void AudioStage::Finish()
{
    Stop(false);
}

void AudioStage::Cancel()
{
    Stop(true);
}

// Dropping stays set once a call has asked for it. The lock is released before the join, because
// the thread needs it to wake and to hand over its last lines. A later call, such as the
// destructor's after Finish, finds nothing to join.
void AudioStage::Stop(bool Drop)
{
    {
        std::lock_guard<std::mutex> Guard(Lock);
        InputEnded = AskingEnded = true;
        Dropping = Dropping || Drop;
        Wake.notify_one();
    }
    if (Thread.joinable())
        Thread.join();
}

std::vector<std::string> AudioStage::SummaryLines() const
{
    return Summaries;
}

void AudioStage::Run()
{
    std::deque<Interval> Pending;  // asked, waiting for their sound
    std::deque<Item> Undecoded;    // read, not yet needed
    bool InputDone = false, SeenAskEnd = false, Ended = false, Broken = false;
    while (!(Ended && SeenAskEnd && Pending.empty())) {
        std::function<void()> Callback;
        {
            // Packets alone wake the thread only when an interval waits for them.
            const bool Hungry = !Pending.empty() || SeenAskEnd;
            std::unique_lock<std::mutex> Guard(Lock);
            // The two end flags count only until the thread has noted them in InputDone and
            // SeenAskEnd; otherwise the wait would return at once on every pass after the end of
            // input.
            Wake.wait(Guard, [&] {
                return Dropping || !Intervals.empty() || (Hungry && !Packets.empty()) ||
                       (InputEnded && !InputDone) || (AskingEnded && !SeenAskEnd);
            });
            // Leaves without writing any summaries.
            if (Dropping)
                return;
            for (Item& I : Packets)
                Undecoded.push_back(std::move(I));
            Packets.clear();
            Pending.insert(Pending.end(), Intervals.begin(), Intervals.end());
            Intervals.clear();
            SeenAskEnd = AskingEnded;
            InputDone = InputEnded;
            // Copied under the lock and called after its release, so that the callback may itself
            // call TakeLine.
            Callback = Progress;
        }
        std::vector<std::string> Made;
        try {
            if (!Broken)
                Made = DecodeAsNeeded(Undecoded, Pending, SeenAskEnd);
            // The decoders are drained once, and only when no packet is left for them. After End
            // every track covers any time, so MeasureReady then empties Pending, with NaN where a
            // stream had no sound.
            if (!Broken && InputDone && Undecoded.empty() && !Ended) {
                for (auto& T : Tracks)
                    T->End();
                Ended = true;
                for (std::string& Line : MeasureReady(Pending))
                    Made.push_back(std::move(Line));
            }
        } catch (const std::bad_alloc&) {
            // Without memory for the sound, the rest of it is not measured, and says so.
            Broken = true;
        }
        // Each waiting interval still gets a line, all NaN, so that the lines keep matching the
        // intervals asked. Later passes come here too, as Broken is never cleared.
        if (Broken) {
            Undecoded.clear();
            Ended = InputDone;
            for (size_t I = 0; I < Pending.size(); ++I)
                Made.push_back(AudioLine(std::vector<double>(size_t(Streams.ColumnCount()), NaN)));
            Pending.clear();
        }
        if (Made.empty())
            continue;
        {
            std::lock_guard<std::mutex> Guard(Lock);
            for (std::string& Line : Made)
                Lines.push_back(std::move(Line));
        }
        if (Callback)
            Callback();
    }
    for (size_t S = 0; S < Tracks.size(); ++S) {
        AudioStreamSummary Summary = Tracks[S]->Summary(TimeZero);
        if (Broken && Summary.Error.empty())
            Summary.Error = OutOfMemoryText;
        Summaries.push_back(AudioSummaryLine(int(S) + 1, Summary));
    }
}

std::vector<std::string> AudioStage::DecodeAsNeeded(std::deque<Item>& Undecoded,
                                                    std::deque<Interval>& Pending, bool AllAsked)
{
    // Sound decoded for earlier intervals may already cover the new ones, so these are tried
    // before another packet is decoded.
    std::vector<std::string> Made = MeasureReady(Pending);
    while (!Undecoded.empty() && (!Pending.empty() || AllAsked)) {
        const Item I = std::move(Undecoded.front());
        Undecoded.pop_front();
        // A mark at 100 s tells every track that 70 s has passed: Covers then holds up to there
        // even for a stream that gave no packet.
        if (I.Packet)
            Tracks[size_t(TrackOf[size_t(I.Packet->stream_index)])]->Decode(I.Packet.get());
        else
            for (auto& T : Tracks)
                T->Passed(I.ReadTo - InterleaveSeconds);
        for (std::string& Line : MeasureReady(Pending))
            Made.push_back(std::move(Line));
        if (AllAsked && Pending.empty())  // the sound after the last interval: counted alone
            for (auto& T : Tracks)
                T->DropPlaced();
    }
    return Made;
}

// Stops at the first interval that some track does not cover yet, even if others wait behind it,
// which keeps the lines in the order asked. With TimeZero 10, the interval 0 to 0.04 is measured
// from 10 to 10.04 in file time.
std::vector<std::string> AudioStage::MeasureReady(std::deque<Interval>& Asked)
{
    std::vector<std::string> Made;
    while (!Asked.empty()) {
        const double Begin = Asked.front().first + TimeZero, End = Asked.front().second + TimeZero;
        for (const auto& T : Tracks)
            if (!T->Covers(End))
                return Made;
        Made.push_back(MeasureInterval(Begin, End));
        Asked.pop_front();
    }
    return Made;
}

// Feed first brings every track's samples up to End into its meter, because a pair may span two
// streams. The pairs are read next, before EndFrame is called on any meter. Feed gives null for a
// track that has had no samples to measure, and its columns stay NaN.
std::string AudioStage::MeasureInterval(double Begin, double End)
{
    std::vector<double> Values(size_t(Streams.ColumnCount()), NaN);
    std::vector<AudioMeter*> Meters;
    for (const auto& T : Tracks)
        Meters.push_back(T->Feed(Begin, End));
    const std::vector<std::pair<int, int>> Pairs = Streams.Pairs();
    for (size_t P = 0; P < Pairs.size(); ++P) {
        const auto [SA, CA] = Streams.StreamChannel(Pairs[P].first);
        const auto [SB, CB] = Streams.StreamChannel(Pairs[P].second);
        if (!Meters[size_t(SA)] || !Meters[size_t(SB)])
            continue;
        const std::vector<float>& A = Meters[size_t(SA)]->FrameSamples(CA);
        const std::vector<float>& B = Meters[size_t(SB)]->FrameSamples(CB);
        // Streams of different rates can hold different counts for the same interval; only the
        // common length is compared, and none leaves NaN.
        if (const size_t Count = std::min(A.size(), B.size()))
            Values[size_t(AudioPhaseColumn(Streams, int(P)))] =
                PairPhase(A.data(), B.data(), Count);
    }
    int First = 1;  // the stream's first channel
    for (size_t S = 0; S < Tracks.size(); ++S) {
        const int Channels = Streams.Streams[S].Channels;
        if (Meters[S]) {
            const AudioMeter::Frame F = Meters[S]->EndFrame();
            if (F.Samples > 0) {
                for (int C = 0; C < Channels; ++C) {
                    const ChannelValues& V = F.Channels[size_t(C)];
                    Values[size_t(AudioChannelColumn(First + C, Audio_PEAK))] = V.Peak;
                    Values[size_t(AudioChannelColumn(First + C, Audio_RMS))] = V.Rms;
                    Values[size_t(AudioChannelColumn(First + C, Audio_CLIP))] = V.Clipped;
                    Values[size_t(AudioChannelColumn(First + C, Audio_DC))] = V.Dc;
                }
                Values[size_t(AudioLoudColumn(Streams, int(S)))] = F.Momentary;
            }
        }
        // Advances for a stream without values too, so that columns never shift: after a stereo
        // stream at channels 1 and 2, the next one starts at 3.
        First += Channels;
    }
    return AudioLine(Values);
}
