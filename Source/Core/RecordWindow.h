// What the producers of an open file call on the window that shows it. The main window
// implements it; the core knows nothing else of the GUI.
#pragma once

class QString;

class RecordWindow {
public:
    // After a parsing pass: rebuild or refresh the panels and the progress line.
    virtual void Refresh() = 0;
    // The statistics are complete (or the text is exhausted).
    virtual void StatsFinished() = 0;
    // The basic information is known: reports a file without frames.
    virtual void CheckFrameCount() = 0;
    // A probe could not be started (missing or not runnable).
    virtual void ProbeFailed() = 0;
    // A word on where the statistics come from (a statistics file passed over or measured
    // again), for a few seconds.
    virtual void StatsNote(const QString& Text) { (void)Text; }

protected:
    ~RecordWindow() = default;
};
