// Finding the videos of a collection and measuring one of them into its statistics file.
#pragma once

#include "AudioMeasures.h"
#include "SuspectReport.h"

#include <atomic>
#include <string>
#include <vector>

// A file named on the command line or found under a folder named.
struct FoundFile {
    enum Kind { Video, Ignored, Failed };
    Kind What = Video;
    std::string Path;       // as named, or the folder named joined with the path below it
    std::string StatsPath;  // where its statistics file is (or goes)
    std::string Note;       // Ignored or Failed: why
    bool Named = false;     // named itself, not found under a folder
};

// The files named in Paths, and those under the folders named (recursively, sorted by name)
// whose suffix is one of Extensions (lower case, compared without case). Each statistics
// file lies beside its video or, with an OutputFolder, under it at the video's absolute
// path (OutputFolder/srv/tapes/a.mkv.ferrite.csv for /srv/tapes/a.mkv). AppleDouble files ("._"
// names) and a file reached again (the same device and inode: a duplicate name, a symbolic link)
// are Ignored; a name that is neither a regular file nor a folder, a folder without any video, and
// a video whose statistics file would be another's are Failed.
std::vector<FoundFile> FindVideos(const std::vector<std::string>& Paths,
                                  const std::vector<std::string>& Extensions,
                                  const std::string& OutputFolder = {});

// The number of records in a statistics file (StatsFile.h); -1 when it is missing, is not a
// regular file or is not a statistics file.
long long CountStatsRecords(const std::string& StatsPath);

// The frames of a statistics file; false with Error when it cannot be read or is not a
// statistics file.
bool ReadStatsValues(const std::string& StatsPath, std::vector<FrameValues>& Frames,
                     std::string& Error);

// Adds to Frames, the frames of the statistics file StatsPath, the values of its measures file
// (MeasuresFile.h) when its companion lists that file and it has a row for every frame; false,
// Frames unchanged, otherwise. With Audio, the sound's measures of the same file too
// (ListedMeasures.h), left empty when it holds none or not a row for every frame. Ask it only
// of a statistics file taken for its video.
bool ReadMeasuresValues(const std::string& StatsPath, std::vector<FrameValues>& Frames,
                        AudioSeries* Audio = nullptr);

// The audio streams of Video, opened as the measuring opens it (no decoder); -1 when it cannot
// be opened.
int CountAudioStreams(const std::string& Video);

struct MeasureResult {
    // Left: another run measures it (MeasureLock.h); neither measured nor failed here.
    enum Kind { Measured, Skipped, Short, Failed, Ignored, Left };
    Kind Status = Failed;
    std::string Reason;             // why it failed, was ignored or is short; a note otherwise
    long long Frames = 0;           // records in the statistics file
    long long Counted = 0;          // frames the container holds, counted before measuring
    double Declared = -1;           // seconds of video the container declares; -1 when it declares
                                    // none or the frames were counted from an index
    bool DeclaredInFrames = false;  // Declared counts whole frames (an AVI header, an MXF
                                    // track), exact to the frame
    double FrameDuration = 0;       // seconds, from the stream's frame rate; 0 when unknown
    bool ReadError = false;         // the file ended with a read error
    bool Truncated = false;         // the file ends inside an element of its container (Matroska)
    bool Changed = false;           // the video's size or time stamp changed while it was measured
};

struct MeasureSettings {
    bool Force = false;
    int Threads = 1;  // the cores the file's decoding and measuring may use
    // Threads bounds the file's threads (--threads): one decoder of about half of them, the
    // rest measure (ShareThreads); else the probe chooses its threads for that many cores.
    bool Bounded = false;
    int MemoryShares = 1;  // files measured side by side, sharing an address space limit
};

// Measures Video and writes its statistics file through a hidden temporary file in the same
// folder, renamed into place. Skips a video whose statistics file is complete and newer,
// and never replaces a statistics file by one with fewer records, unless Force.
// FramesDone counts the records as they are made; Expected receives the frame count.
MeasureResult MeasureVideo(const FoundFile& Video, const MeasureSettings& Settings,
                           std::atomic<long long>& FramesDone, std::atomic<long long>& Expected);

// Turns a measured or skipped result Short when its frames end before what the container
// declares (by more than a second and three frames), or fewer were measured than counted, or
// the file ended with a read error; says what against what in Reason. More frames than
// counted is not short: a note says the file grew while it was measured (when Changed) or
// that the count was wrong. Truncated is short too, and so are frames lost inside the file
// (Gaps, from FindGaps): the detail says the seconds missing and where.
void CheckLength(MeasureResult& Result, const std::vector<FrameValues>& Frames,
                 const std::vector<SuspectRun>& Gaps);

// The decoding and measuring threads of one file for a bound of Threads.
struct ThreadShare {
    int Decoder, Measuring;
};
ThreadShare ShareThreads(int Threads);
