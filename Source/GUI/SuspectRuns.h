// The suspect runs of the shown file, as ferrite-measure reports them: found by the same
// rules (SuspectReport) over the records parsed so far, and written as its report.
#pragma once

#include "FrameGaps.h"
#include "SuspectReport.h"
#include "VideoTimecode.h"

#include <string>
#include <vector>

class ffmpeg_Stats;

// The values the rules read of the records 0 .. ParsedCount - 1 (a record without a time, or
// one that is not a finite number, counts as none, as in ferrite-measure's report).
std::vector<FrameValues> SuspectRunValues(const ffmpeg_Stats& Stats);
// The sound's values of the same records (the frames the sound was measured for, at most
// those), for the rules of the sound's runs; empty for a file without sound.
AudioSeries SuspectRunAudio(const ffmpeg_Stats& Stats);

// ferrite-measure's report (JSON, else CSV) of the runs in every record of Stats there is
// now, for the video named Video (its bytes): "measured", or "short" when the probe failed,
// fewer records than frames came or frames are missing between them (gaps in their times),
// its detail in ferrite-measure's words (ShortDetail.h) with where and why the probe
// stopped (ffmpeg_Stats::StopText). The runs are found by Origin's thresholds, and named by
// the tape's timecode counted from Timecode where the video carries one.
std::string SuspectRunsReport(const ffmpeg_Stats& Stats, const std::string& Video, bool Json,
                              const ReportOrigin& Origin, const StartTimecode& Timecode = {});
