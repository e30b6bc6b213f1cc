#include "StatsRun.h"

#include "AudioStage.h"
#include "CpuAllowance.h"
#include "FrameDescribe.h"
#include "FrameMeasurer.h"
#include "MeasuringPool.h"
#include "MediaInput.h"
#include "MemoryAllowance.h"
#include "OrderedWriter.h"
#include "PacketSource.h"
#include "SeamOwnership.h"
#include "SegmentPlan.h"
#include "SegmentedRun.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Frames move from the decoding thread to the measuring pool; measured ones wait in Window
// until every earlier one is written. All members are guarded by Lock. Once the output stops
// (a write failed, or a frame could not be measured), the frames still in flight are dropped
// unmeasured and Submit takes no more.
class Pipeline {
public:
    Pipeline(std::FILE* Out, const AVStream* Stream, int Workers, long long Skip, bool Extra,
             AudioStage* Audio)
        : Output(Out, Stream, Extra, Audio), Capacity(size_t(Workers) * 4),
          Measuring(Lock, Output, Workers, Capacity, [this] { WriteFinished(); })
    {
        Output.SkipFirst(Skip);
        Output.FollowSound(Lock);
    }

    ~Pipeline() { Finish(); }

    // Blocks while too many frames are in flight, so memory stays bounded. Drops the frame
    // once the output has stopped.
    void Submit(std::unique_ptr<MeasuredFrame> Frame)
    {
        std::unique_lock<std::mutex> Guard(Lock);
        Room.wait(Guard, [this] { return Window.size() < Capacity || Output.Stopped(); });
        if (Output.Stopped())
            return;
        Window.push_back(std::move(Frame));
        Measuring.Queue(*Window.back());
    }

    // Stops the run for want of memory: the frames in flight are dropped.
    void OutOfMemory()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Output.OutOfMemory();
        Room.notify_all();
        Measuring.WakeOnStop();
    }

    void Finish()
    {
        Measuring.Finish();
        std::unique_lock<std::mutex> Guard(Lock);
        Output.Finish(Guard);
    }

    bool Stopped() const { return Output.Stopped(); }
    void Report(StatsRunResult& Result) const { Output.Report(Result); }

private:
    // Writes the measured frames at the head of Window, in order, up to the first frame that
    // could not be measured; after a stop, drops them. Called under Lock.
    void WriteFinished()
    {
        bool Popped = false;
        while (!Window.empty() && Window.front()->Measured) {
            Output.Write(*Window.front());
            Window.pop_front();
            Popped = true;
        }
        if (Popped) {
            Output.Flush();
            Room.notify_all();
        }
    }

    OrderedWriter Output;
    const size_t Capacity;
    std::mutex Lock;
    std::condition_variable Room;
    std::deque<std::unique_ptr<MeasuredFrame>> Window;  // in frame order, not yet written
    MeasuringPool Measuring;  // last: its threads start once everything above is built
};

// Measuring threads wait while the decoder is the bound, so one per core leaves none idle
// when it is not; the cap bounds the frames in flight (four per thread).
int WorkerCount(int Requested, int Cores)
{
    if (Requested > 0)
        return Requested;
    return std::clamp(Cores, 1, 32);
}

// Hands each decoded frame to the pipeline with the frame before it.
class FrameFeeder {
public:
    FrameFeeder(Pipeline& P, const AVStream* S) : Sink(P), Stream(S) {}

    void Feed(FramePtr Frame)
    {
        auto Measured = std::make_unique<MeasuredFrame>();
        Measured->Description = DescribeFrame(Frame.get(), Stream);
        if (Last && SameGeometry(Last.get(), Frame.get()))
            Measured->Previous = CloneFrame(Last.get());
        Last = CloneFrame(Frame.get());
        Measured->Current = std::move(Frame);
        Sink.Submit(std::move(Measured));
    }

private:
    Pipeline& Sink;
    const AVStream* Stream;
    FramePtr Last;
};

// The threads a sequential run takes, and whether even one is short of address space.
struct MemoryPlan {
    int Threads = 1;
    bool Cramped = false;
};

// Receives every picture the decoder has ready; returns how many. Throws std::bad_alloc when
// the decoder lacks memory for one.
int ReceiveAll(AVCodecContext* Decoder, FrameFeeder& Feeder, const Pipeline& Measuring,
               bool Cramped)
{
    int Count = 0;
    while (!Measuring.Stopped()) {
        FramePtr Frame(av_frame_alloc());
        const Received What =
            Frame ? ReceiveFrame(Decoder, Frame.get(), Cramped) : Received::OutOfMemory;
        if (What == Received::OutOfMemory)
            throw std::bad_alloc();
        if (What == Received::None)
            return Count;
        Feeder.Feed(std::move(Frame));
        ++Count;
    }
    return Count;
}

// Sends Packet, taking the decoder's pictures while it wants them taken first.
void Decode(AVCodecContext* Decoder, const AVPacket* Packet, FrameFeeder& Feeder,
            const Pipeline& Measuring, bool Cramped)
{
    bool NoMemory = false;
    // A damaged packet is skipped; decoding goes on with the next one.
    while (!SendPacket(Decoder, Packet, NoMemory, Cramped) && !NoMemory)
        if (ReceiveAll(Decoder, Feeder, Measuring, Cramped) == 0)
            break;
    if (NoMemory)
        throw std::bad_alloc();
    ReceiveAll(Decoder, Feeder, Measuring, Cramped);
}

// The measuring threads, each with a decoder thread, whose pictures fit in the run's share of
// the address space: each decoder thread holds a picture or two, each measuring thread up to
// four waiting; the decoder keeps its references. Estimated on the large side, so that a run
// that fits the estimate fits the limit.
MemoryPlan PlanMemory(const MediaInput& Input, int Wanted, int Shares)
{
    const int64_t Picture = PictureBytes(Input.VideoStream()->codecpar);
    const int64_t Budget = AddressSpaceBudget(Shares);
    const int64_t Fixed = 4 * Picture, PerThread = 6 * Picture + 2 * ThreadStackBytes();
    return {ThreadsThatFit(Wanted, Budget, Fixed, PerThread),
            Budget > 0 && Budget < Fixed + PerThread};
}

// Decodes with the input's own decoder on the calling thread; the first Skip records are
// those an earlier run wrote, and are not written again.
StatsRunResult RunSequential(MediaInput& Input, PacketSource& Packets, std::FILE* Out,
                             const StatsRunOptions& Options, AudioStage* Audio, long long Skip = 0)
{
    StatsRunResult Result;
    const int Cores = Options.Cores > 0 ? Options.Cores : UsableCores();
    const MemoryPlan Memory =
        PlanMemory(Input, std::max(Cores, Options.Threads), Options.MemoryShares);
    const int Limit = Input.Limits().DecoderThreads;
    Input.ReopenDecoder(std::min(Memory.Threads, Limit > 0 ? Limit : Cores));
    AVCodecContext* Decoder = Input.Decoder();
    const int Workers = std::min(WorkerCount(Options.Threads, Cores), Memory.Threads);
    ReportPlan("cores " + std::to_string(Cores) + ", sequential, decoder of " +
               std::to_string(Decoder->thread_count) + " threads, " + std::to_string(Workers) +
               " measuring threads");
    Pipeline Measuring(Out, Input.VideoStream(), Workers, Skip, Options.Extra, Audio);
    FrameFeeder Feeder(Measuring, Input.VideoStream());
    try {
        while (!Measuring.Stopped()) {
            PacketPtr Packet = Packets.Next();
            if (!Packet)
                break;
            Decode(Decoder, Packet.get(), Feeder, Measuring, Memory.Cramped);
        }
        if (Packets.OutOfMemory())
            throw std::bad_alloc();
        if (!Measuring.Stopped())  // drain the pictures the decoder still holds
            Decode(Decoder, nullptr, Feeder, Measuring, Memory.Cramped);
    } catch (const std::bad_alloc&) {
        Measuring.OutOfMemory();
    }
    Measuring.Finish();
    Measuring.Report(Result);
    Result.ReadError = Packets.ReadError();
    return Result;
}

// The stage that measures Input's sound when the run measures it and the file has any.
std::unique_ptr<AudioStage> SoundOf(const MediaInput& Input, const StatsRunOptions& Options)
{
    if (!Options.Audio)
        return nullptr;
    auto Audio = std::make_unique<AudioStage>(Input);
    if (Audio->Layout().Streams.empty())
        return nullptr;
    return Audio;
}

// After a segmented run stopped where two decoders disagreed on the picture of a damaged
// starting point (before any record of its segment): the one decoder reads the file again
// from its start and writes the records after those written.
StatsRunResult GoOnSequentially(const MediaInput& Input, std::FILE* Out,
                                const StatsRunOptions& Options, const StatsRunResult& Cut)
{
    MediaInput Again(Input.Limits());
    if (!Again.Open(Input.Name()) || !Again.OpenDecoder())
        return Cut;
    PacketSource Packets(Again);
    const std::unique_ptr<AudioStage> Audio = SoundOf(Again, Options);
    Packets.SendAudioTo(Audio.get());
    StatsRunResult Result =
        RunSequential(Again, Packets, Out, Options, Audio.get(), Cut.FramesWritten);
    Result.Segments = Cut.Segments;
    return Result;
}

}  // namespace

void ReportPlan(const std::string& Plan)
{
    if (std::getenv("FERRITE_PROBE_PLAN"))
        std::fprintf(stderr, "ffprobe: plan: %s\n", Plan.c_str());
}

StatsRunResult RunStats(MediaInput& Input, std::FILE* Out, const StatsRunOptions& Options)
{
    PacketSource Packets(Input);
    const std::unique_ptr<AudioStage> Audio = SoundOf(Input, Options);
    Packets.SendAudioTo(Audio.get());
    using Way = StatsRunOptions::Way;
    const int Cores = Options.Cores > 0 ? Options.Cores : UsableCores();
    if (Options.How == Way::Segmented ||
        (Options.How == Way::Automatic && SegmentsFit(Input, Cores, Options.MemoryShares))) {
        StatsRunResult Result;
        if (RunSegmented(Input, Packets, Out, Options, Result, Audio.get()))
            return IsSeamMismatch(Result) ? GoOnSequentially(Input, Out, Options, Result) : Result;
    }
    return RunSequential(Input, Packets, Out, Options, Audio.get());
}
