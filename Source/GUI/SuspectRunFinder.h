// The search for the suspect runs of the shown file while its records arrive. GUI thread
// only; the search itself runs on a worker thread over a copy of the values it reads.
#pragma once

#include "SuspectReport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class ffmpeg_Stats;

// Finds the runs at a calm pace while the records arrive: a search starts at most once per
// CalmInterval, or per four times as long as the last search took when that is longer (the
// search then takes at most a fifth of a core), and never while one runs; a final one
// always follows the last records.
class SuspectRunFinder : public QObject {
    Q_OBJECT

public:
    static constexpr int CalmInterval = 2000;  // ms between searches while measuring

    explicit SuspectRunFinder(QObject* Parent = nullptr);
    // Waits for a running search.
    ~SuspectRunFinder() override;

    // The records of Stats (not owned; it must outlive the finder or be dropped by Clear)
    // changed. Final: they are all there; the search starts as soon as none runs.
    void Update(const ffmpeg_Stats* Stats, bool Final);
    // Forgets the file: a running search's result is dropped, the list emptied.
    void Clear();

    const std::vector<SuspectRun>& Runs() const { return Found; }
    // The thresholds of the searches that start from now on; Refused: none starts (the
    // profile could not be used), the list stays empty.
    SuspectThresholds Thresholds;
    bool Refused = false;
    // The records the runs were found in; Complete once those of a final update.
    uint32_t SearchedCount = 0;
    bool Complete = false;

signals:
    // Runs() holds a new result.
    void RunsChanged();

private:
    void Start();
    void Finished();

    const ffmpeg_Stats* Stats = nullptr;
    bool Pending = false;       // records changed since the running search started
    bool PendingFinal = false;  // and they were the last
    bool RunningFinal = false;
    uint32_t RunningCount = 0;
    QElapsedTimer Started;  // when the last search started
    qint64 LastTook = 0;    // ms the last search took
    QTimer Later;           // starts the pending search once CalmInterval has passed
    // The search runs on a thread of its own over a copy of the values; it leaves its runs
    // in Result, under ResultLock, then raises Done, which Poll looks at on the GUI thread
    // (nothing of Qt's crosses between the threads).
    std::thread Worker;
    bool Running = false;  // GUI thread only: from Start until Finished
    std::mutex ResultLock;
    std::vector<SuspectRun> Result;
    std::atomic<bool> Done{false};
    QTimer Poll;
    static constexpr int PollInterval = 40;  // ms
    std::vector<SuspectRun> Found;
    int Generation = 0;  // raised by Clear: the result of an older search is dropped
    int RunningGeneration = 0;
};
