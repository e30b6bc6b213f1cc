#include "ffmpeg_Stats.h"

#include "AudioColumnLayout.h"
#include "FileRecord.h"
#include "FilterNameEscape.h"
#include "LocalFiles.h"
#include "MeasuresFile.h"
#include "ProbeProgram.h"
#include "StatsCompanion.h"
#include "StatsFile.h"
#include "StatsText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr uint32_t RecordsPerPass = 100;

constexpr double NotMeasured = std::numeric_limits<double>::quiet_NaN();

// The groups whose maximum each series raises, from the table of groups, in group order;
// -1 after the last.
constexpr std::array<std::array<int, GroupCount>, SeriesCount> GroupsRaisedBy = [] {
    std::array<std::array<int, GroupCount>, SeriesCount> Raised{};
    for (int Stat = 0; Stat < SeriesCount; ++Stat) {
        int Found = 0;
        for (int Group = 0; Group < GroupCount; ++Group)
            if (RaisesGroupMax(Stat, Group))
                Raised[Stat][Found++] = Group;
        while (Found < GroupCount)
            Raised[Stat][Found++] = -1;
    }
    return Raised;
}();

// The measures file beside the statistics file StatsFile (MeasuresPath); empty when StatsFile
// is not named like a statistics file.
QString MeasuresPathOf(const QString& StatsFile)
{
    return QFile::decodeName(QByteArray::fromStdString(MeasuresPath(LocalFileBytes(StatsFile))));
}

std::string_view ViewOf(const QByteArray& Bytes)
{
    return std::string_view(Bytes.constData(), size_t(Bytes.size()));
}

// The first line of a measures file's text, without its line end.
std::string MeasuresHeaderLine(const std::string& Text)
{
    std::string Line = Text.substr(0, Text.find('\n'));
    if (!Line.empty() && Line.back() == '\r')
        Line.pop_back();
    return Line;
}

bool IsExtraLine(const char* Begin, const char* End)
{
    constexpr std::string_view Prefix = "extra,";
    return std::string_view(Begin, size_t(End - Begin)).substr(0, Prefix.size()) == Prefix;
}

// A line of the probe's beyond the records: the measures' or the sound's.
bool IsProbeOwnLine(const char* Begin, const char* End)
{
    return IsExtraLine(Begin, End) || IsAudioLine(std::string_view(Begin, size_t(End - Begin)));
}

// Whether the plots draw column Column of Layout's: a channel's peak or RMS, a phase, a
// loudness.
bool IsPlottedAudioColumn(const AudioLayout& Layout, int Column)
{
    const int ChannelColumns = Layout.ChannelCount() * AudioChannelMeasures;
    if (Column >= ChannelColumns)
        return true;
    const int Measure = Column % AudioChannelMeasures;
    return Measure == Audio_PEAK || Measure == Audio_RMS;
}

}  // namespace

ffmpeg_Stats::ffmpeg_Stats() = default;

ffmpeg_Stats::~ffmpeg_Stats()
{
    Stop();
    FreeArrays();
}

void ffmpeg_Stats::FreeArrays()
{
    for (double*& A : x) {
        delete[] A;
        A = nullptr;
    }
    for (double*& A : y) {
        delete[] A;
        A = nullptr;
    }
    std::vector<char>().swap(TimeUnknown);
    std::vector<signed char>().swap(Interlaced);
    std::vector<signed char>().swap(TopFieldFirst);
}

bool ffmpeg_Stats::AllocateArrays(uint32_t Count)
{
    FreeArrays();
    for (double*& A : x)
        if (!(A = new (std::nothrow) double[Count]()))
            return false;
    for (double*& A : y)
        if (!(A = new (std::nothrow) double[Count]()))
            return false;
    for (int E = 0; E < ExtraCount; ++E)
        std::fill_n(y[ExtraSeries(E)], Count, NotMeasured);
    try {
        TimeUnknown.assign(Count, 0);
        Interlaced.assign(Count, -1);
        TopFieldFirst.assign(Count, -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ffmpeg_Stats::Start(const QString& FileName_, FileRecord* Owner_, uint32_t FrameCount_)
{
    FrameCount = FrameCount_;
    ParsedCount = 0;
    MeasuredCount = 0;
    FileName = FileName_;
    DataPos = 0;
    Owner = Owner_;
    Remeasure = false;
    LoadingBeside = false;
    SourceKnown = false;
    MeasuresCount = 0;
    MeasuresText.clear();
    ExtraTarget = -1;
    SetAudioLayout(AudioLayout());
    if (!AllocateArrays(FrameCount)) {  // a frame count no memory can hold: nothing to store
        FreeArrays();
        FrameCount = 0;
        AllocateArrays(0);
    }
    for (int G = 0; G < GroupCount; ++G)
        GroupMax[G] = StartingGroupMax(G);
    Stop();
    Data.clear();

    // A statistics file: the one beside the video, or the file itself when it is one.
    QString StatsFile = FileName + QLatin1String(StatsFileSuffix);
    const bool Alone =
        !QFileInfo::exists(StatsFile) && QFileInfo(FileName).suffix() == QLatin1String("csv");
    if (Alone)
        StatsFile = FileName;
    const QFileInfo StatsInfo(StatsFile);
    if (!StatsInfo.exists() && !StatsInfo.isSymLink()) {
        StartMeasuring();
        return;
    }
    // Whatever stands at the name that cannot be read whole, or does not start with the
    // header line, is no statistics file: beside a video, the video is measured as if there
    // were none; opened alone, nothing is shown.
    QString Reason = ReadWholeFile(StatsFile, Data);
    const int FirstEnd = Data.indexOf('\n');
    const QByteArray FirstLine = FirstEnd < 0 ? Data : Data.left(FirstEnd);
    if (Reason.isEmpty() &&
        !IsStatsHeaderLine(std::string_view(FirstLine.constData(), size_t(FirstLine.size()))))
        Reason = QStringLiteral("not a statistics file");
    if (!Reason.isEmpty()) {
        Data.clear();
        Window_Note(QStringLiteral("Statistics file passed over: ") + Reason);
        if (Alone)
            Window_StatsFinished();
        else
            StartMeasuring();
        return;
    }
    if (!Alone && PassedOverByCompanion(StatsFile, Data))
        return;
    if (!Alone && SourceKnown)
        LoadMeasures(StatsFile);
    // A file without a companion that is older than the video is shown, then the video is
    // measured again; so is one that holds fewer records (an export made while measuring, a
    // run cut short), which is known once it is loaded.
    if (!Alone && !SourceKnown && StatsInfo.lastModified() < QFileInfo(FileName).lastModified()) {
        Remeasure = true;
        Window_Note(QStringLiteral("Statistics file older than the video: measuring again"));
    }
    LoadingBeside = !Alone;
    ProcessMessage();
}

bool ffmpeg_Stats::PassedOverByCompanion(const QString& StatsFile, const QByteArray& Text)
{
    const std::string Video = LocalFileBytes(FileName);
    const CompanionVerdict Verdict = CheckCompanion(
        LocalFileBytes(StatsFile),
        DigestStatsText(std::string_view(Text.constData(), size_t(Text.size()))), Video);
    if (Verdict == CompanionVerdict::Matches)
        SourceKnown = ReadSourceIdentity(Video, Source);
    if (Verdict == CompanionVerdict::Missing || Verdict == CompanionVerdict::Matches)
        return false;
    Data.clear();
    Window_Note(QStringLiteral("Statistics file passed over: ") +
                QLatin1String(CompanionVerdictText(Verdict)));
    StartMeasuring();
    return true;
}

void ffmpeg_Stats::LoadMeasures(const QString& StatsFile)
{
    const QString Path = MeasuresPathOf(StatsFile);
    QByteArray Text;
    if (Path.isEmpty() || !QFileInfo::exists(Path) || !ReadWholeFile(Path, Text).isEmpty())
        return;
    const std::string_view Bytes = ViewOf(Text);
    if (!CompanionListsFile(LocalFileBytes(StatsFile), MeasuresFileSuffix,
                            DigestMeasuresText(Bytes)))
        return;
    std::string Error;
    std::vector<std::string> AudioColumns;
    std::vector<std::pair<long long, std::vector<double>>> AudioRows;
    const bool Read = ReadMeasuresText(
        Bytes,
        [this, &AudioRows](const MeasuresRowValues& Row) {
            if (Row.N >= (long long)FrameCount)
                return;
            StoreMeasures(uint32_t(Row.N), Row.Frame.Values.data());
            if (!Row.Audio.empty())
                AudioRows.emplace_back(Row.N, Row.Audio);
        },
        Error, &AudioColumns);
    if (!Read)
        return;
    MeasuresText.assign(Bytes);
    LoadAudioColumns(AudioColumns, AudioRows);
}

void ffmpeg_Stats::LoadAudioColumns(
    const std::vector<std::string>& Columns,
    const std::vector<std::pair<long long, std::vector<double>>>& Rows)
{
    AudioLayout Layout;
    if (Columns.empty() || !AudioLayoutFromColumns(Columns, Layout))
        return;
    // The header's columns in the layout's order: the same names, perhaps elsewhere.
    const std::vector<std::string> Names = Layout.ColumnNames();
    std::vector<size_t> From(Names.size());
    for (size_t C = 0; C < Names.size(); ++C)
        From[C] = size_t(std::find(Columns.begin(), Columns.end(), Names[C]) - Columns.begin());
    SetAudioLayout(Layout);
    std::vector<double> Values(Names.size());
    for (const auto& [N, Row] : Rows) {
        for (size_t C = 0; C < Names.size(); ++C)
            Values[C] = From[C] < Row.size() ? Row[From[C]] : NotMeasured;
        StoreAudio(uint32_t(N), Values);
    }
}

void ffmpeg_Stats::SetAudioLayout(const AudioLayout& Layout)
{
    Audio = AudioSeries();
    std::vector<std::vector<double>>().swap(AudioPlotY);
    AudioCount = 0;
    AudioTarget = -1;
    RowPending = -1;
    const int Columns = Layout.ColumnCount();
    try {
        Audio.Values.assign(size_t(FrameCount) * size_t(Columns), float(NotMeasured));
        AudioPlotY.resize(size_t(Columns));
        for (int C = 0; C < Columns; ++C)
            if (IsPlottedAudioColumn(Layout, C))
                AudioPlotY[size_t(C)].assign(FrameCount, NotMeasured);
    } catch (const std::bad_alloc&) {
        // No memory for the sound of so many frames: the file is shown without it.
        Audio = AudioSeries();
        std::vector<std::vector<double>>().swap(AudioPlotY);
        return;
    }
    Audio.Layout = Layout;
    Audio.Summaries.resize(Layout.Streams.size());
}

void ffmpeg_Stats::StoreAudio(uint32_t Frame, const std::vector<double>& Values)
{
    const size_t Columns = Audio.Columns();
    if (Frame >= FrameCount || Values.size() != Columns || Columns == 0)
        return;
    for (size_t C = 0; C < Columns; ++C) {
        Audio.Values[Frame * Columns + C] = float(Values[C]);
        if (!AudioPlotY[C].empty())
            AudioPlotY[C][Frame] = Values[C];
    }
    AudioCount = std::max(AudioCount, Frame + 1);
}

void ffmpeg_Stats::StoreMeasures(uint32_t Frame, const double* Values)
{
    for (int E = 0; E < ExtraCount; ++E) {
        y[ExtraSeries(E)][Frame] = Values[E];
        RaiseGroupMax(ExtraSeries(E), Values[E]);
    }
    MeasuresCount = std::max(MeasuresCount, Frame + 1);
}

void ffmpeg_Stats::StartMeasuring()
{
    Stop();
    Data.clear();
    DataPos = 0;
    MeasuredCount = 0;
    MeasuresText.clear();
    ExtraTarget = -1;
    SetAudioLayout(AudioLayout());
    // What the records will describe: the video as it is before the probe opens it.
    SourceKnown = ReadSourceIdentity(LocalFileBytes(FileName), Source);
    // The filter graph is text of the name's bytes: escaping only adds ASCII characters.
    const QString Graph = QStringLiteral("movie=") +
                          QFile::decodeName(QByteArray::fromStdString(EscapeFilterName(
                              QFile::encodeName(BareNameOf(FileName)).toStdString()))) +
                          QStringLiteral(",values=stat=tout|vrep|rang|head|extra|audio");
    Process =
        StartProbe(FileName,
                   {QStringLiteral("-f"), QStringLiteral("lavfi"), Graph,
                    QStringLiteral("-show_frames"), QStringLiteral("-of"), QStringLiteral("csv")},
                   this);
}

void ffmpeg_Stats::Stop()
{
    StopProbe(Process, this);
}

bool ffmpeg_Stats::HasCompleteLine() const
{
    return Data.indexOf('\n', DataPos) >= 0;
}

void ffmpeg_Stats::RaiseGroupMax(int Stat, double Value)
{
    for (const int Group : GroupsRaisedBy[Stat]) {
        if (Group < 0)
            break;
        if (Value > GroupMax[Group])
            GroupMax[Group] = Value;
    }
}

bool ffmpeg_Stats::ParseRecord(const char* Begin, const char* End)
{
    StatsRecord Record;
    if (!ReadStatsRecord(std::string_view(Begin, size_t(End - Begin)), Record))
        return false;
    const uint32_t I = MeasuredCount;
    x[0][I] = Record.Time;
    if (I < TimeUnknown.size()) {
        TimeUnknown[I] = !Record.TimeKnown;
        Interlaced[I] = static_cast<signed char>(Record.Interlaced);
        TopFieldFirst[I] = static_cast<signed char>(Record.TopFieldFirst);
    }
    x[1][I] = I;
    for (int Stat = 0; Stat < StatCount; ++Stat) {
        y[Stat][I] = Record.Stats[Stat];
        RaiseGroupMax(Stat, Record.Stats[Stat]);
    }
    // The probe's measures of this frame come on the line after it; until then (and when it
    // writes none) the frame's measures are not known, whatever a loaded file said.
    if (Process) {
        FlushPendingRow();
        for (int E = 0; E < ExtraCount; ++E)
            y[ExtraSeries(E)][I] = NotMeasured;
    }
    ++MeasuredCount;
    ParsedCount = std::max(ParsedCount, MeasuredCount);
    return true;
}

bool ffmpeg_Stats::ParsePass()
{
    const uint32_t Limit = MeasuredCount + RecordsPerPass;
    bool Parsed = false;
    while (true) {
        const int End = Data.indexOf('\n', DataPos);
        if (End < 0)
            break;
        // The measures and the sound of the last record stored come after it, and the sound's
        // totals after the last record, even once every frame is.
        if (Process && (TakeAudioLine(End) || TakeExtraLine(End))) {
            Parsed = true;
            continue;
        }
        if (MeasuredCount >= Limit || MeasuredCount >= FrameCount)
            break;
        Parsed = true;
        ExtraTarget = AudioTarget = -1;
        // The first line of a statistics file is its header.
        if (!(Process == nullptr && DataPos == 0) &&
            ParseRecord(Data.constData() + DataPos, Data.constData() + End) && Process)
            ExtraTarget = AudioTarget = MeasuredCount - 1;
        DataPos = End + 1;
    }
    return Parsed;
}

bool ffmpeg_Stats::TakeExtraLine(int End)
{
    const char* Begin = Data.constData() + DataPos;
    if (!IsExtraLine(Begin, Data.constData() + End))
        return false;
    ExtraStats Frame;
    if (ExtraTarget >= 0 && ReadExtraLine(std::string_view(Begin, size_t(End - DataPos)), Frame)) {
        StoreMeasures(uint32_t(ExtraTarget), Frame.Values.data());
        // With sound, the row waits for the frame's "audio," line.
        if (Audio.Empty())
            AppendMeasuresRow(uint32_t(ExtraTarget));
        else
            RowPending = ExtraTarget;
    }
    ExtraTarget = -1;
    // The statistics text stays the records alone, byte for byte.
    Data.remove(DataPos, End + 1 - DataPos);
    return true;
}

bool ffmpeg_Stats::TakeAudioLine(int End)
{
    const std::string_view Line(Data.constData() + DataPos, size_t(End - DataPos));
    if (!IsAudioLine(Line))
        return false;
    ReadAudioLineText(Line);
    Data.remove(DataPos, End + 1 - DataPos);
    return true;
}

void ffmpeg_Stats::ReadAudioLineText(std::string_view Line)
{
    int K = 0;
    AudioStreamInfo Stream;
    AudioStreamSummary Summary;
    std::vector<double> Values;
    // The streams come before the first record, in order; a stream line after it would
    // renumber the columns of the frames stored, and is passed over.
    if (ReadAudioStreamLine(Line, K, Stream)) {
        if (MeasuredCount == 0 && K == int(Audio.Layout.Streams.size()) + 1) {
            AudioLayout Layout = Audio.Layout;
            Layout.Streams.push_back(Stream);
            SetAudioLayout(Layout);
        }
    } else if (ReadAudioSummaryLine(Line, K, Summary)) {
        if (K >= 1 && K <= int(Audio.Summaries.size()))
            Audio.Summaries[size_t(K - 1)] = std::move(Summary);
    } else if (AudioTarget >= 0 && !Audio.Empty() && ReadAudioLine(Line, Audio.Columns(), Values)) {
        StoreAudio(uint32_t(AudioTarget), Values);
        if (RowPending == AudioTarget)
            FlushPendingRow();
    }
    AudioTarget = -1;
}

void ffmpeg_Stats::AppendMeasuresRow(uint32_t Frame)
{
    if (MeasuresText.empty())
        MeasuresText = MeasuresHeader(Audio.Layout) + '\n';
    ExtraStats Measures;
    for (int E = 0; E < ExtraCount; ++E)
        Measures.Values[E] = y[ExtraSeries(E)][Frame];
    std::vector<double> Sound(Audio.Columns());
    for (size_t C = 0; C < Sound.size(); ++C)
        Sound[C] = Audio.At(Frame, int(C));
    MeasuresText += MeasuresRow(Frame, Measures, Sound) + '\n';
}

void ffmpeg_Stats::FlushPendingRow()
{
    if (RowPending >= 0 && RowPending < (int64_t)FrameCount)
        AppendMeasuresRow(uint32_t(RowPending));
    RowPending = -1;
}

void ffmpeg_Stats::ProcessMessage()
{
    if (Process)
        Data += Process->readAllStandardOutput();
    ParsePass();
    if (!Process || MeasuredCount == FrameCount || MeasuredCount % 10 == 0)
        Window_Refresh();
    if (Process)
        return;
    // A file is being loaded: the event loop runs between passes.
    if (MeasuredCount == FrameCount || !HasCompleteLine()) {
        if (LoadingBeside && !Remeasure && MeasuredCount < FrameCount) {
            Remeasure = true;
            Window_Note(QStringLiteral("Statistics file holds %1 of %2 frames: measuring again")
                            .arg(MeasuredCount)
                            .arg(FrameCount));
        }
        LoadingBeside = false;
        if (Remeasure)
            StartMeasuring();  // what was loaded stays shown until the probe's records pass it
        else
            Window_StatsFinished();
        return;
    }
    QTimer::singleShot(0, this, &ffmpeg_Stats::ProcessMessage);
}

void ffmpeg_Stats::ProcessError() {}

void ffmpeg_Stats::ProcessFinished(int ExitCode, QProcess::ExitStatus Status)
{
    // The probe exits 0 after measuring every frame that decodes, a damaged file included;
    // anything else means it refused the file or was stopped part of the way.
    ProbeKilled = Status != QProcess::NormalExit;
    ProbeExitCode = ProbeKilled ? 0 : ExitCode;
    ProbeFailed = ProbeKilled || ExitCode != 0;
    Data += Process->readAllStandardOutput();
    while (MeasuredCount < FrameCount && ParsePass()) {
        if (MeasuredCount == FrameCount || MeasuredCount % 10 == 0)
            Window_Refresh();
    }
    Process->readAllStandardError();
    FlushPendingRow();
    if (Remeasure && (ParsedCount != MeasuredCount || MeasuresText.empty())) {
        // The measurement replaces the loaded records: those past its end go, and so do their
        // maxima; so do the loaded measures when the probe gave none.
        ParsedCount = MeasuredCount;
        MeasuresCount = MeasuresText.empty() ? 0 : std::min(MeasuresCount, ParsedCount);
        AudioCount = std::min(AudioCount, ParsedCount);
        RecomputeGroupMax();
    }
    Window_StatsFinished();
}

void ffmpeg_Stats::ProcessFailed(QProcess::ProcessError Error)
{
    if (Error == QProcess::FailedToStart && Owner)
        Owner->ProbeFailed();
}

QString ffmpeg_Stats::StopText() const
{
    if (!ProbeFailed)
        return {};
    const QString How =
        ProbeKilled ? QStringLiteral("the probe was killed")
                    : QStringLiteral("the probe failed (exit status %1)").arg(ProbeExitCode);
    return QStringLiteral("measuring stopped at frame %1 of %2: %3")
        .arg(MeasuredCount)
        .arg(FrameCount)
        .arg(How);
}

bool ffmpeg_Stats::Export_Csv(const QString& Target, QString* Reason) const
{
    // From the probe, only whole records: a record it was still printing (or was printing when
    // it was killed) would end the file with a cut value that other readers take for a real
    // one. A loaded file is written back as it was read.
    const qint64 Size = Process ? Data.lastIndexOf('\n') + 1 : Data.size();
    if (Target.isEmpty() || Size == 0)
        return true;
    // The new file replaces an existing one only once it is completely written.
    const QByteArray Header = Process ? StatsFileHeader() + "\r\n" : QByteArray();
    const QByteArray Records = RecordText(Size);
    QString Failure = WriteWholeFile(Target, {ViewOf(Header), ViewOf(Records)});
    const QString Measures = MeasuresPathOf(Target);
    if (Failure.isEmpty() && !Measures.isEmpty() && !MeasuresText.empty())
        Failure = WriteWholeFile(Measures, {MeasuresText});
    if (Failure.isEmpty())
        Failure = ExportCompanion(Target, Header, Records);
    if (Reason)
        *Reason = Failure;
    return Failure.isEmpty();
}

QByteArray ffmpeg_Stats::RecordText(qint64 Size) const
{
    QByteArray Text = Data.left(int(Size));
    if (!Process)
        return Text;
    // Lines past DataPos are not parsed yet: the measures among them are not records.
    for (int At = std::min(DataPos, Text.size()); At < Text.size();) {
        const int End = Text.indexOf('\n', At);
        if (End < 0)
            break;
        if (IsProbeOwnLine(Text.constData() + At, Text.constData() + End))
            Text.remove(At, End + 1 - At);
        else
            At = End + 1;
    }
    return Text;
}

QString ffmpeg_Stats::ExportCompanion(const QString& Target, const QByteArray& Header,
                                      const QByteArray& Records) const
{
    // Without a known source the companion is left as it is: one that describes other
    // statistics vouches for nothing.
    const std::string Path = CompanionPath(LocalFileBytes(Target));
    if (Path.empty() || !SourceKnown)
        return QString();
    const StatsDigest Digest = DigestStatsText(ViewOf(Header), ViewOf(Records));
    const StatsDigest Measures = DigestMeasuresText(MeasuresText);
    const bool WithMeasures = !MeasuresText.empty() && !MeasuresPathOf(Target).isEmpty();
    const std::string Text =
        CompanionText(LocalFileBytes(FileName), Source, Digest, WithMeasures ? &Measures : nullptr,
                      MeasuresHeaderLine(MeasuresText));
    return WriteWholeFile(QFile::decodeName(QByteArray::fromStdString(Path)), {Text});
}

void ffmpeg_Stats::RecomputeGroupMax()
{
    for (int G = 0; G < GroupCount; ++G)
        GroupMax[G] = StartingGroupMax(G);
    for (int Stat = 0; Stat < SeriesCount; ++Stat)
        for (uint32_t I = 0; I < ParsedCount; ++I)
            RaiseGroupMax(Stat, y[Stat][I]);
}

void ffmpeg_Stats::Window_Note(const QString& Text)
{
    if (Owner)
        Owner->StatsNote(Text);
}

void ffmpeg_Stats::Window_Refresh()
{
    if (Owner)
        Owner->Refresh();
}

void ffmpeg_Stats::Window_StatsFinished()
{
    if (Owner)
        Owner->StatsFinished();
}
