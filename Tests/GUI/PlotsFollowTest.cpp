// The zoomed plots follow the current frame wherever it goes (an event chosen, Go to, Home and
// End, steps, the playback) at the same zoom, without fighting a drag; and picks on a short
// fault land inside it, on its worst frame when the pointer is near it, at every zoom.
#include "Control.h"
#include "MainWindow.h"
#include "Plots.h"
#include "StatisticsFiles.h"
#include "StatsText.h"
#include "SuspectRunFinder.h"
#include "SuspectRuns.h"
#include "SuspectRunsPanel.h"
#include "mainwindow_Ui.h"

#include <QInputDialog>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>

#include <memory>

namespace {

constexpr double Rate = 25;

// A quiet picture with one short burst of out-of-range samples over Fault .. Fault + 4 (as
// short as a BRNG run is), worst on Fault + 2.
double Burst(int I, int S, int Fault)
{
    if (S == Stat_BRNG) {
        const double Levels[] = {0.2, 0.3, 0.6, 0.25, 0.2};
        return I >= Fault && I < Fault + 5 ? Levels[I - Fault] : 0.001;
    }
    if (S == Stat_YDIF || S == Stat_YDIF1 || S == Stat_YDIF2)
        return 5 + I % 3;
    if (S == Stat_TOUT || S == Stat_VREP || S == Stat_HEAD)
        return 0;
    return 120 + I % 7;
}

// A window over a statistics file of Frames frames with the burst at Fault, measured and its
// suspect runs listed.
std::unique_ptr<MainWindow> OpenBurst(const QTemporaryDir& Dir, int Frames, int Fault)
{
    auto W = std::make_unique<MainWindow>();
    W->resize(1300, 800);
    W->show();
    W->FileName = WriteStatistics(
        Dir, QStringLiteral("burst.csv"), Frames,
        [Fault](int I, int S) { return Burst(I, S, Fault); }, [](int I) { return I / Rate; });
    W->OpenFile();
    return W;
}

QAction* ActionOf(MainWindow* W, int Key)
{
    for (QAction* A : W->actions())
        if (A->shortcut() == QKeySequence(Key))
            return A;
    return nullptr;
}

}  // namespace

class PlotsFollowTest : public QObject {
    Q_OBJECT

private slots:
    void ViewFollowsEveryMove();
    void PicksLandOnAShortFault_data();
    void PicksLandOnAShortFault();
};

void PlotsFollowTest::ViewFollowsEveryMove()
{
    // Two hours at 25 fps, the burst at 01:14:18.
    constexpr int Frames = 2 * 3600 * 25;
    constexpr int Fault = (3600 + 14 * 60 + 18) * 25;
    QTemporaryDir Dir;
    std::unique_ptr<MainWindow> W = OpenBurst(Dir, Frames, Fault);
    QTRY_COMPARE_WITH_TIMEOUT(W->statusBar()->currentMessage(), QStringLiteral("Parsing complete"),
                              60000);
    QTRY_VERIFY(W->SuspectRuns->Complete);
    Plots* P = W->PlotsArea;
    for (int I = 0; I < 12; ++I)
        W->on_actionZoomIn_triggered();
    QCOMPARE(P->ZoomFactor, 4096u);  // 43 frames in view
    QwtPlot* Plot = P->PlotWidgets[0];
    const double Width = Plot->axisInterval(QwtPlot::xBottom).width();
    QScrollBar* Bar = W->ui->horizontalScrollBar;

    // The current frame stands in the view, at the zoom it had, and the scroll bar says where.
    auto Check = [&](const char* Move, int Frame) {
        const QwtInterval View = Plot->axisInterval(QwtPlot::xBottom);
        const double X = Frame / Rate;
        QVERIFY2(P->Position == Frame, Move);
        QVERIFY2(View.minValue() <= X && X <= View.maxValue(), Move);
        QVERIFY2(std::abs(View.width() - Width) < 1e-9, Move);
        QVERIFY2(Bar->value() == int(P->VisibleFirst), Move);
        QVERIFY2(std::lround(View.minValue() * Rate) == Bar->value(), Move);
    };

    QTableWidget* Table = W->SuspectRunsList->Table;
    QCOMPARE(Table->rowCount(), 1);
    QTest::mouseClick(Table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Table->visualItemRect(Table->item(0, 0)).center());
    Check("an event chosen", Fault + 2);

    QTimer::singleShot(0, this, [] {
        auto* Dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(Dialog);
        Dialog->setIntValue(1234);
        Dialog->accept();
    });
    W->ui->actionGoTo->trigger();
    Check("Go to", 1234);

    ActionOf(W.get(), Qt::Key_End)->trigger();
    Check("End", Frames - 1);
    ActionOf(W.get(), Qt::Key_Home)->trigger();
    Check("Home", 0);

    // Steps past either end page on.
    const int Last = int(P->VisibleFirst + Frames / P->ZoomFactor) - 1;
    P->GoTo(Last);
    ActionOf(W.get(), Qt::Key_Right)->trigger();
    Check("a step forward past the end", Last + 1);
    QVERIFY(P->VisibleFirst > 0);
    const uint32_t First = P->VisibleFirst;
    QVERIFY(uint32_t(P->Position) < First + 10);
    ActionOf(W.get(), Qt::SHIFT + Qt::Key_Left)->trigger();
    Check("ten frames back past the start", Last + 1 - 10);
    QVERIFY(P->VisibleFirst < First);

    // The playback pages ahead: every frame it shows is in view.
    QStringList Outside;
    const QMetaObject::Connection Watch =
        connect(W->ControlArea, &Control::FrameChanged, this, [&](int Frame) {
            const QwtInterval View = Plot->axisInterval(QwtPlot::xBottom);
            if (!View.contains(Frame / Rate) || std::abs(View.width() - Width) > 1e-9)
                Outside.append(QString::number(Frame));
        });
    const int From = P->Position;
    W->ControlArea->on_P2_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(P->Position > From + 120, 20000);
    W->ControlArea->on_OM_clicked();
    disconnect(Watch);
    QVERIFY2(Outside.isEmpty(), qPrintable(Outside.join(QLatin1Char(' '))));
    Check("the playback", P->Position);

    // A drag past the canvas' end is not fought: the view stays while the button is down,
    // and follows once it is up.
    QWidget* Canvas = Plot->canvas();
    const int Y = Canvas->height() / 2;
    const QPoint Inside(Canvas->width() / 2, Y), Beyond(Canvas->width() + 60, Y);
    QTest::mousePress(Canvas, Qt::LeftButton, Qt::NoModifier, Inside);
    const uint32_t Held = P->VisibleFirst;
    QMouseEvent Move(QEvent::MouseMove, Beyond, Canvas->mapToGlobal(Beyond), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Canvas, &Move);
    QCOMPARE(P->VisibleFirst, Held);
    QTest::mouseRelease(Canvas, Qt::LeftButton, Qt::NoModifier, Beyond);
    Check("the end of a drag", P->Position);
}

void PlotsFollowTest::PicksLandOnAShortFault_data()
{
    QTest::addColumn<uint>("Factor");
    // About 0.4, 3 and 24 pixels a frame.
    QTest::newRow("whole file") << 1u;
    QTest::newRow("zoomed 8x") << 8u;
    QTest::newRow("zoomed 64x") << 64u;
}

void PlotsFollowTest::PicksLandOnAShortFault()
{
    QFETCH(uint, Factor);
    constexpr int Fault = 1500;
    constexpr int Worst = Fault + 2;
    QTemporaryDir Dir;
    std::unique_ptr<MainWindow> W = OpenBurst(Dir, 3000, Fault);
    QTRY_COMPARE(W->statusBar()->currentMessage(), QStringLiteral("Parsing complete"));
    QTRY_VERIFY(W->SuspectRuns->Complete);
    Plots* P = W->PlotsArea;
    QCOMPARE(P->ShownRuns.size(), size_t(1));
    QCOMPARE(P->ShownRuns[0].PeakFrame, (long long)Worst);
    P->GoTo(Worst);
    while (P->ZoomFactor < Factor)
        W->on_actionZoomIn_triggered();
    QCOMPARE(P->ZoomFactor, Factor);

    // On every plot shown, a click on each frame of the burst stays in it, and lands on the
    // worst frame when that is within a few pixels of the pointer.
    for (int G = 0; G < AxisGroup; ++G) {
        QwtPlot* Plot = P->PlotWidgets[G];
        if (!Plot->isVisible())
            continue;
        const QwtScaleMap Map = Plot->canvasMap(QwtPlot::xBottom);
        for (int Frame = Fault; Frame < Fault + 5; ++Frame) {
            // The pointer on the frame's column, as the curves draw it.
            const double Px = Map.transform(Frame / Rate);
            const QPoint At(int(std::lround(Px)), Plot->canvas()->height() / 2);
            QTest::mouseClick(Plot->canvas(), Qt::LeftButton, Qt::NoModifier, At);
            const QString Where =
                QStringLiteral("plot %1, frame %2: %3").arg(G).arg(Frame).arg(P->Position);
            QVERIFY2(P->Position >= Fault && P->Position < Fault + 5, qPrintable(Where));
            const double ToWorst = std::abs(Map.transform(Worst / Rate) - At.x());
            if (ToWorst <= Plots::SnapPixels)
                QVERIFY2(P->Position == Worst, qPrintable(Where));
            else
                QVERIFY2(P->Position == Frame, qPrintable(Where));
        }
    }
}

QTEST_MAIN(PlotsFollowTest)
#include "PlotsFollowTest.moc"
