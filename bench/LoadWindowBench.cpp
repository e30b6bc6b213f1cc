// Loading benchmark: a statistics file of 216,000 frames (two hours at 29.97 frames per
// second) opened in a real main window on the offscreen platform until "Parsing complete",
// against parsing the same file into the arrays alone. Prints both times and their ratio.
// Usage: LoadWindowBench [FRAMES]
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

    // The file: a header, then one record per frame with varying values.
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("tape.csv"));
    {
        QByteArray Text = StatsFileHeader() + "\r\n";
        for (int I = 0; I < Frames; ++I) {
            Text += "frame,video,0,1,0,0," + QByteArray::number(I / 29.97, 'f', 6);
            for (int F = 7; F < 21; ++F)
                Text += ",N/A";
            for (int S = 0; S < StatCount; ++S)
                Text += ',' + QByteArray::number((I * 7 + S * 13) % 97 + 0.5 * (I % 3));
            Text += '\n';
        }
        QFile File(Path);
        if (!File.open(QIODevice::WriteOnly) || File.write(Text) != Text.size()) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(Path));
            return 1;
        }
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
