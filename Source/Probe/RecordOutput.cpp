/*
 * Writes records and text through stdio and turns the first problem into a lasting stop. The
 * writing methods ask Stopped first and pass a failed call through WriteFailed to Stop; Report
 * hands the cause and the count to the run's result at the end.
 */
#include "RecordOutput.h"

#include "MemoryAllowance.h"

#include <cerrno>
#include <cstring>

bool RecordOutput::Write(const std::string& Record)
{
    if (Stopped())
        return false;
    // Skipped records count as written but not as unflushed, since nothing has entered the buffer.
    if (Skipping > 0) {
        --Skipping;
        ++WrittenCount;
        return true;
    }
    // Cleared because a short write need not set errno, and a stale value would be reported as the
    // cause.
    errno = 0;
    if (std::fwrite(Record.data(), 1, Record.size(), Output) != Record.size()) {
        WriteFailed(errno);
        return false;
    }
    ++WrittenCount;
    if (++Unflushed == 10)
        Flush();
    // The flush above may have stopped the run, so the state is asked again.
    return !Stopped();
}

void RecordOutput::WriteText(const std::string& Text)
{
    if (Stopped())
        return;
    errno = 0;
    if (std::fwrite(Text.data(), 1, Text.size(), Output) != Text.size())
        WriteFailed(errno);
}

void RecordOutput::Flush()
{
    if (Stopped())
        return;
    errno = 0;
    if (std::fflush(Output) != 0)
        WriteFailed(errno);
    Unflushed = 0;
}

void RecordOutput::Refuse(const std::string& Text)
{
    Stop(Text == OutOfMemoryText ? StatsRunResult::Stop::OutOfMemory
                                 : StatsRunResult::Stop::Unmeasurable,
         Text);
}

void RecordOutput::OutOfMemory()
{
    Stop(StatsRunResult::Stop::OutOfMemory, OutOfMemoryText);
}

void RecordOutput::Report(StatsRunResult& Result) const
{
    Result.Stopped = Why;
    Result.Reason = Reason;
    Result.FramesWritten = WrittenCount;
}

void RecordOutput::Stop(StatsRunResult::Stop Cause, const std::string& Text)
{
    // Later causes are dropped, as they often just follow from the first.
    if (Stopped())
        return;
    Why = Cause;
    Reason = Text;
    // Relaxed order publishes only the flag itself: a thread that sees it without holding the
    // run's lock must not go on to read Why or Reason.
    IsStopped.store(true, std::memory_order_relaxed);
}

void RecordOutput::WriteFailed(int Error)
{
    Stop(StatsRunResult::Stop::Output,
         "cannot write the output: " +
             std::string(Error ? std::strerror(Error) : "the output takes no more"));
}
