#include "MeasuringPool.h"

namespace {

// The buffer that identifies a frame's picture: the next frame's previous picture is a
// reference to the same buffer.
const void* BufferOf(const AVFrame* Frame)
{
    return Frame && Frame->buf[0] ? Frame->buf[0]->buffer : nullptr;
}

}  // namespace

MeasuringPool::MeasuringPool(std::mutex& L, const OrderedWriter& O, int Count, size_t Room,
                             std::function<void()> WhenMeasured)
    : Lock(L), Output(O), Capacity(Room), Measured(std::move(WhenMeasured))
{
    for (int I = 0; I < Count; ++I)
        Slots.push_back(std::make_unique<Slot>());
    for (const std::unique_ptr<Slot>& S : Slots)
        Threads.emplace_back([this, Me = S.get()] { Work(*Me); });
}

MeasuringPool::~MeasuringPool()
{
    Finish();
}

void MeasuringPool::Queue(MeasuredFrame& Frame, bool First)
{
    if (First)
        Waiting.push_front({&Frame, true});
    else
        Waiting.push_back({&Frame, false});
    WakeFor(Frame);
}

void MeasuringPool::WaitForRoom(std::unique_lock<std::mutex>& Guard)
{
    QueueRoom.wait(Guard, [this] { return Waiting.size() < Capacity || Output.Stopped(); });
}

void MeasuringPool::Finish()
{
    {
        std::lock_guard<std::mutex> Guard(Lock);
        if (Closing)
            return;
        Closing = true;
        WakeEvery();
    }
    for (std::thread& T : Threads)
        T.join();
    std::lock_guard<std::mutex> Guard(Lock);
    Measured();  // may queue a frame the writer waits for
    FrameMeasurer Measurer;
    while (!Waiting.empty()) {
        MeasuredFrame& Frame = *Waiting.front().Frame;
        Waiting.pop_front();
        Measure(Frame, Measurer);
        Frame.Measured = true;
        Measured();
    }
}

// After a stop, the queued frames are let go unmeasured.
void MeasuringPool::Work(Slot& Me)
{
    FrameMeasurer Measurer;
    std::unique_lock<std::mutex> Guard(Lock);
    while (true) {
        if (Waiting.empty() && Closing)
            return;
        const auto Chosen = Waiting.empty() ? Waiting.end() : Choose(Me, Measurer);
        if (Chosen == Waiting.end()) {
            Me.Idle = true;
            Me.Wake.wait(Guard, [&Me] { return !Me.Idle; });
            continue;
        }
        MeasuredFrame& Frame = *Chosen->Frame;
        Waiting.erase(Chosen);
        QueueRoom.notify_one();
        Me.Measuring = BufferOf(Frame.Current.get());
        Guard.unlock();
        Measure(Frame, Measurer);
        Guard.lock();
        Me.Last = Me.Measuring;
        Me.Measuring = nullptr;
        Frame.Measured = true;
        if (Waiting.empty() && Closing)  // the others may wait for frames reserved here
            WakeEvery();
        Measured();
    }
}

void MeasuringPool::Measure(MeasuredFrame& Frame, FrameMeasurer& Measurer)
{
    if (!Output.Stopped()) {  // else the record would not be written
        MeasureFrame(Frame, Measurer, Output.Extra());
        return;
    }
    Frame.Current.reset();
    Frame.Previous.reset();
}

// End when every queued frame is reserved for another thread. Under Lock, with frames queued.
std::deque<MeasuringPool::Queued>::iterator MeasuringPool::Choose(const Slot& Me,
                                                                  const FrameMeasurer& Measurer)
{
    if (Waiting.front().First)
        return Waiting.begin();
    for (auto It = Waiting.begin(); It != Waiting.end(); ++It)
        if (Measurer.Follows(It->Frame->Previous.get()))
            return It;
    for (auto It = Waiting.begin(); It != Waiting.end(); ++It)
        if (!Reserved(*It->Frame, Me))
            return It;
    return Waiting.end();
}

// True when another thread is measuring the frame's previous frame: the frame is left to that
// thread, which then converts and reduces no picture twice. Under Lock.
bool MeasuringPool::Reserved(const MeasuredFrame& Frame, const Slot& Me) const
{
    const void* Before = BufferOf(Frame.Previous.get());
    if (!Before || Output.Stopped())
        return false;
    for (const std::unique_ptr<Slot>& S : Slots)
        if (S.get() != &Me && S->Measuring == Before)
            return true;
    return false;
}

// Wakes an idle thread for a queued frame: the one that measured the frame's previous frame,
// else any; none while the frame is reserved for a busy one. With none idle, the frame waits
// for the next thread to finish its frame. Under Lock.
void MeasuringPool::WakeFor(const MeasuredFrame& Frame)
{
    const void* Wanted = BufferOf(Frame.Previous.get());
    for (const std::unique_ptr<Slot>& S : Slots)
        if (Wanted && S->Measuring == Wanted)
            return;
    Slot* Chosen = nullptr;
    for (const std::unique_ptr<Slot>& S : Slots) {
        if (!S->Idle)
            continue;
        if (!Chosen)
            Chosen = S.get();
        if (Wanted && S->Last == Wanted) {
            Chosen = S.get();
            break;
        }
    }
    if (Chosen) {
        Chosen->Idle = false;
        Chosen->Wake.notify_one();
    }
}

// Under Lock.
void MeasuringPool::WakeEvery()
{
    for (const std::unique_ptr<Slot>& S : Slots) {
        S->Idle = false;
        S->Wake.notify_one();
    }
}
