/*
 * Turns the parsed records of a file into input for the shared suspect-run rules, and into a
 * finished report. SuspectRunValues and SuspectRunAudio copy what has been parsed so far, so their
 * results stay usable while Stats goes on changing. SuspectRunsReport feeds both copies to
 * FindSuspectRuns in one go, then adds timecodes, status and detail before writing JSON or CSV.
 */
#include "SuspectRuns.h"

#include "AudioSuspects.h"
#include "FrameGaps.h"
#include "Series.h"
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
    double Frame[StatCount], Extra[ExtraCount];
    for (uint32_t I = 0; I < Count; ++I) {
        for (int S = 0; S < StatCount; ++S)
            Frame[S] = Stats.y[S][I];
        const double Time = Stats.x[0][I];
        const bool Listed = I < Stats.TimeUnknown.size();
        const bool Known = std::isfinite(Time) && !(Listed && Stats.TimeUnknown[I]);
        FrameValues One = FrameValuesOf(Known ? Time : -1, Frame);
        if (Listed) {
            One.Interlaced = Stats.Interlaced[I];
            One.TopFieldFirst = Stats.TopFieldFirst[I];
        }
        // The measures' kinds are judged only where every frame has its measures.
        if (I < Stats.MeasuresCount) {
            for (int E = 0; E < ExtraCount; ++E)
                Extra[E] = Stats.y[ExtraSeries(E)][I];
            SetMeasures(One, Extra);
        }
        Values.push_back(One);
    }
    return Values;
}

AudioSeries SuspectRunAudio(const ffmpeg_Stats& Stats)
{
    AudioSeries Audio;
    if (Stats.Audio.Empty())
        return Audio;
    Audio.Layout = Stats.Audio.Layout;
    Audio.Summaries = Stats.Audio.Summaries;
    const size_t Frames = std::min({Stats.ParsedCount, Stats.FrameCount, Stats.AudioCount});
    // Cuts the sound to whole frames that are also parsed: 100 frames of 5 columns give at most
    // 500 values.
    const size_t Count = std::min(Stats.Audio.Values.size(), Frames * Stats.Audio.Columns());
    Audio.Values.assign(Stats.Audio.Values.begin(), Stats.Audio.Values.begin() + long(Count));
    return Audio;
}

std::string SuspectRunsReport(const ffmpeg_Stats& Stats, const std::string& Video, bool Json,
                              const ReportOrigin& Origin, const StartTimecode& Timecode)
{
    FileReport Report;
    Report.Video = Video;
    std::vector<SuspectRun> Gaps;
    const AudioSeries Audio = SuspectRunAudio(Stats);
    Report.Runs = FindSuspectRuns(SuspectRunValues(Stats), Stats.FrameDuration, Origin.Thresholds,
                                  &Gaps, Audio.Empty() ? nullptr : &Audio);
    AddTimecodes(Timecode, Report.Runs);
    Report.Frames = Stats.ParsedCount;
    std::string Why;
    // A failed probe gives its own stop text even when frames are missing too; the count of
    // missing frames is only the fallback.
    if (Stats.ProbeFailed)
        Why = Stats.StopText().toStdString();
    else if (Stats.ParsedCount < Stats.FrameCount)
        Why = FewerFramesText(Stats.ParsedCount, Stats.FrameCount);
    Report.Detail = ShortDetail(Stats.ParsedCount, Why, Gaps);
    // The status is settled before the note on undecoded sound is appended below, so that note
    // alone does not make a report "short".
    if (!Report.Detail.empty())
        Report.Status = "short";
    Report.Audio = Audio.Layout;
    Report.AudioSummaries = Audio.Summaries;
    const std::string NotDecoded = AudioNotDecodedText(Audio);
    if (!NotDecoded.empty())
        Report.Detail = Report.Detail.empty() ? NotDecoded : Report.Detail + "; " + NotDecoded;
    return Json ? ReportJson({Report}, Origin) : ReportCsv({Report}, Origin);
}
