// Reading the frame count and duration out of the probe's basic information.
#include "ffmpeg_BasicInfo.h"

#include <QtTest>

// Runs each row's bytes through the same path, DecodeUtf8, then FindValue for each key, then
// ToFrameCount or ToDuration, and compares both numbers with the row's, where 0 stands for a value
// that could not be read.
class BasicInfoParserTest : public QObject {
    Q_OBJECT

private slots:
    void FrameCountAndDuration_data();
    void FrameCountAndDuration();
};

void BasicInfoParserTest::FrameCountAndDuration_data()
{
    QTest::addColumn<QByteArray>("Output");
    QTest::addColumn<uint>("FrameCount");
    QTest::addColumn<double>("Duration");
    // The carriage return before the line feed must not spoil the number.
    QTest::newRow("plain") << QByteArray("[STREAM]\nnb_frames=1234\r\nduration=12.345000\n")
                           << 1234u << 12.345;
    // The search stops at the first match, so N/A gives 0 and the later 99 and 4.0 are not used.
    QTest::newRow("first key wins")
        << QByteArray("nb_frames=N/A\nduration=N/A\n[STREAM]\nnb_frames=99\nduration=4.0\n") << 0u
        << 0.0;
    // The key matches in mid-line too: xnb_frames=7 comes first and beats 9.
    QTest::newRow("key inside a line")
        << QByteArray("TAG:xnb_frames=7\nnb_frames=9\n") << 7u << 0.0;
    // A value counts only when a line feed ends it, so 20 is lost while 3.5 is kept.
    QTest::newRow("no line feed after the last key")
        << QByteArray("duration=3.5\nnb_frames=20") << 0u << 3.5;
    QTest::newRow("fraction rounds up at .5") << QByteArray("nb_frames=12.5\n") << 13u << 0.0;
    QTest::newRow("fraction below .5") << QByteArray("nb_frames=12.4\n") << 12u << 0.0;
    QTest::newRow("leading space") << QByteArray("nb_frames= 42\n") << 42u << 0.0;
    // Even the valid values ahead of the bad bytes are lost.
    QTest::newRow("malformed UTF-8 hides everything")
        << QByteArray("nb_frames=25\nduration=1.0\nTAG:title=\xFF\xFE\n") << 0u << 0.0;
    // The result is held at the largest 32-bit unsigned value instead of wrapping.
    QTest::newRow("huge count saturates")
        << QByteArray("nb_frames=99999999999999999999\n") << 4294967295u << 0.0;
    QTest::newRow("nothing") << QByteArray() << 0u << 0.0;
}

void BasicInfoParserTest::FrameCountAndDuration()
{
    QFETCH(QByteArray, Output);
    QFETCH(uint, FrameCount);
    QFETCH(double, Duration);
    const QString Text = ffmpeg_BasicInfo::DecodeUtf8(Output);
    QCOMPARE(ffmpeg_BasicInfo::ToFrameCount(
                 ffmpeg_BasicInfo::FindValue(Text, QStringLiteral("nb_frames="))),
             FrameCount);
    QCOMPARE(ffmpeg_BasicInfo::ToDuration(
                 ffmpeg_BasicInfo::FindValue(Text, QStringLiteral("duration="))),
             Duration);
}

QTEST_GUILESS_MAIN(BasicInfoParserTest)
#include "BasicInfoParserTest.moc"
