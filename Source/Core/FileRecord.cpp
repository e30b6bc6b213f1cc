/*
 * Runs the producers of one open file in two stages: Start launches the basic information, and
 * BasicInfoFinished then replaces the thumbnails and statistics, which need its frame count. Later
 * notifications go on to the window, if there is one.
 */
#include "FileRecord.h"

#include "LocalFiles.h"
#include "RecordWindow.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"
#include "ffmpeg_Thumbnails.h"

#include <QFileInfo>

FileRecord::~FileRecord()
{
    Clear();
}

void FileRecord::Start(const QString& FileName_, RecordWindow* Window_)
{
    FileName = FileName_;
    Window = Window_;
    delete BasicInfo;
    BasicInfo = new ffmpeg_BasicInfo;
    // Case-sensitive, and only the last suffix counts: "a.ferrite.csv" is taken as statistics,
    // "a.CSV" as a video.
    StatisticsOnly = QFileInfo(FileName).suffix() == QLatin1String("csv");
    if (StatisticsOnly)
        BasicInfo->StartFromStatistics(FileName, this);
    else
        BasicInfo->Start(FileName, this);
}

void FileRecord::BasicInfoFinished()
{
    delete Thumbnails;
    Thumbnails = nullptr;
    Timecode = StatisticsOnly ? StartTimecode() : ReadStartTimecode(LocalFileBytes(FileName));
    if (!StatisticsOnly) {
        Thumbnails = new ffmpeg_Thumbnails;
        Thumbnails->Start(BasicInfo->FrameCount, this);
    }
    delete Stats;
    Stats = new ffmpeg_Stats;
    Stats->FrameDuration = BasicInfo->FrameDuration;
    Stats->Start(FileName, this, BasicInfo->FrameCount);
    if (Window)
        Window->CheckFrameCount();
}

void FileRecord::Clear()
{
    if (Stats)
        Stats->Stop();
    delete Stats;
    // Nulling the pointers lets the destructor call Clear again harmlessly and makes FrameSeconds
    // return false.
    Stats = nullptr;
    delete Thumbnails;  // stops the worker and waits for it
    Thumbnails = nullptr;
    delete BasicInfo;
    BasicInfo = nullptr;
    FileName.clear();
}

bool FileRecord::FrameSeconds(uint32_t Frame, double& Seconds) const
{
    // With 10 records parsed, frame 9 has a time and frame 10 does not; Seconds is then left
    // untouched.
    if (!Stats || !Stats->x[0] || Frame >= Stats->ParsedCount)
        return false;
    Seconds = Stats->x[0][Frame];
    return true;
}

void FileRecord::Refresh()
{
    if (Window)
        Window->Refresh();
}

void FileRecord::StatsFinished()
{
    if (Window)
        Window->StatsFinished();
}

void FileRecord::ProbeFailed()
{
    if (Window)
        Window->ProbeFailed();
}

void FileRecord::StatsNote(const QString& Text)
{
    if (Window)
        Window->StatsNote(Text);
}
