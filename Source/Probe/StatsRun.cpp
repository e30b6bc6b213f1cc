#include "StatsRun.h"

#include "FrameDescribe.h"
#include "FrameMeasurer.h"
#include "MediaInput.h"
#include "PacketSource.h"
#include "SegmentedRun.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Job {
    long long Index = 0;
    FramePtr Current;
    FramePtr Previous;  // null for the first frame or after a change of picture geometry
    FrameDescription Description;
    std::string Record;
    bool Done = false;
};

// Frames move from the decoding thread to the measuring threads through Pending; finished
// records wait in Window until every earlier one is written. All members are guarded by Lock.
class Pipeline {
public:
    Pipeline(std::FILE* Out, int Workers) : Output(Out), Capacity(size_t(Workers) * 4)
    {
        for (int I = 0; I < Workers; ++I)
            Threads.emplace_back([this] { Work(); });
    }

    ~Pipeline() { Finish(); }

    // Blocks while too many frames are in flight, so memory stays bounded.
    void Submit(std::unique_ptr<Job> J)
    {
        std::unique_lock<std::mutex> Guard(Lock);
        Room.wait(Guard, [this] { return Window.size() < Capacity; });
        Window.push_back(J.get());
        Pending.push_back(std::move(J));
        Ready.notify_one();
    }

    void Finish()
    {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            if (Closing)
                return;
            Closing = true;
        }
        Ready.notify_all();
        for (std::thread& T : Threads)
            T.join();
        std::fflush(Output);
    }

    long long Written() const { return WrittenCount; }

private:
    void Work()
    {
        FrameMeasurer Measurer;
        while (true) {
            std::unique_ptr<Job> J;
            {
                std::unique_lock<std::mutex> Guard(Lock);
                Ready.wait(Guard, [this] { return Closing || !Pending.empty(); });
                if (Pending.empty())
                    return;
                J = std::move(Pending.front());
                Pending.pop_front();
            }
            Measure(*J, Measurer);
            Job* Raw = J.release();  // owned by Window from here
            std::lock_guard<std::mutex> Guard(Lock);
            Raw->Done = true;
            WriteFinished();
        }
    }

    static void Measure(Job& J, FrameMeasurer& Measurer)
    {
        const FrameStats Stats = Measurer.Measure(J.Current.get(), J.Previous.get());
        J.Current.reset();
        J.Previous.reset();
        AppendFrameRecord(J.Description, Stats, J.Record);
    }

    // Writes the finished records at the head of Window, in order. Called under Lock.
    void WriteFinished()
    {
        int Unflushed = 0;
        bool Wrote = false;
        while (!Window.empty() && Window.front()->Done) {
            std::unique_ptr<Job> J(Window.front());
            Window.pop_front();
            std::fwrite(J->Record.data(), 1, J->Record.size(), Output);
            ++WrittenCount;
            Wrote = true;
            if (++Unflushed == 10) {
                std::fflush(Output);
                Unflushed = 0;
            }
        }
        if (Wrote) {
            if (Unflushed)
                std::fflush(Output);
            Room.notify_all();
        }
    }

    std::FILE* Output;
    const size_t Capacity;
    std::mutex Lock;
    std::condition_variable Ready, Room;
    std::deque<std::unique_ptr<Job>> Pending;
    std::deque<Job*> Window;  // submitted jobs in frame order, not yet written
    bool Closing = false;
    long long WrittenCount = 0;
    std::vector<std::thread> Threads;
};

int WorkerCount(int Requested)
{
    if (Requested > 0)
        return Requested;
    const int Cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(Cores / 2, 1, 8);
}

// Hands each decoded frame to the pipeline with the frame before it.
class FrameFeeder {
public:
    FrameFeeder(Pipeline& P, const AVStream* S) : Sink(P), Stream(S) {}

    void Feed(FramePtr Frame)
    {
        auto J = std::make_unique<Job>();
        J->Index = Count++;
        J->Description = DescribeFrame(Frame.get(), Stream);
        if (!StartKnown) {
            Start = TimeZero(Stream, J->Description.BestEffort);
            StartKnown = true;
        }
        SetFrameTimes(J->Description, Stream, Start, J->Index);
        if (Last && SameGeometry(Last.get(), Frame.get()))
            J->Previous.reset(av_frame_clone(Last.get()));
        Last.reset(av_frame_clone(Frame.get()));
        J->Current = std::move(Frame);
        Sink.Submit(std::move(J));
    }

private:
    Pipeline& Sink;
    const AVStream* Stream;
    FramePtr Last;
    int64_t Start = 0;  // time 0, ticks
    bool StartKnown = false;
    long long Count = 0;
};

// Receives every picture the decoder has ready; returns how many.
int ReceiveAll(AVCodecContext* Decoder, FrameFeeder& Feeder)
{
    int Received = 0;
    while (true) {
        FramePtr Frame(av_frame_alloc());
        if (!Frame || !ReceiveFrame(Decoder, Frame.get()))
            return Received;
        Feeder.Feed(std::move(Frame));
        ++Received;
    }
}

// Decodes with the input's own decoder on the calling thread.
StatsRunResult RunSequential(MediaInput& Input, PacketSource& Packets, std::FILE* Out, int Threads)
{
    StatsRunResult Result;
    AVCodecContext* Decoder = Input.Decoder();
    Pipeline Measuring(Out, WorkerCount(Threads));
    FrameFeeder Feeder(Measuring, Input.VideoStream());
    while (PacketPtr Packet = Packets.Next()) {
        // A damaged packet is skipped; decoding goes on with the next one.
        while (avcodec_send_packet(Decoder, Packet.get()) == AVERROR(EAGAIN))
            if (ReceiveAll(Decoder, Feeder) == 0)
                break;
        ReceiveAll(Decoder, Feeder);
    }
    avcodec_send_packet(Decoder, nullptr);  // drain the pictures the decoder still holds
    ReceiveAll(Decoder, Feeder);
    Measuring.Finish();
    Result.FramesWritten = Measuring.Written();
    Result.ReadError = Packets.ReadError();
    return Result;
}

}  // namespace

StatsRunResult RunStats(MediaInput& Input, std::FILE* Out, const StatsRunOptions& Options)
{
    PacketSource Packets(Input);
    using Way = StatsRunOptions::Way;
    if (Options.How == Way::Segmented ||
        (Options.How == Way::Automatic && Options.Threads == 0)) {
        StatsRunResult Result;
        if (RunSegmented(Input, Packets, Out, Options, Result))
            return Result;
    }
    return RunSequential(Input, Packets, Out, Options.Threads);
}
