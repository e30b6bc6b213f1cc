// The measures file in the window: loaded beside the statistics file when the companion lists
// it, into the measures' arrays, plots and labels; without one, or with one the companion does
// not list, the measures read as not measured, never as zeros. The export writes the measures
// file back with the statistics and lists both in the companion.
#include "FileRecord.h"
#include "Info.h"
#include "MainWindow.h"
#include "MeasuresFile.h"
#include "Plots.h"
#include "ProcessRunner.h"
#include "StatisticsFiles.h"
#include "StatsCompanion.h"
#include "ffmpeg_Stats.h"
#include "mainwindow_Ui.h"

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include <qwt_plot_curve.h>

#include <cmath>

namespace {

constexpr int Frames = 10;
constexpr int Bound = 60000;

std::string Bytes(const QString& Path)
{
    return QFile::encodeName(Path).toStdString();
}

// Frame I's measures: every value its own, FORDER bottom first, FREPEAT top on odd frames.
ExtraStats MeasuresOf(int I)
{
    ExtraStats Frame;
    for (int E = 0; E < ExtraCount; ++E)
        Frame.Values[E] = 10 * E + I + 0.25;
    Frame.Values[Extra_GAMUT] = I / 1000.0;
    Frame.Values[Extra_FORDER] = Field_BottomFirst;
    Frame.Values[Extra_FREPEAT] = I % 2 ? Repeat_Top : Repeat_Neither;
    return Frame;
}

std::string MeasuresText()
{
    std::string Text = MeasuresHeader() + '\n';
    for (int I = 0; I < Frames; ++I)
        Text += MeasuresRow(I, MeasuresOf(I)) + '\n';
    return Text;
}

void WriteBytes(const QString& Path, const std::string& Text)
{
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(File.write(Text.data(), qint64(Text.size())), qint64(Text.size()));
}

QByteArray ReadBytes(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

int GroupNamed(const char* Name)
{
    for (int G = 0; G < GroupCount; ++G)
        if (qstrcmp(PlotGroups[G].Name, Name) == 0)
            return G;
    return -1;
}

}  // namespace

class MeasuresWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void LoadedOnlyWhenListed_data();
    void LoadedOnlyWhenListed();

private:
    QTemporaryDir Dir;
    QString Clip;
};

void MeasuresWindowTest::initTestCase()
{
    QVERIFY(MakeWithFfmpeg(Dir.path().toStdString(),
                           {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.4", "-c:v",
                            "ffv1", "clip.mkv"}));
    Clip = Dir.filePath(QStringLiteral("clip.mkv"));
}

void MeasuresWindowTest::LoadedOnlyWhenListed_data()
{
    QTest::addColumn<QString>("Case");
    for (const char* Case : {"listed", "no measures file", "not listed", "changed since"})
        QTest::newRow(Case) << QString::fromLatin1(Case);
}

void MeasuresWindowTest::LoadedOnlyWhenListed()
{
    QFETCH(QString, Case);
    const QString Stats = Clip + QLatin1String(StatsFileSuffix);
    const QString Measures = Clip + QLatin1String(MeasuresFileSuffix);
    const QString Companion = Clip + QLatin1String(CompanionSuffix);
    QFile::remove(Measures);
    QByteArray StatsText;
    WriteStatistics(
        Dir, QStringLiteral("clip.mkv.ferrite.csv"), Frames, [](int I, int S) { return I + S; },
        [](int I) { return I * 0.04; }, &StatsText);
    SourceIdentity Video;
    QVERIFY(ReadSourceIdentity(Bytes(Clip), Video));
    const std::string Text = MeasuresText();
    const StatsDigest Digest = DigestMeasuresText(Text);
    const bool Listed = Case != QLatin1String("not listed");
    WriteBytes(Companion, CompanionText(Bytes(Clip), Video,
                                        DigestStatsText(std::string_view(StatsText.constData(),
                                                                         size_t(StatsText.size()))),
                                        Listed ? &Digest : nullptr, MeasuresHeader()));
    if (Case != QLatin1String("no measures file"))
        WriteBytes(Measures, Text);
    if (Case == QLatin1String("changed since"))  // as long, one value other
        WriteBytes(Measures, std::string(Text).replace(Text.rfind("0.25"), 4, "0.75"));
    const bool Taken = Case == QLatin1String("listed");

    MainWindow W;
    W.show();
    W.FileName = Clip;
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(W.statusBar()->currentMessage(), QString("Parsing complete"), Bound);
    const ffmpeg_Stats* Loaded = W.Files.at(0)->Stats;
    QVERIFY(!Loaded->Process);  // the statistics file was taken whatever its measures
    QCOMPARE(Loaded->ParsedCount, uint32_t(Frames));
    QCOMPARE(Loaded->MeasuresCount, uint32_t(Taken ? Frames : 0));
    for (int I = 0; I < Frames; ++I)
        for (int E = 0; E < ExtraCount; ++E) {
            const double V = Loaded->y[ExtraSeries(E)][I];
            QVERIFY(Taken ? V == MeasuresOf(I).Values[E] : std::isnan(V));
        }

    // Every new group draws its frames, or nothing; its labels come with its plot.
    const int Fields = GroupNamed("Fields");
    QVERIFY(!W.InfoArea->ValueLabels[ExtraSeries(Extra_FORDER)]->isVisible());
    for (const char* Group : {"Saturation", "Hue", "Gamut", "Jitter", "Fields"})
        W.findChild<QCheckBox*>(QStringLiteral("check_") + QLatin1String(Group))->setChecked(true);
    for (int G = GroupNamed("Saturation"); G <= Fields; ++G)
        for (int J = 0; J < GroupCurveCount[G]; ++J)
            QCOMPARE(int(W.PlotsArea->Curves[G][J]->dataSize()), Taken ? Frames : 0);
    W.InfoArea->Position = 3;
    W.InfoArea->Update();
    auto Label = [&](int E) { return W.InfoArea->ValueLabels[ExtraSeries(E)]; };
    QVERIFY(Label(Extra_FORDER)->isVisible() && Label(Extra_SATAVG)->isVisible());
    QCOMPARE(W.InfoArea->ValueLabels[Stat_YAVG]->text(), QString("YAVG= 5"));
    const QString Expected[][3] = {
        {"SATAVG= 23.25", "FORDER= bottom first", "FREPEAT= top"},
        {"SATAVG= not measured", "FORDER= not measured", "FREPEAT= not measured"}};
    QCOMPARE(Label(Extra_SATAVG)->text(), Expected[!Taken][0]);
    QCOMPARE(Label(Extra_FORDER)->text(), Expected[!Taken][1]);
    QCOMPARE(Label(Extra_FREPEAT)->text(), Expected[!Taken][2]);
    if (Taken)
        QCOMPARE(Label(Extra_GAMUT)->text(), QString("GAMUT= 0.3 %"));

    // Written back: the statistics as they were, the measures file beside them when there
    // were measures, and the companion listing what was written.
    const std::string Before = Text;
    QFile::remove(Measures);
    W.ExportStatistics(Stats);
    QCOMPARE(ReadBytes(Stats), StatsText);
    QCOMPARE(QFile::exists(Measures), Taken);
    if (Taken) {
        QCOMPARE(ReadBytes(Measures).toStdString(), Before);
        QVERIFY(CompanionListsFile(Bytes(Stats), MeasuresFileSuffix, Digest));
    }
}

QTEST_MAIN(MeasuresWindowTest)
#include "MeasuresWindowTest.moc"
