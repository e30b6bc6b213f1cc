// The window and the frame viewer on small and scaled screens, and the keyboard: the plots'
// share of the window's height at 1366 x 768 and at 200 %, the viewer whole on the offscreen
// platform's 800 x 600 screen and clear of the strip's middle button, its picture at the
// display aspect ratio after resizes, the source's 10-bit codes under the pointer, the PNG,
// and the frame keys in the window and in the viewer.
#include "Control.h"
#include "FileRecord.h"
#include "GoToDialog.h"
#include "Help.h"
#include "Info.h"
#include "MainWindow.h"
#include "PerPicture.h"
#include "Plots.h"
#include "Preview.h"
#include "ProcessRunner.h"
#include "StatisticsFiles.h"
#include "StatsText.h"
#include "SuspectRunsPanel.h"
#include "ffmpeg_Pictures.h"
#include "ffmpeg_Stats.h"
#include "mainwindow_Ui.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cstring>

namespace {

// The Y values check box, found by its object name as settings and scripts find it.
QCheckBox* LumaBox(MainWindow& W)
{
    return W.findChild<QCheckBox*>(QStringLiteral("check_Y"));
}

// A window showing Count records of a statistics file, laid out at Size.
bool OpenShown(MainWindow& W, const QTemporaryDir& Dir, int Count, const QSize& Size)
{
    W.FileName = WriteStatistics(Dir, QStringLiteral("loose.csv"), Count,
                                 [](int I, int S) { return double((I + S) % 50); });
    W.OpenFile();
    if (!QTest::qWaitFor(
            [&] { return W.statusBar()->currentMessage() == QStringLiteral("Parsing complete"); }))
        return false;
    W.resize(Size);
    W.show();
    if (!QTest::qWaitForWindowExposed(&W))
        return false;
    QApplication::setActiveWindow(&W);
    if (!QTest::qWaitForWindowActive(&W))
        return false;
    QTest::qWait(50);  // the panels arranged for their width, and laid out again
    return true;
}

// The window a screen of Free's size gets at start (the margins of the window's constructor),
// in the logical pixels Qt lays out in: at 200 % the same screen has half as many each way.
QSize StartSize(QSize Free)
{
    return Free - 2 * QSize(std::min(75, Free.width() / 20), std::min(75, Free.height() / 20));
}

// The clip of the viewer's tests: 64 x 48, 10-bit 4:2:2, pixels twice as wide as high
// (display 8:3); luma 64 + 8 x + y + n, Cb 512 + x, Cr 448 - y in frame n.
constexpr int ClipWidth = 64;
constexpr int ClipHeight = 48;

int LumaCode(int X, int Y, int N)
{
    return 64 + 8 * X + Y + N;
}

}  // namespace

class ScreensTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void PlotsKeepMostOfTheHeight_data();
    void PlotsKeepMostOfTheHeight();
    void NothingSetsAWindowWiderThanAScaledLaptop();
    void ViewerFitsTheScreenClearOfTheMiddleButton();
    void PlacementAvoidsTheButtonWhereverItIs_data();
    void PlacementAvoidsTheButtonWhereverItIs();
    void PictureKeepsItsDisplayAspectRatio();
    void PictureTakesMostOfTheViewer();
    void PointerReadsTheSourcesTenBitCodes();
    void SavesTheShownViewAsPng();
    void KeysMoveTheFrameInTheWindowAndTheViewer();
    void FileKeysWorkFromTheViewer();
    void OneToOneIsOneSourcePixelPerDevicePixel();
    void SuspectRunsDockStartsWithItsColumnsWhole();
    void GoToTitleReadsWhole();

private:
    QTemporaryDir Folder;
    QString Clip;
};

void ScreensTest::initTestCase()
{
    QVERIFY(MakeWithFfmpeg(Folder.path().toStdString(),
                           {"-f", "lavfi", "-i",
                            "color=black:s=64x48:r=25:d=0.4,format=yuv422p10le,"
                            "geq=lum='64+X*8+Y+N':cb='512+X':cr='448-Y',setsar=2/1",
                            "-c:v", "ffv1", "ten.mkv"}));
    Clip = Folder.filePath(QStringLiteral("ten.mkv"));
}

void ScreensTest::PlotsKeepMostOfTheHeight_data()
{
    QTest::addColumn<QSize>("Size");
    QTest::addColumn<double>("Least");  // of the window's height
    // At 1366 x 768 the bars (menu, tools, status: about 90 pixels), the check boxes, the
    // strip (69), the control (29) and the five rows of uncut values (90) take under 45 %:
    // the plots keep more than half of the height, which is what the window is for. On a
    // desk screen the values sit two groups to a row and the plots keep two thirds.
    QTest::newRow("1366x768") << StartSize(QSize(1366, 768)) << 0.55;
    // A 2560 x 1440 screen at 200 % lays out in 1280 x 720 logical pixels.
    QTest::newRow("2560x1440 at 200 %") << StartSize(QSize(1280, 720)) << 0.5;
    QTest::newRow("1920x1080") << StartSize(QSize(1920, 1080)) << 0.65;
}

void ScreensTest::PlotsKeepMostOfTheHeight()
{
    QFETCH(QSize, Size);
    QFETCH(double, Least);
    QTemporaryDir Dir;
    MainWindow W;
    QVERIFY(OpenShown(W, Dir, 250, Size));
    QCOMPARE(W.size(), Size);  // the window fits: nothing sets a larger least size
    const double Share = double(W.PlotsArea->height()) / W.height();
    qInfo("%dx%d: plots %d of %d pixels (%.0f %%), strip %d, control %d, info %d", Size.width(),
          Size.height(), W.PlotsArea->height(), W.height(), 100 * Share, W.PreviewArea->height(),
          W.ControlArea->height(), W.InfoArea->height());
    QVERIFY2(Share >= Least, qPrintable(QString::number(Share)));
    // Every panel is whole: the info panel shows all of its rows, the strip its thumbnails.
    QVERIFY(W.InfoArea->height() >= W.InfoArea->minimumSizeHint().height());
    QVERIFY(W.PreviewArea->Labels[0]->height() >= 24);
    const QRect Central = W.centralWidget()->rect();
    for (QWidget* Panel : {static_cast<QWidget*>(W.PlotsArea), static_cast<QWidget*>(W.PreviewArea),
                           static_cast<QWidget*>(W.ControlArea), static_cast<QWidget*>(W.InfoArea)})
        QVERIFY(Central.contains(Panel->geometry()));
    // A short window takes from the thumbnails before the plots.
    W.resize(Size.width(), Size.height() * 3 / 4);
    QCoreApplication::processEvents();
    QVERIFY(W.PreviewArea->Labels[0]->height() <= std::max(24, Size.height() * 3 / 4 / 8));
}

void ScreensTest::NothingSetsAWindowWiderThanAScaledLaptop()
{
    // At 200 % a 1366 x 768 screen is 683 x 384 logical pixels, in which Qt lays out: the
    // check boxes wrap, the values flow in fewer columns, the buttons give up their margins.
    QTemporaryDir Dir;
    MainWindow W;
    const QSize Size = StartSize(QSize(683, 384));
    QVERIFY(OpenShown(W, Dir, 250, Size));
    QCOMPARE(W.width(), Size.width());
    QVERIFY(W.InfoArea->Columns > 0);
    for (QLabel* Label : W.InfoArea->ValueLabels)  // no value is cut
        QVERIFY(Label->width() >= Label->minimumWidth());
    const double Share = double(W.PlotsArea->height()) / W.height();
    qInfo("%dx%d: plots %d of %d pixels (%.0f %%), strip %d, control %d, info %d of %d",
          Size.width(), Size.height(), W.PlotsArea->height(), W.height(), 100 * Share,
          W.PreviewArea->height(), W.ControlArea->height(), W.InfoScroll->height(),
          W.InfoArea->height());
    // The window fits the screen's height too: on so short a window the tool bar's icons are
    // small, the values scroll in whole rows within a tenth of it, the thumbnails are near
    // their least, and the plots stay the tallest panel by far (the bars alone, twice as high
    // against this screen, take a quarter of it).
    QCOMPARE(W.height(), Size.height());
    QVERIFY(W.InfoScroll->height() <=
            std::max(W.InfoArea->ValueLabels[0]->height(), Size.height() / 10));
    const int Others = W.PreviewArea->height() + W.ControlArea->height();
    QVERIFY2(W.PlotsArea->height() > Others && Share >= 0.3, qPrintable(QString::number(Share)));
}

void ScreensTest::ViewerFitsTheScreenClearOfTheMiddleButton()
{
    // The offscreen platform's one screen is 800 x 600: the window as it starts there.
    QTemporaryDir Dir;
    MainWindow W;
    const QRect Free = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(Free.size(), QSize(800, 600));
    QVERIFY(OpenShown(W, Dir, 250, W.size()));
    QVERIFY(Free.contains(W.frameGeometry()));
    W.PreviewArea->Labels_Middle->click();
    PerPicture* Viewer = W.PreviewArea->FrameViewer;
    QVERIFY(Viewer && Viewer->isVisible());
    const QRect Button(W.PreviewArea->Labels_Middle->mapToGlobal(QPoint(0, 0)),
                       W.PreviewArea->Labels_Middle->size());
    QVERIFY2(Free.contains(Viewer->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(Viewer->x())
                                                                    .arg(Viewer->y())
                                                                    .arg(Viewer->width())
                                                                    .arg(Viewer->height())));
    QVERIFY2(!Viewer->frameGeometry().intersects(Button),
             qPrintable(QStringLiteral("%1,%2 %3x%4 least %5x%6 button %7,%8")
                            .arg(Viewer->x())
                            .arg(Viewer->y())
                            .arg(Viewer->width())
                            .arg(Viewer->height())
                            .arg(Viewer->minimumSizeHint().width())
                            .arg(Viewer->minimumSizeHint().height())
                            .arg(Button.x())
                            .arg(Button.y())));
    // The middle button is still there to close it.
    W.PreviewArea->Labels_Middle->click();
    QVERIFY(!W.PreviewArea->FrameViewer);
    // It can be made smaller than it opens.
    W.PreviewArea->Labels_Middle->click();
    Viewer = W.PreviewArea->FrameViewer;
    const QSize Least = Viewer->minimumSizeHint();
    QVERIFY(Least.width() < Viewer->width() && Least.height() < Viewer->height());
    QVERIFY(Least.width() <= 520 && Least.height() <= 420);
}

void ScreensTest::PlacementAvoidsTheButtonWhereverItIs_data()
{
    QTest::addColumn<QRect>("Button");
    QTest::newRow("low in the middle") << QRect(358, 450, 84, 84);
    QTest::newRow("at the top") << QRect(358, 20, 84, 84);
    QTest::newRow("bottom right corner") << QRect(716, 516, 84, 84);
    QTest::newRow("left edge") << QRect(0, 258, 84, 84);
}

void ScreensTest::PlacementAvoidsTheButtonWhereverItIs()
{
    QFETCH(QRect, Button);
    PerPicture Viewer(nullptr);
    Viewer.show();
    Viewer.PlaceAvoiding(Button);
    const QRect Free = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect Placed = Viewer.frameGeometry();
    QVERIFY2(Free.contains(Placed) && !Placed.intersects(Button),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(Placed.x())
                            .arg(Placed.y())
                            .arg(Placed.width())
                            .arg(Placed.height())));
}

void ScreensTest::PictureKeepsItsDisplayAspectRatio()
{
    PerPicture Viewer(nullptr);
    Viewer.show();
    Viewer.ShowPicture(2, nullptr, Clip, nullptr);
    QCOMPARE(Viewer.Pictures[0]->PixmapFrame, 2);
    QCOMPARE(Viewer.DisplayAspect(), 8.0 / 3);  // 64 x 48 pixels twice as wide as high
    for (const QSize& Size : {QSize(760, 420), QSize(520, 560), QSize(700, 300)}) {
        Viewer.resize(Size);
        QCoreApplication::processEvents();
        const QSize Shown = Viewer.Picture->pixmap(Qt::ReturnByValue).size();
        const QSize Area = Viewer.PictureArea->viewport()->size();
        // As large as the area allows on one side, the other at 8:3 to the pixel.
        QVERIFY2(qAbs(Shown.width() * 3 - Shown.height() * 8) <= 8 &&
                     (Shown.width() == Area.width() || Shown.height() == Area.height()) &&
                     Shown.width() <= Area.width() && Shown.height() <= Area.height(),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(Shown.width())
                                .arg(Shown.height())
                                .arg(Area.width())
                                .arg(Area.height())));
    }
    // 1:1 shows the stored pixels, and back.
    Viewer.ActualSize->click();
    QCOMPARE(Viewer.Picture->pixmap(Qt::ReturnByValue).size(), QSize(ClipWidth, ClipHeight));
    Viewer.ActualSize->click();
    QVERIFY(Viewer.Picture->pixmap(Qt::ReturnByValue).width() > ClipWidth);
}

// With the measures shown, the widest the values get, the side column shrinks its font and
// wraps its values into fewer columns: the picture's area is at least half the viewer as the
// viewer opens on the 800 x 600 screen and more on a larger one, every value whole and at
// a readable size.
void ScreensTest::PictureTakesMostOfTheViewer()
{
    FileRecord Record;
    Record.FileName = Clip;
    Record.Stats = new ffmpeg_Stats;
    Record.Stats->Start(QStringLiteral("/nonexistent/none.csv.x"), nullptr, 10);
    Record.Stats->Stop();
    double Measures[ExtraCount] = {};
    Measures[Extra_FORDER] = Field_BottomFirst;
    Measures[Extra_GAMUT] = 0.123456;
    for (uint32_t I = 0; I < 10; ++I) {
        for (int S = 0; S < StatCount; ++S)
            Record.Stats->y[S][I] = 100.25 + S;
        Record.Stats->StoreMeasures(I, Measures);
    }
    Record.Stats->ParsedCount = 10;
    PerPicture Viewer(nullptr);
    Viewer.show();
    Viewer.PlaceAvoiding(QRect(358, 450, 84, 84));  // the strip's middle button at 800 x 600
    Viewer.ShowPicture(2, Record.Stats->y, Clip, &Record);
    QVERIFY(Viewer.ValueLabels[ExtraSeries(Extra_FORDER)]->isVisible());
    int Before = 0;
    for (const QSize& Size : {Viewer.size(), QSize(1000, 600), QSize(1300, 700)}) {
        Viewer.resize(Size);
        QTest::qWait(20);
        const double Share = double(Viewer.PictureArea->width()) / Viewer.width();
        const QString Said = QStringLiteral("%1 of %2 at %3 pt, %4 columns")
                                 .arg(Viewer.PictureArea->width())
                                 .arg(Viewer.width())
                                 .arg(Viewer.SidePointSize)
                                 .arg(Viewer.ValueColumns);
        QVERIFY2(Share >= 0.5 && Viewer.PictureArea->width() > Before, qPrintable(Said));
        Before = Viewer.PictureArea->width();
        const QRect Column = Viewer.SideArea->viewport()->rect();
        for (const QLabel* Label : Viewer.ValueLabels) {
            if (!Label->isVisible())
                continue;
            const QRect Box(Label->mapTo(Viewer.SideArea->viewport(), QPoint(0, 0)), Label->size());
            QVERIFY2(Label->font().pointSizeF() >= 6 && Column.left() <= Box.left() &&
                         Box.right() <= Column.right() &&
                         Label->width() >= Label->sizeHint().width(),
                     qPrintable(Label->text() + QStringLiteral(": ") + Said));
        }
    }
}

void ScreensTest::PointerReadsTheSourcesTenBitCodes()
{
    // Debian's ffmpeg's own reading of frame 2, for the reference.
    const ProcessResult Raw =
        RunProcess("/usr/bin/ffmpeg",
                   {"-nostdin", "-v", "error", "-i", Clip.toStdString(), "-vf", "select=eq(n\\,2)",
                    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv422p10le", "-"});
    QCOMPARE(Raw.ExitCode, 0);
    QCOMPARE(int(Raw.Out.size()), ClipWidth * ClipHeight * 2 * 2);
    auto Code = [&](int Plane, int X, int Y) {
        const int Offset = Plane == 0
                               ? 2 * (Y * ClipWidth + X)
                               : ClipWidth * ClipHeight * 2 + (Plane - 1) * ClipWidth * ClipHeight +
                                     2 * (Y * ClipWidth / 2 + X / 2);
        uint16_t Value;
        std::memcpy(&Value, Raw.Out.data() + Offset, 2);
        return int(Value);
    };

    PerPicture Viewer(nullptr);
    Viewer.resize(700, 450);
    Viewer.show();
    Viewer.ShowPicture(2, nullptr, Clip, nullptr);
    auto MoveTo = [&](const QPoint& Point) {
        QMouseEvent Move(QEvent::MouseMove, Point, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Viewer.Picture, &Move);
        return Viewer.PixelLabel->text();
    };
    Viewer.ActualSize->click();  // pixel for pixel: the pointer's point is the pixel
    for (const QPoint& Pixel : {QPoint(0, 0), QPoint(37, 11), QPoint(63, 47)}) {
        const QString Expected = QStringLiteral("x %1 y %2: Y %3 U %4 V %5 (10-bit)")
                                     .arg(Pixel.x())
                                     .arg(Pixel.y())
                                     .arg(Code(0, Pixel.x(), Pixel.y()))
                                     .arg(Code(1, Pixel.x(), Pixel.y()))
                                     .arg(Code(2, Pixel.x(), Pixel.y()));
        QCOMPARE(MoveTo(Pixel), Expected);
    }
    QCOMPARE(Code(0, 37, 11), LumaCode(37, 11, 2));  // above 255: codes, not 8-bit levels
    // Fitted, the corners of the drawn picture are the picture's corners.
    Viewer.ActualSize->click();
    const QSize Drawn = Viewer.Picture->pixmap(Qt::ReturnByValue).size();
    const QRect Area = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, Drawn,
                                           Viewer.Picture->contentsRect());
    QVERIFY(MoveTo(Area.topLeft()).startsWith(QStringLiteral("x 0 y 0:")));
    QVERIFY(MoveTo(Area.bottomRight()).startsWith(QStringLiteral("x 63 y 47:")));
    QVERIFY(MoveTo(Area.topLeft() - QPoint(1, 1)).isEmpty() || Area.left() == 0);
    // A frame past the end gives no picture: the last one stays on screen, but its samples
    // are not read out as this frame's.
    Viewer.ShowPicture(50, nullptr, Clip, nullptr);
    QCOMPARE(Viewer.Pictures[0]->PixmapFrame, 2);
    QCOMPARE(MoveTo(Viewer.Picture->rect().center()), QStringLiteral("No picture of this frame"));
    Viewer.ShowPicture(2, nullptr, Clip, nullptr);
    QVERIFY(MoveTo(Viewer.Picture->rect().center()).endsWith(QStringLiteral("(10-bit)")));
    // A view that moves the pixels has no values under the pointer.
    Viewer.FiltersList->setCurrentIndex(10);  // Waveform
    QCOMPARE(MoveTo(Viewer.Picture->rect().center()),
             QStringLiteral("Pixel values: in the Normal view"));
}

void ScreensTest::SavesTheShownViewAsPng()
{
    QTemporaryDir Dir;
    PerPicture Viewer(nullptr);
    Viewer.show();
    Viewer.ShowPicture(3, nullptr, Clip, nullptr);
    const QString Name = Dir.filePath(QStringLiteral("frame3.png"));
    QVERIFY(Viewer.SavePicture(Name));
    QImage Saved(Name, "PNG");
    QCOMPARE(Saved.size(), QSize(ClipWidth, ClipHeight));  // the picture's own pixels
    const QImage Shown = Viewer.Pictures[0]->Pixmap.toImage();
    QCOMPARE(Saved.convertToFormat(QImage::Format_RGB32),
             Shown.convertToFormat(QImage::Format_RGB32));
    // Luma grows to the right: the saved picture is the frame, not the logo.
    QVERIFY(qGray(Saved.pixel(60, 24)) > qGray(Saved.pixel(2, 24)) + 100);

    // Another view saves that view's picture.
    Viewer.FiltersList->setCurrentIndex(10);
    QVERIFY(Viewer.SavePicture(Name));
    QCOMPARE(QImage(Name, "PNG").size(), Viewer.Pictures[10]->Pixmap.size());
    QVERIFY(QImage(Name, "PNG").size() != QSize(ClipWidth, ClipHeight));

    // No picture of the frame (a file that does not decode): nothing is written.
    PerPicture Empty(nullptr);
    Empty.show();
    Empty.ShowPicture(0, nullptr, Dir.filePath(QStringLiteral("none.mkv")), nullptr);
    QString Error;
    const QString Missing = Dir.filePath(QStringLiteral("logo.png"));
    QVERIFY(!Empty.SavePicture(Missing, &Error));
    QVERIFY(!Error.isEmpty() && !QFile::exists(Missing));
    QVERIFY(!Viewer.SavePicture(Dir.filePath(QStringLiteral("no/such/folder.png")), &Error));
}

void ScreensTest::KeysMoveTheFrameInTheWindowAndTheViewer()
{
    QTemporaryDir Dir;
    MainWindow W;
    QVERIFY(OpenShown(W, Dir, 50, W.size()));
    auto At = [&] { return W.ControlArea->Position; };
    struct Step {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        int Frame;
    };
    const Step Steps[] = {
        {Qt::Key_Right, Qt::NoModifier, 1},     {Qt::Key_Right, Qt::ShiftModifier, 11},
        {Qt::Key_Left, Qt::NoModifier, 10},     {Qt::Key_Left, Qt::ShiftModifier, 0},
        {Qt::Key_Left, Qt::NoModifier, 0},      {Qt::Key_End, Qt::NoModifier, 49},
        {Qt::Key_Right, Qt::ShiftModifier, 49}, {Qt::Key_Home, Qt::NoModifier, 0},
    };
    for (const Step& S : Steps) {
        QTest::keyClick(&W, Qt::Key(S.Key), S.Modifiers);
        QCOMPARE(At(), S.Frame);
        QCOMPARE(W.PreviewArea->Position, S.Frame);
        QCOMPARE(W.InfoArea->Position, S.Frame);
    }
    // Whatever has the focus in the window: here the scroll bar, which has keys of its own.
    LumaBox(W)->setFocus();
    QTest::keyClick(LumaBox(W), Qt::Key_Right);
    QCOMPARE(At(), 1);
    // Space plays and pauses; a step pauses the playback.
    QTest::keyClick(&W, Qt::Key_Space);
    QVERIFY(W.ControlArea->Timer && W.ControlArea->Timer->isActive());
    QVERIFY(LumaBox(W)->isChecked());  // not toggled by the key
    QTest::keyClick(&W, Qt::Key_Space);
    QVERIFY(!W.ControlArea->Timer->isActive());
    QTest::keyClick(&W, Qt::Key_Space);
    QTest::keyClick(&W, Qt::Key_Left);
    QVERIFY(!W.ControlArea->Timer->isActive());

    // In the viewer, which has the focus once it opens.
    W.PreviewArea->Labels_Middle->click();
    PerPicture* Viewer = W.PreviewArea->FrameViewer;
    QApplication::setActiveWindow(Viewer);
    QVERIFY(QTest::qWaitForWindowActive(Viewer));
    const int Before = At();
    QTest::keyClick(Viewer, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(At(), Before + 10);
    QCOMPARE(Viewer->ShownFrame, Before + 10);
    QTest::keyClick(Viewer->FiltersList, Qt::Key_End);
    QCOMPARE(Viewer->ShownFrame, 49);
    QCOMPARE(Viewer->ViewIndex, 0);  // the list kept its view
    // The open list of views keeps its keys: they move in the list, not the video.
    QTest::keyClick(&W, Qt::Key_Home);
    Viewer->FiltersList->showPopup();
    QAbstractItemView* List = Viewer->FiltersList->view();
    QVERIFY(QTest::qWaitForWindowExposed(List->window()));
    for (const auto& [Key, Row] : {std::pair{Qt::Key_End, ViewCount - 1},
                                   {Qt::Key_Home, 0},
                                   {Qt::Key_Down, 1},
                                   {Qt::Key_Space, 1}}) {
        QTest::keyClick(List, Key);
        QCOMPARE(List->currentIndex().row(), Row);
        QCOMPARE(At(), 0);
        QVERIFY(!W.ControlArea->Timer || !W.ControlArea->Timer->isActive());
    }
    Viewer->FiltersList->hidePopup();
}

void ScreensTest::FileKeysWorkFromTheViewer()
{
    QTemporaryDir Dir;
    MainWindow W;
    QVERIFY(OpenShown(W, Dir, 50, W.size()));
    W.PreviewArea->Labels_Middle->click();
    PerPicture* Viewer = W.PreviewArea->FrameViewer;
    QApplication::setActiveWindow(Viewer);
    QVERIFY(QTest::qWaitForWindowActive(Viewer));
    // F1: a help window.
    QTest::keyClick(Viewer, Qt::Key_F1);
    Help* Shown = W.findChild<Help*>();
    QVERIFY(Shown && Shown->isVisible());
    Shown->close();
    QApplication::setActiveWindow(Viewer);
    QVERIFY(QTest::qWaitForWindowActive(Viewer));
    // Ctrl+W closes the file, and the viewer with it.
    QTest::keyClick(Viewer, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(W.Files.isEmpty() && !W.PreviewArea);
    // Ctrl+Q quits: the window closes.
    QApplication::setActiveWindow(&W);
    QVERIFY(QTest::qWaitForWindowActive(&W));
    QTest::keyClick(&W, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!W.isVisible());
}

void ScreensTest::OneToOneIsOneSourcePixelPerDevicePixel()
{
    // Run again at QT_SCALE_FACTOR=2 (CTest's ScreensTest.Scaled), where a logical pixel is
    // two device pixels each way.
    PerPicture Viewer(nullptr);
    Viewer.resize(700, 450);
    Viewer.show();
    const QByteArray Scale = qgetenv("QT_SCALE_FACTOR");
    const qreal Ratio = Viewer.devicePixelRatioF();
    if (!Scale.isEmpty())
        QCOMPARE(Ratio, Scale.toDouble());
    Viewer.ShowPicture(2, nullptr, Clip, nullptr);
    Viewer.ActualSize->click();
    const QPixmap Drawn = Viewer.Picture->pixmap(Qt::ReturnByValue);
    QCOMPARE(Drawn.size(), QSize(ClipWidth, ClipHeight));
    QCOMPARE(Drawn.devicePixelRatioF(), Ratio);
    QCOMPARE(QSizeF(Viewer.Picture->size()) * Ratio, QSizeF(ClipWidth, ClipHeight));
    // The pointer at a logical point reads the source pixel under it.
    const QPoint Point(13, 7);
    QMouseEvent Move(QEvent::MouseMove, Point, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewer.Picture, &Move);
    QVERIFY2(
        Viewer.PixelLabel->text().startsWith(
            QStringLiteral("x %1 y %2:").arg(int(Point.x() * Ratio)).arg(int(Point.y() * Ratio))),
        qPrintable(Viewer.PixelLabel->text()));
    // Fitted, the picture is drawn at the screen's device pixels too.
    Viewer.ActualSize->click();
    const QPixmap Fitted = Viewer.Picture->pixmap(Qt::ReturnByValue);
    QCOMPARE(Fitted.devicePixelRatioF(), Ratio);
    QVERIFY(Fitted.width() <= Viewer.PictureArea->viewport()->width() * Ratio + 1);
    QVERIFY(Fitted.width() >= Viewer.PictureArea->viewport()->width() * Ratio - 1 ||
            Fitted.height() >= Viewer.PictureArea->viewport()->height() * Ratio - 1);
}

void ScreensTest::SuspectRunsDockStartsWithItsColumnsWhole()
{
    // A laptop's screen, on which the list is shown at the start, with runs of a two-hour tape
    // and of its sound.
    MainWindow W;
    W.resize(StartSize(QSize(1366, 768)));
    W.SuspectRunsDock->show();
    SuspectRun Picture{"TOUT", "", 170000, 170123, 6800.0, 6804.92, 0.0123456, 170050, "", ""};
    SuspectRun Sound{"AUDIO-END", "A1/A2", 171000, 179999, 6840.0, 7199.96, -0.25, 171000, "", ""};
    W.SuspectRunsList->SetRuns({Picture, Sound}, true);
    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    QCoreApplication::processEvents();
    QTableWidget* Table = W.SuspectRunsList->Table;
    const int Columns = Table->horizontalHeader()->length();
    qInfo("columns %d in a table of %d, dock %d of %d", Columns, Table->viewport()->width(),
          W.SuspectRunsDock->width(), W.width());
    QCOMPARE(Table->columnCount(), 6);
    QVERIFY(Columns <= Table->viewport()->width());
    QCOMPARE(Table->horizontalScrollBar()->maximum(), 0);
    // Not so wide that it takes the plots' room: at most a tenth to spare.
    QVERIFY(Table->viewport()->width() <= Columns * 11 / 10);
}

void ScreensTest::GoToTitleReadsWhole()
{
    MainWindow W;
    GoToDialog Dialog(&W, 3, 250);
    Dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
    QCOMPARE(Dialog.windowTitle(), QStringLiteral("Go to frame at position..."));
    // Wider than the title in a bold face, with the room of an icon and three buttons.
    QFont Bold = Dialog.font();
    Bold.setBold(true);
    const int Title = QFontMetrics(Bold).horizontalAdvance(Dialog.windowTitle());
    QVERIFY2(Dialog.width() >= Title + 3 * 24, qPrintable(QString::number(Dialog.width())));
    QVERIFY(Dialog.width() <= QGuiApplication::primaryScreen()->availableGeometry().width());
    QCOMPARE(Dialog.intValue(), 3);
    QCOMPARE(Dialog.intMaximum(), 250);
}

QTEST_MAIN(ScreensTest)
#include "ScreensTest.moc"
