// The sound in the window, for a video measured before: the measures file's sound columns
// loaded beside the frames, drawn by the sound's plot groups (a curve per channel, pair and
// stream, sixteen channels as well as two) and shown in the info panel, "not measured" where
// a frame has none, never 0; a file without sound has neither the groups' boxes nor the
// values, as before.
#include "FileRecord.h"
#include "Info.h"
#include "MainWindow.h"
#include "MeasuresFile.h"
#include "Plots.h"
#include "ProcessRunner.h"
#include "StatisticsFiles.h"
#include "StatsCompanion.h"
#include "ffmpeg_Stats.h"

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <cmath>
#include <limits>

namespace {

// The clip made in initTestCase runs 0.4 s at 25 frames per second, which is 10 frames; both files
// written beside it hold one record per frame, so this count and that duration have to change
// together.
constexpr int Frames = 10;
constexpr int Bound = 60000;
// Frames 0 and 1 come before the sound starts.
constexpr int SoundStart = 2;

std::string Bytes(const QString& Path)
{
    return QFile::encodeName(Path).toStdString();
}

void WriteBytes(const QString& Path, const std::string& Text)
{
    // Opened without text translation, so the file holds exactly the bytes of Text, the same ones
    // the companion's digest is taken from.
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(File.write(Text.data(), qint64(Text.size())), qint64(Text.size()));
}

AudioLayout LayoutOf(const std::vector<int>& Channels)
{
    AudioLayout Layout;
    // Streams are numbered from 1 by the size before the push: {2, 1} gives stream 1 with two
    // channels and stream 2 with one.
    for (int C : Channels)
        Layout.Streams.push_back({int(Layout.Streams.size()) + 1, 48000, C, "pcm_s24le", ""});
    return Layout;
}

// Column C of frame I: -20 dB less a tenth per column, not measured before the sound starts.
double SoundOf(int I, int C)
{
    // NaN marks a value as not measured; from frame 2 on, column 0 is -20 and column 1 is -20.1,
    // so a swapped column shows.
    return I < SoundStart ? std::numeric_limits<double>::quiet_NaN() : -20 - C / 10.0;
}

int GroupNamed(const char* Name)
{
    for (int G = 0; G < GroupCount; ++G)
        if (qstrcmp(PlotGroups[G].Name, Name) == 0)
            return G;
    return -1;
}

}  // namespace

class SoundWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void MeasuredSoundShown_data();
    void MeasuredSoundShown();

private:
    // Shared by all data rows: each row overwrites the statistics, measures and companion files
    // beside the same clip.
    QTemporaryDir Dir;
    QString Clip;
};

void SoundWindowTest::initTestCase()
{
    // The clip has a picture but no audio stream, so sound shown in the window can only come from
    // the measures file.
    QVERIFY(MakeWithFfmpeg(Dir.path().toStdString(),
                           {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.4", "-c:v",
                            "ffv1", "clip.mkv"}));
    Clip = Dir.filePath(QStringLiteral("clip.mkv"));
}

void SoundWindowTest::MeasuredSoundShown_data()
{
    QTest::addColumn<std::vector<int>>("Channels");
    QTest::newRow("no sound") << std::vector<int>{};
    QTest::newRow("stereo and mono") << std::vector<int>{2, 1};
    QTest::newRow("16 channels") << std::vector<int>{16};
}

void SoundWindowTest::MeasuredSoundShown()
{
    QFETCH(std::vector<int>, Channels);
    const AudioLayout Layout = LayoutOf(Channels);
    const int Columns = Layout.ColumnCount();
    QByteArray StatsText;
    WriteStatistics(
        Dir, QStringLiteral("clip.mkv.ferrite.csv"), Frames, [](int I, int S) { return I + S; },
        [](int I) { return I * 0.04; }, &StatsText);
    std::string Text = MeasuresHeader(Layout) + '\n';
    for (int I = 0; I < Frames; ++I) {
        std::vector<double> Sound(static_cast<size_t>(Columns));
        for (int C = 0; C < Columns; ++C)
            Sound[size_t(C)] = SoundOf(I, C);
        Text += MeasuresRow(I, ExtraStats(), Sound) + '\n';
    }
    WriteBytes(Clip + QLatin1String(MeasuresFileSuffix), Text);
    SourceIdentity Video;
    QVERIFY(ReadSourceIdentity(Bytes(Clip), Video));
    const StatsDigest Digest = DigestMeasuresText(Text);
    // Written last, since it ties the video's identity to digests of both finished texts; its last
    // argument is the measures header without the newline.
    WriteBytes(Clip + QLatin1String(CompanionSuffix),
               CompanionText(Bytes(Clip), Video,
                             DigestStatsText(
                                 std::string_view(StatsText.constData(), size_t(StatsText.size()))),
                             &Digest, Text.substr(0, Text.find('\n'))));

    MainWindow W;
    W.resize(1280, 800);
    W.show();
    W.FileName = Clip;
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(W.statusBar()->currentMessage(), QString("Parsing complete"), Bound);
    const ffmpeg_Stats* Loaded = W.Files.at(0)->Stats;
    // No probe process means that the files were taken; otherwise the values checked below would
    // not be the ones written above.
    QVERIFY(!Loaded->Process);
    QCOMPARE(Loaded->Audio.Layout.ColumnNames(), Layout.ColumnNames());

    const bool Sound = !Channels.empty();
    const int Groups[] = {GroupNamed("AudioLevels"), GroupNamed("AudioPhase"),
                          GroupNamed("Loudness")};
    // Levels have two curves per channel, peak and RMS: channels {2, 1} give 6 level curves and 2
    // loudness curves, {16} gives 32 and 1.
    const int Curves[] = {2 * Layout.ChannelCount(), int(Layout.Pairs().size()),
                          int(Layout.Streams.size())};
    for (int K = 0; K < 3; ++K) {
        auto* Box = W.findChild<QCheckBox*>(QLatin1String(PlotGroups[Groups[K]].Box.Name));
        QVERIFY(Box);
        QCOMPARE(Box->isVisible(), Sound);
        // Checked even without sound, to show that the plot then stays hidden whatever its box
        // says.
        Box->setChecked(true);
        QCOMPARE(W.PlotsArea->PlotWidgets[Groups[K]]->isVisible(), Sound);
    }
    QCOMPARE(W.InfoArea->AudioLabel->isVisible(), Sound);
    if (!Sound)
        return;

    // Every curve draws its frames, the frames before the sound as gaps.
    for (int K = 0; K < 3; ++K) {
        const std::vector<QwtPlotCurve*>& Drawn = W.PlotsArea->SoundCurves[Groups[K]];
        QCOMPARE(int(Drawn.size()), Curves[K]);
        for (QwtPlotCurve* Curve : Drawn) {
            // Unmeasured frames still count as points, with NaN as their value, so the curve keeps
            // its place in time.
            QCOMPARE(int(Curve->dataSize()), Frames);
            QVERIFY(std::isnan(Curve->sample(0).y()));
            // The last frame is measured, at -20 for column 0 and lower for the others; a NaN
            // would fail this comparison too.
            QVERIFY(Curve->sample(Frames - 1).y() <= -20);
        }
    }
    QCOMPARE(W.PlotsArea->SoundCurves[Groups[0]][1]->title().text(), QString("A1RMS"));

    // One frame on each side of SoundStart; 5 has to stay last, because the check after the loop
    // reads the panel as that frame left it.
    for (int Frame : {0, 5}) {
        W.PlotsArea->GoTo(Frame);
        const QString Shown = W.InfoArea->AudioLabel->text();
        QVERIFY2(Shown.startsWith(Frame < SoundStart ? "A1PEAK= not measured  A1RMS= not measured"
                                                     : "A1PEAK= -20.0 dBFS  A1RMS= -20.1 dBFS"),
                 qPrintable(Shown));
        QCOMPARE(Shown.count(QStringLiteral("not measured")), Frame < SoundStart ? Columns : 0);
        QVERIFY(!Shown.contains(QStringLiteral("= 0 ")));
    }
    // The last column is the last stream's loudness, numbered only when there are several: ALOUD2
    // for {2, 1}, plain ALOUD for {16}.
    QVERIFY(W.InfoArea->AudioLabel->text().endsWith(
        QStringLiteral("ALOUD%1= %2 LUFS")
            .arg(Layout.Streams.size() > 1 ? QString::number(Layout.Streams.size()) : QString())
            .arg(SoundOf(5, Columns - 1), 0, 'f', 1)));
}

QTEST_MAIN(SoundWindowTest)
#include "SoundWindowTest.moc"
