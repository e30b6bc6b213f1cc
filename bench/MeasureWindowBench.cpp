// Measuring benchmark: the main window measuring the one-minute SD clip of bench/probe-speed
// with the real probe, until "Parsing complete", against the probe alone writing its records
// to /dev/null. All through the window's run a 10 ms timer notes how late the event loop
// answers it. Prints the best of three runs of each, their ratio, and the timer's lateness.
// Usage: MeasureWindowBench [CLIP]
#include "BenchSupport.h"
#include "FilterNameEscape.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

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

struct WindowRun {
    double Seconds = -1;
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
    Clock.start();
    SinceTick.start();
    Tick.start();
    Window.FileName = Clip;
    Window.OpenFile();
    while (Window.statusBar()->currentMessage() != QLatin1String("Parsing complete") &&
           Clock.elapsed() < TimeLimit * 1000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (Window.statusBar()->currentMessage() == QLatin1String("Parsing complete"))
        Run.Seconds = Clock.nsecsElapsed() / 1e9;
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

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const QString Source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : FindOrMakeSdClip(60);
    if (Source.isEmpty() || !QFileInfo::exists(Source)) {
        std::fprintf(stderr, "no clip\n");
        return 1;
    }
    // A folder of its own, so no statistics file beside the clip is loaded instead.
    QTemporaryDir Dir;
    const QString Clip = Dir.filePath(QFileInfo(Source).fileName());
    if (!QFile::link(QFileInfo(Source).absoluteFilePath(), Clip)) {
        std::fprintf(stderr, "could not link %s\n", qPrintable(Clip));
        return 1;
    }

    double Alone = 1e30, InWindow = 1e30;
    std::vector<double> Gaps;
    for (int Round = 0; Round < 3; ++Round) {
        const double A = ProbeAlone(Clip);
        WindowRun W = MeasureInWindow(Clip);
        if (A < 0 || W.Seconds < 0) {
            std::fprintf(stderr, "a run failed (probe alone %.2f s, window %.2f s)\n", A,
                         W.Seconds);
            return 1;
        }
        Alone = std::min(Alone, A);
        InWindow = std::min(InWindow, W.Seconds);
        Gaps.insert(Gaps.end(), W.Gaps.begin(), W.Gaps.end());
    }

    std::printf("cores: %d; clip: %s\n", QThread::idealThreadCount(),
                qPrintable(QFileInfo(Source).fileName()));
    std::printf("probe alone to /dev/null: %8.2f s\n", Alone);
    std::printf("main window measuring:    %8.2f s\n", InWindow);
    std::printf("ratio: %.2f x (target <= 1.2 x)\n", InWindow / Alone);
    std::printf("10 ms timer, %zu answers over three runs: interval p50 %.1f ms, p99 %.1f ms, "
                "max %.1f ms (target p99 <= 50 ms)\n",
                Gaps.size(), Percentile(Gaps, 0.5), Percentile(Gaps, 0.99),
                Gaps.empty() ? 0.0 : *std::max_element(Gaps.begin(), Gaps.end()));
    return 0;
}
