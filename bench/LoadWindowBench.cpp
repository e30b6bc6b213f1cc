// Loading benchmark: a statistics file of 216,000 frames (two hours at 29.97 frames per
// second) opened in a real main window on the offscreen platform until "Parsing complete",
// against parsing the same file into the arrays alone. Prints both times and their ratio.
// Usage: LoadWindowBench [FRAMES]
#include "BenchSupport.h"
#include "FileRecord.h"
#include "FrameStats.h"
#include "MainWindow.h"
#include "StatsText.h"
#include "ffmpeg_Stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Frames = argc > 1 ? std::max(1, atoi(argv[1])) : 216000;

    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("tape.csv"));
    if (!WriteSyntheticStats(Path, uint32_t(Frames))) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(Path));
        return 1;
    }

    // Parsing alone, passes run from the event loop as the window runs them.
    QElapsedTimer Timer;
    Timer.start();
    {
        ffmpeg_Stats Stats;
        Stats.Start(Path, nullptr, uint32_t(Frames));
        while (Stats.ParsedCount < uint32_t(Frames) && Timer.elapsed() < 600000)
            QApplication::processEvents();
    }
    const double ParseOnly = Timer.nsecsElapsed() / 1e9;

    MainWindow Window;
    Window.resize(1600, 1000);
    Window.show();
    QApplication::processEvents();
    Timer.restart();
    Window.FileName = Path;
    Window.OpenFile();
    while (Window.statusBar()->currentMessage() != QLatin1String("Parsing complete") &&
           Timer.elapsed() < 600000)
        QApplication::processEvents();
    const double InWindow = Timer.nsecsElapsed() / 1e9;

    std::printf("frames: %d\n", Frames);
    std::printf("parse only:       %8.2f s\n", ParseOnly);
    std::printf("main window:      %8.2f s\n", InWindow);
    std::printf("ratio: %.2f x (target <= 3 x)\n", InWindow / ParseOnly);
    return 0;
}
