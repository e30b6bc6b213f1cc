// The lock that tells other runs of ferrite-measure, on this machine or on another over a
// shared file system, that a video is being measured, so that runs started on the same
// folder share the work. It is NAME.ferrite.lock beside the statistics file NAME.ferrite.csv,
// made whole by linking a temporary file to its name (atomic over NFS too), holding the
// machine, the process and the time it was taken:
//
//     ferrite-measure lock
//     host NAME
//     pid 1234
//     started 2025-01-31T21:03:05Z
//
// A run refreshes the time stamp of every lock it holds each RefreshSeconds (LockRefresher),
// removes them when it ends, and a signal that removes its temporary files removes them too.
// A lock whose run is dead is taken over: one of this machine whose process no longer runs,
// and any not refreshed for StaleMinutes (TemporaryFiles.h; a run on another machine that
// was killed, a process number used again). Taking over moves the lock aside first and
// removes only the very file judged dead, so that two runs taking over the same lock leave
// it to one of them.
//
// Threads: a MeasureLock is used by one thread; the refresher touches the locks of all.
#pragma once

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/types.h>

constexpr int RefreshSeconds = 60;

class MeasureLock {
public:
    enum class State { Taken, Held, Failed };

    MeasureLock() = default;
    MeasureLock(const MeasureLock&) = delete;
    MeasureLock& operator=(const MeasureLock&) = delete;
    ~MeasureLock() { Release(); }

    // Takes the lock of the statistics file StatsPath. Held: another live run holds it, and
    // Holder says which ("host vm2, process 1234, since 2025-01-31T21:03:05Z"). Failed: no
    // lock can be made there (a read-only folder, a file system without links); Holder says
    // why.
    State Take(const std::string& StatsPath, std::string& Holder);

    // Gives the lock up: removes it when it is still this one.
    void Release();

private:
    std::string Path;
    int Slot = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
};

// The lock of the statistics file StatsPath: NAME.ferrite.lock for NAME.ferrite.csv.
std::string LockPath(const std::string& StatsPath);

// Whether a lock with Text, last refreshed at Refreshed, belongs to a dead run, judged at Now
// on the machine Host: its process is of Host and no longer runs, or it was not refreshed
// for StaleMinutes (an unreadable lock too).
bool LockIsStale(const std::string& Text, time_t Refreshed, time_t Now, const std::string& Host);

// Keeps the locks held in this process fresh: Run touches each every RefreshSeconds on the
// calling thread until Finish is called, from any thread.
class LockRefresher {
public:
    void Run();
    void Finish();

private:
    std::mutex Lock;
    std::condition_variable Wake;
    bool Finished = false;
};
