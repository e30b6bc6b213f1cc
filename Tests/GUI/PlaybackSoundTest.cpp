// The sound heard in the window: the choice beside the playback buttons lists the file's
// channels, +1x sends the chosen channel's samples to the output (captured here instead of a
// device) while the pictures play, every other speed and a pause are silent; without an audio
// output the pictures play on silently with a word in the status bar, never a dialog; a file
// without sound has no choice and plays as before.
#include "Control.h"
#include "MainWindow.h"
#include "ProcessRunner.h"
#include "SoundOutput.h"
#include "ToneLevel.h"

#include <QApplication>
#include <QComboBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

constexpr int Bound = 60000;
constexpr int Rate = 48000;

// Opens Clip in W and waits until it is measured.
bool Opened(MainWindow& W, const QString& Clip)
{
    W.resize(1280, 800);
    W.show();
    W.FileName = Clip;
    W.OpenFile();
    return QTest::qWaitFor(
        [&W] { return W.statusBar()->currentMessage() == QLatin1String("Parsing complete"); },
        Bound);
}

QStringList Items(const QComboBox* Box)
{
    QStringList Names;
    for (int I = 0; I < Box->count(); ++I)
        Names << Box->itemText(I);
    return Names;
}

}  // namespace

class PlaybackSoundTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void ChosenChannelHeard();
    void NoOutputPlaysSilently();
    void NoSoundNoChoice();

private:
    QTemporaryDir Dir;
    QString Stereo, Silent;
};

void PlaybackSoundTest::initTestCase()
{
    const std::string Folder = Dir.path().toStdString();
    const std::vector<std::string> Video = {"-f", "lavfi", "-i",
                                            "testsrc=size=64x48:rate=25:duration=2"};
    std::vector<std::string> Sound = Video;
    Sound.insert(Sound.end(),
                 {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=2", "-f", "lavfi", "-i",
                  "sine=f=880:r=48000:d=2", "-filter_complex", "[1:a][2:a]amerge=inputs=2[a]",
                  "-map", "0:v", "-map", "[a]", "-c:v", "ffv1", "-c:a", "pcm_s16le", "stereo.mkv"});
    QVERIFY(MakeWithFfmpeg(Folder, Sound));
    std::vector<std::string> Plain = Video;
    Plain.insert(Plain.end(), {"-c:v", "ffv1", "silent.mkv"});
    QVERIFY(MakeWithFfmpeg(Folder, Plain));
    Stereo = Dir.filePath(QStringLiteral("stereo.mkv"));
    Silent = Dir.filePath(QStringLiteral("silent.mkv"));
}

void PlaybackSoundTest::cleanup()
{
    SoundOutput::Capture = nullptr;
    SoundOutput::NoDevice = false;
}

void PlaybackSoundTest::ChosenChannelHeard()
{
    std::vector<int16_t> Heard;
    int Channels = 0;
    SoundOutput::Capture = [&](const QByteArray& Pcm, int R, int C) {
        QCOMPARE(R, Rate);
        Channels = C;
        const auto* Samples = reinterpret_cast<const int16_t*>(Pcm.constData());
        Heard.insert(Heard.end(), Samples, Samples + Pcm.size() / 2);
    };
    MainWindow W;
    QVERIFY(Opened(W, Stereo));
    auto* Choice = W.findChild<QComboBox*>(QStringLiteral("SoundChannels"));
    QVERIFY(Choice && Choice->isVisible());
    QCOMPARE(Items(Choice), QStringList({"A1", "A2", "A1+A2"}));
    QCOMPARE(Choice->currentText(), QString("A1+A2"));
    Choice->setCurrentIndex(1);

    auto* Output = W.ControlArea->findChild<SoundOutput*>();
    QVERIFY(Output);
    W.ControlArea->P1->click();
    QVERIFY(Output->isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(Heard.size() >= size_t(Rate) / 2, Bound);
    QTRY_VERIFY_WITH_TIMEOUT(W.ControlArea->Position > 0, Bound);
    QCOMPARE(Channels, 1);
    Heard.resize(size_t(Rate) / 2);
    QVERIFY(std::abs(ToneAmplitude(Heard, 1, 0, Rate, 880) - 0.125) < 0.002);
    QVERIFY(ToneAmplitude(Heard, 1, 0, Rate, 440) < 0.002);

    // Paused, and at the other speeds, nothing is sent.
    W.ControlArea->OM->click();
    QVERIFY(!Output->isOpen());
    W.ControlArea->P2->click();
    QVERIFY(!Output->isOpen());
    W.ControlArea->OP->click();
}

void PlaybackSoundTest::NoOutputPlaysSilently()
{
    SoundOutput::NoDevice = true;
    MainWindow W;
    QVERIFY(Opened(W, Stereo));
    W.ControlArea->P1->click();
    QTRY_COMPARE_WITH_TIMEOUT(W.statusBar()->currentMessage(),
                              QString("No audio output: playing without sound"), Bound);
    QTRY_VERIFY_WITH_TIMEOUT(W.ControlArea->Position > 1, Bound);
    QVERIFY(!QApplication::activeModalWidget());
}

void PlaybackSoundTest::NoSoundNoChoice()
{
    MainWindow W;
    QVERIFY(Opened(W, Silent));
    QVERIFY(!W.findChild<QComboBox*>(QStringLiteral("SoundChannels")));
    QVERIFY(!W.ControlArea->findChild<SoundOutput*>());
    W.ControlArea->P1->click();
    QTRY_VERIFY_WITH_TIMEOUT(W.ControlArea->Position > 1, Bound);
    QVERIFY(!W.statusBar()->currentMessage().contains(QStringLiteral("sound")));
}

QTEST_MAIN(PlaybackSoundTest)
#include "PlaybackSoundTest.moc"
