// The records' way to the output of a run: every write and flush checked, the first failure
// (or the first frame that cannot be measured) kept, and nothing written after it. Used by
// the writing thread of the moment under the run's lock; Stopped may be asked from any thread.
#pragma once

#include "StatsRun.h"

#include <atomic>
#include <cstdio>
#include <string>

class RecordOutput {
public:
    explicit RecordOutput(std::FILE* Out) : Output(Out) {}

    // Writes one record; flushes every 10 records so that a reader sees progress. False, and
    // nothing written, once the run is stopped.
    bool Write(const std::string& Record);
    // Writes Text, which is no record (the sound's summary after the last one); nothing once
    // the run is stopped.
    void WriteText(const std::string& Text);
    // Flushes what Write left unflushed.
    void Flush();
    // Counts the next Count records as written without writing them: a run that goes on
    // from records an earlier run wrote.
    void SkipFirst(long long Count) { Skipping = Count; }
    // Stops the run at a frame that cannot be measured; a Reason of OutOfMemoryText stops it
    // for want of memory.
    void Refuse(const std::string& Reason);
    // Stops the run for want of memory.
    void OutOfMemory();

    bool Stopped() const { return IsStopped.load(std::memory_order_relaxed); }
    long long Written() const { return WrittenCount; }
    // The stop and the count into Result.
    void Report(StatsRunResult& Result) const;

private:
    void Stop(StatsRunResult::Stop Why, const std::string& Reason);
    void WriteFailed(int Error);

    std::FILE* Output;
    int Unflushed = 0;
    long long WrittenCount = 0;
    long long Skipping = 0;
    StatsRunResult::Stop Why = StatsRunResult::Stop::None;
    std::string Reason;
    std::atomic<bool> IsStopped{false};
};
