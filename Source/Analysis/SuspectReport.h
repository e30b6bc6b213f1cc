// The suspect frames of a statistics file: runs of frames where a measurement points at a
// fault of the tape or the transfer.
#pragma once

#include "AudioMeasures.h"
#include "StatsFile.h"
#include "SuspectProfile.h"

#include <string>
#include <vector>

// The measurements of one frame that the report reads.
struct FrameValues {
    double Time = -1;  // seconds; negative when the record gives none
    double Ylow = 0, Yavg = 0, Yhigh = 0;
    double Ydif = 0, Ydif1 = 0, Ydif2 = 0, Tout = 0, Vrep = 0, Brng = 0, Head = 0;
    // The container's interlaced_frame and top_field_first (0 or 1; -1 when not given).
    int Interlaced = -1, TopFieldFirst = -1;
    // From the measures file (MeasuresFile.h): JITMAX, GAMUT, FORDER (FieldOrderCode) and
    // FREPEAT (FieldRepeatCode). HasMeasures is false for a file measured without one: the
    // kinds of those measures are then not judged (MeasuredKinds).
    bool HasMeasures = false;
    double JitMax = 0, Gamut = 0;
    int FieldOrder = 0, FieldRepeat = 0;
};

// The kinds judged from the measures file, in SuspectKinds order.
extern const char* const MeasuredKinds[4];  // JITTER, GAMUT, FIELDS, REPEAT

// The words of a report's detail for a file whose frames have no measures: which kinds were
// not judged and why. Empty when every frame has its measures (or there is no frame).
std::string NotJudgedText(const std::vector<FrameValues>& Frames);

struct SuspectRun {
    // "BRNG", "TOUT", "YDIF", "YDIF1/YDIF2", "VREP", "HEAD", "FREEZE", "BLACK", "JITTER",
    // "GAMUT", "FIELDS", "REPEAT" and "GAP" (FrameGaps.h); the sound's "SILENCE", "CLIPPING",
    // "CHANNEL", "PHASE" and "AUDIO-END" (AudioSuspects.h)
    std::string Kind;
    // The sound's runs: the channels they are about, "A2", or "A1/A2" for a pair or a stream;
    // empty for the picture's.
    std::string Channels;
    long long First = 0, Last = 0;  // frame numbers, from 0
    double FirstTime = -1, LastTime = -1;
    double Peak = 0;          // FREEZE: the lowest YDIF; BLACK: the lowest YAVG
    long long PeakFrame = 0;  // the first frame of the run holding Peak
    // The video's own timecode of the first and last frame (HH:MM:SS:FF, ';' before the
    // frames when drop-frame); empty when the video carries none.
    std::string FirstTimecode, LastTimecode;
};

// One file of the run: its state and, when it was measured, its suspect runs.
struct FileReport {
    std::string Video;
    std::vector<SuspectRun> Runs;
    // "measured", "skipped" (complete already), "short" (ends before what the container
    // declares, or damaged), "failed", "ignored" (not a video, or the same file again), "left"
    // (another run measures it).
    std::string Status = "measured";
    std::string Detail;     // why, for every status but "measured" and "skipped"
    long long Frames = -1;  // records in the statistics file; -1 when none was read
    // The sound's streams and their totals, for the per-file audio summary; none for a file
    // without sound (or measured without it).
    AudioLayout Audio;
    std::vector<AudioStreamSummary> AudioSummaries;  // one per stream of Audio, or none
};

// The values FindSuspects reads of one frame of a statistics record (Time in seconds,
// negative when not available).
FrameValues FrameValuesOf(double Time, const double* Stats);

// The values FindSuspects reads of a record of a statistics file.
FrameValues FrameValuesOf(const StatsRecord& Record);

// The frame's measures (ExtraIndex order) into Frame, which then has them.
void SetMeasures(FrameValues& Frame, const double* Extra);

// The frames of the text of a statistics file (StatsFile.h); none when it is not one.
std::vector<FrameValues> ReadFrameValues(const std::string& Text);

// The suspect runs of a file's frames, sorted by first frame then kind.
std::vector<SuspectRun> FindSuspects(const std::vector<FrameValues>& Frames,
                                     const SuspectThresholds& Thresholds);

// HH:MM:SS.mmm; "N/A" for a negative time.
std::string TimeText(double Seconds);

// What a report was made with: the version of Ferrite, when, and the profile (its file,
// empty for the defaults, and the thresholds it gave, after any from the command line).
struct ReportOrigin {
    std::string Version;
    std::string Made;  // UTC, 2024-05-01T12:00:00Z
    std::string ProfilePath;
    SuspectThresholds Thresholds;
};

// The channels of Report's sound with their integrated loudness and peak, "A1 -23.1 LUFS peak
// -1.0 dBFS; A2 ...", "n/a" for a value not measured and "A3 not decoded" for a stream that
// could not be; empty for a file without sound.
std::string AudioSummaryText(const FileReport& Report);

// Now, as ReportOrigin::Made.
std::string UtcNowText();

// The reports give every file, with or without suspect runs. The table is for a terminal
// (control characters escaped); the CSV and the JSON are UTF-8 whatever the names hold: the
// name readable ("file", bytes that are not UTF-8 as U+FFFD) and exact ("file_bytes",
// ReportText.h's percent escaping). Both give Origin with every file, after its own fields:
// ferrite_version, made, profile (the path; empty, or null, for the defaults) and
// profile_hash (ProfileHash, which names the thresholds ProfileText gives in full).
// The sound's per-file summary follows: in the table a line "audio: A1 -23.1 LUFS peak -1.0
// dBFS; A2 ..." (AudioSummaryText), in the CSV the columns "channels" (a run's, AudioSuspects.h)
// and "audio" (that text), in the JSON a run's "channels" and a file's "audio", a list of
// {"channel", "stream", "integrated_lufs", "peak_dbfs", "decoded"}.
std::string ReportTable(const std::vector<FileReport>& Reports);
std::string ReportCsv(const std::vector<FileReport>& Reports, const ReportOrigin& Origin);
std::string ReportJson(const std::vector<FileReport>& Reports, const ReportOrigin& Origin);
