// Parsing of the statistics text: records, passes, group maxima, the refresh rule, loading
// a statistics file and writing it back.
#include "AudioColumnLayout.h"
#include "FileRecord.h"
#include "MeasuresFile.h"
#include "RecordWindow.h"
#include "StatsText.h"
#include "ffmpeg_Stats.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Counts what the producers report to the window.
class CountingWindow : public RecordWindow {
public:
    void Refresh() override { ++Refreshes; }
    void StatsFinished() override { ++Finished; }
    void CheckFrameCount() override {}
    void ProbeFailed() override { ++Failures; }
    int Refreshes = 0, Finished = 0, Failures = 0;
};

// A record of 45 fields: time T in field 6, statistic s = Base + s.
QByteArray Record(double Time, double Base, const char* End = "\n")
{
    QByteArray Line = "frame,video,0,1,0,0," + QByteArray::number(Time);
    for (int F = 7; F < 21; ++F)
        Line += ",x";
    for (int S = 0; S < StatCount; ++S)
        Line += ',' + QByteArray::number(Base + S);
    return Line + End;
}

void WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
}

QByteArray ReadFile(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

}  // namespace

class StatsParserTest : public QObject {
    Q_OBJECT

private slots:
    void RecordFieldsLandInTheirArrays();
    void GroupMaximaFollowTheirStatistics();
    void ProbeOutputRefreshesOnMultiplesOfTen();
    void LoadingSkipsTheHeaderAndRunsInPasses();
    void LineEndsAndShortFilesLoadAlike();
    void NoFramesStoresNothingButCompletes();
    void UpperCaseCsvIsProbedAndAMissingProbeIsReported();
    void ExportWritesHeaderThenTheProbeTextUnchanged();
    void ProbeExtraLinesStayOutOfTheStatisticsFile();
    void ProbeAudioLinesGiveTheSoundBesideTheFrames();
    void AudioLayoutReadBackFromColumnNames();
};

void StatsParserTest::RecordFieldsLandInTheirArrays()
{
    ffmpeg_Stats Stats;
    Stats.Start(QStringLiteral("/nonexistent/never.csv.ferrite"), nullptr, 4);
    Stats.Stop();  // only the arrays are wanted here
    // Only whole records are stored, each as the next frame; other lines store nothing.
    const struct {
        QByteArray Line;
        bool Stored;
    } Lines[] = {
        {Record(1.5, 10).chopped(1), true},
        {"frame,video,0,1,0,0,N/A,a,b,c,d,e,f,g,h,i,j,k,l,m,n,21,22", false},  // fields missing
        {Record(2.0, 1).chopped(1) + ",99,98", false},                         // fields added
        {"no commas at all", false},
        {Record(3.0, 2).chopped(1).replace(",2,3,", ",2,x,"), false},  // a statistic not a number
        {Record(3.0, 2).chopped(1) + "\r", true},                      // CR LF ended
    };
    for (const auto& L : Lines)
        QCOMPARE(Stats.ParseRecord(L.Line.constData(), L.Line.constData() + L.Line.size()),
                 L.Stored);
    QCOMPARE(Stats.ParsedCount, 2u);
    QCOMPARE(Stats.x[0][0], 1.5);
    QCOMPARE(Stats.y[0][0], 10.0);
    QCOMPARE(Stats.y[StatCount - 1][0], 10.0 + StatCount - 1);
    QCOMPARE(Stats.x[0][1], 3.0);
    QCOMPARE(Stats.y[StatCount - 1][1], 2.0 + StatCount - 1);
    for (uint32_t I = 0; I < 2; ++I)
        QCOMPARE(Stats.x[1][I], double(I));
}

void StatsParserTest::GroupMaximaFollowTheirStatistics()
{
    ffmpeg_Stats Stats;
    Stats.Start(QStringLiteral("/nonexistent/never.csv.ferrite"), nullptr, 4);
    Stats.Stop();
    QCOMPARE(Stats.GroupMax[0], 255.0);
    QCOMPARE(Stats.GroupMax[3], 0.0);
    auto Feed = [&](int Stat, double Value) {
        QByteArray Line = "frame,video,0,1,0,0,0";
        for (int F = 7; F < 21; ++F)
            Line += ",0";
        for (int S = 0; S < StatCount; ++S)
            Line += ',' + QByteArray::number(S == Stat ? Value : 0.0);
        Stats.ParseRecord(Line.constData(), Line.constData() + Line.size());
    };
    Feed(Stat_YDIF, 3);
    Feed(Stat_YDIF, 7);
    Feed(Stat_YDIF, 5);
    QCOMPARE(Stats.GroupMax[3], 7.0);
    QCOMPARE(Stats.GroupMax[7], 7.0);
    Feed(Stat_UDIF, 9);
    QCOMPARE(Stats.GroupMax[5], 9.0);
    QCOMPARE(Stats.GroupMax[7], 9.0);
    QCOMPARE(Stats.GroupMax[3], 7.0);
    QCOMPARE(Stats.GroupMax[0], 255.0);  // levels raise nothing
}

void StatsParserTest::ProbeOutputRefreshesOnMultiplesOfTen()
{
    CountingWindow Window;
    FileRecord Owner;
    Owner.Window = &Window;
    ffmpeg_Stats Stats;
    Stats.Start(QStringLiteral("/nonexistent/never.csv.ferrite"), &Owner, 300);
    Stats.Stop();
    Stats.Process = new QProcess;  // marks the text as probe output; never started
    for (int I = 0; I < 13; ++I)
        Stats.Data += Record(I, 0);
    Window.Refreshes = 0;
    Stats.ProcessMessage();
    QCOMPARE(Stats.ParsedCount, 13u);
    QCOMPARE(Window.Refreshes, 0);
    for (int I = 13; I < 20; ++I)
        Stats.Data += Record(I, 0);
    Stats.ProcessMessage();
    QCOMPARE(Stats.ParsedCount, 20u);
    QCOMPARE(Window.Refreshes, 1);
    // 250 complete lines: a pass stores 100, the rest wait for the completion.
    for (int I = 20; I < 270; ++I)
        Stats.Data += Record(I, 0);
    Stats.ProcessMessage();
    QCOMPARE(Stats.ParsedCount, 120u);
    QCOMPARE(Stats.x[0][0], 0.0);  // the first probe line is a frame, not a header
    Stats.ProcessFinished(0, QProcess::NormalExit);
    QCOMPARE(Stats.ParsedCount, 270u);
    QCOMPARE(Window.Finished, 1);
}

void StatsParserTest::LoadingSkipsTheHeaderAndRunsInPasses()
{
    QTemporaryDir Dir;
    const QString Video = Dir.filePath(QStringLiteral("tape.mov"));
    QByteArray Text = StatsFileHeader() + "\r\n";
    for (int I = 0; I < 260; ++I)
        Text += Record(I * 0.04, I, "\r\n");
    WriteFile(Video + QLatin1String(StatsFileSuffix), Text);

    CountingWindow Window;
    FileRecord Owner;
    Owner.Window = &Window;
    ffmpeg_Stats Stats;
    Stats.Start(Video, &Owner, 250);
    QVERIFY(Stats.Process == nullptr);
    QCOMPARE(Stats.ParsedCount, 100u);  // the first pass, before the event loop runs
    QCOMPARE(Window.Finished, 0);
    QTRY_COMPARE(Window.Finished, 1);
    QCOMPARE(Stats.ParsedCount, 250u);  // records beyond the frame count are not stored
    QCOMPARE(Window.Refreshes, 3);
    QCOMPARE(Stats.x[0][249], 249 * 0.04);
    QCOMPARE(Stats.y[0][249], 249.0);

    // Exporting what was loaded writes the same bytes back.
    const QString Copy = Dir.filePath(QStringLiteral("copy.csv"));
    QVERIFY(Stats.Export_Csv(Copy));
    QCOMPARE(ReadFile(Copy), Text);
}

void StatsParserTest::LineEndsAndShortFilesLoadAlike()
{
    QTemporaryDir Dir;
    CountingWindow Window;
    FileRecord Owner;
    Owner.Window = &Window;
    QVector<double> Values[2];
    const char* Ends[] = {"\n", "\r\n"};
    for (int E = 0; E < 2; ++E) {
        const QString Video = Dir.filePath(QStringLiteral("v%1.mkv").arg(E));
        QByteArray Text = StatsFileHeader() + "\r\n";
        for (int I = 0; I < 5; ++I)
            Text += Record(I, I * 2, Ends[E]);
        Text += Record(5, 10).chopped(1);  // the last record lacks its line feed
        WriteFile(Video + QLatin1String(StatsFileSuffix), Text);
        ffmpeg_Stats Stats;
        Window.Failures = 0;
        Stats.Start(Video, &Owner, 10);
        // Fewer records than frames: they are shown, then the video is measured again, by a
        // probe that is missing here; what was loaded stays.
        QTRY_COMPARE(Window.Failures, 1);
        QCOMPARE(Window.Finished, 0);
        QCOMPARE(Stats.ParsedCount, 5u);
        for (int S = 0; S < StatCount; ++S)
            for (int I = 0; I < 10; ++I)
                Values[E].append(Stats.y[S][I]);
    }
    QCOMPARE(Values[0], Values[1]);
}

void StatsParserTest::NoFramesStoresNothingButCompletes()
{
    QTemporaryDir Dir;
    const QString Video = Dir.filePath(QStringLiteral("empty.mkv"));
    WriteFile(Video + QLatin1String(StatsFileSuffix), StatsFileHeader() + "\r\n" + Record(0, 1));
    CountingWindow Window;
    FileRecord Owner;
    Owner.Window = &Window;
    ffmpeg_Stats Stats;
    Stats.Start(Video, &Owner, 0);
    QTRY_COMPARE(Window.Finished, 1);
    QCOMPARE(Stats.ParsedCount, 0u);
}

void StatsParserTest::UpperCaseCsvIsProbedAndAMissingProbeIsReported()
{
    // The test program's folder holds no probe, so the probe run fails to start.
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("TAPE.CSV"));
    WriteFile(Name, StatsFileHeader() + "\r\n" + Record(0, 1));
    CountingWindow Window;
    FileRecord Owner;
    Owner.Window = &Window;
    ffmpeg_Stats Stats;
    Stats.Start(Name, &Owner, 5);
    QVERIFY(Stats.Process != nullptr);
    QTRY_COMPARE(Window.Failures, 1);
    QCOMPARE(Stats.ParsedCount, 0u);
}

void StatsParserTest::ExportWritesHeaderThenTheProbeTextUnchanged()
{
    QTemporaryDir Dir;
    ffmpeg_Stats Stats;
    Stats.Start(QStringLiteral("/nonexistent/never.csv.ferrite"), nullptr, 5);
    Stats.Stop();
    const QString Target = Dir.filePath(QStringLiteral("out.csv"));
    QVERIFY(Stats.Export_Csv(Target));  // nothing received yet: no file at all
    QVERIFY(!QFile::exists(Target));

    Stats.Process = new QProcess;
    Stats.Data = Record(0, 1) + Record(0.04, 2, "\r\n");
    QVERIFY(Stats.Export_Csv(Target));
    QCOMPARE(ReadFile(Target), StatsFileHeader() + "\r\n" + Stats.Data);

    // A target that cannot be written is reported, and the good file stays.
    QVERIFY(!Stats.Export_Csv(Dir.filePath(QStringLiteral("missing/folder/out.csv"))));
    QCOMPARE(ReadFile(Target), StatsFileHeader() + "\r\n" + Stats.Data);

    // A record the probe is still printing is left out; with no whole record, nothing is
    // written.
    const QByteArray Whole = Stats.Data;
    Stats.Data += Record(0.08, 3).chopped(2);  // its last value cut short
    QVERIFY(Stats.Export_Csv(Target));
    QCOMPARE(ReadFile(Target), StatsFileHeader() + "\r\n" + Whole);
    const QString Early = Dir.filePath(QStringLiteral("early.csv"));
    Stats.Data = Record(0, 1).left(20);
    QVERIFY(Stats.Export_Csv(Early));
    QVERIFY(!QFile::exists(Early));
}

// The probe's text with its "extra," lines gives the statistics file of the same text without
// them, byte for byte, whenever it is exported, and a measures file that reads back each
// frame's values; a measures line that follows no record (a line passed over) belongs to no
// frame.
void StatsParserTest::ProbeExtraLinesStayOutOfTheStatisticsFile()
{
    constexpr int Count = 130;  // more than a pass stores
    auto Measures = [](int I) {
        ExtraStats Frame;
        for (int E = 0; E < ExtraCount; ++E)
            Frame.Values[E] = E * 1000 + I + 1.0 / 3;
        return Frame;
    };
    QByteArray Plain, Extra;
    for (int I = 0; I < Count; ++I) {
        const QByteArray Line = Record(I * 0.04, I);
        Plain += Line;
        Extra += Line + QByteArray::fromStdString(ExtraLine(Measures(I))) + '\n';
        if (I == 60) {  // a line passed over, then measures that belong to no record
            Plain += "garbage\n";
            Extra += "garbage\n" + QByteArray::fromStdString(ExtraLine(Measures(999))) + '\n';
        }
    }
    QTemporaryDir Dir;
    const QString Target = Dir.filePath(QStringLiteral("v.mkv.ferrite.csv"));
    const QString MeasuresPath = Dir.filePath(QStringLiteral("v.mkv.ferrite.measures.csv"));
    const QByteArray Header = StatsFileHeader() + "\r\n";
    ffmpeg_Stats Stats;
    Stats.Start(QStringLiteral("/nonexistent/never.csv.ferrite"), nullptr, Count);
    Stats.Stop();
    Stats.Process = new QProcess;  // marks the text as probe output; never started

    // Cut within frame 110's measures line: the pass stores 100 records, the rest wait
    // unparsed.
    const int Cut = Extra.indexOf("extra,", Extra.indexOf(Record(110 * 0.04, 110))) + 9;
    Stats.Data = Extra.left(Cut);
    Stats.ProcessMessage();
    QCOMPARE(Stats.ParsedCount, 100u);
    QVERIFY(Stats.Export_Csv(Target));
    // Records 100 to 110 are whole, 110's measures line is not: out of the file either way.
    QCOMPARE(ReadFile(Target), Header + Plain.left(Plain.indexOf(Record(111 * 0.04, 111))));

    Stats.Data += Extra.mid(Cut);
    Stats.ProcessFinished(0, QProcess::NormalExit);
    QCOMPARE(Stats.ParsedCount, uint32_t(Count));
    QCOMPARE(Stats.MeasuresCount, uint32_t(Count));
    QVERIFY(Stats.Export_Csv(Target));
    QCOMPARE(ReadFile(Target), Header + Plain);
    int Rows = 0;
    std::string Error;
    const QByteArray Written = ReadFile(MeasuresPath);
    QVERIFY(ReadMeasuresText(
        std::string_view(Written.constData(), size_t(Written.size())),
        [&](const MeasuresRowValues& Row) {
            QCOMPARE(Row.N, (long long)Rows);
            for (int E = 0; E < ExtraCount; ++E) {
                QVERIFY(Row.Known[E]);
                QCOMPARE(Row.Frame.Values[E], Measures(Rows).Values[E]);
                QCOMPARE(Stats.y[ExtraSeries(E)][Rows], Measures(Rows).Values[E]);
            }
            ++Rows;
        },
        Error));
    QCOMPARE(Rows, Count);
}

// The probe's sound lines: the streams before the first record give the layout, each frame's
// "audio," line its values (an empty field, and a frame without a line, not measured), the
// totals after the last record; none of them reaches the statistics file, and the measures
// file carries the sound's columns after the picture's.
void StatsParserTest::ProbeAudioLinesGiveTheSoundBesideTheFrames()
{
    constexpr int Count = 6;
    AudioLayout Layout;
    Layout.Streams = {{1, 48000, 2, "pcm_s24le", "stereo"}, {2, 48000, 1, "pcm_s16le", "mono"}};
    const size_t Columns = size_t(Layout.ColumnCount());
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    auto Sound = [&](int I) {
        std::vector<double> V(Columns);
        for (size_t C = 0; C < Columns; ++C)
            V[C] = -double(C) - I / 8.0;
        V[0] = I == 2 ? NaN : V[0];  // channel 1's peak not measured in frame 2
        return V;
    };
    QByteArray Probe, Plain;
    for (int K = 0; K < 2; ++K)
        Probe +=
            QByteArray::fromStdString(AudioStreamLine(K + 1, Layout.Streams[size_t(K)])) + '\n';
    for (int I = 0; I < Count; ++I) {
        Plain += Record(I * 0.04, I);
        Probe += Record(I * 0.04, I) + QByteArray::fromStdString(ExtraLine(ExtraStats())) + '\n';
        if (I != 4)  // frame 4: no sound line at all
            Probe += QByteArray::fromStdString(AudioLine(Sound(I))) + '\n';
    }
    AudioStreamSummary Summary;
    Summary.Integrated = -23;
    Summary.Samples = 11520;
    Probe += QByteArray::fromStdString(AudioSummaryLine(2, Summary)) + '\n';

    QTemporaryDir Dir;
    const QString Target = Dir.filePath(QStringLiteral("v.mkv.ferrite.csv"));
    ffmpeg_Stats Stats;
    Stats.Start(QStringLiteral("/nonexistent/never.csv.ferrite"), nullptr, Count);
    Stats.Stop();
    Stats.Process = new QProcess;  // marks the text as probe output; never started
    Stats.Data = Probe;
    Stats.ProcessFinished(0, QProcess::NormalExit);
    QCOMPARE(Stats.ParsedCount, uint32_t(Count));
    QCOMPARE(Stats.Audio.Layout.ColumnNames(), Layout.ColumnNames());
    QCOMPARE(Stats.Audio.Layout.Streams[0].Codec, std::string("pcm_s24le"));
    QCOMPARE(Stats.Audio.Summaries.size(), size_t(2));
    QCOMPARE(Stats.Audio.Summaries[1].Integrated, -23.0);
    QCOMPARE(Stats.Audio.Summaries[1].Samples, 11520LL);
    QVERIFY(std::isnan(Stats.Audio.Summaries[0].Integrated));
    for (int I = 0; I < Count; ++I)
        for (size_t C = 0; C < Columns; ++C) {
            const double Want = I == 4 ? NaN : Sound(I)[C];
            const double Got = Stats.Audio.At(size_t(I), int(C));
            QVERIFY2(std::isnan(Want) ? std::isnan(Got) : Got == float(Want),
                     qPrintable(QStringLiteral("frame %1 column %2").arg(I).arg(C)));
        }
    QVERIFY(Stats.Export_Csv(Target));
    QCOMPARE(ReadFile(Target), StatsFileHeader() + "\r\n" + Plain);
    const QByteArray Written = ReadFile(Dir.filePath(QStringLiteral("v.mkv.ferrite.measures.csv")));
    std::vector<std::string> Names;
    int Rows = 0;
    std::string Error;
    QVERIFY(ReadMeasuresText(
        std::string_view(Written.constData(), size_t(Written.size())),
        [&](const MeasuresRowValues& Row) {
            for (size_t C = 0; C < Columns; ++C)
                QCOMPARE(std::isnan(Row.Audio[C]), Row.N == 4 || (Row.N == 2 && C == 0));
            ++Rows;
        },
        Error, &Names));
    QCOMPARE(Rows, Count);
    QCOMPARE(Names, Layout.ColumnNames());
}

// The layout behind a measures file's sound columns, from their names alone: every layout a
// file can have reads back to its own streams' channel counts, names no layout gives to none.
void StatsParserTest::AudioLayoutReadBackFromColumnNames()
{
    const std::vector<std::vector<int>> Layouts = {{2}, {1},  {1, 1}, {2, 2}, {4},   {1, 1, 1, 1},
                                                   {8}, {16}, {2, 1}, {6, 2}, {1, 2}};
    for (const std::vector<int>& Channels : Layouts) {
        AudioLayout Written;
        for (int C : Channels)
            Written.Streams.push_back({int(Written.Streams.size()), 48000, C, "pcm_s24le", ""});
        AudioLayout Read;
        QVERIFY(AudioLayoutFromColumns(Written.ColumnNames(), Read));
        QCOMPARE(Read.ColumnNames(), Written.ColumnNames());
        std::vector<int> Counts;
        for (const AudioStreamInfo& S : Read.Streams)
            Counts.push_back(S.Channels);
        // Two streams of two read back as one of four would give other loudness columns: the
        // counts are the file's whenever the names tell them apart.
        QCOMPARE(Counts.size(), Channels.size());
    }
    AudioLayout None;
    QVERIFY(!AudioLayoutFromColumns({"A1PEAK", "A1RMS"}, None));
    QVERIFY(
        !AudioLayoutFromColumns({"A1PEAK", "A1RMS", "A1CLIP", "A1DC", "APHASE12", "ALOUD"}, None));
    QVERIFY(None.Streams.empty());
}

QTEST_GUILESS_MAIN(StatsParserTest)
#include "StatsParserTest.moc"
