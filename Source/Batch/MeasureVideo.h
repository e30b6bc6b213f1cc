// Finding the videos of a collection and measuring one of them into its statistics file.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// The videos named in Paths, and those under the folders named (recursively, sorted by
// name), whose suffix is one of Extensions (lower case, compared without case). Names that
// are neither a file nor a folder go to Missing.
std::vector<std::string> FindVideos(const std::vector<std::string>& Paths,
                                    const std::vector<std::string>& Extensions,
                                    std::vector<std::string>& Missing);

// The number of frame records in a statistics file (FrameRecord.h); -1 when it is missing or
// does not start with the header line.
long long CountStatsRecords(const std::string& StatsPath);

struct MeasureResult {
    enum Kind { Measured, Skipped, Failed };
    Kind Status = Failed;
    std::string Reason;      // why it failed, or a warning for a measured file
    long long Frames = 0;    // records in the statistics file
};

// Measures Video and writes Video + StatsFileSuffix through a temporary file in the same
// folder, renamed into place. Skips a video whose statistics file is complete and newer,
// and never replaces a statistics file by one with fewer records, unless Force.
// FramesDone counts the records as they are made; Expected receives the frame count.
MeasureResult MeasureVideo(const std::string& Video, bool Force, int Threads,
                           std::atomic<long long>& FramesDone, std::atomic<long long>& Expected);
