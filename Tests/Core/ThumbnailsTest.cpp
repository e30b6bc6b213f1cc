// The thumbnail worker on clips made with ffmpeg: the table fills in frame order to exactly
// FrameCount, the placeholder stands for every frame without a thumbnail, the worker stops
// within ten thumbnails of a request, the display slots are refilled in place, and the owner
// frees the table safely whether or not the worker has ended by itself; past dropped frames, a
// gap and damage, thumbnail i is the picture of the probe's record i.
#include "FileRecord.h"
#include "IdleWork.h"
#include "ProbedClips.h"
#include "ProcessRunner.h"
#include "ffmpeg_Thumbnails.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// 25 frames at 25 fps; frame N is flat with luma 16 + 8 N.
const std::string Ramp = "color=black:s=64x48:r=25:d=1,format=yuv420p,geq=lum=16+8*N:cb=128:cr=128";
constexpr uint32_t LongFrames = 3000;  // the long clip, two minutes at 25 fps

// The frame of the ramp a picture shows: its mean grey over 8 levels of limited-range luma
// expanded to full range; -1 for no picture.
int FrameOf(const QImage& Image)
{
    if (Image.isNull())
        return -1;
    double Sum = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Sum += qGray(Image.pixel(X, Y));
    return qRound(Sum / (Image.width() * Image.height()) / (8 * 255.0 / 219));
}

QImage Placeholder()
{
    return QPixmap(QStringLiteral(":/icon/logo.jpg"))
        .scaled(72, 72, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .toImage();
}

// Busy-waits without sleeping until Done holds or the worker has ended; false after
// ThumbnailBound.
template <typename Condition> bool WaitFor(const ffmpeg_Thumbnails& Thumbnails, Condition Done)
{
    QElapsedTimer Clock;
    Clock.start();
    while (!Done() && !Thumbnails.Thread->isFinished()) {
        if (Clock.elapsed() > ThumbnailBound)
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

}  // namespace

class ThumbnailsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void TableFillsToFrameCount_data();
    void TableFillsToFrameCount();
    void SameSlotIsRefilled();
    void ThumbnailsAreTheProbesRecords_data();
    void ThumbnailsAreTheProbesRecords();
    void StopsAtDestruction();
    void StopRequestHonouredWithinTen();
    void StartAgainStopsTheRunningWorker();
    void DestroyedRightAfterStart();
    void DestroyedAfterTheWorkerEndedByItself();

private:
    QString Path(const QString& Name) const { return Folder.filePath(Name); }
    std::unique_ptr<ffmpeg_Thumbnails> Start(const QString& Name, uint32_t FrameCount);

    QTemporaryDir Folder;
    FileRecord Record;
};

void ThumbnailsTest::initTestCase()
{
    QVERIFY(Folder.isValid());
    QVERIFY(QFile::exists(QStringLiteral(":/icon/logo.jpg")));
    const std::string Dir = Folder.path().toStdString();
    QVERIFY(MakeWithFfmpeg(
        Dir, {"-f", "lavfi", "-i", Ramp, "-c:v", "libx264", "-g", "10", "-bf", "2", "ramp.mkv"}));
    // 16:9 frames, stretched into the square thumbnails.
    QVERIFY(MakeWithFfmpeg(
        Dir, {"-f", "lavfi", "-i", Ramp + ",scale=128:72", "-c:v", "ffv1", "ramp-16x9.avi"}));
    QVERIFY(MakeWithFfmpeg(Dir, {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=120", "-c:v",
                                 "libx264", "-preset", "ultrafast", "long.mkv"}));
    QFile Text(Path("text.mkv"));
    QVERIFY(Text.open(QIODevice::WriteOnly));
    Text.write("not a video\n");
}

std::unique_ptr<ffmpeg_Thumbnails> ThumbnailsTest::Start(const QString& Name, uint32_t FrameCount)
{
    Record.FileName = Path(Name);
    auto Thumbnails = std::make_unique<ffmpeg_Thumbnails>();
    Thumbnails->Start(FrameCount, &Record);
    return Thumbnails;
}

void ThumbnailsTest::TableFillsToFrameCount_data()
{
    QTest::addColumn<QString>("Name");
    QTest::addColumn<uint>("FrameCount");
    QTest::addColumn<uint>("Made");
    QTest::newRow("fewer than the file has") << "ramp.mkv" << 10u << 10u;
    QTest::newRow("as many as the file has") << "ramp.mkv" << 25u << 25u;
    QTest::newRow("more than the file has") << "ramp.mkv" << 40u << 25u;
    QTest::newRow("none") << "ramp.mkv" << 0u << 0u;
    QTest::newRow("16:9 frames") << "ramp-16x9.avi" << 25u << 25u;
    QTest::newRow("not a video") << "text.mkv" << 25u << 0u;
    QTest::newRow("missing file") << "missing.mkv" << 25u << 0u;
}

void ThumbnailsTest::TableFillsToFrameCount()
{
    QFETCH(QString, Name);
    QFETCH(uint, FrameCount);
    QFETCH(uint, Made);
    auto Thumbnails = Start(Name, FrameCount);
    QVERIFY(Thumbnails->Thread);
    QVERIFY(Thumbnails->Thread->wait(ThumbnailBound));
    QCOMPARE(Thumbnails->FrameCount, FrameCount);
    QCOMPARE(Thumbnails->CreatedCount.load(), Made);
    const QImage Logo = Placeholder();
    QCOMPARE(Logo.size(), QSize(72, 72));
    for (uint32_t Frame = 0; Frame < FrameCount + 5; ++Frame) {
        const QImage Shown = Thumbnails->GetThumbnail(Frame, int(Frame % 9)).toImage();
        QCOMPARE(Shown.size(), QSize(72, 72));
        if (Frame < Made) {
            const QByteArray* Jpeg = Thumbnails->JpegTable[Frame].load();
            QVERIFY(Jpeg);
            QVERIFY(Jpeg->startsWith("\xFF\xD8"));
            QCOMPARE(FrameOf(Shown), int(Frame));
        } else {
            if (Frame < FrameCount)
                QVERIFY(!Thumbnails->JpegTable[Frame].load());
            QVERIFY2(Shown == Logo, qPrintable(QString("frame %1").arg(Frame)));
        }
    }
}

void ThumbnailsTest::SameSlotIsRefilled()
{
    auto Thumbnails = Start("ramp.mkv", 25);
    QVERIFY(Thumbnails->Thread->wait(ThumbnailBound));
    QPixmap* First = &Thumbnails->GetThumbnail(3, 4);
    QCOMPARE(FrameOf(First->toImage()), 3);
    QPixmap* Second = &Thumbnails->GetThumbnail(17, 4);
    QCOMPARE(Second, First);
    QCOMPARE(FrameOf(Second->toImage()), 17);
    QPixmap* Logo = &Thumbnails->GetThumbnail(99, 4);
    QCOMPARE(Logo, First);
    QVERIFY(Logo->toImage() == Placeholder());
    QCOMPARE(FrameOf(Thumbnails->GetThumbnail(8, 4).toImage()), 8);
    // Each slot is its own pixmap.
    QVERIFY(&Thumbnails->GetThumbnail(8, 5) != First);
    QCOMPARE(FrameOf(Thumbnails->GetThumbnail(3, 0).toImage()), 3);
    QCOMPARE(FrameOf(First->toImage()), 8);
}

void ThumbnailsTest::ThumbnailsAreTheProbesRecords_data()
{
    ProbedClips::AddRows();
}

// A damaged packet that gives no picture has no record and no thumbnail: the worker goes on to
// the end of the file, and thumbnail i shows the luma of record i (YAVG, frames 3 levels
// apart).
void ThumbnailsTest::ThumbnailsAreTheProbesRecords()
{
    QFETCH(int, Case);
    const ProbedClips::Clip& Clip = ProbedClips::Clips()[size_t(Case)];
    const std::string Dir = Folder.path().toStdString();
    QVERIFY(ProbedClips::Make(Dir, Clip));
    const std::vector<ProbedClips::Record> Records = ProbedClips::Probe(Dir, Clip);
    QVERIFY(Records.size() > 40 && Records.size() < ProbedClips::SourceFrames);
    const uint32_t Count = uint32_t(Records.size());
    // A table longer than the file, as when the container's frame count is too high.
    auto Thumbnails = Start(QString::fromLatin1(Clip.Name), Count + 5);
    QVERIFY(Thumbnails->Thread->wait(ThumbnailBound));
    QCOMPARE(Thumbnails->CreatedCount.load(), Count);
    // The 72 x 72 JPEG reads a little darker than the decoded picture; the first tells how much.
    const double Bias =
        Records[0].YAverage - ProbedClips::LumaOf(Thumbnails->GetThumbnail(0, 0).toImage());
    QVERIFY2(qAbs(Bias) < 2.5, qPrintable(QString::number(Bias)));
    for (uint32_t Frame = 0; Frame < Count; ++Frame) {
        QVERIFY(Thumbnails->JpegTable[Frame].load());
        const double YAverage = Records[Frame].YAverage;
        // A damaged picture may differ between decoders and runs.
        if (Records[Frame].Damaged)
            continue;
        const double Luma =
            ProbedClips::LumaOf(Thumbnails->GetThumbnail(Frame, 0).toImage()) + Bias;
        QVERIFY2(qAbs(Luma - YAverage) < 1.2,
                 qPrintable(
                     QString("thumbnail %1: luma %2, YAVG %3").arg(Frame).arg(Luma).arg(YAverage)));
    }
}

void ThumbnailsTest::StopsAtDestruction()
{
    auto Thumbnails = Start("long.mkv", LongFrames);
    // What the worker had made when it ended, read in the worker thread as it ends.
    std::atomic<int> Stopped{-1};
    std::atomic<uint32_t>* Count = &Thumbnails->CreatedCount;
    connect(
        Thumbnails->Thread, &QThread::finished, this, [&Stopped, Count] { Stopped = *Count; },
        Qt::DirectConnection);
    QVERIFY(WaitFor(*Thumbnails, [&] { return Thumbnails->CreatedCount >= 20; }));
    const uint32_t Seen = Thumbnails->CreatedCount;
    Thumbnails.reset();  // returns once the worker has ended
    QVERIFY(Stopped >= int(Seen));
    QVERIFY2(Stopped % 10 == 0, qPrintable(QString::number(Stopped)));
    QVERIFY2(Stopped < int(LongFrames), "the worker ran to the end of the file");
}

void ThumbnailsTest::StopRequestHonouredWithinTen()
{
    auto Thumbnails = Start("long.mkv", LongFrames);
    QVERIFY(WaitFor(*Thumbnails, [&] { return Thumbnails->CreatedCount >= 20; }));
    // The count read after the request is at least the count when the worker saw it.
    Thumbnails->Thread->StopRequested = true;
    const uint32_t AtRequest = Thumbnails->CreatedCount;
    QVERIFY(Thumbnails->Thread->wait(ThumbnailBound));
    const uint32_t Made = Thumbnails->CreatedCount;
    QVERIFY2(Made % 10 == 0 && Made <= (AtRequest / 10 + 1) * 10,
             qPrintable(QString("%1 made, %2 at the request").arg(Made).arg(AtRequest)));
    for (uint32_t Frame = 0; Frame < Made; ++Frame)
        QVERIFY(Thumbnails->JpegTable[Frame].load());
    QVERIFY(!Thumbnails->JpegTable[Made].load());
}

void ThumbnailsTest::StartAgainStopsTheRunningWorker()
{
    auto Thumbnails = Start("long.mkv", LongFrames);
    QVERIFY(WaitFor(*Thumbnails, [&] { return Thumbnails->CreatedCount >= 1; }));
    Record.FileName = Path("ramp.mkv");
    Thumbnails->Start(25, &Record);
    QCOMPARE(Thumbnails->FileName, Path("ramp.mkv"));
    QVERIFY(Thumbnails->Thread->wait(ThumbnailBound));
    QCOMPARE(Thumbnails->FrameCount, 25u);
    QCOMPARE(Thumbnails->CreatedCount.load(), 25u);
    for (uint32_t Frame = 0; Frame < 25; ++Frame)
        QCOMPARE(FrameOf(Thumbnails->GetThumbnail(Frame, 0).toImage()), int(Frame));
}

void ThumbnailsTest::DestroyedRightAfterStart()
{
    for (int Round = 0; Round < 5; ++Round) {
        auto Thumbnails = Start("long.mkv", LongFrames);
        Thumbnails.reset();
    }
}

void ThumbnailsTest::DestroyedAfterTheWorkerEndedByItself()
{
    // As when a file whose thumbnails are all made is closed: the owner's wait returns at
    // once, and what orders the worker's writes before the frees is the worker's own hand-off
    // (checked by ThreadSanitizer in ./test --sanitize).
    auto Thumbnails = Start("ramp.mkv", 25);
    QVERIFY(WaitFor(*Thumbnails, [] { return false; }));
    QVERIFY(Thumbnails->Thread->isFinished());
    QCOMPARE(Thumbnails->CreatedCount.load(), 25u);
    Thumbnails.reset();
}

QTEST_MAIN(ThumbnailsTest)
#include "ThumbnailsTest.moc"
