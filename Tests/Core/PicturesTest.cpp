// The pictures of the frame viewer: sequential frames without seeking, the same frame for
// free, a jump back by seeking, the size from the screen, a graph that gives nothing, and every
// view's picture of a frame whether stepped to or jumped to; past dropped frames, the picture of
// the statistics' frame.
#include "FileRecord.h"
#include "FrameRecord.h"
#include "ProbedClips.h"
#include "ProcessRunner.h"
#include "ViewFilters.h"
#include "ffmpeg_FrameEngine.h"
#include "ffmpeg_Pictures.h"
#include "ffmpeg_Stats.h"

#include <QFile>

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
    void EveryViewShowsAFrameAsStepping_data();
    void EveryViewShowsAFrameAsStepping();
    void FramesAreThoseOfTheStatistics();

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

void PicturesTest::EveryViewShowsAFrameAsStepping_data()
{
    QTest::addColumn<int>("View");
    for (int View = 1; View < ViewCount; ++View)
        QTest::newRow(ViewNames[View]) << View;
}

// A view's picture of a frame does not depend on the way there: a jump forward or back, or a
// first request, shows what stepping from the start shows. The ramp's frames differ by 8 levels
// from one to the next, within the Interlace view's threshold of 10, and by more from those
// further away: its motion map is empty only after the frame before.
void PicturesTest::EveryViewShowsAFrameAsStepping()
{
    QFETCH(int, View);
    auto PictureAfter = [&](const std::vector<int>& Frames) {
        ffmpeg_Pictures Pictures;
        Pictures.Setup(Folder.filePath(QStringLiteral("ramp.mkv")), ViewFilters[View]);
        QImage Last;
        for (int Frame : Frames)
            Last = Pictures.GetPicture(Frame).toImage();
        return Last;
    };
    // Frame 10 is a key frame, whose previous frame belongs to the group before.
    std::vector<int> Steps;
    for (int Frame = 0; Frame <= 10; ++Frame)
        Steps.push_back(Frame);
    const QImage Stepped = PictureAfter(Steps);
    QCOMPARE(Stepped.size(), QSize(266, 200));
    QVERIFY2(PictureAfter({0, 10}) == Stepped, "jump forward");
    QVERIFY2(PictureAfter({20, 10}) == Stepped, "first request, then a jump back");
    QVERIFY2(PictureAfter({10, 11, 10}) == Stepped, "step back");
}

// With frames 20 to 24 dropped, the viewer's frame N is record N of the statistics (loaded
// from the file beside the video), through the plain view and the Interlace view, which
// decodes the frame before a jump first.
void PicturesTest::FramesAreThoseOfTheStatistics()
{
    const ProbedClips::Clip& Clip = ProbedClips::Clips()[0];
    const std::string Dir = Folder.path().toStdString();
    QVERIFY(ProbedClips::Make(Dir, Clip));
    const QString Video = Folder.filePath(QString::fromLatin1(Clip.Name));
    QFile Statistics(Video + QLatin1String(StatsFileSuffix));
    QVERIFY(Statistics.open(QIODevice::WriteOnly));
    Statistics.write(QByteArray::fromStdString(StatsHeader() + "\r\n" +
                                               ProbedClips::ProbeOutput(Dir, Clip.Name)));
    Statistics.close();
    FileRecord Record;
    Record.FileName = Video;
    Record.Stats = new ffmpeg_Stats;  // owned by Record
    Record.Stats->Start(Video, &Record, 55);
    QCOMPARE(Record.Stats->ParsedCount, 55u);
    const double* Times = Record.Stats->x[0];
    QCOMPARE(Times[20], 1.0);  // after the dropped frames

    for (int View : {0, 9}) {
        QCOMPARE(QString::fromUtf8(ViewNames[9]), QStringLiteral("Interlace"));
        ffmpeg_Pictures Pictures;
        Pictures.Setup(Video, ViewFilters[View], &Record);
        for (int Frame : {30, 31, 32, 18, 19, 20, 21, 54, 22, 0, 25}) {
            Pictures.GetPicture(Frame);
            QCOMPARE(Pictures.PixmapFrame, Frame);
            QVERIFY2(qAbs(Pictures.Engine->PictureSeconds - Times[Frame]) < 0.001,
                     qPrintable(QString("view %1, frame %2: picture at %3 s, record at %4 s")
                                    .arg(View)
                                    .arg(Frame)
                                    .arg(Pictures.Engine->PictureSeconds)
                                    .arg(Times[Frame])));
        }
    }
}

QTEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
