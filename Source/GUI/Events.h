// The events of the shown file: the suspect runs that ferrite-measure reports, found by the
// same rules (SuspectReport) over the records parsed so far, and the list that shows them
// beside the plots. GUI thread only; the search itself runs on a worker thread over a copy of
// the values it reads.
#pragma once

#include "SuspectReport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ffmpeg_Stats;
class QLabel;
class QTableWidget;

// The values the rules read of the records 0 .. ParsedCount - 1 (a record without a time, or
// one that is not a finite number, counts as none, as in ferrite-measure's report).
std::vector<FrameValues> EventValues(const ffmpeg_Stats& Stats);

// The runs of Values as ferrite-measure finds them: the suspect runs by Thresholds and the
// gaps in the records' times against FrameDuration (seconds, 0 when unknown; listed when GAP
// is on), sorted by first frame; the gaps alone also into Gaps when it is not null.
std::vector<SuspectRun> FindEvents(const std::vector<FrameValues>& Values, double FrameDuration,
                                   const SuspectThresholds& Thresholds,
                                   std::vector<SuspectRun>* Gaps);

// ferrite-measure's report (JSON, else CSV) of the runs in every record of Stats there is
// now, for the video named Video (its bytes): "measured", or "short" when the probe failed,
// fewer records than frames came or frames are missing between them (gaps in their times),
// its detail in ferrite-measure's words (ShortDetail.h) with where and why the probe
// stopped (ffmpeg_Stats::StopText). The runs are found by Origin's thresholds.
std::string EventsReport(const ffmpeg_Stats& Stats, const std::string& Video, bool Json,
                         const ReportOrigin& Origin);

// Finds the runs at a calm pace while the records arrive: a search starts at most once per
// CalmInterval, or per four times as long as the last search took when that is longer (the
// search then takes at most a fifth of a core), and never while one runs; a final one
// always follows the last records.
class EventFinder : public QObject {
    Q_OBJECT

public:
    static constexpr int CalmInterval = 2000;  // ms between searches while measuring

    explicit EventFinder(QObject* Parent = nullptr);
    // Waits for a running search.
    ~EventFinder() override;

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

// The list of runs: kind, first and last frame, their times and the peak, one row per run.
// Choosing a row (click or Enter) asks to go to the run's worst frame.
class EventsPanel : public QWidget {
    Q_OBJECT

public:
    explicit EventsPanel(QWidget* Parent = nullptr);

    void SetRuns(const std::vector<SuspectRun>& Runs, bool Complete);
    // Says above the list why it stays empty (a profile refused); empty Text: nothing.
    void SetRefusal(const QString& Text);

    QTableWidget* Table;
    QLabel* Refusal;

signals:
    void FrameChosen(int Frame);

private:
    std::vector<SuspectRun> Shown;
};
