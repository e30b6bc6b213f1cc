// The hidden temporary files the statistics files are written through, and their removal
// after an interrupted run. A temporary file is named ".NAME.ferrite.csv.part-HOST-PID-XXXXXX"
// beside the statistics file NAME.ferrite.csv: HOST is this machine's name (letters, digits,
// '_' and '.'), PID the writing process.
#pragma once

#include <string>

// The mkstemp template of the temporary file of StatsPath.
std::string TemporaryTemplate(const std::string& StatsPath);

// Holds Path as a temporary file being written, for RemoveLiveTemporaries; the slot to
// release (-1 when none was free: at most 1024 at once, the bound of -j). Release after the
// file is renamed or removed: a signal in between then removes a name that is gone.
int HoldLive(const std::string& Path);
void ReleaseLive(int Slot);

// Removes the temporary files being written; async-signal-safe, for a signal handler.
void RemoveLiveTemporaries();

// Removes in Folder the temporary files that killed runs left: not written to for
// StaleMinutes, or made on this machine by a process that no longer runs. A live writer adds
// to its file every few frames, so it is never that old; a writer on another machine is
// left alone while it writes. The number removed.
constexpr int StaleMinutes = 15;
int RemoveStaleTemporaries(const std::string& Folder);
