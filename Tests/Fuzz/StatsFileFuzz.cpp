// Every reader of statistics files on the same arbitrary bytes: the reader itself, fed in
// pieces of fuzzed sizes; the window's basic information of a statistics file opened alone
// and its load of the file (in passes with the event loop running between them, as the window
// reads it); and ferrite-measure's completeness check and its report. Aborts when any two
// disagree on whether the bytes are a statistics file, on the number of records or on any
// record's values, when the reader decides the file's shape before its first line has ended
// or after, or when a suspect run of the report lies outside the records or has no peak.
//
// The input: byte 0 holds K (its low three bits) and the frame duration the report assumes
// (its two high bits); the K bytes after it give the sizes of the pieces, in turn; the rest is
// the file.
#include "FrameGaps.h"
#include "MeasureVideo.h"
#include "StatsFile.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

struct Input {
    std::vector<size_t> Pieces;  // none: the file in one piece
    double FrameSeconds = 0;
    std::string_view Text;
};

// A piece size byte: 1 to 64 times 1, 7, 61 or 509 bytes, so that pieces end inside a field,
// on either side of a line end and past the longest line a record may be.
size_t PieceSize(uint8_t Byte)
{
    static constexpr size_t Scale[4] = {1, 7, 61, 509};
    return (size_t(Byte & 63) + 1) * Scale[Byte >> 6];
}

Input Split(const uint8_t* Bytes, size_t Size)
{
    Input In;
    static constexpr double Frames[4] = {0, 0.04, 1001.0 / 30000, 1e-300};
    In.FrameSeconds = Frames[Bytes[0] >> 6];
    const size_t K = std::min<size_t>(Bytes[0] & 7, Size - 1);
    for (size_t I = 1; I <= K; ++I)
        In.Pieces.push_back(PieceSize(Bytes[I]));
    In.Text = std::string_view(reinterpret_cast<const char*>(Bytes) + 1 + K, Size - 1 - K);
    return In;
}

struct Reading {
    bool Statistics = false;
    std::vector<StatsRecord> Records;
};

// The reader fed piece by piece: undecided exactly while no line feed has arrived.
Reading ReadInPieces(const Input& In)
{
    Reading Out;
    StatsFileReader Reader([&](const StatsRecord& R) { Out.Records.push_back(R); });
    bool LineFed = false;
    for (size_t At = 0, Turn = 0; At < In.Text.size(); ++Turn) {
        const size_t Size = In.Pieces.empty() ? In.Text.size() : In.Pieces[Turn % In.Pieces.size()];
        const std::string_view Piece = In.Text.substr(At, Size);
        Reader.Feed(Piece);
        LineFed = LineFed || Piece.find('\n') != std::string_view::npos;
        Check((Reader.Kind() == StatsFileReader::Shape::Undecided) == !LineFed);
        Check(Reader.Records() == (long long)Out.Records.size());
        At += Piece.size();
    }
    Reader.Finish();
    Check(Reader.Kind() != StatsFileReader::Shape::Undecided);
    Check(Reader.Records() == (long long)Out.Records.size());
    Out.Statistics = Reader.Kind() == StatsFileReader::Shape::Statistics;
    Check(Out.Statistics || Out.Records.empty());
    return Out;
}

// The window's load of the file, the arrays made for FrameCount frames.
void CheckLoad(const QString& Path, uint32_t FrameCount, const Reading& Read)
{
    ffmpeg_Stats Stats;
    Stats.Start(Path, nullptr, FrameCount);
    // Each pass schedules the next while complete lines remain.
    for (int Pass = 0; Pass < 100000; ++Pass) {
        const int Before = Stats.DataPos;
        QCoreApplication::processEvents();
        if (Stats.DataPos == Before)
            break;
    }
    // A file that is not a statistics file is passed over, its text not kept.
    Check(!Stats.Process && Stats.Data.isEmpty() == !Read.Statistics);
    Check(Stats.ParsedCount == std::min<size_t>(FrameCount, Read.Records.size()));
    for (uint32_t I = 0; I < Stats.ParsedCount; ++I) {
        const StatsRecord& R = Read.Records[I];
        Check(Stats.x[1][I] == I && Stats.x[0][I] == (R.TimeKnown ? R.Time : 0));
        for (int S = 0; S < StatCount; ++S)
            Check(Stats.y[S][I] == R.Stats[S] && std::isfinite(Stats.y[S][I]));
    }
}

// The window: the frame count of the file opened alone, then its load with that count, and
// with room for more, as beside a video of more frames.
void CheckWindow(const QString& Path, const Reading& Read)
{
    ffmpeg_BasicInfo Info;
    Info.StartFromStatistics(Path, nullptr);
    Check(Info.FrameCount == Read.Records.size() && std::isfinite(Info.Duration));
    CheckLoad(Path, Info.FrameCount, Read);
    CheckLoad(Path, Info.FrameCount + 1000, Read);
}

void CheckSame(const FrameValues& A, const FrameValues& B)
{
    Check(A.Time == B.Time && A.Yavg == B.Yavg && A.Yhigh == B.Yhigh && A.Ydif == B.Ydif &&
          A.Ydif1 == B.Ydif1 && A.Ydif2 == B.Ydif2 && A.Tout == B.Tout && A.Vrep == B.Vrep &&
          A.Brng == B.Brng && A.Head == B.Head);
}

// Every run within the records, its times those of its frames, its peak a number.
void CheckRuns(const std::vector<SuspectRun>& Runs, const std::vector<FrameValues>& Frames)
{
    const long long Count = (long long)Frames.size();
    for (size_t I = 0; I < Runs.size(); ++I) {
        const SuspectRun& Run = Runs[I];
        Check(0 <= Run.First && Run.First <= Run.Last && Run.Last < Count);
        Check(Run.First <= Run.PeakFrame && Run.PeakFrame <= Run.Last);
        Check(Run.FirstTime == Frames[size_t(Run.First)].Time);
        Check(Run.LastTime == Frames[size_t(Run.Last)].Time);
        Check(!std::isnan(Run.Peak));
        Check(I == 0 || Runs[I - 1].First <= Run.First);
    }
}

// ferrite-measure: the completeness check's count, and the report's frames and runs.
void CheckMeasure(const std::string& Path, const Input& In, const Reading& Read)
{
    const long long Count = CountStatsRecords(Path);
    Check(Count == (Read.Statistics ? (long long)Read.Records.size() : -1));

    std::vector<FrameValues> Frames;
    std::string Error;
    const bool Readable = ReadStatsValues(Path, Frames, Error);
    Check(Readable == Read.Statistics && Readable == Error.empty());
    Check(Frames.size() == Read.Records.size());
    for (size_t I = 0; I < Frames.size(); ++I)
        CheckSame(Frames[I], FrameValuesOf(Read.Records[I]));

    const std::vector<SuspectRun> Gaps = FindGaps(Frames, In.FrameSeconds);
    CheckRuns(Gaps, Frames);
    std::vector<SuspectRun> Runs = FindSuspects(Frames, SuspectThresholds());
    CheckRuns(Runs, Frames);
    AddGaps(Runs, Gaps);
    CheckRuns(Runs, Frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
    static int Argc = 1;
    static char Name[] = "StatsFileFuzz";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication App(Argc, Argv);
    static QTemporaryDir Dir;
    if (Size < 1)
        return 0;
    const Input In = Split(Bytes, Size);
    const QString Path = Dir.filePath(QStringLiteral("clip.csv"));
    {
        QFile File(Path);
        if (!File.open(QIODevice::WriteOnly))
            std::abort();
        Check(File.write(In.Text.data(), qint64(In.Text.size())) == qint64(In.Text.size()));
    }
    const Reading Read = ReadInPieces(In);
    CheckWindow(Path, Read);
    CheckMeasure(QFile::encodeName(Path).toStdString(), In, Read);
    return 0;
}
