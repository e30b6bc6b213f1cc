/*
 * Finds a file's frame count and durations, either from the text output of a probe process or from
 * the records of a statistics file. In the first case output gathers in Data while the process
 * runs, and is decoded, searched and converted once it finishes. In the second the file is read at
 * once. Both ways set the public fields before telling the owner, and the owner is called from the
 * event loop, not from within the starting call.
 */
#include "ffmpeg_BasicInfo.h"

#include "FileRecord.h"
#include "LocalFiles.h"
#include "ProbeProgram.h"
#include "StatsFile.h"
#include "StatsText.h"

#include <QTextCodec>
#include <QTimer>

#include <cmath>
#include <limits>

ffmpeg_BasicInfo::ffmpeg_BasicInfo() = default;

ffmpeg_BasicInfo::~ffmpeg_BasicInfo()
{
    StopProcess();
}

void ffmpeg_BasicInfo::StopProcess()
{
    StopProbe(Process, this);
}

void ffmpeg_BasicInfo::Start(const QString& FileName_, FileRecord* Owner_)
{
    FileName = FileName_;
    Owner = Owner_;
    // The earlier probe is stopped before Data is emptied, so that none of its output is mixed
    // with the new one's.
    StopProcess();
    Data.clear();
    Process = StartProbe(
        FileName,
        {QStringLiteral("-show_format"), QStringLiteral("-show_streams"), BareNameOf(FileName)},
        this);
}

void ffmpeg_BasicInfo::ProcessMessage()
{
    if (Process)
        Data += Process->readAllStandardOutput();
}

void ffmpeg_BasicInfo::ProcessError() {}

void ffmpeg_BasicInfo::ProcessFinished(int, QProcess::ExitStatus)
{
    // Collects what arrived since the last read signal, so that the parse sees the whole output.
    ProcessMessage();
    Process->readAllStandardError();
    // Malformed output decodes to an empty text, in which no key is found, so the frame count
    // becomes 0.
    const QString Text = DecodeUtf8(Data);
    FrameCount = ToFrameCount(FindValue(Text, QStringLiteral("nb_frames=")));
    Duration = ToDuration(FindValue(Text, QStringLiteral("duration=")));
    FrameDuration = ToDuration(FindValue(Text, QStringLiteral("frame_duration=")));
    Data.clear();
    if (Owner)
        Owner->BasicInfoFinished();
}

void ffmpeg_BasicInfo::ProcessFailed(QProcess::ProcessError Error)
{
    // A probe that never started sends no other signal.
    if (Error == QProcess::FailedToStart && Owner)
        Owner->ProbeFailed();
}

QString ffmpeg_BasicInfo::DecodeUtf8(const QByteArray& Bytes)
{
    QTextCodec* Codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState State;
    const QString Text = Codec->toUnicode(Bytes.constData(), Bytes.size(), &State);
    // Remaining characters mean that the output stops in the middle of a multi-byte sequence.
    if (State.invalidChars > 0 || State.remainingChars > 0)
        return QString();
    return Text;
}

QString ffmpeg_BasicInfo::FindValue(const QString& Text, const QString& Key)
{
    const int At = Text.indexOf(Key);
    if (At < 0)
        return QString();
    const int Start = At + Key.size();
    const int End = Text.indexOf(QLatin1Char('\n'), Start);
    // A value without its line feed may have been cut short, so it is not used.
    if (End < 0)
        return QString();
    return Text.mid(Start, End - Start);
}

uint32_t ffmpeg_BasicInfo::ToFrameCount(const QString& Value)
{
    int P = 0;
    while (P < Value.size() && Value[P].isSpace())
        ++P;
    uint64_t Count = 0;
    bool Any = false;
    for (; P < Value.size() && Value[P] >= QLatin1Char('0') && Value[P] <= QLatin1Char('9'); ++P) {
        Any = true;
        // Capped at each digit, so the product cannot overflow 64 bits: 4294967296 ends as
        // 4294967295.
        Count = std::min<uint64_t>(Count * 10 + uint64_t(Value[P].unicode() - '0'),
                                   std::numeric_limits<uint32_t>::max());
    }
    if (!Any)
        return 0;
    // A fraction rounds to the nearest count, halves up: 250.6 gives 251 and 250.4 stays 250.
    if (Value.contains(QLatin1Char('.'))) {
        const QByteArray Latin = Value.toLatin1();
        const float Whole = float(ReadNumber(Latin.constBegin(), Latin.constEnd()));
        if (Whole - float(Count) >= 0.5f && Count < std::numeric_limits<uint32_t>::max())
            ++Count;
    }
    return uint32_t(Count);
}

double ffmpeg_BasicInfo::ToDuration(const QString& Value)
{
    const QByteArray Latin = Value.toLatin1();
    return ReadNumber(Latin.constBegin(), Latin.constEnd());
}

void ffmpeg_BasicInfo::StartFromStatistics(const QString& FileName_, FileRecord* Owner_)
{
    FileName = FileName_;
    Owner = Owner_;
    StopProcess();
    Data.clear();
    QByteArray Text;  // empty when it is not a regular file or cannot be read whole
    ReadWholeFile(FileName, Text);
    // The records by the rule every reader of statistics files follows; a file that is not
    // one has none.
    uint64_t Records = 0;
    double Last = 0, BeforeLast = 0;
    StatsFileReader Reader([&](const StatsRecord& Record) {
        BeforeLast = Last;
        Last = Record.Time;
        ++Records;
    });
    Reader.Feed(std::string_view(Text.constData(), size_t(Text.size())));
    Reader.Finish();
    FrameCount = uint32_t(std::min<uint64_t>(Records, std::numeric_limits<uint32_t>::max()));
    // Times at the ends of the range could add up to infinity: the last one then stands.
    const double Step = Records > 1 ? std::max(0.0, Last - BeforeLast) : 0.0;
    // The last record is taken to last as long as the step before it: times 0, 0.04 and 0.08 give
    // 0.12. A single record, or a last time earlier than the one before, adds no step.
    Duration = Records == 0 ? 0.0 : std::isfinite(Last + Step) ? Last + Step : Last;
    // Deferred to the event loop so that the caller has returned first; with this as context, the
    // call is dropped if the object is destroyed before then.
    QTimer::singleShot(0, this, [this] {
        if (Owner)
            Owner->BasicInfoFinished();
    });
}
