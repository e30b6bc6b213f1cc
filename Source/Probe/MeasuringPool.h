// The measuring threads of both ways of RunStats. Frames queued here are measured, each with
// the frame before it, by a fixed set of threads with a FrameMeasurer each, in any order; the
// run's OrderedWriter puts the records back in frame order. Every call but Finish is made
// under the run's lock, which the pool shares, and the pool calls the run back under it each
// time a frame is measured, so that the run writes what became writable. Once the run has
// stopped, queued frames are let go unmeasured.
//
// A measuring thread takes, in turn: a frame queued first (a frame the writer waits for);
// the frame after the one it measured last, when queued, since its converted and reduced
// picture of that one stands for the previous picture (a deep frame is then converted and
// reduced once); else the oldest frame whose previous frame no other thread is measuring.
#pragma once

#include "FrameMeasurer.h"
#include "OrderedWriter.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class MeasuringPool {
public:
    // Threads measuring threads; at most Capacity frames wait for one (see WaitForRoom).
    // Measured is the run's callback, made under Lock after each frame is marked Measured.
    MeasuringPool(std::mutex& Lock, const OrderedWriter& Output, int Threads, size_t Capacity,
                  std::function<void()> Measured);
    ~MeasuringPool();

    MeasuringPool(const MeasuringPool&) = delete;
    MeasuringPool& operator=(const MeasuringPool&) = delete;

    // Queues Frame, which stays in place until it is marked Measured; First puts it ahead of
    // every other. Under Lock.
    void Queue(MeasuredFrame& Frame, bool First = false);
    // Waits while Capacity frames are queued, until one is taken or the run stops.
    void WaitForRoom(std::unique_lock<std::mutex>& Guard);
    // Wakes whoever waits for room, once the run has stopped. Under Lock.
    void WakeOnStop() { QueueRoom.notify_all(); }

    // No frame will be queued but by the run's callback: the threads measure what is queued
    // and end; the frames the callback queues after the last one ended are measured on the
    // calling thread. Not under Lock.
    void Finish();

private:
    // A measuring thread's place, guarded by Lock. It waits on its own condition, so that a
    // queued frame wakes the thread that measured the frame before it.
    struct Slot {
        std::condition_variable Wake;
        bool Idle = false;                // waiting on Wake; cleared by whoever wakes it
        const void* Last = nullptr;       // the picture buffer of the frame it measured last
        const void* Measuring = nullptr;  // that of the frame it is measuring, while it does
    };
    struct Queued {
        MeasuredFrame* Frame;
        bool First;
    };

    void Work(Slot& Me);
    std::deque<Queued>::iterator Choose(const Slot& Me, const FrameMeasurer& Measurer);
    bool Reserved(const MeasuredFrame& Frame, const Slot& Me) const;
    void WakeFor(const MeasuredFrame& Frame);
    void WakeEvery();
    void Measure(MeasuredFrame& Frame, FrameMeasurer& Measurer);

    std::mutex& Lock;
    const OrderedWriter& Output;
    const size_t Capacity;
    const std::function<void()> Measured;

    // Guarded by Lock.
    std::deque<Queued> Waiting;
    std::condition_variable QueueRoom;         // a queued frame has been taken, or the run stopped
    std::vector<std::unique_ptr<Slot>> Slots;  // one per measuring thread
    bool Closing = false;                      // Finish was called
    bool Finished = false;

    std::vector<std::thread> Threads;  // last: they start once everything above is built
};
