// The command line of ferrite-measure.
#pragma once

#include "SuspectReport.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct BatchOptions {
    std::vector<std::string> Paths;
    std::vector<std::string> Extensions;  // lower case, without the dot
    int Jobs = 0;                         // 0: from the machine's cores
    int Threads = 0;                      // per file; 0: the cores shared among the jobs
    bool Force = false;
    bool Help = false;
    bool Version = false;
    bool Quiet = false;          // no progress, no line per file, no library messages
    bool Verbose = false;        // the libraries' warnings too
    std::string ReportFile;      // empty: table only
    std::string OutputFolder;    // empty: each statistics file beside its video
    std::string FilesFrom;       // a file of more names ("-": standard input); empty: none
    bool NullSeparated = false;  // its names end with a NUL byte, not a line feed
    bool ShowProfile = false;    // print the thresholds as a profile file and end
    std::string ProfilePath;     // the profile read (--profile, else the default path); empty: none
    SuspectThresholds Thresholds;  // the profile's, then those of the command line
    int SuspectsStatus = 0;  // the exit status of a run without failure when some have suspects
};

// Nullopt with a message in Error for a bad command line, or a profile that cannot be read or
// is not a good one.
std::optional<BatchOptions> ParseBatchOptions(const std::vector<std::string>& Arguments,
                                              std::string& Error);

extern const char* const BatchUsage;

// Adds to Names the names read from In, each ended by a line feed or, NullSeparated, by a NUL
// byte (the last may lack it); empty names are passed over, every other byte is kept. False
// when reading fails.
bool ReadNameList(std::FILE* In, bool NullSeparated, std::vector<std::string>& Names);
