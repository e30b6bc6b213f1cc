// The panels that follow the current frame: the playback control, the info panel and the
// thumbnail strip, on a record filled by hand (no probe, no thumbnails).
#include "Control.h"
#include "FileRecord.h"
#include "FrameStats.h"
#include "Info.h"
#include "Preview.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"
#include "ffmpeg_Thumbnails.h"

#include <QBuffer>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cmath>

namespace {

// A record of FrameCount frames lasting Duration seconds, ParsedCount of them parsed with
// statistic s of frame i = Values[s] (or i + s).
struct Fixture {
    FileRecord Record;
    explicit Fixture(uint32_t FrameCount, double Duration = 10.0, uint32_t Parsed = 0)
    {
        Record.BasicInfo = new ffmpeg_BasicInfo;
        Record.BasicInfo->FrameCount = FrameCount;
        Record.BasicInfo->Duration = Duration;
        Record.Stats = new ffmpeg_Stats;
        // The path names no real file, and Stop comes before any value is written by hand, so the
        // tests read back what the loop puts there.
        Record.Stats->Start(QStringLiteral("/nonexistent/none.csv.x"), nullptr, FrameCount);
        Record.Stats->Stop();
        for (uint32_t I = 0; I < Parsed; ++I)
            for (int S = 0; S < StatCount; ++S)
                Record.Stats->y[S][I] = I + S;
        // This count divides filled frames from the rest: with 2, positions 0 and 1 have values
        // and the info panel leaves position 2 blank.
        Record.Stats->ParsedCount = Parsed;
    }
};

// The enabled state of the eleven widgets, as a string: the buttons left to right with the
// label as '|', '1' enabled, '0' disabled.
QString States(const Control& C)
{
    QString S;
    // The casts give the braced list one element type, which the range-for needs to deduce it. In
    // "11110|01111" both buttons next to the bar, OM and OP, are disabled: nothing is playing.
    for (QWidget* W :
         {static_cast<QWidget*>(C.M2), static_cast<QWidget*>(C.M1), static_cast<QWidget*>(C.M0),
          static_cast<QWidget*>(C.Minus1), static_cast<QWidget*>(C.OM)})
        S += W->isEnabled() ? '1' : '0';
    S += '|';
    for (QWidget* W :
         {static_cast<QWidget*>(C.OP), static_cast<QWidget*>(C.Plus1), static_cast<QWidget*>(C.P0),
          static_cast<QWidget*>(C.P1), static_cast<QWidget*>(C.P2)})
        S += W->isEnabled() ? '1' : '0';
    return S;
}

// A label without a picture gives a null pixmap. Slot must not be the middle one, whose picture is
// the icon of Labels_Middle.
bool SlotEmpty(const Preview& P, int Slot)
{
    return P.Labels[Slot]->pixmap(Qt::ReturnByValue).isNull();
}

}  // namespace

// Each test builds its own Fixture, so no state passes between them. They call the click handlers
// directly, which works even while a button is disabled.
class PanelsTest : public QObject {
    Q_OBJECT

private slots:
    void TimeLabel_data();
    void TimeLabel();
    void ButtonStatesFollowThePosition();
    void PlaybackStopsAtEitherEnd();
    void SwitchingSpeedContinuesFromTheCurrentFrame();
    void ASingleFrameAndNoFrames();
    void InfoShowsTheValuesOfPushedPositions();
    void StripBlanksSlotsBeyondTheEnds_data();
    void StripBlanksSlotsBeyondTheEnds();
    void StripShowsThumbnailsAsTheyArrive();
};

void PanelsTest::TimeLabel_data()
{
    // Values in a row must follow the order of these columns and have their exact types, hence the
    // u suffix on the frame counts; QFETCH looks the columns up by name.
    QTest::addColumn<uint>("FrameCount");
    QTest::addColumn<double>("Duration");
    QTest::addColumn<int>("Position");
    QTest::addColumn<double>("RecordTime");  // of the frame, parsed with those before; NaN: not
    QTest::addColumn<QString>("Text");
    const double None = qQNaN();
    // Frames not parsed yet: the average rate places them.
    QTest::newRow("25 fps") << 250u << 10.0 << 37 << None << "00:00:01.480 (Frame 37)";
    // Frame 2 lies at 2 * 1001 / 30000 = 0.0667 s, which rounds to 67 ms.
    QTest::newRow("29.97 fps") << 30000u << 1001.0 << 2 << None << "00:00:00.067 (Frame 2)";
    QTest::newRow("an hour") << 90000u << 3600.0 << 89999 << None << "00:59:59.960 (Frame 89999)";
    QTest::newRow("no duration") << 100u << 0.0 << 50 << None << "00:00:00.000 (Frame 50)";
    // Position 500 is held to the last frame, 99, and both the time (99 * 4 / 100 = 3.96 s) and
    // the frame number come from that.
    QTest::newRow("past the end") << 100u << 4.0 << 500 << None << "00:00:03.960 (Frame 99)";
    // The rate is 25 fps here too, so frame 9000000 lies at 360000 s, exactly 100 hours: the hours
    // field grows past two digits instead of wrapping.
    QTest::newRow("over 100 hours")
        << 9000001u << 360000.04 << 9000000 << None << "100:00:00.000 (Frame 9000000)";
    // Parsed frames: their own record time, whatever the average rate says.
    QTest::newRow("after dropped frames")
        << 250u << 10.0 << 37 << 3.48 << "00:00:03.480 (Frame 37)";
    // The record time 5.0125 s rounds up to 5.013, whereas the average rate would have put frame
    // 200 at 200 * 10 / 250 = 8 s.
    QTest::newRow("variable rate") << 250u << 10.0 << 200 << 5.0125 << "00:00:05.013 (Frame 200)";
    QTest::newRow("a clock gone back") << 250u << 10.0 << 150 << 0.52 << "00:00:00.520 (Frame 150)";
    // The sign stands once, before the hours, and the digits are those of the absolute value.
    QTest::newRow("before the origin") << 250u << 10.0 << 3 << -0.25 << "-00:00:00.250 (Frame 3)";
    QTest::newRow("no duration, parsed") << 100u << 0.0 << 50 << 2.0 << "00:00:02.000 (Frame 50)";
    QTest::newRow("first frame late") << 100u << 4.0 << 0 << 1.4 << "00:00:01.400 (Frame 0)";
    // The label stops at 2500000000 hours, that is 9e15 milliseconds, which fits a 64-bit integer;
    // -1e308 seconds would not.
    QTest::newRow("the end of the double range")
        << 100u << 4.0 << 3 << -1e308 << "-2500000000:00:00.000 (Frame 3)";
}

void PanelsTest::TimeLabel()
{
    QFETCH(uint, FrameCount);
    QFETCH(double, Duration);
    QFETCH(int, Position);
    QFETCH(double, RecordTime);
    QFETCH(QString, Text);
    // Position + 1 makes the frame under test the last parsed one. Rows without a record time
    // parse nothing, so the row past the end never indexes the arrays with its position.
    Fixture F(FrameCount, Duration, std::isnan(RecordTime) ? 0 : uint32_t(Position) + 1);
    if (!std::isnan(RecordTime))
        F.Record.Stats->x[0][Position] = RecordTime;
    Control C(nullptr, &F.Record);
    C.Position = Position;
    C.Update();
    QCOMPARE(C.TimeLabel->text(), Text);
}

void PanelsTest::ButtonStatesFollowThePosition()
{
    Fixture F(100);
    Control C(nullptr, &F.Record);
    QCOMPARE(C.TimeLabel->text(), QStringLiteral("00:00:00.000 (Frame 0)"));
    QCOMPARE(States(C), QStringLiteral("00000|01111"));  // first frame
    C.on_Plus1_clicked();
    QCOMPARE(C.Position, 1);
    QCOMPARE(States(C), QStringLiteral("11110|01111"));  // in between, paused
    C.on_P2_clicked();
    // While playing, both single steps and the button of the running speed are disabled, and OM
    // and OP are both enabled, as either one pauses.
    QCOMPARE(States(C), QStringLiteral("11101|10110"));  // playing at +2x
    C.on_OP_clicked();
    QCOMPARE(States(C), QStringLiteral("11110|01111"));
    C.on_M0_clicked();
    QCOMPARE(States(C), QStringLiteral("11101|10111"));  // -0.5x stays enabled
    // Pause first, so that the states read at frame 99 are those of a stopped control and no tick
    // moves the position set by hand.
    C.on_OM_clicked();
    C.Position = 99;
    C.Update();
    QCOMPARE(States(C), QStringLiteral("11110|00000"));  // last frame
    C.on_Plus1_clicked();
    QCOMPARE(C.Position, 99);
}

void PanelsTest::PlaybackStopsAtEitherEnd()
{
    Fixture F(40, 1.6, 40);
    Control C(nullptr, &F.Record);
    Info I(nullptr, &F.Record);
    // With this link the control passes its position on to the info panel as it plays; the test
    // never sets I.Position itself.
    C.InfoPanel = &I;
    C.Position = 20;
    C.Update();
    C.on_P2_clicked();
    QTRY_COMPARE(C.Position, 39);
    // Waited for separately, because reaching the last frame and stopping the timer need not
    // happen in the same tick.
    QTRY_VERIFY(!C.Timer->isActive());
    QCOMPARE(States(C), QStringLiteral("11110|00000"));
    QCOMPARE(I.Position, 39);
    QCOMPARE(I.ValueLabels[Stat_YMIN]->text(), QStringLiteral("YMIN= 39"));
    C.on_M2_clicked();
    QTRY_COMPARE(C.Position, 0);
    QTRY_VERIFY(!C.Timer->isActive());
    QCOMPARE(States(C), QStringLiteral("00000|01111"));
}

void PanelsTest::SwitchingSpeedContinuesFromTheCurrentFrame()
{
    // Long enough that playing a few frames either way from 500 meets neither end, where the timer
    // would stop by itself.
    Fixture F(1000);
    Control C(nullptr, &F.Record);
    C.Position = 500;
    C.Update();
    C.on_P2_clicked();
    QTRY_VERIFY(C.Position > 502);
    C.on_M1_clicked();  // no step at the click
    // Read before the event loop runs again, so no tick can fall between the click and this line;
    // the later wait for a smaller position then proves the direction changed.
    const int At = C.Position;
    QCOMPARE(C.Timer->interval(), 30);
    QVERIFY(!C.Forward);
    QTRY_VERIFY(C.Position < At);
    C.on_OM_clicked();
    QVERIFY(!C.Timer->isActive());
}

void PanelsTest::ASingleFrameAndNoFrames()
{
    Fixture One(1);
    Control C(nullptr, &One.Record);
    QCOMPARE(States(C), QStringLiteral("00000|01111"));
    C.on_Plus1_clicked();
    QCOMPARE(C.Position, 0);
    C.on_P1_clicked();  // the first tick stops the timer without a step
    QTRY_VERIFY(!C.Timer->isActive());
    QCOMPARE(C.Position, 0);

    // Without frames there is no valid position, yet the label still reads frame 0, and neither
    // step may move Position to -1 or 1.
    Fixture None(0);
    Control Empty(nullptr, &None.Record);
    QCOMPARE(Empty.TimeLabel->text(), QStringLiteral("00:00:00.000 (Frame 0)"));
    QCOMPARE(States(Empty), QStringLiteral("00000|00000"));
    Empty.on_Minus1_clicked();
    Empty.on_Plus1_clicked();
    QCOMPARE(Empty.Position, 0);
}

void PanelsTest::InfoShowsTheValuesOfPushedPositions()
{
    Fixture F(10, 1.0, 2);
    F.Record.Stats->y[Stat_YAVG][1] = 117.9;
    F.Record.Stats->y[Stat_YDIF][1] = 3.14159;
    F.Record.Stats->y[Stat_TOUT][1] = 0.0123456789;
    F.Record.Stats->y[Stat_BRNG][1] = 0;
    Info I(nullptr, &F.Record);
    QCOMPARE(I.ValueLabels[Stat_YMIN]->text(), QStringLiteral("YMIN= "));  // nothing pushed
    I.Position = 1;
    I.Update();
    // YAVG is cut to a whole number, 117.9 giving 117 and not 118, while YDIF and TOUT are rounded
    // to their own number of decimals. A zero is written plainly as 0.
    QCOMPARE(I.ValueLabels[Stat_YAVG]->text(), QStringLiteral("YAVG= 117"));
    QCOMPARE(I.ValueLabels[Stat_YDIF]->text(), QStringLiteral("YDIF= 3.1416"));
    QCOMPARE(I.ValueLabels[Stat_TOUT]->text(), QStringLiteral("TOUT= 0.012345679"));
    QCOMPARE(I.ValueLabels[Stat_BRNG]->text(), QStringLiteral("BRNG= 0"));
    // Position 2 is inside the ten frames but equals the parsed count. Since position 1 has just
    // shown values, a bare "HEAD= " also proves that old text is cleared.
    for (int Position : {2, -1, 50}) {  // not parsed, or outside the arrays
        I.Position = Position;
        I.Update();
        QCOMPARE(I.ValueLabels[Stat_HEAD]->text(), QStringLiteral("HEAD= "));
    }
    // The cast relies on the panel's layout being a grid. HEAD must sit in row 4, column 3, with
    // the cell after it empty.
    auto* Grid = static_cast<QGridLayout*>(I.layout());
    QCOMPARE(Grid->itemAtPosition(4, 3)->widget(), I.ValueLabels[Stat_HEAD]);
    QVERIFY(!Grid->itemAtPosition(4, 4));
}

void PanelsTest::StripBlanksSlotsBeyondTheEnds_data()
{
    QTest::addColumn<uint>("FrameCount");
    QTest::addColumn<int>("Position");
    QTest::addColumn<int>("Shown");
    QTest::addColumn<QString>("Empty");  // '1' for an empty side slot, '-' the middle
    // Slot S stands for frame Position + S - 4, so at position 0 the four slots left of the middle
    // would need frames -4 to -1 and stay empty.
    QTest::newRow("first frame") << 100u << 0 << 0 << "1111-0000";
    QTest::newRow("second frame") << 100u << 1 << 1 << "1110-0000";
    QTest::newRow("middle") << 100u << 50 << 50 << "0000-0000";
    QTest::newRow("last frame") << 100u << 99 << 99 << "0000-1111";
    // Update writes the clamped position back, so P.Position itself reads 99 afterwards.
    QTest::newRow("past the end") << 100u << 400 << 99 << "0000-1111";
    // At position 1 only slots 3 and 5 have neighbours, frames 0 and 2; the other six side slots
    // are empty.
    QTest::newRow("three frames") << 3u << 1 << 1 << "1110-0111";
}

void PanelsTest::StripBlanksSlotsBeyondTheEnds()
{
    QFETCH(uint, FrameCount);
    QFETCH(int, Position);
    QFETCH(int, Shown);
    QFETCH(QString, Empty);
    Fixture F(FrameCount);
    Preview P(nullptr, &F.Record);
    P.Position = Position;
    P.Update();
    QCOMPARE(P.Position, Shown);
    QString Seen;
    // The fixture has no thumbnails, so '0' means that a slot with a real frame gets a picture
    // even before its thumbnail exists.
    for (int I = 0; I < Preview::SlotCount; ++I)
        Seen += I == Preview::MiddleSlot ? '-' : (SlotEmpty(P, I) ? '1' : '0');
    QCOMPARE(Seen, Empty);
    QVERIFY(!P.Labels_Middle->icon().isNull());
}

// The strip, left alone while the worker makes thumbnails, draws each one that arrives for a
// slot it shows, and stops looking once the worker has ended.
void PanelsTest::StripShowsThumbnailsAsTheyArrive()
{
    Fixture F(100);
    // A worker that is never started stands for one still making thumbnails.
    auto* Thumbnails = new ffmpeg_Thumbnails;
    F.Record.Thumbnails = Thumbnails;
    Thumbnails->FrameCount = 100;
    Thumbnails->JpegTable = new std::atomic<QByteArray*>[100];
    // A null entry means no thumbnail yet. The explicit store is needed because before C++20 a
    // default-constructed atomic holds no defined value.
    for (int I = 0; I < 100; ++I)
        Thumbnails->JpegTable[I].store(nullptr);
    Thumbnails->Thread = new ffmpeg_Thumbnails_Thread;
    // Stands in for the worker: the JPEG is complete before its pointer is published with release
    // order, and the count goes up last. Call it once per frame, as a second call would drop the
    // first array and count the frame twice.
    auto Store = [&](int Frame, QColor Color) {
        QImage Image(ffmpeg_Thumbnails::Size, ffmpeg_Thumbnails::Size, QImage::Format_RGB32);
        Image.fill(Color);
        auto* Jpeg = new QByteArray;
        QBuffer Buffer(Jpeg);
        Buffer.open(QIODevice::WriteOnly);
        Image.save(&Buffer, "JPEG");
        Thumbnails->JpegTable[Frame].store(Jpeg, std::memory_order_release);
        Thumbnails->CreatedCount.fetch_add(1);
    };
    // A null pixmap gives an invalid colour whose components are 0, so it passes for neither red
    // nor blue.
    auto Centre = [](const QPixmap& Pixmap) {
        return Pixmap.isNull() ? QColor() : QColor(Pixmap.toImage().pixel(36, 36));
    };
    // The limits are wide because JPEG does not keep colours exactly.
    auto IsRed = [](QColor C) { return C.red() > 200 && C.green() < 60 && C.blue() < 60; };
    auto IsBlue = [](QColor C) { return C.blue() > 200 && C.red() < 60 && C.green() < 60; };

    Preview P(nullptr, &F.Record);
    P.Position = 50;
    // With the strip at 50, frame 47 falls in slot 47 - 50 + 4 = 1.
    Store(47, Qt::blue);  // before the strip was drawn
    P.Update();
    QVERIFY(IsBlue(Centre(P.Labels[1]->pixmap(Qt::ReturnByValue))));
    QVERIFY(!IsRed(Centre(P.Labels_Middle->icon().pixmap(72, 72))));
    QVERIFY(P.ArrivalTimer->isActive());

    // No Update follows these two, so only the arrival timer can draw them: frame 50 in the middle
    // and frame 52 in slot 6.
    Store(50, Qt::red);
    Store(52, Qt::red);
    QTRY_VERIFY(IsRed(Centre(P.Labels_Middle->icon().pixmap(72, 72))));
    QTRY_VERIFY(IsRed(Centre(P.Labels[6]->pixmap(Qt::ReturnByValue))));
    QVERIFY(IsBlue(Centre(P.Labels[1]->pixmap(Qt::ReturnByValue))));

    // The worker ended (a damaged file may leave frames without thumbnails): nothing more to
    // wait for.
    Thumbnails->Thread->Ended.store(true, std::memory_order_release);
    QTRY_VERIFY(!P.ArrivalTimer->isActive());
    // Every thumbnail made: nothing to wait for either.
    Thumbnails->Thread->Ended.store(false);
    // Fills only the 97 empty entries, which brings CreatedCount to exactly 100. As Ended is false
    // again, the full count alone must keep the timer from running.
    for (int I = 0; I < 100; ++I)
        if (!Thumbnails->JpegTable[I].load())
            Store(I, Qt::red);
    P.Position = 10;
    P.Update();
    QVERIFY(!P.ArrivalTimer->isActive());
    QVERIFY(IsRed(Centre(P.Labels[0]->pixmap(Qt::ReturnByValue))));
}

QTEST_MAIN(PanelsTest)
#include "PanelsTest.moc"
