// The per-frame statistics of one open file: measured by the probe, or loaded from the
// statistics file beside the video. GUI thread only; readers (plots, viewer, info panel) use
// the arrays in place between parsing passes.
#pragma once

#include "AudioMeasures.h"
#include "FrameStats.h"
#include "PlotGroups.h"
#include "Series.h"
#include "SourceIdentity.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class FileRecord;

class ffmpeg_Stats : public QObject {
    Q_OBJECT

public:
    ffmpeg_Stats();
    ~ffmpeg_Stats() override;

    // Allocates the arrays for FrameCount frames and starts the probe or the file load.
    // A statistics file beside the video that is not a regular file or cannot be read whole
    // is passed over, and so is one whose companion does not vouch for it and the video as
    // it is now (StatsCompanion.h); one that holds fewer records than FrameCount, or has no
    // companion and is older than the video, is loaded, then the probe measures the video
    // again. The measures file beside a statistics file is loaded with it only when the
    // companion vouches for both; otherwise the measures are not measured (NaN). The files
    // are never written.
    void Start(const QString& FileName, FileRecord* Owner, uint32_t FrameCount);
    // Kills a running probe and deletes it.
    void Stop();
    // Writes the statistics file and, when it is named like one and the video the records
    // come from is known, its companion naming that video as it was when it was measured
    // (so that a video changed since does not take them); false when either could not be
    // written completely (an existing file is then left as it was, and no partial file is
    // left), the system's reason then in Reason when given. Nothing to write is not a
    // failure. The measures, when there are any, go to the measures file beside it
    // (MeasuresFile.h), listed in the companion too.
    bool Export_Csv(const QString& FileName, QString* Reason = nullptr) const;

    // Stores the record in [Begin, End) (a line without its line feed) as frame MeasuredCount;
    // false, nothing stored, when the line is not a record (StatsFile.h).
    bool ParseRecord(const char* Begin, const char* End);
    // Stores the ExtraCount measures Values (ExtraIndex order) of Frame, below FrameCount.
    void StoreMeasures(uint32_t Frame, const double* Values);
    // Makes Layout the sound's layout, every frame's values not measured (NaN); an empty
    // layout: no sound.
    void SetAudioLayout(const AudioLayout& Layout);
    // Stores the sound's values of Frame (below FrameCount), in Layout's ColumnNames order.
    void StoreAudio(uint32_t Frame, const std::vector<double>& Values);

    QString FileName;
    uint32_t FrameCount = 0;   // length of every array
    double FrameDuration = 0;  // seconds, the video stream's (the basic information's); 0
                               // when unknown
    uint32_t ParsedCount = 0;  // entries 0 .. ParsedCount - 1 are valid
    // Records stored by the current source; below ParsedCount while the probe measures again
    // what a loaded file showed, the loaded records after it still standing.
    uint32_t MeasuredCount = 0;
    double* x[2] = {};  // [0] time stamp in seconds, [1] frame number; owned
    // The 24 statistics, then the measures (Series.h); owned. A measure not measured for a
    // frame is NaN.
    double* y[SeriesCount] = {};
    double GroupMax[GroupCount] = {};  // the top of each plot group's left axis (PlotGroups.h)
    // Per frame, whether its record gave no time ("N/A"; x[0] holds 0 then); as long as the
    // arrays once they are allocated by Start, else empty (every time known).
    std::vector<char> TimeUnknown;
    // Per frame, the record's interlaced_frame and top_field_first (0 or 1, -1 when neither),
    // which the field order is judged against; as long as TimeUnknown.
    std::vector<signed char> Interlaced, TopFieldFirst;
    QProcess* Process = nullptr;  // owned; null when the statistics come from a file
    QByteArray Data;              // the whole statistics text, kept for the export
    // Frames 0 .. MeasuresCount - 1 have their measures (from the probe's "extra," lines or
    // the measures file); 0: the measures were not measured.
    uint32_t MeasuresCount = 0;
    // The frames of series S to draw and show: the parsed ones, and of a measure only those
    // up to MeasuresCount.
    uint32_t ShownCount(int S) const
    {
        return IsExtraSeries(S) && MeasuresCount < ParsedCount ? MeasuresCount : ParsedCount;
    }
    // The sound's measures (AudioMeasures.h): the layout, each stream's totals when the probe
    // gave them, and the values of every frame (FrameCount of them once a layout is set; NaN
    // where not measured); empty for a file without audio, or whose sound was not measured.
    AudioSeries Audio;
    // The sound's columns the plots draw (peaks, RMS, phases, loudness), FrameCount doubles
    // each, in ColumnNames order; empty for the others (clipping, DC).
    std::vector<std::vector<double>> AudioPlotY;
    // Frames 0 .. AudioCount - 1 may have their sound's values (from the probe's "audio,"
    // lines or the measures file).
    uint32_t AudioCount = 0;
    // The measures file's text of the records of Data: the one loaded with the statistics
    // file, as read, or the probe's rows; empty when there is none.
    std::string MeasuresText;
    int DataPos = 0;              // where the next unparsed line begins
    FileRecord* Owner = nullptr;  // not owned
    // The probe refused the file, failed, or was killed before its end: what arrived is not
    // the measurement of the whole file. Set when it has finished.
    bool ProbeFailed = false;
    // How the failed probe ended: killed by a signal, else with this exit status.
    bool ProbeKilled = false;
    int ProbeExitCode = 0;
    // Where and why a failed probe stopped: "measuring stopped at frame N of M: the probe was
    // killed" or "...: the probe failed (exit status S)", N the frames measured; empty
    // unless ProbeFailed.
    QString StopText() const;
    // The loaded statistics file is shown, then the video is measured again.
    bool Remeasure = false;
    // The statistics file beside the video is being loaded: one that holds fewer records than
    // FrameCount is measured again once it is loaded.
    bool LoadingBeside = false;
    // The video the records of Data come from, as it was when the probe started on it or when
    // a companion vouched for the loaded file; unknown for a file taken by its time stamps or
    // opened alone.
    SourceIdentity Source;
    bool SourceKnown = false;

public slots:
    void ProcessMessage();
    void ProcessError();
    void ProcessFinished(int ExitCode, QProcess::ExitStatus Status);
    void ProcessFailed(QProcess::ProcessError Error);

private:
    // The frame whose "extra," line may come next: the probe's record just stored; -1 after
    // any other line.
    int64_t ExtraTarget = -1;
    // The frame whose "audio," line may come next, as ExtraTarget.
    int64_t AudioTarget = -1;
    // The frame whose measures file row waits for its "audio," line; -1 when none does.
    int64_t RowPending = -1;
    // Appends frame Frame's measures and sound to MeasuresText.
    void AppendMeasuresRow(uint32_t Frame);
    void FlushPendingRow();
    // Takes the probe's audio line [DataPos, End) out of Data (AudioMeasures.h); false, Data
    // as it was, when that line is not one.
    bool TakeAudioLine(int End);
    void ReadAudioLineText(std::string_view Line);
    // The sound's values of a measures file's rows, Columns the header's names of them.
    void LoadAudioColumns(const std::vector<std::string>& Columns,
                          const std::vector<std::pair<long long, std::vector<double>>>& Rows);
    void FreeArrays();
    // Passes over a statistics file beside the video whose companion does not vouch for it
    // (Text its bytes), with a note; false when it is taken.
    bool PassedOverByCompanion(const QString& StatsFile, const QByteArray& Text);
    QString ExportCompanion(const QString& Target, const QByteArray& Header,
                            const QByteArray& Records) const;
    // The statistics text to write: Data up to Size, less any "extra," line the probe wrote
    // after the records parsed so far.
    QByteArray RecordText(qint64 Size) const;
    // Starts the probe on the video; its records are stored from frame 0.
    void StartMeasuring();
    void RecomputeGroupMax();
    bool AllocateArrays(uint32_t Count);
    // One pass over at most 100 complete lines; false when no complete line was waiting.
    bool ParsePass();
    // Takes the probe's "extra," line [DataPos, End) out of Data, its measures stored for the
    // record just before it; false, Data as it was, when that line is not one.
    bool TakeExtraLine(int End);
    // Loads the measures file beside StatsFile when the companion lists its bytes.
    void LoadMeasures(const QString& StatsFile);
    bool HasCompleteLine() const;
    void RaiseGroupMax(int Stat, double Value);
    void Window_Note(const QString& Text);
    void Window_Refresh();
    void Window_StatsFinished();
};
