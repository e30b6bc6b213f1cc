// The command line of ferrite-measure.
#pragma once

#include "SuspectReport.h"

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
    bool Quiet = false;       // no progress, no line per file, no library messages
    bool Verbose = false;     // the libraries' warnings too
    std::string ReportFile;   // empty: table only
    std::string OutputFolder; // empty: each statistics file beside its video
    SuspectThresholds Thresholds;
};

// Nullopt with a message in Error for a bad command line.
std::optional<BatchOptions> ParseBatchOptions(const std::vector<std::string>& Arguments,
                                              std::string& Error);

extern const char* const BatchUsage;
