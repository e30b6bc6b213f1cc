/*
 * Runs the suspect-run search off the GUI thread and paces it. Update notes that records changed,
 * then starts a search, arms Later or leaves the request pending. Start copies the values and
 * launches the worker; Poll sees Done and calls Finished, which publishes the runs and serves a
 * pending request. Clear abandons a running search through Generation instead of waiting for it.
 */
#include "SuspectRunFinder.h"

#include "SuspectRuns.h"
#include "ffmpeg_Stats.h"

#include <algorithm>

SuspectRunFinder::SuspectRunFinder(QObject* Parent) : QObject(Parent)
{
    Later.setSingleShot(true);
    connect(&Later, &QTimer::timeout, this, [this] {
        if (Pending && !Running)
            Start();
    });
    Poll.setInterval(PollInterval);
    connect(&Poll, &QTimer::timeout, this, [this] {
        if (Done.load(std::memory_order_acquire))
            Finished();
    });
}

SuspectRunFinder::~SuspectRunFinder()
{
    // Destroying a joinable std::thread ends the program, and the worker writes to Result and
    // Done, which are members of this object.
    if (Worker.joinable())
        Worker.join();
}

void SuspectRunFinder::Update(const ffmpeg_Stats* Stats_, bool Final)
{
    if (Refused)
        return;
    Stats = Stats_;
    Pending = true;
    // Sticky until Start or Clear resets it, so a later update that is not final cannot cancel a
    // final one still waiting.
    PendingFinal = PendingFinal || Final;
    if (Running || !Stats)
        return;
    // Counted from the last start: with LastTook 700 the gap is max(2000, 2800) = 2800 ms, so an
    // update 1000 ms in arms Later for 1800 ms.
    const qint64 Gap = std::max<qint64>(CalmInterval, 4 * LastTook);
    const qint64 Since = Started.isValid() ? Started.elapsed() : Gap;
    if (PendingFinal || Since >= Gap) {
        Later.stop();
        Start();
    } else if (!Later.isActive()) {
        Later.start(int(Gap - Since));
    }
}

void SuspectRunFinder::Clear()
{
    ++Generation;
    Stats = nullptr;
    Pending = PendingFinal = false;
    Later.stop();
    Started.invalidate();
    LastTook = 0;
    Found.clear();
    SearchedCount = 0;
    Complete = false;
    emit RunsChanged();
}

void SuspectRunFinder::Start()
{
    if (!Stats)
        return;
    // The values are copied here, on the GUI thread, between parsing passes; the worker
    // reads only its copy.
    std::vector<FrameValues> Values = SuspectRunValues(*Stats);
    AudioSeries Audio = SuspectRunAudio(*Stats);
    const double FrameDuration = Stats->FrameDuration;
    const SuspectThresholds Using = Thresholds;
    RunningCount = uint32_t(Values.size());
    RunningFinal = PendingFinal;
    RunningGeneration = Generation;
    Pending = PendingFinal = false;
    Started.start();
    Running = true;
    Done.store(false, std::memory_order_relaxed);
    Worker = std::thread(
        [this, FrameDuration, Using, Values = std::move(Values), Audio = std::move(Audio)] {
            std::vector<SuspectRun> Runs = FindSuspectRuns(Values, FrameDuration, Using, nullptr,
                                                           Audio.Empty() ? nullptr : &Audio);
            {
                const std::lock_guard<std::mutex> Hold(ResultLock);
                Result = std::move(Runs);
            }
            Done.store(true, std::memory_order_release);
        });
    Poll.start();
}

void SuspectRunFinder::Finished()
{
    Poll.stop();
    // Start assigns a new thread to Worker, which must not be joinable by then.
    Worker.join();
    LastTook = Started.elapsed();
    Running = false;
    std::vector<SuspectRun> Runs;
    {
        const std::lock_guard<std::mutex> Hold(ResultLock);
        Runs = std::move(Result);
    }
    if (RunningGeneration == Generation) {
        Found = std::move(Runs);
        SearchedCount = RunningCount;
        Complete = RunningFinal;
        emit RunsChanged();
    }
    if (Pending && Stats)
        Update(Stats, PendingFinal);
}
