// Draws the 12 sample plots of the Filter Descriptions help page with Ferrite's own plot panel
// and writes documentation/Help_FilterDescriptions.html from its template, the plots inlined
// as base64 PNG data URIs. It is run by hand whenever a clip, a plot or the page text changes:
//     ferrite_help_generator [--keep WORK_FOLDER] [OUTPUT_FOLDER]
// For each sample it makes a short SD clip with a tape-like fault using Debian's ffmpeg,
// measures it with our probe (the ffprobe beside this program), writes the statistics file
// beside the clip, opens that file on its own in a FileRecord and grabs a Plots panel showing
// the chosen groups. Clips, statistics files and PNGs go to a temporary folder, or to
// WORK_FOLDER when one is given (kept for a look). Without OUTPUT_FOLDER the page is written
// into documentation/. It draws on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "FileRecord.h"
#include "FilterNameEscape.h"
#include "Plots.h"
#include "RecordWindow.h"
#include "StatsText.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

const char* const FFmpegProgram = "/usr/bin/ffmpeg";
const char* const TemplateName = "Help_FilterDescriptions.template.html";
const char* const PageName = "Help_FilterDescriptions.html";
const int PlotWidth = 700;
const int PngLimit = 40 * 1024;  // bytes; a larger grab is reduced to an 8-bit palette
const int LoadTimeout = 300000;  // ms for loading one statistics file

// The picture every clip starts from: an SD, 29.97 frames/s, 4:2:2 test pattern with its
// colours brought inside the broadcast range and a light temporal grain on luma, as a transfer
// from tape has. The grain also keeps the flat areas of the pattern from counting as repeated
// lines.
const char* const Source = "testsrc2=size=720x486:rate=30000/1001:duration=8";
const char* const Base =
    "format=yuv422p,lutyuv=u='128+(val-128)*0.7':v='128+(val-128)*0.7',noise=c0s=5:c0f=t";

// Pieces of geq expressions used by several samples.
#define SPECKLE(DENSITY) "lt(mod(floor(X/3)*7919+Y*104729+N*1299709,4099)," DENSITY ")"

// One sample plot: the clip's fault, the plot groups shown, the panel height.
struct Sample {
    const char* Name;     // clip name (NAME.mkv) and placeholder (@NAME@) in the template
    const char* Filters;  // filters after Base, before setfield; empty for none
    std::initializer_list<int> Groups;
    int Height;  // pixels of the grabbed panel
};

// Group numbers of Plots.h.
enum : int {
    GY = 0,
    GU = 1,
    GV = 2,
    GYDiffX = 4,
    GDiffs = 7,
    GTOUT = 8,
    GVREP = 9,
    GHEAD = 10,
    GBRNG = 11
};

const Sample Samples[] = {
    // A clean picture fading in from black and out to black: the five lines move together.
    {"y-reference", "fade=in:st=0:d=1.5,fade=out:st=5.5:d=2", {GY}, 260},
    // Dropouts (bright streaks at 1.5 s and 5.5 s) and a loss of signal (black, 3-3.6 s).
    {"y-dropout",
     "geq=lum='if(between(T,1.5,1.57)*between(Y,180,189)+"
     "between(T,5.5,5.54)*between(Y,320,325)*between(X,200,499),250,lum(X,Y))'"
     ":cb='cb(X,Y)':cr='cr(X,Y)',"
     "drawbox=x=0:y=0:w=iw:h=ih:color=black:t=fill:enable='between(t,3,3.6)'",
     {GY},
     260},
    // A colour drop-out: U and V flat at 128 from 3 s to 5 s.
    {"uv-colour-dropout", "lutyuv=u=128:v=128:enable='between(t,3,5)'", {GU, GV}, 340},
    // White speckle at 1-1.5 s (MIN and MAX jump, LOW and HIGH stay), then a video gain
    // that rises from 3 s until the levels pass the broadcast range.
    {"y-low-high",
     "geq=lum='if(between(T,1,1.5)*" SPECKLE(
         "5") ",235,lum(X,Y))':cb='cb(X,Y)':cr='cr(X,Y)',"
              "eq=contrast='1+0.5*clip((t-3)/4,0,1)':eval=frame",
     {GY},
     260},
    // A chroma gain drifting up from 2 s to 6 s: LOW and HIGH of U and V spread apart.
    {"uv-low-high", "eq=saturation='1+0.5*clip((t-2)/4,0,1)':eval=frame", {GU, GV}, 340},
    // Difference: a frozen stretch (2.5-3.2 s), a burst of dropouts at 1.5 s, a frame of snow
    // at 4.5 s and a chroma hit at 6 s.
    {"differences",
     "loop=loop=21:size=1:start=75,trim=end_frame=240,setpts=N/(30000/1001*TB),"
     "geq=lum='if(between(T,1.5,1.54)*lt(mod(Y*7,97),12),235,"
     "if(between(T,4.5,4.51),16+219*random(1),lum(X,Y)))':cb='cb(X,Y)':cr='cr(X,Y)',"
     "lutyuv=u='val+40':v='val-30':enable='between(t,6,6.07)'",
     {GDiffs},
     260},
    // A head clog: the second field is snow from 3 s to 5 s, the first field at 6-6.4 s.
    {"head-clog",
     "geq=lum='if(between(T,3,5)*mod(Y,2)+between(T,6,6.4)*not(mod(Y,2)),"
     "16+219*random(1),lum(X,Y))'"
     ":cb='if(between(T,3,5)*mod(Y,2)+between(T,6,6.4)*not(mod(Y,2)),128,cb(X,Y))'"
     ":cr='if(between(T,3,5)*mod(Y,2)+between(T,6,6.4)*not(mod(Y,2)),128,cr(X,Y))'",
     {GYDiffX},
     260},
    // White speckle: light at 1.5-2.5 s, heavy at 4-5 s, a burst at 6.5 s.
    {"tout-speckle",
     "geq=lum='if((between(T,1.5,2.5)*" SPECKLE("2") ")+(between(T,4,5)*" SPECKLE(
         "12") ")+"
               "(between(T,6.5,6.6)*" SPECKLE("30") "),235,lum(X,Y))':cb='cb(X,Y)':cr='cr(X,Y)'",
     {GY, GTOUT},
     340},
    // A head-switching tear: the bottom 8 lines shifted sideways by 24 pixels at 3-5 s.
    {"head-tear",
     "geq=lum='if(between(T,3,5)*gte(Y,H-8),lum(mod(X+24,W),Y),lum(X,Y))'"
     ":cb='if(between(T,3,5)*gte(Y,H-8),cb(mod(X+12,W),Y),cb(X,Y))'"
     ":cr='if(between(T,3,5)*gte(Y,H-8),cr(mod(X+12,W),Y),cr(X,Y))'",
     {GHEAD},
     260},
    // Head-switching noise through the whole clip, as on many VHS transfers: the bottom 6
    // lines waver sideways by a few pixels, far more from 4 s to 6 s.
    {"head-steady",
     "geq=lum='if(gte(Y,H-6),lum(mod(X+floor(4+3*sin(N*0.9)+36*between(T,4,6)),W),Y),"
     "lum(X,Y))':cb='cb(X,Y)':cr='cr(X,Y)'",
     {GY, GHEAD},
     340},
    // Repeated lines: lines 300-339 repeat every four lines at 2-2.5 s, lines 100-399 at
    // 5-6 s.
    {"vrep",
     "geq=lum='if(between(T,2,2.5)*between(Y,300,339),lum(X,300+mod(Y-300,4)),"
     "if(between(T,5,6)*between(Y,100,399),lum(X,100+mod(Y-100,4)),lum(X,Y)))'"
     ":cb='if(between(T,2,2.5)*between(Y,300,339),cb(X,300+mod(Y-300,4)),"
     "if(between(T,5,6)*between(Y,100,399),cb(X,100+mod(Y-100,4)),cb(X,Y)))'"
     ":cr='if(between(T,2,2.5)*between(Y,300,339),cr(X,300+mod(Y-300,4)),"
     "if(between(T,5,6)*between(Y,100,399),cr(X,100+mod(Y-100,4)),cr(X,Y)))'",
     {GVREP},
     260},
    // Out of range: luma stretched at 2-4 s, chroma oversaturated at 5-6.5 s.
    {"brng",
     "lutyuv=y='clip(val*1.3-20,0,255)':enable='between(t,2,4)',"
     "eq=saturation=1.5:enable='between(t,5,6.5)'",
     {GY, GBRNG},
     340},
};

#undef SPECKLE

void Fail(const QString& Message)
{
    std::fprintf(stderr, "ferrite_help_generator: %s\n", qPrintable(Message));
    std::exit(1);
}

// Runs Program in Folder and returns its standard output; fails on a non-zero exit.
QByteArray Run(const QString& Program, const QStringList& Arguments, const QString& Folder)
{
    QProcess Process;
    Process.setWorkingDirectory(Folder);
    Process.setProcessChannelMode(QProcess::SeparateChannels);
    Process.start(Program, Arguments);
    if (!Process.waitForStarted())
        Fail(QStringLiteral("cannot start ") + Program);
    // Both pipes are drained while it runs, so that neither can fill up and stall it.
    QByteArray Output, Errors;
    while (!Process.waitForFinished(100)) {
        Output += Process.readAllStandardOutput();
        Errors += Process.readAllStandardError();
    }
    Output += Process.readAllStandardOutput();
    Errors += Process.readAllStandardError();
    if (Process.exitStatus() != QProcess::NormalExit || Process.exitCode() != 0)
        Fail(Program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(Errors));
    return Output;
}

void MakeClip(const Sample& S, const QString& Folder)
{
    QString Filters = QLatin1String(Base);
    if (*S.Filters)
        Filters += QLatin1Char(',') + QLatin1String(S.Filters);
    Filters += QStringLiteral(",setfield=tff");
    Run(QLatin1String(FFmpegProgram),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QLatin1String(Source), QStringLiteral("-vf"), Filters, QStringLiteral("-c:v"),
         QStringLiteral("ffv1"), QStringLiteral("-level"), QStringLiteral("3"),
         QStringLiteral("-g"), QStringLiteral("1"), QLatin1String(S.Name) + QStringLiteral(".mkv")},
        Folder);
}

// Measures NAME.mkv with the probe and writes NAME.mkv.ferrite.csv beside it; returns its path.
QString MeasureClip(const Sample& S, const QString& Folder, const QString& Probe)
{
    const QString Clip = QLatin1String(S.Name) + QStringLiteral(".mkv");
    const QString Graph = QStringLiteral("movie=") +
                          QString::fromStdString(EscapeFilterName(Clip.toStdString())) +
                          QStringLiteral(",values=stat=tout|vrep|rang|head");
    const QByteArray Records =
        Run(Probe,
            {QStringLiteral("-f"), QStringLiteral("lavfi"), Graph, QStringLiteral("-show_frames"),
             QStringLiteral("-of"), QStringLiteral("csv")},
            Folder);
    if (Records.isEmpty())
        Fail(QStringLiteral("no records for ") + Clip);
    const QString Path = QDir(Folder).filePath(Clip + QLatin1String(StatsFileSuffix));
    QFile File(Path);
    if (!File.open(QIODevice::WriteOnly) || File.write(StatsFileHeader() + "\r\n") < 0 ||
        File.write(Records) != Records.size())
        Fail(QStringLiteral("cannot write ") + Path);
    return Path;
}

// Waits for the statistics of one record; nothing else of a window is needed.
class SampleWindow : public RecordWindow {
public:
    void Refresh() override {}
    void StatsFinished() override { Done(true); }
    void CheckFrameCount() override {}
    void ProbeFailed() override { Done(false); }

    QEventLoop Loop;
    bool Finished = false;

private:
    void Done(bool Ok)
    {
        Finished = Ok;
        Loop.quit();
    }
};

// Opens the statistics file on its own and grabs a plot panel with the sample's groups.
QImage DrawPlots(const Sample& S, const QString& StatsPath)
{
    SampleWindow Window;
    FileRecord Record;
    Record.Start(StatsPath, &Window);
    QTimer::singleShot(LoadTimeout, &Window.Loop, &QEventLoop::quit);
    Window.Loop.exec();
    if (!Window.Finished || !Record.Stats || Record.Stats->ParsedCount == 0)
        Fail(QStringLiteral("cannot load ") + StatsPath);

    Plots Panel(nullptr, &Record);
    for (int G = 0; G < AxisGroup; ++G)
        Panel.GroupVisible[G] = false;
    for (int G : S.Groups)
        Panel.GroupVisible[G] = true;
    Panel.FrameCount = Record.BasicInfo->FrameCount;
    Panel.RebuildLayout();
    Panel.RefreshPlots();
    Panel.resize(PlotWidth, S.Height);
    Panel.show();
    QCoreApplication::processEvents();
    Panel.AlignPlots();
    QCoreApplication::processEvents();
    const QImage Image = Panel.grab().toImage();
    Panel.hide();
    Record.Clear();
    return Image;
}

QByteArray EncodePng(const QImage& Image)
{
    auto Encode = [](const QImage& I) {
        QByteArray Bytes;
        QBuffer Buffer(&Bytes);
        Buffer.open(QIODevice::WriteOnly);
        I.save(&Buffer, "PNG", 9);
        return Bytes;
    };
    QByteArray Png = Encode(Image);
    if (Png.size() > PngLimit)
        Png = Encode(Image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither));
    if (Png.size() > PngLimit)
        Fail(QStringLiteral("a plot of more than 40 KB"));
    return Png;
}

QByteArray ReadFile(const QString& Path)
{
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read ") + Path);
    return File.readAll();
}

}  // namespace

int main(int argc, char** argv)
{
    // The plots are drawn off screen wherever the generator runs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QStringList Arguments = App.arguments().mid(1);
    QString WorkFolder;
    const bool Keep = Arguments.size() >= 2 && Arguments.at(0) == QLatin1String("--keep");
    if (Keep) {
        WorkFolder = Arguments.at(1);
        Arguments = Arguments.mid(2);
        QDir().mkpath(WorkFolder);
    }
    const QString OutputFolder =
        Arguments.isEmpty() ? QStringLiteral(FERRITE_DOCUMENTATION_DIR) : Arguments.at(0);
    QTemporaryDir Temporary;
    if (WorkFolder.isEmpty()) {
        if (!Temporary.isValid())
            Fail(QStringLiteral("no temporary folder"));
        WorkFolder = Temporary.path();
    }
    const QString Probe = QDir(App.applicationDirPath()).filePath(QStringLiteral("ffprobe"));
    if (!QFileInfo(Probe).isExecutable())
        Fail(QStringLiteral("no probe at ") + Probe);

    QByteArray Page = ReadFile(QStringLiteral(FERRITE_GENERATOR_DIR "/") + TemplateName);
    for (const Sample& S : Samples) {
        std::printf("%s\n", S.Name);
        std::fflush(stdout);
        MakeClip(S, WorkFolder);
        const QString StatsPath = MeasureClip(S, WorkFolder, Probe);
        if (!Keep)  // some 50 MB of lossless video each
            QFile::remove(
                QDir(WorkFolder).filePath(QLatin1String(S.Name) + QStringLiteral(".mkv")));
        const QByteArray Png = EncodePng(DrawPlots(S, StatsPath));
        QFile PngFile(QDir(WorkFolder).filePath(QLatin1String(S.Name) + QStringLiteral(".png")));
        if (PngFile.open(QIODevice::WriteOnly))
            PngFile.write(Png);
        const QByteArray Placeholder = QByteArray("@") + S.Name + '@';
        if (Page.count(Placeholder) != 1)
            Fail(QStringLiteral("the template must name @%1@ once").arg(QLatin1String(S.Name)));
        Page.replace(Placeholder, "data:image/png;base64," + Png.toBase64());
    }

    const QString PagePath = QDir::cleanPath(QDir(OutputFolder).filePath(QLatin1String(PageName)));
    QFile Out(PagePath);
    if (!Out.open(QIODevice::WriteOnly) || Out.write(Page) != Page.size())
        Fail(QStringLiteral("cannot write ") + PagePath);
    std::printf("%s: %lld bytes\n", qPrintable(PagePath), static_cast<long long>(Page.size()));
    return 0;
}
