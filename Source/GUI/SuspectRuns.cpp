#include "SuspectRuns.h"

#include "FrameGaps.h"
#include "ShortDetail.h"
#include "ffmpeg_Stats.h"

#include <algorithm>
#include <cmath>

std::vector<FrameValues> SuspectRunValues(const ffmpeg_Stats& Stats)
{
    std::vector<FrameValues> Values;
    const uint32_t Count = std::min(Stats.ParsedCount, Stats.FrameCount);
    if (!Stats.x[0])
        return Values;
    Values.reserve(Count);
    double Frame[StatCount];
    for (uint32_t I = 0; I < Count; ++I) {
        for (int S = 0; S < StatCount; ++S)
            Frame[S] = Stats.y[S][I];
        const double Time = Stats.x[0][I];
        const bool Known =
            std::isfinite(Time) && !(I < Stats.TimeUnknown.size() && Stats.TimeUnknown[I]);
        Values.push_back(FrameValuesOf(Known ? Time : -1, Frame));
    }
    return Values;
}

std::string SuspectRunsReport(const ffmpeg_Stats& Stats, const std::string& Video, bool Json,
                              const ReportOrigin& Origin)
{
    FileReport Report;
    Report.Video = Video;
    std::vector<SuspectRun> Gaps;
    Report.Runs =
        FindSuspectRuns(SuspectRunValues(Stats), Stats.FrameDuration, Origin.Thresholds, &Gaps);
    Report.Frames = Stats.ParsedCount;
    std::string Why;
    if (Stats.ProbeFailed)
        Why = Stats.StopText().toStdString();
    else if (Stats.ParsedCount < Stats.FrameCount)
        Why = FewerFramesText(Stats.ParsedCount, Stats.FrameCount);
    Report.Detail = ShortDetail(Stats.ParsedCount, Why, Gaps);
    if (!Report.Detail.empty())
        Report.Status = "short";
    return Json ? ReportJson({Report}, Origin) : ReportCsv({Report}, Origin);
}
