// Takes the picture of the window shown in README.md: opens VIDEO as the command line does,
// in a laptop-sized window with the suspect runs list shown, waits until it is measured and its
// thumbnails are made, goes to FRAME (default 165: the demo clip's levels out of range),
// then grabs the window and writes it as a PNG of few colours (the 256 it uses most, so
// that the file stays small). Run it offscreen, by scripts/make-screenshot:
//     QT_QPA_PLATFORM=offscreen ferrite_screenshot VIDEO OUTPUT.png [FRAME]
#include "CommandLine.h"
#include "FileRecord.h"
#include "LocalFiles.h"
#include "MainWindow.h"
#include "Plots.h"
#include "ffmpeg_Thumbnails.h"

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QStatusBar>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const QSize WindowSize(1366, 740);
constexpr qint64 Bound = 180000;  // ms to wait for the measuring and the thumbnails

bool Ready(const MainWindow& Window)
{
    if (Window.Files.isEmpty() ||
        Window.statusBar()->currentMessage() != QLatin1String("Parsing complete"))
        return false;
    const ffmpeg_Thumbnails* Thumbnails = Window.Files.at(0)->Thumbnails;
    return Thumbnails && Thumbnails->FrameCount > 0 &&
           Thumbnails->CreatedCount.load() == Thumbnails->FrameCount;
}

// The picture in the 256 colours it uses most: the window's flat colours stay exact (the
// plots' shaded bands too), and antialiased edges and thumbnails take the nearest of them.
QImage FewColours(const QImage& Grabbed)
{
    const QImage Picture = Grabbed.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> Counts;
    for (int Y = 0; Y < Picture.height(); ++Y) {
        const auto* Row = reinterpret_cast<const QRgb*>(Picture.constScanLine(Y));
        for (int X = 0; X < Picture.width(); ++X)
            ++Counts[Row[X]];
    }
    QVector<QPair<int, QRgb>> ByUse;
    for (auto It = Counts.cbegin(); It != Counts.cend(); ++It)
        ByUse.append({It.value(), It.key()});
    std::sort(ByUse.begin(), ByUse.end(), [](const auto& A, const auto& B) {
        return A.first != B.first ? A.first > B.first : A.second < B.second;
    });
    QVector<QRgb> Table;
    for (int I = 0; I < ByUse.size() && I < 256; ++I)
        Table.append(ByUse[I].second);
    return Picture.convertToFormat(QImage::Format_Indexed8, Table,
                                   Qt::ThresholdDither | Qt::AvoidDither);
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    KeepFileNameBytes();
    QString Error;
    const QString Video = FileToOpen(argc, argv, Error);
    if ((argc != 3 && argc != 4) || !Error.isEmpty() || Video.isEmpty()) {
        std::fputs("usage: ferrite_screenshot VIDEO OUTPUT.png [FRAME]\n", stderr);
        return 2;
    }
    const QString Output = QFile::decodeName(argv[2]);

    MainWindow Window;
    Window.resize(WindowSize);
    Window.SuspectRunsDock->show();  // hidden at the start on the offscreen platform's small screen
    Window.show();
    Window.OpenPath(Video);
    QElapsedTimer Waited;
    Waited.start();
    while (!Ready(Window)) {
        if (Waited.elapsed() > Bound) {
            std::fprintf(stderr, "ferrite_screenshot: %s was not measured within %lld s\n", argv[1],
                         Bound / 1000);
            return 1;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    if (Window.PlotsArea)
        Window.PlotsArea->GoTo(argc == 4 ? std::atof(argv[3]) : 165);
    // The last refresh lands after the status line: let the panels draw it.
    for (int Round = 0; Round < 20; ++Round) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    const QImage Picture = FewColours(Window.grab().toImage());
    QImageWriter Writer(Output, "png");
    Writer.setQuality(0);  // PNG's strongest compression
    if (!Writer.write(Picture)) {
        std::fprintf(stderr, "ferrite_screenshot: cannot write %s: %s\n", argv[2],
                     qPrintable(Writer.errorString()));
        return 1;
    }
    return 0;
}
