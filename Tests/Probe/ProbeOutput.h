// Reading what the probes print, for the tests that run them.
#pragma once

#include "FfmpegReference.h"
#include "ProcessRunner.h"

#include <map>
#include <string>
#include <vector>

// Our probe, as built.
inline const std::string ProbePath = FERRITE_PROBE;

// The text after the first "Key=" up to the next line feed, as the application reads it.
std::string FirstValue(const std::string& Output, const std::string& Key);

// Statistic Index (0 for YMIN ... 23 for HEAD) of a record split into its fields, and the
// index of a statistic's name.
double Stat(const std::vector<std::string>& Record, int Index);
int StatIndexOf(const std::string& Name);

// A value as signalstats prints it ("%g").
std::string Printed(double Value);

// The k-th smallest of the 8-bit Samples, k = N * 95 / 100 rounded to nearest with a half to
// even, found by sorting: an independent reference for the 95th percentile.
int Percentile95(std::string Samples);

// The arguments of the probe's frames run on the file Name of the working folder.
std::vector<std::string> FramesArguments(const std::string& Name);

// Our probe's two invocations on Name in Folder.
ProcessResult ProbeBasicInfo(const std::string& Folder, const std::string& Name);
ProcessResult ProbeFrames(const std::string& Folder, const std::string& Name);

// The records of a frames run, each split into its fields; fails the test on a line that
// is not 45 fields ending with a line feed.
std::vector<std::vector<std::string>> ParseRecords(const std::string& Output);

// Per frame, the tags Debian's ffprobe prints for signalstats with TOUT, VREP and BRNG
// ("YMIN" -> "16", ...); empty when it failed.
std::vector<std::map<std::string, std::string>> SignalstatsOf(const std::string& Folder,
                                                              const std::string& Name);
