// The hidden temporary files the statistics files and their companions are written through,
// and their removal after an interrupted run. A temporary file is named
// ".NAME.ferrite.csv.part-HOST-PID-XXXXXX" beside the statistics file NAME.ferrite.csv
// (".NAME.ferrite.json.part-..." beside its companion): HOST is this machine's name (letters,
// digits, '_' and '.'), PID the writing process.
#pragma once

#include <string>

// The mkstemp template of the temporary file of Target (a statistics file or a companion).
std::string TemporaryTemplate(const std::string& Target);

// Holds Path as a temporary file being written, for RemoveLiveTemporaries; the slot to
// release (-1 when none was free: at most 1024 at once, the bound of -j). Release after the
// file is renamed or removed: a signal in between then removes a name that is gone.
int HoldLive(const std::string& Path);
void ReleaseLive(int Slot);

// Creates the temporary file of Target, readable as the umask allows, and holds it live; its
// descriptor (-1 with errno when it could not be made), its name in Temporary and its slot.
int CreateTemporary(const std::string& Target, std::string& Temporary, int& Slot);

// Writes Text into a new temporary file of Target, synced and closed, held live; false with
// Error (the file then removed and released).
bool WriteTemporary(const std::string& Target, const std::string& Text, std::string& Temporary,
                    int& Slot, std::string& Error);

// Links From at To (link(2), atomic on a shared file system too) and holds To live, with the
// signals that remove the live files blocked in between, so that a signal never leaves To
// behind; false with errno when the link failed (EEXIST: To is there), else Slot is the slot
// to release (HoldLive). A link that NFS reports failed after it was made (From then has two
// links) is made.
bool LinkLive(const std::string& From, const std::string& To, int& Slot);

// This machine's name as it goes into the names of temporary files and into locks: letters,
// digits, '_' and '.'.
const std::string& HostTag();

// Removes the temporary files being written; async-signal-safe, for a signal handler.
void RemoveLiveTemporaries();

// Removes in Folder the temporary files that killed runs left: not written to for
// StaleMinutes, or made on this machine by a process that no longer runs. A live writer adds
// to its file every few frames, so it is never that old; a writer on another machine is
// left alone while it writes. The number removed.
constexpr int StaleMinutes = 15;
int RemoveStaleTemporaries(const std::string& Folder);
