// One open file: its path, the window that shows it, and its producers. Owned by the main
// window; owns the producers. GUI thread only.
#pragma once

#include "VideoTimecode.h"

#include <QString>

#include <cstdint>

class RecordWindow;
class ffmpeg_BasicInfo;
class ffmpeg_Stats;
class ffmpeg_Thumbnails;

class FileRecord {
public:
    FileRecord() = default;
    ~FileRecord();
    FileRecord(const FileRecord&) = delete;
    FileRecord& operator=(const FileRecord&) = delete;

    // Starts the basic information of FileName; the rest follows in BasicInfoFinished.
    void Start(const QString& FileName, RecordWindow* Window);
    // The basic information is known: starts the thumbnails, then the statistics.
    void BasicInfoFinished();
    // Stops the probes and deletes the producers.
    void Clear();

    // The statistics' time of Frame, seconds from the stream's start (its record's
    // presentation time); false before that record is parsed. For the frame viewer's engines.
    bool FrameSeconds(uint32_t Frame, double& Seconds) const;

    // Passed on to Window by the producers.
    void Refresh();
    void StatsFinished();
    void ProbeFailed();
    void StatsNote(const QString& Text);

    QString FileName;
    RecordWindow* Window = nullptr;           // not owned
    ffmpeg_BasicInfo* BasicInfo = nullptr;    // owned
    ffmpeg_Thumbnails* Thumbnails = nullptr;  // owned; null for a statistics file alone
    ffmpeg_Stats* Stats = nullptr;            // owned
    // True when the file is a statistics file shown on its own, without a video.
    bool StatisticsOnly = false;
    // The video's start timecode, read with the basic information; empty Text when the file
    // carries none (and for a statistics file alone).
    StartTimecode Timecode;
};
