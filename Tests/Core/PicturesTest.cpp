// The pictures of the frame viewer: sequential frames without seeking, the same frame for
// free, a jump back by seeking, the size from the screen, and a graph that gives nothing.
#include "ProcessRunner.h"
#include "ffmpeg_FrameEngine.h"
#include "ffmpeg_Pictures.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Frame N of the clip is flat with luma 16 + 8 N; its picture tells its number.
int FrameOf(const QPixmap& Pixmap)
{
    const QImage Image = Pixmap.toImage();
    double Sum = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Sum += qGray(Image.pixel(X, Y));
    return qRound(Sum / (Image.width() * Image.height()) / (8 * 255.0 / 219));
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void StepsForwardWithoutSeekingAndJumpsBackBySeeking();
    void AGraphThatFailsKeepsTheLogoAndRetries();

private:
    QTemporaryDir Folder;
    QPixmap Logo;
};

void PicturesTest::initTestCase()
{
    QVERIFY(MakeWithFfmpeg(Folder.path().toStdString(),
                           {"-f", "lavfi", "-i",
                            "color=black:s=64x48:r=25:d=1,format=yuv420p,"
                            "geq=lum=16+8*N:cb=128:cr=128",
                            "-c:v", "libx264", "-g", "10", "-bf", "2", "ramp.mkv"}));
    QVERIFY(Logo.load(QStringLiteral(":/icon/logo.jpg")));
}

void PicturesTest::StepsForwardWithoutSeekingAndJumpsBackBySeeking()
{
    ffmpeg_Pictures Pictures;
    Pictures.Setup(Folder.filePath(QStringLiteral("ramp.mkv")), std::string());
    QCOMPARE(Pictures.Pixmap.size(), Logo.size());

    QCOMPARE(FrameOf(Pictures.GetPicture(0)), 0);
    QCOMPARE(Pictures.Engine->SeekTarget, int64_t(-1));  // the first picture needs no seek
    // A third of the offscreen platform's 800 x 600 screen, whatever the frame's shape.
    QCOMPARE(Pictures.Pixmap.size(), QSize(266, 200));

    for (int Frame = 1; Frame <= 5; ++Frame)
        QCOMPARE(FrameOf(Pictures.GetPicture(Frame)), Frame);
    QCOMPARE(Pictures.Engine->SeekTarget, int64_t(-1));
    const uint64_t Decoded = Pictures.Engine->ReceivedFrameCount;
    QCOMPARE(FrameOf(Pictures.GetPicture(5)), 5);  // the frame just shown costs nothing
    QCOMPARE(Pictures.Engine->ReceivedFrameCount, Decoded);

    QCOMPARE(FrameOf(Pictures.GetPicture(4)), 4);  // one back: a seek
    QVERIFY(Pictures.Engine->SeekTarget != -1);
    QCOMPARE(FrameOf(Pictures.GetPicture(20)), 20);
    QCOMPARE(Pictures.PixmapFrame, 20);
}

void PicturesTest::AGraphThatFailsKeepsTheLogoAndRetries()
{
    ffmpeg_Pictures Pictures;
    Pictures.Setup(Folder.filePath(QStringLiteral("ramp.mkv")), "no_such_filter");
    const qint64 LogoKey = Pictures.Pixmap.cacheKey();
    Pictures.GetPicture(3);
    QCOMPARE(Pictures.Pixmap.cacheKey(), LogoKey);
    QCOMPARE(Pictures.PixmapFrame, -1);  // nothing delivered: asking again tries again

    ffmpeg_Pictures Missing;
    Missing.Setup(Folder.filePath(QStringLiteral("missing.mkv")), std::string());
    Missing.GetPicture(0);
    Missing.GetPicture(1);
    QCOMPARE(Missing.Pixmap.size(), Logo.size());
}

QTEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
