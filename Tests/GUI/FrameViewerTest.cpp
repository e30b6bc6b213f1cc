// The frame viewer on a record filled by hand: what ShowPicture shows and keeps, view
// changes, opening and closing from the strip, and its buttons following the control.
#include "Control.h"
#include "FileRecord.h"
#include "FrameStats.h"
#include "PerPicture.h"
#include "Preview.h"
#include "ViewFilters.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QToolButton>
#include <QtTest>

namespace {

// 100 frames of a file that does not exist (the pictures stay the logo), 10 parsed, with
// statistic s of frame i = i + s.
struct Fixture {
    FileRecord Record;
    // Fills the record in the order a real run would: the frame count first, then the statistics
    // for that count, then the number parsed. Frames 10 to 99 therefore exist in the file but
    // count as not parsed yet.
    Fixture()
    {
        Record.FileName = QStringLiteral("/nowhere/reel7.avi");
        Record.BasicInfo = new ffmpeg_BasicInfo;
        Record.BasicInfo->FrameCount = 100;
        Record.BasicInfo->Duration = 4.0;
        Record.Stats = new ffmpeg_Stats;
        // The path names nothing that exists, so no values come from a file. Start is told the
        // frame count, 100, before the loop below writes into y.
        Record.Stats->Start(QStringLiteral("/nonexistent/none.csv.x"), nullptr, 100);
        Record.Stats->Stop();
        for (int I = 0; I < 10; ++I)
            for (int S = 0; S < StatCount; ++S)
                Record.Stats->y[S][I] = I + S;
        // Set by hand because no parsing runs here; a frame has values to show only while its
        // number is below this count.
        Record.Stats->ParsedCount = 10;
    }
};

}  // namespace

class FrameViewerTest : public QObject {
    Q_OBJECT

private slots:
    void ShowPictureSetsValuesAndTitleOnce();
    void ViewChangesKeepTheLabels();
    void TheStripOpensClosesAndReplacesTheViewer();
    void ViewerButtonsFollowTheControl();
    void EveryViewHasItsOwnLabel();
};

// The text is the statistic's value, which in the fixture is frame plus index: frame 3 gives 3 for
// index 0 and 18 for index 15.
void FrameViewerTest::ShowPictureSetsValuesAndTitleOnce()
{
    Fixture F;
    PerPicture Viewer(nullptr);
    Viewer.ShowPicture(3, F.Record.Stats->y, F.Record.FileName, &F.Record);
    QCOMPARE(Viewer.ShownFrame, -1);  // hidden: nothing happens
    Viewer.show();
    Viewer.ShowPicture(3, F.Record.Stats->y, F.Record.FileName, &F.Record);
    QCOMPARE(Viewer.windowTitle(), QStringLiteral("Ferrite - Frame 3 - /nowhere/reel7.avi"));
    QCOMPARE(Viewer.ValueLabels[Stat_YMIN]->text(), QStringLiteral("YMIN= 3"));
    QCOMPARE(Viewer.ValueLabels[Stat_YDIF]->text(), QStringLiteral("YDIF= 18"));
    // The value changes under a frame that is already shown. Asking for the same frame again must
    // leave the labels as they are, so the text stays at 3, not 77.
    F.Record.Stats->y[Stat_YMIN][3] = 77;
    Viewer.ShowPicture(3, F.Record.Stats->y, F.Record.FileName, &F.Record);
    QCOMPARE(Viewer.ValueLabels[Stat_YMIN]->text(), QStringLiteral("YMIN= 3"));  // unchanged
    // Five significant digits are kept: 123456.7 becomes 1.2346e+05.
    F.Record.Stats->y[Stat_YDIF][4] = 123456.7;
    Viewer.ShowPicture(4, F.Record.Stats->y, F.Record.FileName, &F.Record);
    QCOMPARE(Viewer.ValueLabels[Stat_YDIF]->text(), QStringLiteral("YDIF= 1.2346e+05"));
    // Frame 50 is past the 10 parsed, so each label keeps its name and equals sign with no number
    // after it, and nothing of frame 4 remains.
    Viewer.ShowPicture(50, F.Record.Stats->y, F.Record.FileName, &F.Record);  // not parsed
    for (int S = 0; S < StatCount; ++S)
        QCOMPARE(Viewer.ValueLabels[S]->text(), QLatin1String(StatNames[S]) + "= ");
}

// Frame 60 is shown while only 10 frames are parsed, so its labels are empty. They must still be
// empty after the view changes, although the count has grown past 60 by then: a view change swaps
// the pictures and does not read the values again.
void FrameViewerTest::ViewChangesKeepTheLabels()
{
    Fixture F;
    PerPicture Viewer(nullptr);
    Viewer.show();
    Viewer.ShowPicture(60, F.Record.Stats->y, F.Record.FileName, &F.Record);
    F.Record.Stats->ParsedCount = 100;  // parsed since the frame was shown
    Viewer.FiltersList->setCurrentIndex(3);
    QCOMPARE(Viewer.ViewIndex, 3);
    QCOMPARE(Viewer.ShownFrame, 60);
    // The first view's pictures stay beside those of the new view.
    QVERIFY(Viewer.Pictures[3] && Viewer.Pictures[0]);
    QCOMPARE(Viewer.ValueLabels[Stat_YMIN]->text(), QStringLiteral("YMIN= "));
    QCOMPARE(Viewer.windowTitle(), QStringLiteral("Ferrite - Frame 60 - /nowhere/reel7.avi"));
    ffmpeg_Pictures* Third = Viewer.Pictures[3];
    Viewer.FiltersList->setCurrentIndex(0);
    Viewer.FiltersList->setCurrentIndex(3);
    QCOMPARE(Viewer.Pictures[3], Third);  // a view's pictures are kept for the viewer's life
}

// Clicks on the middle button go through three cases: no viewer opens one, a visible viewer is
// closed, and a hidden one is replaced.
void FrameViewerTest::TheStripOpensClosesAndReplacesTheViewer()
{
    Fixture F;
    QWidget Window;
    Preview Strip(&Window, &F.Record);
    Window.show();
    Strip.Position = 5;
    Strip.Update();
    Strip.Labels_Middle->click();
    QVERIFY(Strip.FrameViewer && Strip.FrameViewer->isVisible());
    QCOMPARE(Strip.FrameViewer->ShownFrame, 5);
    // Whole on the screen and clear of the middle button that closes it.
    const QRect Free = QGuiApplication::primaryScreen()->availableGeometry();
    // frameGeometry includes the title bar and borders, so the whole window is measured, not just
    // its contents.
    const QRect Placed = Strip.FrameViewer->frameGeometry();
    // The button's position is relative to its parent; it is mapped to the screen to be comparable
    // with the viewer's rectangle.
    const QRect Button(Strip.Labels_Middle->mapToGlobal(QPoint(0, 0)), Strip.Labels_Middle->size());
    QVERIFY(Free.contains(Placed));
    QVERIFY(!Placed.intersects(Button));
    Strip.Position = 7;
    Strip.Update();  // a moved strip moves the viewer
    QCOMPARE(Strip.FrameViewer->ShownFrame, 7);
    Strip.Labels_Middle->click();
    QVERIFY(!Strip.FrameViewer);

    Strip.Labels_Middle->click();
    PerPicture* First = Strip.FrameViewer;
    First->FiltersList->setCurrentIndex(2);
    First->close();  // the window's own close only hides it
    QVERIFY(Strip.FrameViewer == First);
    Strip.Labels_Middle->click();  // replaced at once by a fresh viewer
    QVERIFY(Strip.FrameViewer && Strip.FrameViewer->isVisible());
    // The old viewer was left on view 2, so view 0 shows that this is a new one. Comparing
    // pointers would not do, as a new object can get the address of a deleted one.
    QCOMPARE(Strip.FrameViewer->ViewIndex, 0);
}

void FrameViewerTest::ViewerButtonsFollowTheControl()
{
    Fixture F;
    QWidget Window;
    Preview Strip(&Window, &F.Record);
    Control Buttons(&Window, &F.Record);
    // The strip and the control need each other's pointer: a step in the control reaches the
    // viewer by way of the strip.
    Strip.ControlPanel = &Buttons;
    Buttons.PreviewPanel = &Strip;
    Window.show();
    Strip.Update();
    Strip.Labels_Middle->click();
    PerPicture* Viewer = Strip.FrameViewer;
    Viewer->Plus1->click();  // wired to the control
    QCOMPARE(Buttons.Position, 1);
    QCOMPARE(Viewer->ShownFrame, 1);
    QVERIFY(Viewer->Minus1->isEnabled() && !Viewer->OM->isEnabled());
    Viewer->P1->click();
    QVERIFY(Viewer->OM->isEnabled() && !Viewer->Plus1->isEnabled() && !Viewer->P1->isEnabled());
    Viewer->OM->click();
    // The test runs no event loop between the two clicks, so no timer tick can move the frame in
    // between.
    QVERIFY(!Buttons.Timer->isActive());
    QVERIFY(!Viewer->OM->isEnabled() && Viewer->Plus1->isEnabled());
}

void FrameViewerTest::EveryViewHasItsOwnLabel()
{
    PerPicture Viewer(nullptr);
    QCOMPARE(Viewer.FiltersList->count(), ViewCount);
    QSet<QString> Labels;
    // A set drops duplicates, so its size equals ViewCount only if no two labels are the same.
    for (int V = 0; V < ViewCount; ++V)
        Labels.insert(Viewer.FiltersList->itemText(V));
    QCOMPARE(Labels.size(), ViewCount);
    QCOMPARE(Viewer.FiltersList->itemText(0), QStringLiteral("Normal"));
}

QTEST_MAIN(FrameViewerTest)
#include "FrameViewerTest.moc"
