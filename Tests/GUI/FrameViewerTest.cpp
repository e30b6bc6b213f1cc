// The frame viewer on a record filled by hand: what ShowPicture shows and keeps, view
// changes, opening and closing from the strip, and its buttons following the control.
#include "Control.h"
#include "FileRecord.h"
#include "FrameStats.h"
#include "MainWindow.h"
#include "PerPicture.h"
#include "Preview.h"
#include "ProcessRunner.h"
#include "ViewFilters.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Pictures.h"
#include "ffmpeg_Stats.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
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
    void FieldViewsStepFieldByField_data();
    void FieldViewsStepFieldByField();
    void KeysStepFieldsToo();

private:
    QTemporaryDir Dir;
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

void FrameViewerTest::FieldViewsStepFieldByField_data()
{
    QTest::addColumn<QString>("Clip");
    QTest::addColumn<int>("View");
    QTest::addColumn<bool>("MeasuredBottomFirst");  // FORDER says bottom first
    QTest::addColumn<QString>("First");             // the field each frame opens at
    // A progressive picture says nothing of its fields: top first.
    QTest::newRow("Field split") << "progressive.mkv" << 1 << false << "top";
    QTest::newRow("Vectorscope, side by side") << "progressive.mkv" << 19 << false << "top";
    QTest::newRow("bottom first, by FORDER") << "progressive.mkv" << 15 << true << "bottom";
    QTest::newRow("bottom first, by the picture") << "bottom.mkv" << 21 << false << "bottom";
}

// In a view that splits the fields, the viewer shows the half of one field; Next goes to the
// other field of the frame, then to the first field of the next frame, and Previous back
// likewise, the strip and the control following the frames. The Normal view steps frames.
void FrameViewerTest::FieldViewsStepFieldByField()
{
    QFETCH(QString, Clip);
    QFETCH(int, View);
    QFETCH(bool, MeasuredBottomFirst);
    QFETCH(QString, First);
    const QString Path = Dir.filePath(Clip);
    if (!QFile::exists(Path)) {
        const bool Bottom = Clip == QLatin1String("bottom.mkv");
        QVERIFY(MakeWithFfmpeg(Dir.path().toStdString(),
                               {"-f", "lavfi", "-i",
                                std::string("testsrc=size=64x48:rate=25:duration=0.4") +
                                    (Bottom ? ",setfield=bff" : ""),
                                "-c:v", Bottom ? "mpeg2video" : "ffv1", "-flags",
                                Bottom ? "+ildct+ilme" : "+bitexact", Clip.toStdString()}));
    }
    Fixture F;
    F.Record.FileName = Path;
    F.Record.BasicInfo->FrameCount = 10;
    if (MeasuredBottomFirst) {
        double Measures[ExtraCount] = {};
        Measures[Extra_FORDER] = Field_BottomFirst;
        for (uint32_t I = 0; I < 10; ++I)
            F.Record.Stats->StoreMeasures(I, Measures);
    }
    QWidget Window;
    Preview Strip(&Window, &F.Record);
    Control Buttons(&Window, &F.Record);
    Strip.ControlPanel = &Buttons;
    Buttons.PreviewPanel = &Strip;
    Window.show();
    Buttons.Position = 2;
    Strip.Position = 2;
    Strip.Update();
    Strip.Labels_Middle->click();
    PerPicture* Viewer = Strip.FrameViewer;
    Viewer->FiltersList->setCurrentIndex(View);
    QCOMPARE(Viewer->ShownFrame, 2);

    const QString Other = First == QLatin1String("top") ? "bottom" : "top";
    auto Shows = [&](int Index, int Frame) {
        const QString Field = Index == 1 ? First : Other;
        QCOMPARE(Viewer->ShownFrame, Frame);
        QCOMPARE(Buttons.Position, Frame);
        QCOMPARE(Viewer->FieldLabel->text(),
                 QStringLiteral("field %1 of frame %2 (%3)").arg(Index).arg(Frame).arg(Field));
        // The picture saved is the half of that field.
        const QImage Whole = Viewer->Pictures[View]->Pixmap.toImage();
        const int Bottom = Field == QLatin1String("bottom");
        const QImage Half =
            ViewFieldSplits[View] == FieldSplit::SideBySide
                ? Whole.copy(Bottom * Whole.width() / 2, 0, Whole.width() / 2, Whole.height())
                : Whole.copy(0, Bottom * Whole.height() / 2, Whole.width(), Whole.height() / 2);
        const QString Saved = Dir.filePath(QStringLiteral("field.png"));
        QVERIFY(Viewer->SavePicture(Saved));
        QCOMPARE(QImage(Saved).convertToFormat(Half.format()), Half);
    };
    Shows(1, 2);
    Viewer->Plus1->click();
    Shows(2, 2);
    Viewer->Plus1->click();
    Shows(1, 3);
    Viewer->Minus1->click();
    Shows(2, 2);
    Viewer->Minus1->click();
    Shows(1, 2);
    Viewer->Minus1->click();
    Shows(2, 1);

    // The views of the whole frame step frames, and name no field.
    Viewer->FiltersList->setCurrentIndex(0);
    QVERIFY(!Viewer->FieldLabel->isVisible());
    Viewer->Plus1->click();
    QCOMPARE(Viewer->ShownFrame, 2);
    QVERIFY(!Viewer->StepField(1));
}

// Left and Right, the window's steps, go field by field in the viewer's views of one field.
void FrameViewerTest::KeysStepFieldsToo()
{
    const QString Path = Dir.filePath(QStringLiteral("keys.mkv"));
    QVERIFY(MakeWithFfmpeg(Dir.path().toStdString(),
                           {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.4", "-c:v",
                            "ffv1", "keys.mkv"}));
    MainWindow W;
    W.show();
    W.FileName = Path;
    W.OpenFile();
    QTRY_COMPARE_WITH_TIMEOUT(W.statusBar()->currentMessage(), QString("Parsing complete"), 60000);
    W.PreviewArea->Labels_Middle->click();
    PerPicture* Viewer = W.PreviewArea->FrameViewer;
    QApplication::setActiveWindow(Viewer);
    QVERIFY(QTest::qWaitForWindowActive(Viewer));
    Viewer->FiltersList->setCurrentIndex(1);
    QCOMPARE(Viewer->FieldLabel->text(), QStringLiteral("field 1 of frame 0 (top)"));
    QTest::keyClick(Viewer, Qt::Key_Right);
    QCOMPARE(Viewer->FieldLabel->text(), QStringLiteral("field 2 of frame 0 (bottom)"));
    QTest::keyClick(Viewer, Qt::Key_Right);
    QTRY_COMPARE(Viewer->ShownFrame, 1);
    QCOMPARE(Viewer->FieldLabel->text(), QStringLiteral("field 1 of frame 1 (top)"));
    QTest::keyClick(Viewer, Qt::Key_Left);
    QTRY_COMPARE(Viewer->ShownFrame, 0);
    QCOMPARE(Viewer->FieldLabel->text(), QStringLiteral("field 2 of frame 0 (bottom)"));
    QTest::keyClick(Viewer, Qt::Key_Right, Qt::ShiftModifier);  // ten frames: whole frames
    QTRY_COMPARE(Viewer->ShownFrame, 9);
}

QTEST_MAIN(FrameViewerTest)
#include "FrameViewerTest.moc"
