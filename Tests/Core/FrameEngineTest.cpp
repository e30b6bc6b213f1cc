// The frame engine on clips made with ffmpeg: frames whose luma tells their number (16 + 8 N),
// in containers with and without frame counts, start times and B-frames; seeking, the drain
// at the end of the file, filter graphs, JPEG delivery, stretching and size changes; on clips
// with dropped frames, gaps and damage, every picture is the one the probe measured under its
// number.
#include "ListFiles.h"
#include "ProbedClips.h"
#include "ProcessRunner.h"
#include "ffmpeg_FrameEngine.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using Engine = ffmpeg_FrameEngine;

// 25 frames of 64 x 48 at 25 fps; frame N is flat with luma 16 + 8 N.
const std::string Ramp = "color=black:s=64x48:r=25:d=1,format=yuv420p,geq=lum=16+8*N:cb=128:cr=128";
const std::vector<std::string> H264 = {"-c:v", "libx264", "-g", "10", "-bf", "2"};

// The frame number a picture of the ramp shows: its mean grey over 8 levels of limited-range
// luma expanded to full range; -1 for no picture.
int FrameOf(const QImage* Image)
{
    if (!Image || Image->isNull())
        return -1;
    double Sum = 0;
    for (int Y = 0; Y < Image->height(); ++Y)
        for (int X = 0; X < Image->width(); ++X)
            Sum += qGray(Image->pixel(X, Y));
    return qRound(Sum / (Image->width() * Image->height()) / (8 * 255.0 / 219));
}

int JpegFrameOf(const Engine& E)
{
    if (!E.JpegData)
        return -1;
    const QImage Image = QImage::fromData(E.JpegData, E.JpegSize, "JPEG");
    return FrameOf(&Image);
}

std::string NativeUtf8(const QString& Path)
{
    return QDir::toNativeSeparators(Path).toUtf8().toStdString();
}

}  // namespace

class FrameEngineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void SequentialReadDrainsAtTheEnd_data();
    void SequentialReadDrainsAtTheEnd();
    void SeekDeliversTheFrame_data();
    void SeekDeliversTheFrame();
    void StepCostsOneDecode();
    void PicturesAreTheProbesRecords_data();
    void PicturesAreTheProbesRecords();
    void AudioPacketsAreSkipped();
    void GraphsThatHoldPictures_data();
    void GraphsThatHoldPictures();
    void BrokenGraphs_data();
    void BrokenGraphs();
    void JpegOnePerRequest();
    void OutputIsStretched_data();
    void OutputIsStretched();
    void SizeChangeRebuildsTheScaler_data();
    void SizeChangeRebuildsTheScaler();
    void FilesThatDoNotOpen_data();
    void FilesThatDoNotOpen();
    void NamesAreLocalFiles_data();
    void NamesAreLocalFiles();
    void ListsOfOtherFilesGiveNoPicture_data();
    void ListsOfOtherFilesGiveNoPicture();

private:
    QString Path(const QString& Name) const { return Folder.filePath(Name); }
    void Make(const std::string& Name, std::vector<std::string> Arguments);
    std::unique_ptr<Engine> Open(const QString& Name, uint32_t Kind = Engine::Output_Image,
                                 const std::string& Graph = {}, int Width = 32, int Height = 24,
                                 int Threads = 1) const;
    static void Containers();

    QTemporaryDir Folder;
};

void FrameEngineTest::Make(const std::string& Name, std::vector<std::string> Arguments)
{
    Arguments.push_back(Name);
    QVERIFY2(MakeWithFfmpeg(Folder.path().toStdString(), Arguments), Name.c_str());
}

void FrameEngineTest::initTestCase()
{
    QVERIFY(Folder.isValid());
    auto RampWith = [](std::vector<std::string> Codec, std::vector<std::string> More = {}) {
        std::vector<std::string> A = {"-f", "lavfi", "-i", Ramp};
        A.insert(A.end(), Codec.begin(), Codec.end());
        A.insert(A.end(), More.begin(), More.end());
        return A;
    };
    Make("ramp.mkv", RampWith(H264));
    Make("ramp.mp4", RampWith(H264));
    Make("ramp-10s.mkv", RampWith(H264, {"-output_ts_offset", "10"}));
    Make("ramp-10s.mp4", RampWith(H264, {"-output_ts_offset", "10"}));
    Make("ramp-3e6s.mkv", RampWith(H264, {"-output_ts_offset", "3000000"}));
    Make("ramp-2e5s.mp4", RampWith(H264, {"-output_ts_offset", "200000"}));
    Make("ramp.ts", RampWith(H264));
    Make("ramp-3e4s.ts", RampWith(H264, {"-output_ts_offset", "30000"}));
    Make("ramp.avi", RampWith({"-c:v", "ffv1"}));
    Make("ramp-mpeg2.mpg", RampWith({"-c:v", "mpeg2video", "-g", "10", "-bf", "2", "-q:v", "2"}));
    // Audio first: stream 0 is audio, stream 1 the ramp.
    Make("audio-first.mkv",
         {"-f",   "lavfi", "-i",   "sine=d=1",  "-f",   "lavfi",   "-i", Ramp, "-map", "0:a",
          "-map", "1:v",   "-c:a", "pcm_s16le", "-c:v", "libx264", "-g", "10", "-bf",  "2"});
    Make("audio-only.wav", {"-f", "lavfi", "-i", "sine=d=1"});
    Make("cover-art.m4a", {"-f", "lavfi", "-i", "sine=d=1", "-f", "lavfi", "-i",
                           "testsrc=size=64x48:rate=25:duration=0.04", "-map", "0:a", "-map", "1:v",
                           "-c:a", "aac", "-c:v", "mjpeg", "-disposition:v:0", "attached_pic"});
    Make("white-16x9.mkv",
         {"-f", "lavfi", "-i", "color=white:s=320x180:r=25:d=0.2", "-c:v", "ffv1"});
    // Two MPEG-TS segments of different sizes, concatenated byte for byte: frames 0 to 9 are
    // 160 x 120 and flat (the ramp), frames 10 to 19 are 320 x 240, left half white and right
    // half black.
    Make("small.ts", {"-f", "lavfi", "-i",
                      "color=black:s=160x120:r=25:d=0.4,format=yuv420p,geq=lum=16+8*N:cb=128:"
                      "cr=128",
                      "-c:v", "libx264", "-g", "5"});
    Make("large.ts", {"-f", "lavfi", "-i",
                      "color=black:s=320x240:r=25:d=0.4,format=yuv420p,"
                      "geq=lum=if(lt(X\\,W/2)\\,235\\,16):cb=128:cr=128",
                      "-c:v", "libx264", "-g", "5"});
    QFile Out(Path("sizes.ts"));
    QVERIFY(Out.open(QIODevice::WriteOnly));
    for (const char* Part : {"small.ts", "large.ts"}) {
        QFile In(Path(Part));
        QVERIFY(In.open(QIODevice::ReadOnly));
        Out.write(In.readAll());
    }
    Out.close();
    QFile Text(Path("text.mkv"));
    QVERIFY(Text.open(QIODevice::WriteOnly));
    Text.write("not a video, only words\n");
    Text.close();
    QFile Empty(Path("empty.mkv"));
    QVERIFY(Empty.open(QIODevice::WriteOnly));
    Empty.close();
    // FFV1 decodes at the size the container claims: 320 x 288 patched to 16384 x 4608, more
    // pixels than a picture may have.
    Make("oversized.mkv",
         {"-f", "lavfi", "-i", "testsrc=size=320x288:rate=25:duration=0.2", "-c:v", "ffv1"});
    QFile Oversized(Path("oversized.mkv"));
    QVERIFY(Oversized.open(QIODevice::ReadWrite));
    QByteArray Bytes = Oversized.readAll();
    const QByteArray Patches[][2] = {
        {QByteArray("\xB0\x82\x01\x40", 4), QByteArray("\xB0\x82\x40\x00", 4)},
        {QByteArray("\xBA\x82\x01\x20", 4), QByteArray("\xBA\x82\x12\x00", 4)}};
    for (const auto& [From, To] : Patches) {
        const int At = Bytes.indexOf(From);
        QVERIFY(At >= 0 && Bytes.indexOf(From, At + 1) < 0);
        Bytes.replace(At, From.size(), To);
    }
    QVERIFY(Oversized.seek(0) && Oversized.write(Bytes) == Bytes.size());
}

std::unique_ptr<Engine> FrameEngineTest::Open(const QString& Name, uint32_t Kind,
                                              const std::string& Graph, int Width, int Height,
                                              int Threads) const
{
    auto E = std::make_unique<Engine>();
    E->FileName = NativeUtf8(Path(Name));
    E->FilterGraph = Graph;
    E->OutputWidth = Width;
    E->OutputHeight = Height;
    E->OutputKind = Kind;
    E->DecoderThreads = Threads;
    E->Open();
    return E;
}

// Each container with the timestamp Seek(12) aims at, in the stream's time base.
void FrameEngineTest::Containers()
{
    QTest::addColumn<QString>("Name");
    QTest::addColumn<qint64>("Target12");
    // Frame count and duration (MP4, AVI) or only the frame rate (Matroska, MPEG-TS, PS).
    QTest::newRow("mkv, ms ticks, B-frames") << "ramp.mkv" << qint64(480);
    QTest::newRow("mp4, 1/12800") << "ramp.mp4" << qint64(12 * 512);
    QTest::newRow("mkv from 10 s") << "ramp-10s.mkv" << qint64(10000 + 480);
    QTest::newRow("mp4 from 10 s") << "ramp-10s.mp4" << qint64(128000 + 12 * 512);
    QTest::newRow("mkv from 3e6 s, past 32 bits") << "ramp-3e6s.mkv" << qint64(3000000480);
    QTest::newRow("mp4 from 2e5 s, past 32 bits")
        << "ramp-2e5s.mp4" << qint64(2560000000 + 12 * 512);
    QTest::newRow("mpeg-ts from 1.48 s") << "ramp.ts" << qint64(133200 + 12 * 3600);
    QTest::newRow("mpeg-ts from 3e4 s, past 32 bits")
        << "ramp-3e4s.ts" << qint64(2700126000 + 12 * 3600);
    QTest::newRow("avi ffv1, a tick per frame, all key frames") << "ramp.avi" << qint64(12);
    QTest::newRow("mpeg-ps mpeg-2") << "ramp-mpeg2.mpg" << qint64(-1);
}

void FrameEngineTest::SequentialReadDrainsAtTheEnd_data()
{
    Containers();
}

void FrameEngineTest::SequentialReadDrainsAtTheEnd()
{
    QFETCH(QString, Name);
    // Frame threading holds a picture per thread: the drain gives out all of them.
    for (int Threads : {1, 0}) {
        auto E = Open(Name, Engine::Output_Image, {}, 32, 24, Threads);
        QCOMPARE(E->SeekTarget, qint64(-1));
        for (int Frame = 0; Frame < 25; ++Frame) {
            E->NextPicture();
            QVERIFY2(E->Image, qPrintable(QString("threads %1, frame %2").arg(Threads).arg(Frame)));
            QCOMPARE(FrameOf(E->Image.get()), Frame);
        }
        QCOMPARE(E->ReceivedFrameCount, quint64(25));
        for (int Again = 0; Again < 3; ++Again) {
            E->NextPicture();
            QVERIFY(!E->Image);
            QVERIFY(!E->JpegData);
        }
    }
}

void FrameEngineTest::SeekDeliversTheFrame_data()
{
    Containers();
}

void FrameEngineTest::SeekDeliversTheFrame()
{
    QFETCH(QString, Name);
    QFETCH(qint64, Target12);
    auto E = Open(Name);
    if (Target12 >= 0) {
        E->Seek(12);
        QCOMPARE(E->SeekTarget, Target12);
    }
    // Seek (frame, expected) or step (-1, expected); -1 expected: no picture.
    const std::pair<int, int> Script[] = {
        {12, 12}, {-1, 13}, {-1, 14}, {5, 5},   {-1, 6},  {0, 0}, {-1, 1}, {19, 19},
        {10, 10}, {9, 9},   {24, 24}, {-1, -1}, {20, 20}, {3, 3}, {0, 0},  {0, 0},
    };
    int Step = 0;
    for (const auto& [Seek, Expected] : Script) {
        if (Seek >= 0)
            E->Seek(uint32_t(Seek));
        E->NextPicture();
        QVERIFY2(FrameOf(E->Image.get()) == Expected,
                 qPrintable(QString("step %1: seek %2 gave frame %3, not %4")
                                .arg(Step)
                                .arg(Seek)
                                .arg(FrameOf(E->Image.get()))
                                .arg(Expected)));
        ++Step;
    }
}

void FrameEngineTest::StepCostsOneDecode()
{
    // Key frames every 10 frames, two B-frames: Seek(12) decodes 10, 11 and 12.
    auto E = Open("ramp.mkv");
    E->Seek(12);
    E->NextPicture();
    QCOMPARE(FrameOf(E->Image.get()), 12);
    QCOMPARE(E->ReceivedFrameCount, quint64(3));
    for (int Frame = 13; Frame < 22; ++Frame) {
        const quint64 Received = E->ReceivedFrameCount;
        const quint64 Sent = E->SentPacketCount;
        E->NextPicture();
        QCOMPARE(FrameOf(E->Image.get()), Frame);
        QCOMPARE(E->ReceivedFrameCount, Received + 1);
        QCOMPARE(E->SentPacketCount, Sent + 1);
    }
    // Frames 0 to 21 are never all read: at most the decoder's delay beyond frame 21.
    QVERIFY(E->SentPacketCount <= 12 + 3);
}

void FrameEngineTest::PicturesAreTheProbesRecords_data()
{
    ProbedClips::AddRows();
}

// Frame N, reached by decoding from the start, by a jump forward or backward, or by steps
// across the gap, is the picture of the probe's record N: its time is the record's, and its
// mean luma the record's YAVG (neighbouring frames differ by 3 levels).
void FrameEngineTest::PicturesAreTheProbesRecords()
{
    QFETCH(int, Case);
    const ProbedClips::Clip& Clip = ProbedClips::Clips()[size_t(Case)];
    const std::string Dir = Folder.path().toStdString();
    QVERIFY(ProbedClips::Make(Dir, Clip));
    const std::vector<ProbedClips::Record> Records = ProbedClips::Probe(Dir, Clip);
    // Frames are missing: dropped, or lost in the damage.
    QVERIFY2(Records.size() > 40 && Records.size() < ProbedClips::SourceFrames,
             qPrintable(QString::number(Records.size())));
    const int Count = int(Records.size());
    // Where the damage leaves no hole in the times, the middle of the clip stands for it.
    const int Jump = ProbedClips::FirstAfterJump(Records) > 0
                         ? int(ProbedClips::FirstAfterJump(Records))
                         : Count / 2;
    QVERIFY2(Jump >= 10 && Jump < Count - 10,
             qPrintable(QString("jump at %1 of %2").arg(Jump).arg(Count)));

    // The scaled RGB picture reads about 1.5 levels darker than the decoded one; the first
    // picture tells by how much.
    double Bias = 0;
    {
        auto First = Open(QString::fromLatin1(Clip.Name));
        First->NextPicture();
        QVERIFY(First->Image);
        Bias = Records[0].YAverage - ProbedClips::LumaOf(*First->Image);
        QVERIFY2(qAbs(Bias) < 2.5, qPrintable(QString::number(Bias)));
    }
    auto Check = [&](const Engine& E, int Frame, const char* How) {
        const QString Where = QString("%1 frame %2").arg(How).arg(Frame);
        QVERIFY2(E.Image && E.PictureDecoded, qPrintable(Where + ": no picture"));
        const ProbedClips::Record& R = Records[size_t(Frame)];
        QVERIFY2(
            qAbs(E.PictureSeconds - R.Seconds) < 0.001,
            qPrintable(
                Where +
                QString(": picture at %1 s, record at %2 s").arg(E.PictureSeconds).arg(R.Seconds)));
        // A damaged picture may differ between decoders and runs: its time alone tells it.
        if (R.Damaged)
            return;
        const double Luma = ProbedClips::LumaOf(*E.Image) + Bias;
        QVERIFY2(qAbs(Luma - R.YAverage) < 1.2,
                 qPrintable(Where + QString(": luma %1, YAVG %2").arg(Luma).arg(R.YAverage)));
    };

    // Decoded from the start, with frame threading too: the i-th picture is record i.
    for (int Threads : {1, 0}) {
        auto E = Open(QString::fromLatin1(Clip.Name), Engine::Output_Image, {}, 32, 24, Threads);
        for (int Frame = 0; Frame < Count; ++Frame) {
            E->NextPicture();
            Check(*E, Frame, Threads ? "sequential" : "frame threads");
        }
        E->NextPicture();
        QVERIFY(!E->Image && !E->PictureDecoded);
    }

    // Placed by the records' times.
    auto E = Open(QString::fromLatin1(Clip.Name));
    E->FrameTime = [&Records](uint32_t Frame, double& Seconds) {
        if (Frame >= Records.size())
            return false;
        Seconds = Records[Frame].Seconds;
        return true;
    };
    // Jump (frame) or step (-1).
    const int Script[] = {Jump + 3, -1,       -1, Jump - 2,  -1,       -1, -1, -1, Count - 1, 3,
                          Jump,     Jump - 1, -1, Count - 5, Jump + 1, 0,  -1};
    int Frame = -1;
    for (int Seek : Script) {
        if (Seek >= 0)
            E->Seek(uint32_t(Seek));
        Frame = Seek >= 0 ? Seek : Frame + 1;
        E->NextPicture();
        Check(*E, Frame, Seek >= 0 ? "jump to" : "step to");
    }

    // Before its record is known, a frame before the first hole in the times (in MP4 too,
    // whose average rate counts the hole) is found by the frame rate alone.
    auto Estimated = Open(QString::fromLatin1(Clip.Name));
    for (int Target : {Jump - 1, 5, Jump - 3}) {
        if (qAbs(Records[size_t(Target)].Seconds - Target / 25.0) > 0.001)
            continue;
        Estimated->Seek(uint32_t(Target));
        Estimated->NextPicture();
        Check(*Estimated, Target, "estimated jump to");
    }
}

void FrameEngineTest::AudioPacketsAreSkipped()
{
    auto E = Open("audio-first.mkv");
    for (int Frame = 0; Frame < 25; ++Frame) {
        E->NextPicture();
        QCOMPARE(FrameOf(E->Image.get()), Frame);
    }
    QCOMPARE(E->SentPacketCount, quint64(25));
    E->Seek(7);
    E->NextPicture();
    QCOMPARE(FrameOf(E->Image.get()), 7);
}

void FrameEngineTest::GraphsThatHoldPictures_data()
{
    QTest::addColumn<QString>("Graph");
    QTest::addColumn<int>("SeekTo");          // -1: none
    QTest::addColumn<int>("SeekBefore");      // the request the seek comes before
    QTest::addColumn<QVector<int>>("Shown");  // frame shown by Image after each request
    // Needs two pictures before its first output.
    QTest::newRow("tblend") << "tblend=all_mode=lighten" << -1 << 0 << QVector<int>{-1, 1, 2, 3};
    // Drops frame 2: that request keeps the previous picture.
    QTest::newRow("select drops a frame")
        << "select='not(eq(n\\,2))'" << -1 << 0 << QVector<int>{0, 1, 1, 3, 4};
    // The darker of two pictures: frames 10 and 11, decoded on the way to 12, never reach
    // the graph, so the first output after the seek is frame 12 itself.
    QTest::newRow("tblend after a seek")
        << "tblend=all_mode=darken" << 12 << 0 << QVector<int>{-1, 12, 13};
    QTest::newRow("tmix") << "tmix=frames=3" << -1 << 0 << QVector<int>{0, 0, 1, 2, 3};
    // The graph starts afresh at a seek: the mean of frames 1, 2 and 12 would show 5.
    QTest::newRow("tmix after a seek") << "tmix=frames=3" << 12 << 3 << QVector<int>{0, 0, 1, 12};
}

void FrameEngineTest::GraphsThatHoldPictures()
{
    QFETCH(QString, Graph);
    QFETCH(int, SeekTo);
    QFETCH(int, SeekBefore);
    QFETCH(QVector<int>, Shown);
    auto E = Open("ramp.mkv", Engine::Output_Image, Graph.toStdString());
    const QImage* Previous = nullptr;
    for (int Request = 0; Request < Shown.size(); ++Request) {
        if (SeekTo >= 0 && Request == SeekBefore)
            E->Seek(uint32_t(SeekTo));
        E->NextPicture();
        QVERIFY2(
            FrameOf(E->Image.get()) == Shown[Request],
            qPrintable(QString("request %1 shows %2").arg(Request).arg(FrameOf(E->Image.get()))));
        if (Previous && E->Image)
            QCOMPARE(E->Image.get(), Previous);  // one image, overwritten
        if (E->Image)
            Previous = E->Image.get();
    }
}

void FrameEngineTest::BrokenGraphs_data()
{
    QTest::addColumn<QString>("Graph");
    QTest::newRow("unknown filter") << "nosuchfilter";
    QTest::newRow("syntax") << "scale=16:16,,[x";
    QTest::newRow("unconnected output") << "split[a][b]";
    QTest::newRow("bad option") << "scale=w=foo";
    QTest::newRow("no such pixel format") << "format=pix_fmts=nosuchformat";
}

void FrameEngineTest::BrokenGraphs()
{
    QFETCH(QString, Graph);
    for (uint32_t Kind : {Engine::Output_Image, Engine::Output_Jpeg}) {
        auto E = Open("ramp.mkv", Kind, Graph.toStdString());
        for (int Seek : {-1, -1, 5, -1, 0}) {
            if (Seek >= 0)
                E->Seek(uint32_t(Seek));
            E->NextPicture();
            QVERIFY(!E->Image);
            QVERIFY(!E->JpegData);
            QCOMPARE(E->JpegSize, 0);
        }
        E->Release();
        E->NextPicture();  // safe after Release too
        QVERIFY(!E->Image);
    }
}

void FrameEngineTest::JpegOnePerRequest()
{
    auto E = Open("ramp.mkv", Engine::Output_Jpeg, {}, 72, 72);
    for (int Frame = 0; Frame < 25; ++Frame) {
        E->NextPicture();
        QVERIFY(E->JpegData);
        QVERIFY(!E->Image);
        const QByteArray Bytes(reinterpret_cast<const char*>(E->JpegData), E->JpegSize);
        // One whole JPEG: a start marker at the front, an end marker at the back.
        QVERIFY(Bytes.startsWith("\xFF\xD8"));
        QVERIFY(Bytes.endsWith("\xFF\xD9"));
        QCOMPARE(Bytes.count("\xFF\xD8\xFF"), 1);
        const QImage Picture = QImage::fromData(Bytes, "JPEG");
        QCOMPARE(Picture.size(), QSize(72, 72));
        QCOMPARE(FrameOf(&Picture), Frame);
    }
    E->NextPicture();
    QVERIFY(!E->JpegData);
    QCOMPARE(E->JpegSize, 0);
    E->Seek(17);
    E->NextPicture();
    QCOMPARE(JpegFrameOf(*E), 17);
    E->Seek(3);
    E->NextPicture();
    QCOMPARE(JpegFrameOf(*E), 3);
}

void FrameEngineTest::OutputIsStretched_data()
{
    QTest::addColumn<QString>("Graph");
    QTest::addColumn<uint>("Kind");
    QTest::addColumn<QSize>("Output");
    const uint Image = Engine::Output_Image;
    QTest::newRow("16:9 into a square") << "" << Image << QSize(100, 100);
    QTest::newRow("16:9 into 4:3") << "" << Image << QSize(64, 48);
    QTest::newRow("16:9 into a tall picture") << "" << Image << QSize(30, 90);
    QTest::newRow("graph output of another shape") << "crop=iw/4:ih" << Image << QSize(90, 50);
    QTest::newRow("16:9 into a square JPEG") << "" << uint(Engine::Output_Jpeg) << QSize(72, 72);
}

void FrameEngineTest::OutputIsStretched()
{
    QFETCH(QString, Graph);
    QFETCH(uint, Kind);
    QFETCH(QSize, Output);
    auto E = Open("white-16x9.mkv", Kind, Graph.toStdString(), Output.width(), Output.height());
    E->NextPicture();
    const QImage Picture = Kind == Engine::Output_Jpeg
                               ? QImage::fromData(E->JpegData, E->JpegSize, "JPEG")
                               : (E->Image ? *E->Image : QImage());
    QCOMPARE(Picture.size(), Output);
    if (Kind == Engine::Output_Image)
        QCOMPARE(Picture.format(), QImage::Format_RGB888);
    // No bars: every edge pixel is white.
    for (int X = 0; X < Output.width(); ++X)
        for (int Y : {0, Output.height() - 1})
            QVERIFY2(qGray(Picture.pixel(X, Y)) > 240, qPrintable(QString("%1,%2").arg(X).arg(Y)));
    for (int Y = 0; Y < Output.height(); ++Y)
        for (int X : {0, Output.width() - 1})
            QVERIFY2(qGray(Picture.pixel(X, Y)) > 240, qPrintable(QString("%1,%2").arg(X).arg(Y)));
}

void FrameEngineTest::SizeChangeRebuildsTheScaler_data()
{
    QTest::addColumn<uint>("Kind");
    QTest::addColumn<QString>("Graph");
    QTest::addColumn<bool>("Negated");
    QTest::newRow("image") << uint(Engine::Output_Image) << "" << false;
    QTest::newRow("jpeg") << uint(Engine::Output_Jpeg) << "" << false;
    QTest::newRow("image through a graph") << uint(Engine::Output_Image) << "negate" << true;
    QTest::newRow("graph that keeps the size")
        << uint(Engine::Output_Image) << "scale=200:100" << false;
}

void FrameEngineTest::SizeChangeRebuildsTheScaler()
{
    QFETCH(uint, Kind);
    QFETCH(QString, Graph);
    QFETCH(bool, Negated);
    auto E = Open("sizes.ts", Kind, Graph.toStdString(), 32, 24);
    for (int Frame = 0; Frame < 20; ++Frame) {
        E->NextPicture();
        const QImage Picture = Kind == Engine::Output_Jpeg
                                   ? QImage::fromData(E->JpegData, E->JpegSize, "JPEG")
                                   : (E->Image ? *E->Image : QImage());
        QVERIFY2(!Picture.isNull(), qPrintable(QString("frame %1").arg(Frame)));
        QCOMPARE(Picture.size(), QSize(32, 24));
        const int Left = qGray(Picture.pixel(4, 12));
        const int Right = qGray(Picture.pixel(27, 12));
        if (Frame < 10 && !Negated) {
            QCOMPARE(FrameOf(&Picture), Frame);
        } else if (Frame >= 10) {
            // The whole larger picture: white on the left, black on the right.
            const int Bright = Negated ? Right : Left;
            const int Dark = Negated ? Left : Right;
            QVERIFY2(
                Bright > 240 && Dark < 15,
                qPrintable(QString("frame %1: left %2, right %3").arg(Frame).arg(Left).arg(Right)));
        }
    }
}

void FrameEngineTest::FilesThatDoNotOpen_data()
{
    QTest::addColumn<QString>("Name");
    QTest::addColumn<uint>("Kind");
    QTest::newRow("missing") << "missing.mkv" << uint(Engine::Output_Image);
    QTest::newRow("text") << "text.mkv" << uint(Engine::Output_Image);
    QTest::newRow("empty") << "empty.mkv" << uint(Engine::Output_Jpeg);
    QTest::newRow("audio only") << "audio-only.wav" << uint(Engine::Output_Jpeg);
    QTest::newRow("cover art is not video") << "cover-art.m4a" << uint(Engine::Output_Jpeg);
    QTest::newRow("pictures over the size bound") << "oversized.mkv" << uint(Engine::Output_Image);
    QTest::newRow("a folder") << "" << uint(Engine::Output_Image);
    QTest::newRow("no output kind") << "ramp.mkv" << uint(Engine::Output_None);
}

void FrameEngineTest::FilesThatDoNotOpen()
{
    QFETCH(QString, Name);
    QFETCH(uint, Kind);
    auto E = Open(Name, Kind);
    for (int Seek : {-1, 3, -1, 0}) {
        if (Seek >= 0)
            E->Seek(uint32_t(Seek));
        E->NextPicture();
        QVERIFY(!E->Image);
        QVERIFY(!E->JpegData);
        QCOMPARE(E->JpegSize, 0);
        QCOMPARE(E->SeekTarget, qint64(-1));
    }
    E->Release();
    E->Release();
}

void FrameEngineTest::NamesAreLocalFiles_data()
{
    QTest::addColumn<QString>("Name");
    QTest::newRow("protocol-like") << "http:x.mkv";
    QTest::newRow("pipe-like") << "pipe:0";
    QTest::newRow("concat-like") << "concat:a|b.mkv";
    QTest::newRow("non-ASCII") << QString::fromUtf8("bande \xC3\xA9t\xC3\xA9 \xE6\x97\xA5.mkv");
    QTest::newRow("percent and hash") << "50% #1.mkv";
}

void FrameEngineTest::NamesAreLocalFiles()
{
    QFETCH(QString, Name);
    QVERIFY(QFile::copy(Path("ramp.mkv"), Path(Name)));
    // Relative to the working folder, as a bare name would be taken for a protocol.
    const QString Previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(Folder.path()));
    Engine E;
    E.FileName = NativeUtf8(Name);
    E.OutputWidth = 32;
    E.OutputHeight = 24;
    E.OutputKind = Engine::Output_Image;
    E.Open();
    QDir::setCurrent(Previous);
    E.NextPicture();
    QCOMPARE(FrameOf(E.Image.get()), 0);
    E.Seek(9);
    E.NextPicture();
    QCOMPARE(FrameOf(E.Image.get()), 9);
}

void FrameEngineTest::ListsOfOtherFilesGiveNoPicture_data()
{
    QTest::addColumn<int>("Case");
    for (size_t I = 0; I < ListFiles().size(); ++I)
        QTest::newRow(ListFiles()[I].Name) << int(I);
}

// A list of other files gives no picture, neither its files' nor any other, and the file it
// names is never opened.
void FrameEngineTest::ListsOfOtherFilesGiveNoPicture()
{
    QFETCH(int, Case);
    const ListFile& List = ListFiles()[size_t(Case)];
    QTemporaryDir Dir;
    QVERIFY(MakeListFile(Dir.path().toStdString(), List));
    OpenWatch Decoy(Dir.filePath(QLatin1String(List.Decoy)).toStdString());
    QVERIFY(Decoy.Watching());
    for (const uint32_t Kind : {Engine::Output_Image, Engine::Output_Jpeg}) {
        Engine E;
        E.FileName = NativeUtf8(Dir.filePath(QLatin1String(List.Name)));
        E.OutputWidth = 32;
        E.OutputHeight = 24;
        E.OutputKind = Kind;
        E.Open();
        for (int Seek : {-1, 3}) {
            if (Seek >= 0)
                E.Seek(uint32_t(Seek));
            E.NextPicture();
            QVERIFY(!E.Image);
            QVERIFY(!E.JpegData);
        }
    }
    QVERIFY(!Decoy.Opened());
}

QTEST_GUILESS_MAIN(FrameEngineTest)
#include "FrameEngineTest.moc"
