// Measuring benchmark: the main window measuring a clip with the real probe, until "Parsing
// complete", against the probe alone writing its records to /dev/null, on a two-minute 10-bit
// FFV1 SD master (the one of bench/probe-speed 120) and on a two-hour 64x48 clip (many small
// frames). All through the window's runs a 10 ms timer notes how late the event loop answers
// it. Prints, per clip, the best of three runs of each (alternated), their ratio, and the
// timer's lateness; and the load average around the runs, since other work on the machine
// moves the figures. The clips are made once into bench-clips.
// Usage: MeasureWindowBench [CLIP...]
#include "BenchSupport.h"
#include "FilterNameEscape.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double TimeLimit = 600;  // s; a run that takes longer is reported as failed

double ProbeAlone(const QString& Clip)
{
    QProcess Probe;
    Probe.setWorkingDirectory(QFileInfo(Clip).absolutePath());
    Probe.setStandardOutputFile(QProcess::nullDevice());
    Probe.setStandardErrorFile(QProcess::nullDevice());
    const QString Graph =
        QStringLiteral("movie=") +
        QString::fromStdString(EscapeFilterName(QFileInfo(Clip).fileName().toStdString())) +
        QStringLiteral(",values=stat=tout|vrep|rang|head");
    QElapsedTimer Clock;
    Clock.start();
    Probe.start(QCoreApplication::applicationDirPath() + "/ffprobe",
                {"-f", "lavfi", Graph, "-show_frames", "-of", "csv"});
    if (!Probe.waitForFinished(int(TimeLimit * 1000)) || Probe.exitCode() != 0)
        return -1;
    return Clock.nsecsElapsed() / 1e9;
}

// CPU seconds the calling thread has used.
double ThreadCpuSeconds()
{
    rusage Usage{};
    getrusage(RUSAGE_THREAD, &Usage);
    return Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec +
           (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

struct WindowRun {
    double Seconds = -1;
    double GuiCpu = 0;         // CPU seconds of the GUI thread over the run
    std::vector<double> Gaps;  // ms between successive answers of the 10 ms timer
};

WindowRun MeasureInWindow(const QString& Clip)
{
    WindowRun Run;
    MainWindow Window;
    Window.resize(1600, 1000);
    Window.show();
    QApplication::processEvents();

    QElapsedTimer Clock, SinceTick;
    QTimer Tick;
    Tick.setTimerType(Qt::PreciseTimer);
    Tick.setInterval(10);
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        Run.Gaps.push_back(SinceTick.nsecsElapsed() / 1e6);
        SinceTick.restart();
    });
    const double CpuBefore = ThreadCpuSeconds();
    Clock.start();
    SinceTick.start();
    Tick.start();
    // The event loop runs as the application's would, waiting for events (a loop of
    // processEvents calls would spin a core beside the probe).
    QEventLoop Loop;
    QObject::connect(Window.statusBar(), &QStatusBar::messageChanged, &Loop,
                     [&](const QString& Text) {
                         if (Text == QLatin1String("Parsing complete"))
                             Loop.quit();
                     });
    QTimer::singleShot(int(TimeLimit * 1000), &Loop, &QEventLoop::quit);
    Window.FileName = Clip;
    Window.OpenFile();
    Loop.exec();
    if (Window.statusBar()->currentMessage() == QLatin1String("Parsing complete"))
        Run.Seconds = Clock.nsecsElapsed() / 1e9;
    Run.GuiCpu = ThreadCpuSeconds() - CpuBefore;
    Tick.stop();
    return Run;
}

double Percentile(std::vector<double> Values, double Fraction)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, size_t(Fraction * (Values.size() - 1) + 0.5))];
}

struct Figures {
    double Alone = 1e30, InWindow = 1e30;
    double GuiCpu = 0;  // of the window's best run
    std::vector<double> Gaps;
};

// Best of three alternated runs of each on Source, linked into a folder of its own so that no
// statistics file beside the clip is loaded instead; false when a run failed.
bool Measure(const QString& Source, Figures& Best)
{
    QTemporaryDir Dir;
    const QString Clip = Dir.filePath(QFileInfo(Source).fileName());
    if (!QFile::link(QFileInfo(Source).absoluteFilePath(), Clip)) {
        std::fprintf(stderr, "could not link %s\n", qPrintable(Clip));
        return false;
    }
    for (int Round = 0; Round < 3; ++Round) {
        const double A = ProbeAlone(Clip);
        WindowRun W = MeasureInWindow(Clip);
        if (A < 0 || W.Seconds < 0) {
            std::fprintf(stderr, "a run failed on %s (probe alone %.2f s, window %.2f s)\n",
                         qPrintable(Source), A, W.Seconds);
            return false;
        }
        Best.Alone = std::min(Best.Alone, A);
        if (W.Seconds < Best.InWindow) {
            Best.InWindow = W.Seconds;
            Best.GuiCpu = W.GuiCpu;
        }
        Best.Gaps.insert(Best.Gaps.end(), W.Gaps.begin(), W.Gaps.end());
    }
    return true;
}

QString LoadAverage()
{
    QFile File(QStringLiteral("/proc/loadavg"));
    if (!File.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(File.readAll().split(' ').mid(0, 3).join(' '));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QStringList Clips;
    for (int I = 1; I < argc; ++I)
        Clips.append(QString::fromLocal8Bit(argv[I]));
    if (Clips.isEmpty())
        Clips = QStringList{FindOrMakeFfv1Master(120), FindOrMakeTinyClip(2)};
    for (const QString& Clip : Clips) {
        if (Clip.isEmpty() || !QFileInfo::exists(Clip)) {
            std::fprintf(stderr, "no clip %s\n", qPrintable(Clip));
            return 1;
        }
    }

    const QString LoadBefore = LoadAverage();
    std::vector<Figures> All(size_t(Clips.size()));
    for (int C = 0; C < Clips.size(); ++C)
        if (!Measure(Clips[C], All[size_t(C)]))
            return 1;

    std::printf("cores: %d; load average before %s, after %s; best of 3 runs each\n",
                QThread::idealThreadCount(), qPrintable(LoadBefore), qPrintable(LoadAverage()));
    std::printf("%-22s %10s %10s %7s %10s %24s\n", "clip", "probe s", "window s", "ratio",
                "GUI CPU s", "10 ms timer p50/p99/max");
    for (int C = 0; C < Clips.size(); ++C) {
        const Figures& F = All[size_t(C)];
        std::printf("%-22s %10.2f %10.2f %6.2fx %10.2f %10.1f/%5.1f/%5.1f ms\n",
                    qPrintable(QFileInfo(Clips[C]).fileName()), F.Alone, F.InWindow,
                    F.InWindow / F.Alone, F.GuiCpu, Percentile(F.Gaps, 0.5),
                    Percentile(F.Gaps, 0.99),
                    F.Gaps.empty() ? 0.0 : *std::max_element(F.Gaps.begin(), F.Gaps.end()));
    }
    std::printf("targets: window / probe alone <= 1.05 x; timer p99 <= 50 ms\n");
    return 0;
}
