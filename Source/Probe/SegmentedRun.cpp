#include "SegmentedRun.h"

#include "CpuAllowance.h"
#include "FrameDescribe.h"
#include "FrameMeasurer.h"
#include "MediaInput.h"
#include "MemoryAllowance.h"
#include "PacketSource.h"
#include "RecordOutput.h"
#include "SegmentCutter.h"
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

// A process of one core decodes sequentially. From two cores on, decoders side by side keep
// the cores busier than one decoder's frame threads: held to two and to three CPUs, DV, FFV1,
// IMX, MPEG-2, ProRes, v210 and H.264 ran as fast or faster cut into segments.
constexpr int MinCores = 2;
// The automatic choice reads ahead this far looking for two cuts.
constexpr size_t LookAheadPackets = 1500;
constexpr size_t LookAheadBytes = size_t(256) << 20;
// Shortest segment when the caller does not choose: keeps streams whose starting points come
// close together from being cut too often, each cut costing a drained decoder.
constexpr size_t DefaultMinPackets = 30;
// For intra-only streams (every packet of the look-ahead a starting point), where a cut costs
// nothing but a frame measured once its segment's turn comes: short segments spread the
// frames over many decoders of one thread.
constexpr size_t IntraMinPackets = 4;
// Segments per decoder a stream for decoders of one thread is cut into at least, so that the
// last segments, decoded while other decoders have none left, are a small part of the run: a
// short file of heavy pictures (FFV1 1080 at a third of a second a frame) or of long-GOP
// MPEG-2 is cut into shorter segments.
constexpr int64_t RoundsPerDecoder = 16;
constexpr size_t IntraSample = 60;  // packets the look-ahead judges that on
// ... or fewer large ones: the look-ahead is read before any decoding starts, and 60 raw HD
// frames would hold it up for a tenth of a second. A misjudged stream only gets another plan:
// it is still cut at its starting points alone.
constexpr size_t IntraSampleBytes = size_t(24) << 20;
constexpr size_t IntraSampleLeast = 8;
constexpr int MaxPerCoreDecoders = 16;  // decoders of one thread
// Bytes of packets read but not yet decoded, beyond which the reading thread waits.
constexpr size_t MaxWaitingBytes = size_t(256) << 20;

// Decoded frames waiting for a measuring thread, per measuring thread: bounds the pictures
// held between the decoders and the measurers.
constexpr size_t QueuedPerMeasurer = 3;
// Packets a segment's worker is woken for at once while its segment fills.
constexpr size_t WakeBatch = 4;

// One decoded frame on its way to the output.
struct Entry {
    FrameDescription Description;  // PktDts, BestEffort and the times are the writer's
    FrameStats Stats;
    std::string Unmeasurable;  // why the frame could not be measured; empty when it was
    long long Tag = -1;  // number of the packet whose decoding gave the frame; -1: drained
    int Drained = 0;     // for a drained frame, its place among the drained frames
    bool Seam = false;   // to be measured against the previous segment's last frame
    bool Urgent = false; // a seam queued ahead of the others: the writer waits for it
    // The pictures a measuring thread measures, and the frame before it with the same
    // geometry (or null); both let go once measured. Measured is set under the Lock.
    FramePtr Current, Previous;
    bool Measured = false;
};

// A run of packets decoded from a fresh decoder. Owned by the pipeline's InFlight list; its
// worker holds a plain pointer until it sets Decoded, and a measuring thread a pointer to one
// of its entries until it sets Measured (a deque keeps its elements in place as entries are
// added at its end and written from its front). Every member is guarded by the pipeline's
// Lock, except an entry's frames and values, which the measuring thread that took the entry
// touches alone until it sets Measured.
struct Segment {
    long long Ordinal = 0;
    long long End = -1;             // number of the packet after its last; -1 while open
    std::deque<PacketPtr> Waiting;  // read, not yet decoded
    bool Closed = false;            // no packet will be added
    // Its worker waits on this for a packet, the close or a stop: only that one thread is
    // woken for each packet, not every idle worker.
    std::condition_variable Arrived;
    std::deque<Entry> Entries;      // made, not yet written
    FramePtr LastFrame;             // the last frame decoded, once Decoded
    bool Decoded = false;
};

// A measuring thread's place in the pipeline, guarded by the pipeline's Lock. It waits on its
// own condition, so that a queued frame wakes the thread that measured the frame before it.
struct MeasurerSlot {
    std::condition_variable Wake;
    bool Idle = false;           // waiting on Wake; cleared by whoever wakes it
    const void* Last = nullptr;  // the picture buffer of the frame it measured last
    const void* Measuring = nullptr;  // that of the frame it is measuring, while it does
};

// What a worker keeps while decoding one segment.
struct SegmentDecoding {
    FramePtr Previous;  // the last frame received
    int Drained = 0;    // frames received so far without a packet tag
};

class SegmentPipeline : public SegmentSink {
public:
    SegmentPipeline(const AVStream* S, std::FILE* Out, std::vector<CodecContextPtr> Decoders,
                    size_t MaxSegments, int Measurers)
        : Stream(S), Output(Out), Capacity(MaxSegments),
          QueueCapacity(size_t(Measurers) * QueuedPerMeasurer), Contexts(std::move(Decoders))
    {
        for (int I = 0; I < Measurers; ++I)
            Measuring.push_back(std::make_unique<MeasurerSlot>());
        for (const std::unique_ptr<MeasurerSlot>& Slot : Measuring)
            MeasuringThreads.emplace_back([this, S = Slot.get()] { MeasureQueued(*S); });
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
        if (Filling) {
            Filling->Closed = true;
            Filling->End = First;
            Filling->Arrived.notify_one();
        }
        auto S = std::make_unique<Segment>();
        S->Ordinal = SegmentCount++;
        Filling = S.get();
        InFlight.push_back(std::move(S));
        Unclaimed.push_back(Filling);
        WorkReady.notify_one();
        WriteReady();
    }

    void Append(PacketPtr Packet) override
    {
        std::unique_lock<std::mutex> Guard(Lock);
        HandOverLog();
        WaitForRoom(Guard, [this] {
            return WaitingBytes < MaxWaitingBytes || HeadNeedsPackets || Output.Stopped();
        });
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
        {
            std::lock_guard<std::mutex> Guard(Lock);
            DecodingDone = true;
            WakeEveryMeasurer();
        }
        for (std::thread& T : MeasuringThreads)
            T.join();
        std::lock_guard<std::mutex> Guard(Lock);
        WriteReady();
        // A first frame the writer queued as the last measuring thread left.
        FrameMeasurer Measurer;
        while (!Queue.empty()) {
            Entry& E = *Queue.front();
            Queue.pop_front();
            if (!Output.Stopped())
                MeasureEntry(E, Measurer);
            E.Measured = true;
            WriteReady();
        }
        Output.Flush();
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
        if (Filling && !Filling->Waiting.empty())
            Filling->Arrived.notify_one();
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

    // A measuring thread: measures the queued frames of every segment in any order; the
    // writer puts the records back in order. After a stop, the queued frames are let go
    // unmeasured.
    void MeasureQueued(MeasurerSlot& Me)
    {
        FrameMeasurer Measurer;
        std::unique_lock<std::mutex> Guard(Lock);
        while (true) {
            if (Queue.empty() && DecodingDone)
                return;
            const auto Chosen = Queue.empty() ? Queue.end() : Choose(Me, Measurer);
            if (Chosen == Queue.end()) {
                Me.Idle = true;
                Me.Wake.wait(Guard, [&Me] { return !Me.Idle; });
                continue;
            }
            Entry& E = **Chosen;
            Queue.erase(Chosen);
            QueueRoom.notify_one();
            if (!Output.Stopped()) {
                Me.Measuring = BufferOf(E.Current.get());
                Guard.unlock();
                MeasureEntry(E, Measurer);
                Guard.lock();
                Me.Last = Me.Measuring;
                Me.Measuring = nullptr;
            }
            E.Measured = true;
            if (Queue.empty() && DecodingDone)  // the others may wait for frames reserved here
                WakeEveryMeasurer();
            WriteReady();
        }
    }

    // The buffer that identifies a frame's picture: the next frame's previous picture is a
    // reference to the same buffer.
    static const void* BufferOf(const AVFrame* Frame)
    {
        return Frame && Frame->buf[0] ? Frame->buf[0]->buffer : nullptr;
    }

    // True when another measuring thread is measuring the entry's previous frame: the entry
    // is left to that thread, which then converts and reduces no picture twice. Under Lock.
    bool Reserved(const Entry& E, const MeasurerSlot& Me) const
    {
        const void* Before = BufferOf(E.Previous.get());
        if (!Before || Output.Stopped())
            return false;
        for (const std::unique_ptr<MeasurerSlot>& Slot : Measuring)
            if (Slot.get() != &Me && Slot->Measuring == Before)
                return true;
        return false;
    }

    // Wakes an idle measuring thread for a queued entry: the one that measured the entry's
    // previous frame, else any; none while the entry is reserved for a busy one. With none
    // idle, the entry waits for the next thread to finish its frame. Under Lock.
    void WakeMeasurerFor(const Entry& E)
    {
        const void* Wanted = BufferOf(E.Previous.get());
        for (const std::unique_ptr<MeasurerSlot>& Slot : Measuring)
            if (Wanted && Slot->Measuring == Wanted)
                return;
        MeasurerSlot* Chosen = nullptr;
        for (const std::unique_ptr<MeasurerSlot>& Slot : Measuring) {
            if (!Slot->Idle)
                continue;
            if (!Chosen)
                Chosen = Slot.get();
            if (Wanted && Slot->Last == Wanted) {
                Chosen = Slot.get();
                break;
            }
        }
        if (Chosen) {
            Chosen->Idle = false;
            Chosen->Wake.notify_one();
        }
    }

    // Under Lock.
    void WakeEveryMeasurer()
    {
        for (const std::unique_ptr<MeasurerSlot>& Slot : Measuring) {
            Slot->Idle = false;
            Slot->Wake.notify_one();
        }
    }

    // The queued entry a measuring thread takes: a seam's first frame, which the writer
    // waits for; else the frame after the one this thread measured last, when it is queued,
    // since the thread's converted and reduced picture of that one stands for its previous
    // picture (a deep frame is then converted and reduced once); else the oldest one not
    // reserved for another thread. End when every queued entry is reserved. Under Lock, with
    // the queue not empty.
    std::deque<Entry*>::iterator Choose(const MeasurerSlot& Me, const FrameMeasurer& Measurer)
    {
        if (Queue.front()->Urgent)
            return Queue.begin();
        for (auto It = Queue.begin(); It != Queue.end(); ++It)
            if (Measurer.Follows((*It)->Previous.get()))
                return It;
        for (auto It = Queue.begin(); It != Queue.end(); ++It)
            if (!Reserved(**It, Me))
                return It;
        return Queue.end();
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

    // Measures a queued entry's frame; the caller sets Measured under Lock.
    static void MeasureEntry(Entry& E, FrameMeasurer& Measurer)
    {
        try {
            if (!Measurer.Measure(E.Current.get(), E.Previous.get(), E.Stats))
                E.Unmeasurable = UnmeasurableFrame(E.Current.get());
        } catch (const std::bad_alloc&) {
            E.Unmeasurable = OutOfMemoryText;
        }
        E.Current.reset();
        E.Previous.reset();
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
        S.Arrived.wait(Guard, [this, &S] {
            return S.Closed || !S.Waiting.empty() || Output.Stopped();
        });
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
            QueueRoom.wait(Guard,
                           [this] { return Queue.size() < QueueCapacity || Output.Stopped(); });
            S.Entries.push_back(std::move(E));
            Queue.push_back(&S.Entries.back());
            WakeMeasurerFor(S.Entries.back());
        }
        WriteReady();
    }

    // The dts the sequential decoder gives the entry's frame: that of the packet whose
    // decoding gave it. A frame drained at a segment's end would have come with the packets
    // after the segment, one per packet. False while that packet is not read yet. Under Lock.
    bool DtsOf(const Segment& S, const Entry& E, int64_t& Dts) const
    {
        const long long Number = E.Tag >= 0 ? E.Tag : S.End + E.Drained;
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
            if (S.LastFrame)
                Tail = std::move(S.LastFrame);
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
            QueueRoom.notify_all();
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
        if (At > 0) {
            const Segment& Previous = *InFlight[At - 1];
            if (!Previous.Decoded || !Previous.LastFrame)
                return;
            Before = Previous.LastFrame.get();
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
        E.Urgent = true;
        Queue.push_front(&E);
        WakeMeasurerFor(E);
    }

    // The segment after S, or null when it has not begun. Under Lock.
    Segment* After(const Segment& S)
    {
        const size_t At = size_t(S.Ordinal - InFlight.front()->Ordinal) + 1;
        return At < InFlight.size() ? InFlight[At].get() : nullptr;
    }

    void WriteEntry(Entry& E)
    {
        if (!E.Unmeasurable.empty()) {
            Output.Refuse(E.Unmeasurable);
            return;
        }
        if (Output.Stopped())
            return;
        FrameDescription& D = E.Description;
        D.BestEffort = Guess.Next(D.Pts, D.PktDts);
        if (!StartKnown) {
            Start = TimeZero(Stream, D.BestEffort);
            StartKnown = true;
        }
        SetFrameTimes(D, Stream, Start, Output.Written());
        Text.clear();
        AppendFrameRecord(D, E.Stats, Text);
        Output.Write(Text);
    }

    const AVStream* Stream;
    RecordOutput Output;
    const size_t Capacity;  // segments read and not yet written
    const size_t QueueCapacity;  // frames waiting for a measuring thread
    std::vector<CodecContextPtr> Contexts;  // one per worker; each used by its worker only

    std::mutex Lock;
    std::condition_variable WorkReady;  // idle workers: a segment has come, or the end
    std::condition_variable Room;       // reader: a segment or packet bytes have gone
    std::deque<std::unique_ptr<Segment>> InFlight;  // in stream order, not yet written
    std::deque<Segment*> Unclaimed;     // waiting for a worker
    std::vector<std::unique_ptr<MeasurerSlot>> Measuring;  // one per measuring thread
    std::condition_variable QueueRoom;     // workers: a queued frame has been taken
    std::deque<Entry*> Queue;           // entries waiting for a measuring thread
    bool DecodingDone = false;          // every worker has ended: the measurers may end too
    Segment* Filling = nullptr;         // the segment the reader adds packets to
    size_t WaitingBytes = 0;
    std::deque<int64_t> DtsLog;         // dts of the packets read, from number LogBase on
    long long LogBase = 0;
    bool Ended = false;
    // An entry waits for a packet not yet read; written under Lock, read by the reader
    // without it too.
    std::atomic<bool> HeadNeedsPackets{false};
    std::vector<int64_t> Unlogged;      // the reader's own: dts not yet in DtsLog
    long long SegmentCount = 0;

    // The writer's state, used by whichever thread writes, under Lock.
    TimestampGuess Guess;
    int64_t Start = 0;  // time 0, ticks
    bool StartKnown = false;
    FramePtr Tail;  // last frame written
    std::string Text;

    // Last: they start once everything above is built.
    std::vector<std::thread> MeasuringThreads;
    std::vector<std::thread> Threads;  // the segment workers
};

// Counts the segments a cutter makes and drops the packets.
class SegmentCounter : public SegmentSink {
public:
    void Begin(long long) override { ++Count; }
    void Append(PacketPtr) override {}
    long long Count = 0;
};

// What the stream's start shows.
struct StreamStart {
    bool Worth = false;         // two cuts (or one in a short stream)
    bool EveryPacket = false;   // every packet read is a starting point: intra-only pictures
    size_t MinPackets = 0;      // the shortest segment chosen
};

// Reads the stream's start, enough to judge both, and gives the packets read back. Two
// cutters count the segments the two shortest lengths would make.
StreamStart LookAhead(const AVStream* Stream, PacketSource& Packets, int MinSegmentPackets)
{
    const size_t Given = size_t(std::max(MinSegmentPackets, 0));
    SegmentCounter IntraCount, OtherCount;
    SegmentCutter Intra(Stream->codecpar, IntraCount, Given ? Given : IntraMinPackets);
    SegmentCutter Other(Stream->codecpar, OtherCount, Given ? Given : DefaultMinPackets);
    BoundaryFinder Finder(Stream->codecpar);
    std::deque<PacketPtr> Read;
    size_t Bytes = 0, Starts = 0;
    bool AtEnd = false;
    const auto Counted = [&] {
        return (Starts == Read.size() ? IntraCount : OtherCount).Count >= 3 &&
               (Read.size() >= IntraSample ||
                (Read.size() >= IntraSampleLeast && Bytes >= IntraSampleBytes));
    };
    while (!Counted() && Read.size() < LookAheadPackets && Bytes < LookAheadBytes) {
        PacketPtr Packet = Packets.Next();
        if (!Packet) {
            AtEnd = true;
            break;
        }
        PacketPtr A(av_packet_clone(Packet.get())), B(av_packet_clone(Packet.get()));
        if (!A || !B)
            break;
        Starts += Finder.IsStart(Packet.get()) && Packet->pts != AV_NOPTS_VALUE;
        Bytes += size_t(Packet->size);
        Intra.Add(std::move(A), (long long)Read.size());
        Other.Add(std::move(B), (long long)Read.size());
        Read.push_back(std::move(Packet));
    }
    if (AtEnd) {
        Intra.Finish();
        Other.Finish();
    }
    StreamStart Start;
    Start.EveryPacket = !Read.empty() && Starts == Read.size();
    const long long Count = (Start.EveryPacket ? IntraCount : OtherCount).Count;
    Start.MinPackets = Given       ? Given
                       : Start.EveryPacket ? IntraMinPackets
                                           : DefaultMinPackets;
    Packets.GiveBack(std::move(Read));
    Start.Worth = Count >= 3 || (AtEnd && Count >= 2);
    return Start;
}

// The shortest segment for a stream decoded by Workers decoders of one thread: Most, or fewer
// when the frames the stream declares would make under RoundsPerDecoder segments per decoder.
size_t PerCoreSegmentPackets(const AVFormatContext* Format, const AVStream* Stream, int Workers,
                             size_t Most)
{
    const int64_t Frames = DeclaredFrames(*Format, *Stream);
    if (Frames <= 0)
        return Most;
    const int64_t PerSegment = Frames / (int64_t(std::max(Workers, 1)) * RoundsPerDecoder);
    return size_t(std::clamp<int64_t>(PerSegment, 1, int64_t(Most)));
}

struct DecoderPlan {
    int Workers, Threads, Measurers;
};

// A decoder per four cores and the cores shared out among them (4 x 4 on 15 cores): on an
// SD H.264 clip, 4 x 4, 5 x 3 and 4 x 5 ran alike and faster than 3 x 5, 3 x 6 or 6 x 2; few
// threads per decoder waste less on frame threading, and fewer segments in flight need less
// memory. Intra-only pictures, cut into short segments, and codecs without frame threading
// (MPEG-2, whose slice threads keep few cores busy) get a decoder of one thread per core:
// segments decoded side by side cost no threading at all.
DecoderPlan ChoosePlan(int Cores, const StatsRunOptions& Options, bool PerCore)
{
    DecoderPlan Plan;
    const int Automatic = PerCore ? std::clamp(Cores, 2, MaxPerCoreDecoders)
                                  : std::clamp((Cores + 3) / 4, 2, 8);
    Plan.Workers = Options.Workers > 0 ? Options.Workers : Automatic;
    const int Shared = PerCore && Options.Workers <= 0
                           ? 1
                           : std::max(2, (Cores + Plan.Workers - 1) / Plan.Workers);
    Plan.Threads = Options.DecoderThreads > 0 ? Options.DecoderThreads : Shared;
    // Measuring threads wait while the decoders are the bound: as many as the cores, so that
    // cheap decoding (raw, DV) leaves every core to the measuring.
    Plan.Measurers = Options.Threads > 0 ? Options.Threads : Cores;
    return Plan;
}

}  // namespace

bool RunSegmented(MediaInput& Input, PacketSource& Packets, std::FILE* Out,
                  const StatsRunOptions& Options, StatsRunResult& Result)
{
    const AVStream* Stream = Input.VideoStream();
    const int Cores = Options.Cores > 0 ? Options.Cores : UsableCores();
    const bool Automatic = Options.How == StatsRunOptions::Way::Automatic;
    if (Automatic && (Cores < MinCores || !BoundaryFinder(Stream->codecpar).Cuttable()))
        return false;
    const StreamStart Start = LookAhead(Stream, Packets, Options.MinSegmentPackets);
    if (Automatic && !Start.Worth)
        return false;

    const AVCodec* Codec = avcodec_find_decoder(Stream->codecpar->codec_id);
    const bool FrameThreads = Codec && (Codec->capabilities & AV_CODEC_CAP_FRAME_THREADS);
    const bool PerCore = Start.EveryPacket || !FrameThreads;
    const DecoderPlan Plan = ChoosePlan(Cores, Options, PerCore);
    const size_t MinPackets =
        PerCore && Options.MinSegmentPackets <= 0 && Plan.Threads == 1
            ? PerCoreSegmentPackets(Input.Format(), Stream, Plan.Workers, Start.MinPackets)
            : Start.MinPackets;
    std::vector<CodecContextPtr> Decoders;
    std::string Error;
    for (int I = 0; I < Plan.Workers; ++I) {
        Decoders.push_back(
            OpenVideoDecoder(Stream, Plan.Threads, Error, Input.Limits().MaxPixels));
        if (!Decoders.back())
            return false;
    }
    ReportPlan("cores " + std::to_string(Cores) + ", segmented, " +
               std::to_string(Plan.Workers) + " decoders of " + std::to_string(Plan.Threads) +
               " threads, " + std::to_string(Plan.Measurers) + " measuring threads, segments of " +
               std::to_string(MinPackets) + " packets or more");
    SegmentPipeline Pipeline(Stream, Out, std::move(Decoders), size_t(Plan.Workers) * 3,
                             Plan.Measurers);
    SegmentCutter Cutter(Stream->codecpar, Pipeline, MinPackets);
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
