// The cores a run of ferrite-measure spends, shared by the files it measures at once: each
// file's run takes its share when it starts and gives it back when it ends, so that the
// files started later, and at the end of the run the last ones, get the cores of those that
// finished.
//
// Threads: every member is safe from any thread.
#pragma once

#include <mutex>

class ThreadBudget {
public:
    // Total cores (at least 1), spent by at most Slots files at once (at least 1).
    ThreadBudget(int Total, int Slots);

    // The cores of a file that starts now, with Waiting files still to start after it: the
    // free cores shared among this file and those that will start beside it in the slots
    // free now, at least one.
    int Take(int Waiting);

    // Gives back the cores a file took.
    void Give(int Cores);

    int Free() const;

private:
    mutable std::mutex Lock;
    const int Slots;
    int FreeCores;
    int Running = 0;
};
