#include "SegmentedRun.h"

#include "FrameDescribe.h"
#include "FrameMeasurer.h"
#include "MeasuringPool.h"
#include "MediaInput.h"
#include "MemoryAllowance.h"
#include "OrderedWriter.h"
#include "PacketSource.h"
#include "SeamOwnership.h"
#include "SegmentCutter.h"
#include "SegmentPlan.h"
#include "StreamTiming.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Decoded frames waiting for a measuring thread, per measuring thread: bounds the pictures
// held between the decoders and the measurers.
constexpr size_t QueuedPerMeasurer = 3;
// Packets a segment's worker is woken for at once while its segment fills.
constexpr size_t WakeBatch = 4;

// One decoded frame on its way to the output; its description's PktDts and BestEffort are the
// writer's.
struct Entry : MeasuredFrame {
    long long Tag = -1;  // number of the packet whose decoding gave the frame; -1: drained
    int Drained = 0;     // for a drained frame, its place among the drained frames
    bool Seam = false;   // to be measured against the previous segment's last frame
};

// A run of packets decoded from a fresh decoder. Owned by the pipeline's InFlight list; its
// worker holds a plain pointer until it sets Decoded, and a measuring thread a pointer to one
// of its entries until it sets Measured (a deque keeps its elements in place as entries are
// added at its end and written from its front). Every member is guarded by the pipeline's
// Lock, except an entry's frames and values, which the measuring thread that took the entry
// touches alone until it sets Measured.
struct Segment {
    long long Ordinal = 0;
    long long First = 0;  // number of its first packet
    long long End = -1;   // number of the packet after its last; -1 while open
    // Leading pictures (SegmentCutter.h): the packets after First that are its own, whose
    // frames belong to the segment before; and those after End, the next segment's, which
    // its decoder is given after its own packets and whose frames belong to it.
    SeamOwnership Seams;
    // The frame of packet End that its decoder gave (not its own), and its own frame of
    // packet First: the two decoders' pictures of the starting point, compared before its
    // frames are written.
    FramePtr NextStart, Start;
    bool StartChecked = false;
    bool ExtensionCut = false;      // closed before the next segment's leading pictures were all in
    std::deque<PacketPtr> Waiting;  // read, not yet decoded
    bool Closed = false;            // no packet will be added
    // Its worker waits on this for a packet, the close or a stop: only that one thread is
    // woken for each packet, not every idle worker.
    std::condition_variable Arrived;
    std::deque<Entry> Entries;  // made, not yet written
    // The last frame decoded, once Decoded, until the next segment's first frame takes it as
    // its previous frame (LastTaken) or, when none does, the segment is written.
    FramePtr LastFrame;
    bool LastTaken = false;
    bool Decoded = false;
};

// What a worker keeps while decoding one segment.
struct SegmentDecoding {
    FramePtr Previous;  // the last frame received
    int Drained = 0;    // frames received so far without a packet tag
};

class SegmentPipeline : public SegmentSink {
public:
    SegmentPipeline(const AVStream* S, std::FILE* Out, std::vector<CodecContextPtr> Decoders,
                    size_t MaxSegments, size_t MaxWaiting, int Measurers, bool Extra,
                    AudioStage* Audio)
        : Stream(S), Output(Out, S, Extra, Audio), Capacity(MaxSegments),
          MaxWaitingBytes(MaxWaiting), Contexts(std::move(Decoders)),
          Measuring(Lock, Output, Measurers, size_t(Measurers) * QueuedPerMeasurer,
                    [this] { WriteReady(); })
    {
        Output.FollowSound(Lock);
        for (CodecContextPtr& Decoder : Contexts)
            Threads.emplace_back([this, D = Decoder.get()] { Work(D); });
    }

    ~SegmentPipeline() override { End(); }

    // The dts of the next packet read, in the stream's order, before the packet is cut. Kept
    // by the reader and handed over with its next packet or segment, so that reading takes
    // the lock once a packet; at once when the writer waits for it.
    void Log(int64_t Dts)
    {
        Unlogged.push_back(Dts);
        if (HeadNeedsPackets.load(std::memory_order_relaxed)) {
            std::lock_guard<std::mutex> Guard(Lock);
            HandOverLog();
        }
    }

    void Begin(long long First) override
    {
        std::unique_lock<std::mutex> Guard(Lock);
        HandOverLog();
        WaitForRoom(Guard, [this] {
            return InFlight.size() < Capacity || HeadNeedsPackets || Output.Stopped();
        });
        CloseExtension();
        if (Filling) {
            Filling->End = First;
            Filling->Seams.After = PendingLeading;
            if (PendingLeading > 0) {  // closed once given the leading pictures too
                Extending = Filling;
                ExtensionLeft = 1 + PendingLeading;
            } else {
                Filling->Closed = true;
                Filling->Arrived.notify_one();
            }
        }
        auto S = std::make_unique<Segment>();
        S->Ordinal = SegmentCount++;
        S->First = First;
        S->Seams.First = First;
        S->Seams.Before = PendingLeading;
        PendingLeading = 0;
        Filling = S.get();
        InFlight.push_back(std::move(S));
        Unclaimed.push_back(Filling);
        WorkReady.notify_one();
        WriteReady();
    }

    void Leading(size_t Count) override { PendingLeading = Count; }

    void Append(PacketPtr Packet) override
    {
        std::unique_lock<std::mutex> Guard(Lock);
        HandOverLog();
        WaitForRoom(Guard, [this] {
            return WaitingBytes < MaxWaitingBytes || HeadNeedsPackets || Output.Stopped();
        });
        if (Extending)
            Extend(*Packet);
        WaitingBytes += size_t(Packet->size);
        Filling->Waiting.push_back(std::move(Packet));
        // A worker woken for every packet costs the reader a system call each; woken for a
        // few at a time, it still keeps up (and is woken too when the segment closes or the
        // reader waits).
        if (Filling->Waiting.size() >= WakeBatch)
            Filling->Arrived.notify_one();
    }

    // No packet follows: decodes and writes what remains.
    void End()
    {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            if (Ended)
                return;
            Ended = true;
            HandOverLog();
            CloseExtension();
            if (Filling) {
                Filling->Closed = true;
                Filling->End = LogBase + (long long)DtsLog.size();
                Filling->Arrived.notify_one();
            }
            WorkReady.notify_all();
            WriteReady();
        }
        for (std::thread& T : Threads)
            T.join();
        Measuring.Finish();
        std::unique_lock<std::mutex> Guard(Lock);
        Output.Finish(Guard);
    }

    // True once a write failed or a frame could not be measured: the reader stops reading.
    bool Stopped() const { return Output.Stopped(); }
    // Stops the run for want of memory; every thread lets go of what it holds and ends.
    void OutOfMemory()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Output.OutOfMemory();
        WriteReady();
    }
    void Report(StatsRunResult& Result) const { Output.Report(Result); }
    long long Segments() const { return SegmentCount; }

private:
    // Gives a reference to Packet, one of the leading pictures of the segment being filled, to
    // the segment before it; closes that one after the last. Under Lock.
    void Extend(const AVPacket& Packet)
    {
        PacketPtr Copy(av_packet_clone(&Packet));
        if (!Copy)
            throw std::bad_alloc();
        WaitingBytes += size_t(Copy->size);
        Extending->Waiting.push_back(std::move(Copy));
        if (--ExtensionLeft == 0)
            CloseExtension();
        else if (Extending->Waiting.size() >= WakeBatch)
            Extending->Arrived.notify_one();
    }

    // Closes the segment that is being given the next one's leading pictures. Under Lock.
    void CloseExtension()
    {
        if (!Extending)
            return;
        Extending->ExtensionCut = ExtensionLeft > 0;
        Extending->Closed = true;
        Extending->Arrived.notify_one();
        Extending = nullptr;
        ExtensionLeft = 0;
    }

    // Moves the reader's log of dts to the writer's. Under Lock.
    void HandOverLog()
    {
        if (Unlogged.empty())
            return;
        DtsLog.insert(DtsLog.end(), Unlogged.begin(), Unlogged.end());
        Unlogged.clear();
        if (HeadNeedsPackets)
            WriteReady();
    }

    // The reader's wait for room; the segment being filled is given to its worker first, so
    // that the packets held back from it are decoded meanwhile.
    template <typename Predicate>
    void WaitForRoom(std::unique_lock<std::mutex>& Guard, Predicate HasRoom)
    {
        if (HasRoom())
            return;
        for (Segment* S : {Filling, Extending})
            if (S && !S->Waiting.empty())
                S->Arrived.notify_one();
        Room.wait(Guard, HasRoom);
    }

    // A worker that lacks memory stops the run; the segment it held is let go with the rest.
    void Work(AVCodecContext* Decoder)
    {
        try {
            while (Segment* S = Claim())
                Decode(Decoder, *S);
        } catch (const std::bad_alloc&) {
            OutOfMemory();
        }
    }

    Segment* Claim()
    {
        std::unique_lock<std::mutex> Guard(Lock);
        WorkReady.wait(Guard, [this] { return Ended || !Unclaimed.empty() || Output.Stopped(); });
        if (Unclaimed.empty() || Output.Stopped())
            return nullptr;
        Segment* S = Unclaimed.front();
        Unclaimed.pop_front();
        return S;
    }

    // The packets a worker has taken from its segment, decoded one by one; they count in
    // WaitingBytes until the last of them is decoded.
    struct TakenPackets {
        std::deque<PacketPtr> Packets;
        size_t Bytes = 0;
    };

    // Moves the segment's waiting packets to Taken, once the packets taken before are
    // decoded, waiting for the reader; false once it is closed and empty.
    bool NextPackets(Segment& S, TakenPackets& Taken)
    {
        std::unique_lock<std::mutex> Guard(Lock);
        const bool WasFull = WaitingBytes >= MaxWaitingBytes;
        WaitingBytes -= Taken.Bytes;
        Taken.Bytes = 0;
        if (WasFull && WaitingBytes < MaxWaitingBytes)  // the reader may wait for that
            Room.notify_all();
        S.Arrived.wait(Guard,
                       [this, &S] { return S.Closed || !S.Waiting.empty() || Output.Stopped(); });
        if (S.Waiting.empty() || Output.Stopped())
            return false;
        for (PacketPtr& Packet : S.Waiting) {
            Taken.Bytes += size_t(Packet->size);
            Taken.Packets.push_back(std::move(Packet));
        }
        S.Waiting.clear();
        return true;
    }

    // The segment's next packet; null once it is closed and every packet decoded.
    PacketPtr NextPacket(Segment& S, TakenPackets& Taken)
    {
        if (Taken.Packets.empty() && !NextPackets(S, Taken))
            return nullptr;
        PacketPtr Packet = std::move(Taken.Packets.front());
        Taken.Packets.pop_front();
        return Packet;
    }

    // Decodes the whole segment from a fresh start and leaves the decoder fresh again.
    void Decode(AVCodecContext* Decoder, Segment& S)
    {
        SegmentDecoding State;
        TakenPackets Taken;  // this worker's, taken from S.Waiting
        while (PacketPtr Packet = NextPacket(S, Taken)) {
            if (Output.Stopped())
                break;
            Send(Decoder, Packet.get(), S, State);
        }
        Send(Decoder, nullptr, S, State);
        avcodec_flush_buffers(Decoder);
        std::lock_guard<std::mutex> Guard(Lock);
        S.LastFrame = std::move(State.Previous);
        S.Decoded = true;
        if (Segment* Next = After(S))
            QueueSeam(*Next);
        WriteReady();
    }

    // Sends Packet (null: the segment's end), taking the decoder's pictures while it wants
    // them taken first; throws std::bad_alloc when the decoder lacks memory.
    void Send(AVCodecContext* Decoder, const AVPacket* Packet, Segment& S, SegmentDecoding& State)
    {
        bool NoMemory = false;
        if (Packet)  // the packet's number, handed to the frame of its picture
            Decoder->reordered_opaque = Packet->dts;
        // A damaged packet is skipped; decoding goes on with the next one.
        while (!SendPacket(Decoder, Packet, NoMemory) && !NoMemory)
            if (ReceiveAll(Decoder, S, State) == 0)
                break;
        if (NoMemory)
            throw std::bad_alloc();
        ReceiveAll(Decoder, S, State);
    }

    int ReceiveAll(AVCodecContext* Decoder, Segment& S, SegmentDecoding& State)
    {
        int Count = 0;
        while (!Output.Stopped()) {
            FramePtr Frame(av_frame_alloc());
            const Received What =
                Frame ? ReceiveFrame(Decoder, Frame.get()) : Received::OutOfMemory;
            if (What == Received::OutOfMemory)
                throw std::bad_alloc();
            if (What == Received::None)
                return Count;
            Keep(S, State, std::move(Frame));
            ++Count;
        }
        return Count;
    }

    // Makes the frame's entry and queues it for the measuring threads, waiting while the
    // queue is full; a segment's first frame instead waits for the previous segment's last,
    // and the writer queues it then.
    void Keep(Segment& S, SegmentDecoding& State, FramePtr Frame)
    {
        Entry E;
        if (!Owns(S, Frame, E))
            return;
        // A concealed or corrupt picture is made from the pictures the decoder has seen, which
        // a segment's decoder lacks at its start: the one decoder measures it and what follows.
        if ((Frame->decode_error_flags & FF_DECODE_ERROR_CONCEALMENT_ACTIVE) ||
            (Frame->flags & AV_FRAME_FLAG_CORRUPT))
            E.Unmeasurable = SeamMismatchText(Frame->reordered_opaque);
        E.Description = DescribeFrame(Frame.get(), Stream);
        if (Frame->pkt_dts == AV_NOPTS_VALUE)
            E.Drained = State.Drained++;
        else
            E.Tag = Frame->pkt_dts;
        E.Current = CloneFrame(Frame.get());
        E.Seam = !State.Previous && S.Ordinal > 0;
        if (State.Previous && SameGeometry(State.Previous.get(), Frame.get()))
            E.Previous = std::move(State.Previous);
        State.Previous = std::move(Frame);
        std::unique_lock<std::mutex> Guard(Lock);
        if (E.Seam) {
            S.Entries.push_back(std::move(E));
            QueueSeam(S);
        } else {
            Measuring.WaitForRoom(Guard);
            S.Entries.push_back(std::move(E));
            Measuring.Queue(S.Entries.back());
        }
        WriteReady();
    }

    // False when the frame is not the segment's own (SeamOwnership.h); keeps the pictures of
    // the starting points to compare. A frame of a packet the segment never had, which no
    // rule places, stops the run at it.
    bool Owns(Segment& S, const FramePtr& Frame, Entry& E)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        const long long Picture = Frame->reordered_opaque;
        switch (S.Seams.OwnerOf(Picture, S.End)) {
        case SeamOwnership::Owner::Other:
            if (Picture == S.End)
                S.NextStart.reset(av_frame_clone(Frame.get()));
            return false;
        case SeamOwnership::Owner::Unknown:
            E.Unmeasurable = SeamMismatchText(Picture);
            return true;
        case SeamOwnership::Owner::Own:
            if (Picture == S.First && S.Seams.Before > 0)
                S.Start.reset(av_frame_clone(Frame.get()));
            return true;
        }
        return true;
    }

    // Before the first frame of a segment that starts at leading pictures is written: the
    // decoder of the segment before must have given the same picture of its starting point.
    // Under Lock, once the segment is at the front.
    void CheckStart(Segment& S, Entry* First)
    {
        if (S.Seams.Before == 0 || S.StartChecked)
            return;
        S.StartChecked = true;
        const bool Same = S.Start && SamePicture(SeamAnchor.get(), S.Start.get());
        SeamAnchor.reset();
        S.Start.reset();
        if (Same)
            return;
        if (First)
            First->Unmeasurable = SeamMismatchText(S.First);
        else
            Output.Refuse(SeamMismatchText(S.First));
    }

    // The dts the sequential decoder gives the entry's frame: that of the packet whose
    // decoding gave it. A frame drained at a segment's end would have come with the packets
    // after the segment, one per packet. False while that packet is not read yet. Under Lock.
    bool DtsOf(const Segment& S, const Entry& E, int64_t& Dts) const
    {
        const long long Number = E.Tag >= 0 ? E.Tag : S.Seams.DrainedFrom(S.End) + E.Drained;
        const long long At = Number - LogBase;
        if (At >= 0 && At < (long long)DtsLog.size()) {
            Dts = DtsLog[size_t(At)];
            return true;
        }
        Dts = INT64_MIN;
        return At < 0 || Ended;
    }

    // Writes every entry that can be written, in order. Under Lock. Once the output has
    // stopped, nothing more is written and no segment leaves InFlight: the reader may still
    // be adding packets to the last one, and the pipeline's end frees them all.
    void WriteReady()
    {
        HeadNeedsPackets = false;
        while (!InFlight.empty() && !Output.Stopped()) {
            Segment& S = *InFlight.front();
            while (!S.Entries.empty() && !Output.Stopped()) {
                Entry& E = S.Entries.front();
                QueueSeam(S);
                if (!E.Measured)
                    break;
                CheckStart(S, &E);
                if (!DtsOf(S, E, E.Description.PktDts)) {
                    HeadNeedsPackets = true;
                    Room.notify_all();
                    break;
                }
                WriteEntry(E);
                S.Entries.pop_front();
            }
            if (!S.Entries.empty() || !S.Decoded || Output.Stopped())
                break;
            CheckStart(S, nullptr);
            if (Output.Stopped())
                break;
            if (S.LastFrame || S.LastTaken)
                Tail = std::move(S.LastFrame);
            // A segment that lacks some of the next one's leading pictures leaves no picture to
            // compare: the next one's check fails, and the one decoder goes on.
            SeamAnchor = S.ExtensionCut ? nullptr : std::move(S.NextStart);
            while (LogBase < S.End && !DtsLog.empty()) {
                DtsLog.pop_front();
                ++LogBase;
            }
            InFlight.pop_front();
            Room.notify_all();
        }
        Output.Flush();
        if (Output.Stopped()) {  // wake the reader and the workers, who stop
            Room.notify_all();
            WorkReady.notify_all();
            Measuring.WakeOnStop();
            for (const std::unique_ptr<Segment>& Waiting : InFlight)
                Waiting->Arrived.notify_all();
        }
    }

    // Queues the segment's first frame ahead of the others once the frame before it is known:
    // the last frame of the previous segment once that one is decoded, or the frame written
    // last once every earlier segment is written (the previous one may have given no frame).
    // Under Lock.
    void QueueSeam(Segment& S)
    {
        if (S.Entries.empty() || !S.Entries.front().Seam)
            return;
        const size_t At = size_t(S.Ordinal - InFlight.front()->Ordinal);
        const AVFrame* Before = Tail.get();
        Segment* Previous = nullptr;
        if (At > 0) {
            Previous = InFlight[At - 1].get();
            if (!Previous->Decoded || !Previous->LastFrame)
                return;
            Before = Previous->LastFrame.get();
        }
        Entry& E = S.Entries.front();
        E.Seam = false;
        if (Before && SameGeometry(Before, E.Current.get())) {
            E.Previous.reset(av_frame_clone(Before));
            if (!E.Previous) {
                E.Unmeasurable = OutOfMemoryText;
                E.Measured = true;
                return;
            }
        }
        if (Previous) {  // its last frame is needed no more: the picture is held once
            Previous->LastFrame.reset();
            Previous->LastTaken = true;
        }
        Measuring.Queue(E, true);
    }

    // The segment after S, or null when it has not begun. Under Lock.
    Segment* After(const Segment& S)
    {
        const size_t At = size_t(S.Ordinal - InFlight.front()->Ordinal) + 1;
        return At < InFlight.size() ? InFlight[At].get() : nullptr;
    }

    // The frames of several decoders lack the one decoder's best-effort timestamps: they are
    // worked out again here, in frame order.
    void WriteEntry(Entry& E)
    {
        FrameDescription& D = E.Description;
        if (E.Unmeasurable.empty() && !Output.Stopped())
            D.BestEffort = Guess.Next(D.Pts, D.PktDts);
        Output.Write(E);
    }

    const AVStream* Stream;
    OrderedWriter Output;
    const size_t Capacity;                  // segments read and not yet written
    const size_t MaxWaitingBytes;           // packets read and not yet decoded, at most
    std::vector<CodecContextPtr> Contexts;  // one per worker; each used by its worker only

    std::mutex Lock;
    std::condition_variable WorkReady;              // idle workers: a segment has come, or the end
    std::condition_variable Room;                   // reader: a segment or packet bytes have gone
    std::deque<std::unique_ptr<Segment>> InFlight;  // in stream order, not yet written
    std::deque<Segment*> Unclaimed;                 // waiting for a worker
    Segment* Filling = nullptr;                     // the segment the reader adds packets to
    size_t WaitingBytes = 0;
    std::deque<int64_t> DtsLog;  // dts of the packets read, from number LogBase on
    long long LogBase = 0;
    bool Ended = false;
    // An entry waits for a packet not yet read; written under Lock, read by the reader
    // without it too.
    std::atomic<bool> HeadNeedsPackets{false};
    std::vector<int64_t> Unlogged;  // the reader's own: dts not yet in DtsLog
    long long SegmentCount = 0;
    // The reader's: the leading pictures of the segment about to begin, and the segment
    // before it while it is given them (under Lock).
    size_t PendingLeading = 0;
    Segment* Extending = nullptr;
    size_t ExtensionLeft = 0;

    // The writer's state, used by whichever thread writes, under Lock.
    TimestampGuess Guess;
    FramePtr Tail;        // last frame written
    FramePtr SeamAnchor;  // the NextStart of the segment written last

    // Last: their threads start once everything above is built.
    MeasuringPool Measuring;
    std::vector<std::thread> Threads;  // the segment workers
};

}  // namespace

bool RunSegmented(MediaInput& Input, PacketSource& Packets, std::FILE* Out,
                  const StatsRunOptions& Options, StatsRunResult& Result, AudioStage* Audio)
{
    SegmentPlan Plan;
    if (!PlanSegments(Input, Packets, Options, Plan))
        return false;
    const AVStream* Stream = Input.VideoStream();
    std::vector<CodecContextPtr> Decoders;
    std::string Error;
    for (int I = 0; I < Plan.Workers; ++I) {
        Decoders.push_back(OpenVideoDecoder(Stream, Plan.DecoderThreads, Error,
                                            Input.Limits().MaxPixels, Plan.SlicesOnly));
        if (!Decoders.back())
            return false;
    }
    ReportPlan(DescribePlan(Plan));
    SegmentPipeline Pipeline(Stream, Out, std::move(Decoders), SegmentsInFlight(Plan),
                             WaitingBytes(Plan), Plan.Measurers, Options.Extra, Audio);
    SegmentCutter Cutter(Stream->codecpar, Pipeline, Plan.MinPackets);
    const auto ReadStart = std::chrono::steady_clock::now();
    long long Number = 0;
    try {
        while (!Pipeline.Stopped()) {
            PacketPtr Packet = Packets.Next();
            if (!Packet)
                break;
            // From here the packet's dts is its number, so that a decoded frame tells which
            // packet gave it; the pipeline keeps the real dts.
            Pipeline.Log(Packet->dts);
            Packet->dts = Number;
            Cutter.Add(std::move(Packet), Number++);
        }
        if (Packets.OutOfMemory())
            throw std::bad_alloc();
        Cutter.Finish();
    } catch (const std::bad_alloc&) {
        Pipeline.OutOfMemory();
    }
    const auto ReadEnd = std::chrono::steady_clock::now();
    Pipeline.End();
    const auto RunEnd = std::chrono::steady_clock::now();
    // Where the time went, for the benchmarks: reading ends once the last packet is handed to
    // its segment; the pipeline then decodes, measures and writes what is still in flight.
    char Times[96];
    std::snprintf(Times, sizeof Times, "read in %.3f s, written in %.3f s",
                  std::chrono::duration<double>(ReadEnd - ReadStart).count(),
                  std::chrono::duration<double>(RunEnd - ReadStart).count());
    ReportPlan(Times);
    Pipeline.Report(Result);
    Result.ReadError = Packets.ReadError();
    Result.Segments = Pipeline.Segments();
    return true;
}
