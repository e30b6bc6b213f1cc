/*
 * Runs the probe on a clip in a test's folder and turns its CSV text into values the tests can
 * compare. Output of ProbeFrames goes through ParseRecords, and Stat then reads numbers from a
 * record, by an index that StatIndexOf can look up. Printed puts such a number into the text form
 * of the tags from SignalstatsOf.
 */
#include "ProbeOutput.h"

#include "FilterNameEscape.h"

#include "FrameStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

double Stat(const std::vector<std::string>& Record, int Index)
{
    // HEAD, index 23, is field 44, the last of 45.
    return std::stod(Record[21 + Index]);
}

int StatIndexOf(const std::string& Name)
{
    // An unknown name yields StatCount, which is no valid index for Stat.
    return int(
        std::find_if(StatNames, StatNames + StatCount, [&](const char* N) { return Name == N; }) -
        StatNames);
}

std::string Printed(double Value)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "%g", Value);
    return Text;
}

int Percentile95(std::string Samples)
{
    // Plain char may be signed, which would sort 128-255 below 0.
    std::sort(Samples.begin(), Samples.end(),
              [](char A, char B) { return uint8_t(A) < uint8_t(B); });
    // 30 samples give 28.5, rounded to 28, so the result is element 27 of the sorted samples.
    const long K = std::lrint(double(Samples.size()) * 95 / 100.);
    return uint8_t(Samples[size_t(std::max(K, 1L)) - 1]);
}

std::string FirstValue(const std::string& Output, const std::string& Key)
{
    const std::string Needle = Key + "=";
    const size_t At = Output.find(Needle);
    if (At == std::string::npos)
        return {};
    const size_t Start = At + Needle.size();
    const size_t End = Output.find('\n', Start);
    // A value with no line feed after it counts as absent.
    if (End == std::string::npos)
        return {};
    return Output.substr(Start, End - Start);
}

ProcessResult ProbeBasicInfo(const std::string& Folder, const std::string& Name)
{
    return RunProcess(ProbePath, {"-show_format", "-show_streams", Name}, Folder);
}

std::vector<std::string> FramesArguments(const std::string& Name)
{
    // The name sits inside a filter graph, where an unescaped comma would end it.
    return {"-f",
            "lavfi",
            "movie=" + EscapeFilterName(Name) + ",values=stat=tout|vrep|rang|head",
            "-show_frames",
            "-of",
            "csv"};
}

ProcessResult ProbeFrames(const std::string& Folder, const std::string& Name)
{
    return RunProcess(ProbePath, FramesArguments(Name), Folder);
}

std::vector<std::vector<std::string>> ParseRecords(const std::string& Output)
{
    std::vector<std::vector<std::string>> Records;
    // No output means no records, and back() needs a non-empty string.
    if (Output.empty())
        return Records;
    EXPECT_EQ(Output.back(), '\n');
    std::vector<std::string> Lines = SplitText(Output, '\n');
    // What follows the last line feed is not a record.
    Lines.pop_back();
    for (const std::string& Line : Lines) {
        Records.push_back(SplitText(Line, ','));
        EXPECT_EQ(Records.back().size(), 45u) << Line;
        EXPECT_EQ(Records.back()[0], "frame");
        EXPECT_EQ(Records.back()[1], "video");
    }
    return Records;
}

std::vector<std::map<std::string, std::string>> SignalstatsOf(const std::string& Folder,
                                                              const std::string& Name)
{
    return FrameTagsOf(Folder,
                       "movie=" + EscapeFilterName(Name) + ",signalstats=stat=tout+vrep+brng",
                       "signalstats.");
}
