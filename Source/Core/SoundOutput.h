// The desktop's audio output playing the sound an ffmpeg_AudioPlayer decodes, and the clock
// that the pictures follow while it plays: the time of the sound heard. Without an audio
// output (a server, a machine under Xvfb or offscreen, a format the device refuses) nothing
// plays and the clock runs by the wall's time, so that the pictures play on silently.
//
// The output pulls the samples through this device (Qt Multimedia's pull mode) on the GUI
// thread; GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QIODevice>
#include <QString>

#include <functional>

class QAudioOutput;
class QTimer;
class ffmpeg_AudioPlayer;

class SoundOutput : public QIODevice {
    Q_OBJECT

public:
    explicit SoundOutput(QObject* Parent = nullptr);
    ~SoundOutput() override;

    // Plays Player's sound from where it was started (not owned; kept until Stop). False, with
    // the reason in Error, when no audio output plays it: the clock runs all the same.
    bool Play(ffmpeg_AudioPlayer* Player);
    void Stop();
    // Seconds of the sound heard since Play, the output's latency taken off (by the wall clock
    // when nothing plays it).
    double Played() const;
    QString Error;

    // For the tests: when set, the samples go to Capture instead of a device, as the device
    // would get them (16-bit, interleaved), paced by the wall clock.
    static std::function<void(const QByteArray& Pcm, int Rate, int Channels)> Capture;
    // For the tests: as if the machine had no audio output.
    static bool NoDevice;

signals:
    // The output stopped while playing; the clock goes on by the wall's time.
    void Failed(const QString& Reason);

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char* Data, qint64 Size) override;
    bool isSequential() const override { return true; }

private:
    bool OpenDevice();
    void DeviceStateChanged();
    // Captures the samples due by the wall clock.
    void CaptureDue();

    ffmpeg_AudioPlayer* Player = nullptr;  // while playing
    QAudioOutput* Device = nullptr;        // child while a device plays
    QTimer* CapturePacer = nullptr;        // child while capturing
    QElapsedTimer Wall;                    // since Play
    double DeviceEnded = -1;  // seconds heard when the device failed; -1 while it plays
    qint64 Captured = 0;      // sample frames given to Capture
};
