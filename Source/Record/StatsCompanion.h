// The companion of a statistics file: V.ferrite.json beside V.ferrite.csv, saying which video
// the statistics were measured from and which statistics file they are, so that a video
// replaced by another transfer (even one with an older time stamp) or a statistics file
// copied beside another video is never taken for its statistics. The statistics file itself
// stays as it always was; files written before companions existed have none and are judged by
// their time stamps alone.
//
// The companion is JSON:
//   {"format": "ferrite-companion", "format_version": 1, "ferrite_version": "1.2.0",
//    "video": {"name": "reel7.mkv", "size": 123456789, "mtime_ns": 1700000000123456789,
//              "ends_hash": "fnv1a64:0123456789abcdef", "frames": 25},
//    "statistics": [{"suffix": ".ferrite.csv", "size": 9876, "hash": "fnv1a64:...",
//                    "records": 25, "columns": [{"name": "YMIN", "field": 21}, ...]}]}
// "video" is the source's identity (SourceIdentity.h) when it was measured, its name for
// people only (bytes that are not UTF-8 become U+FFFD); "frames" the frames measured.
// "statistics" lists every file of per-frame values measured from the video, each named by
// the suffix after the video's name, with the size and hash of its bytes and its per-frame
// columns by name and field index, so that later measures add files and columns without
// changing the ones there. Later format versions add keys and keep these.
#pragma once

#include "AudioMeasures.h"
#include "SourceIdentity.h"

#include <cstdint>
#include <string>
#include <string_view>

// The companion of a video V is V followed by this, beside its statistics file.
extern const char* const CompanionSuffix;  // ".ferrite.json"
constexpr int CompanionFormatVersion = 1;

// What identifies the bytes of a statistics file: their size and hash, and its records.
struct StatsDigest {
    long long Size = 0;
    uint64_t Hash = 0;
    long long Records = 0;
};

// The digest of the bytes Text followed by More.
StatsDigest DigestStatsText(std::string_view Text, std::string_view More = {});
// Reads the regular file at Path whole; false when it is missing, not a regular file or
// cannot be read.
bool DigestStatsFile(const std::string& Path, StatsDigest& Digest);

// The companion of the statistics file StatsPath ("V.ferrite.csv" has "V.ferrite.json");
// empty when StatsPath is not named like a statistics file.
std::string CompanionPath(const std::string& StatsPath);

// The companion's text for the statistics Stats measured from the video at VideoPath whose
// identity was Video throughout; with Measures, it lists the measures file measured in the
// same pass too (MeasuresFile.h), whose header line (without its LF) is MeasuresHeaderLine;
// with Audio as well, the sound's streams of that measures file and their summaries (its
// Layout and Summaries; its values are the measures file's and not read here).
std::string CompanionText(const std::string& VideoPath, const SourceIdentity& Video,
                          const StatsDigest& Stats, const StatsDigest* Measures = nullptr,
                          const std::string& MeasuresHeaderLine = {},
                          const AudioSeries* Audio = nullptr);

// The sound's streams listed with the measures file in the companion of StatsPath, as
//   "audio": {"streams": [{"stream": 1, "file_index": 1, "sample_rate": 48000, "channels": 2,
//              "codec": "pcm_s24le", "layout": "stereo", "summary": {"integrated": -23.1,
//              "start": 0, "end": 10.0, "samples": 480000, "non_finite": 0, "undecoded": 0,
//              "channel_peak": [...], "channel_integrated": [...], "error": ""}}]}
// (null for a value not measured; "summary" null when the run gave none) into Audio's Layout
// and Summaries (all of them, or none). False, Audio's Layout and Summaries empty, when the
// companion cannot be read or lists no sound.
bool ReadCompanionAudio(const std::string& StatsPath, AudioSeries& Audio);

// The digest of the text of a measures file (its records: the rows ended by LF after the
// header line).
StatsDigest DigestMeasuresText(std::string_view Text);

// Whether the companion beside StatsPath lists a file with Suffix (".ferrite.measures.csv")
// whose bytes have Digest. Ask it only of a companion that CheckCompanion found Matches: a
// measures file is taken only when its companion vouches for the statistics and for it.
bool CompanionListsFile(const std::string& StatsPath, std::string_view Suffix,
                        const StatsDigest& Digest);

// Whether the companion beside a statistics file vouches for it and its video.
enum class CompanionVerdict {
    Missing,          // none: the statistics file is judged by its time stamps
    Matches,          // it describes these statistics, measured from this very video
    OtherStatistics,  // it describes another statistics file (replaced, copied or cut)
    OtherVideo,       // the video is not the one measured (replaced, changed, another one)
    Unreadable,       // not a regular file, too large, or not a companion of this format
};

// Checks the companion of StatsPath, whose bytes have the digest Stats, against the video at
// VideoPath as it is now.
CompanionVerdict CheckCompanion(const std::string& StatsPath, const StatsDigest& Stats,
                                const std::string& VideoPath);

// Why a statistics file is not taken, for a message: "measured from another video", ...;
// empty for Missing and Matches.
const char* CompanionVerdictText(CompanionVerdict Verdict);
