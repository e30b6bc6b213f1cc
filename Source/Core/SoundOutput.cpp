/*
 * Feeds 16-bit sound to a Qt audio output and keeps the time heard. Play opens this object as a
 * read-only device, and the output, or the capture timer in its place, then takes samples through
 * readData, which asks the player for them. Played goes by the output's own count while a device
 * exists and by the wall clock otherwise, so the clock outlives a missing or failing device. Stop
 * ends either path; Play calls it first, so a second Play starts afresh.
 */
#include "SoundOutput.h"

#include "ffmpeg_AudioPlayer.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <vector>

std::function<void(const QByteArray&, int, int)> SoundOutput::Capture;
bool SoundOutput::NoDevice = false;

namespace {

constexpr int CaptureInterval = 20;  // ms between two captures

QAudioFormat FormatOf(const ffmpeg_AudioPlayer& Player)
{
    QAudioFormat Format;
    Format.setSampleRate(Player.Rate());
    Format.setChannelCount(Player.OutputChannels());
    Format.setSampleSize(16);
    Format.setSampleType(QAudioFormat::SignedInt);
    Format.setByteOrder(QAudioFormat::LittleEndian);
    Format.setCodec(QStringLiteral("audio/pcm"));
    return Format;
}

}  // namespace

SoundOutput::SoundOutput(QObject* Parent) : QIODevice(Parent) {}

SoundOutput::~SoundOutput()
{
    // The output pulls through readData, so it has to go while this class is still whole, not
    // later as a child in the base destructor.
    Stop();
}

bool SoundOutput::Play(ffmpeg_AudioPlayer* Player_)
{
    Stop();
    Player = Player_;
    Error.clear();
    DeviceEnded = -1;
    Captured = 0;
    // Unbuffered: the output reads what it asks for, no more, so that its count of the bytes
    // played is the clock.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    Wall.start();
    if (Capture) {
        CapturePacer = new QTimer(this);
        connect(CapturePacer, &QTimer::timeout, this, &SoundOutput::CaptureDue);
        CapturePacer->start(CaptureInterval);
        return true;
    }
    if (OpenDevice())
        return true;
    DeviceEnded = 0;
    return false;
}

bool SoundOutput::OpenDevice()
{
    const QAudioDeviceInfo Info =
        NoDevice ? QAudioDeviceInfo() : QAudioDeviceInfo::defaultOutputDevice();
    if (Info.isNull()) {
        Error = tr("no audio output");
        return false;
    }
    const QAudioFormat Format = FormatOf(*Player);
    if (!Info.isFormatSupported(Format)) {
        Error = tr("the audio output plays no %1 Hz sound").arg(Player->Rate());
        return false;
    }
    Device = new QAudioOutput(Info, Format, this);
    connect(Device, &QAudioOutput::stateChanged, this, &SoundOutput::DeviceStateChanged);
    Device->start(this);
    if (Device->state() == QAudio::StoppedState && Device->error() != QAudio::NoError) {
        Error = tr("the audio output cannot be opened");
        delete Device;
        Device = nullptr;
        return false;
    }
    return true;
}

void SoundOutput::DeviceStateChanged()
{
    if (!Device || Device->state() != QAudio::StoppedState || Device->error() == QAudio::NoError)
        return;
    // Taken before Device is cleared, since Played needs its count. The wall clock then restarts
    // on top of it: a failure at 12.5 s reads 13.5 s one second later.
    DeviceEnded = Played();
    // Deferred, because this slot is called from a signal of the device itself.
    Device->deleteLater();
    Device = nullptr;
    Wall.start();
    emit Failed(tr("the audio output stopped"));
}

void SoundOutput::Stop()
{
    if (Device) {
        Device->disconnect(this);
        Device->stop();
        delete Device;
        Device = nullptr;
    }
    delete CapturePacer;
    CapturePacer = nullptr;
    Player = nullptr;
    if (isOpen())
        close();
}

double SoundOutput::Played() const
{
    if (Device) {
        const QAudioFormat Format = Device->format();
        // Bytes taken but not yet heard: at 48000 Hz stereo, 19200 bytes still buffered are 0.1 s.
        const double Buffered =
            Format.durationForBytes(std::max(0, Device->bufferSize() - Device->bytesFree())) / 1e6;
        return std::max(0.0, Device->processedUSecs() / 1e6 - Buffered);
    }
    if (!Wall.isValid())
        return 0;
    return std::max(0.0, DeviceEnded) + Wall.nsecsElapsed() / 1e9;
}

qint64 SoundOutput::readData(char* Data, qint64 MaxSize)
{
    if (!Player)
        return 0;
    const qint64 FrameBytes = 2 * Player->OutputChannels();
    // Rounds down to whole frames: 4098 bytes of stereo give 1024 frames, 4096 bytes. The vector
    // starts zeroed, so whatever Read leaves unwritten goes out as silence.
    const size_t Frames = size_t(MaxSize / FrameBytes);
    std::vector<int16_t> Samples(Frames * size_t(Player->OutputChannels()));
    Player->Read(Samples.data(), Frames);
    std::memcpy(Data, Samples.data(), Samples.size() * sizeof(int16_t));
    return qint64(Frames) * FrameBytes;
}

qint64 SoundOutput::writeData(const char*, qint64)
{
    return -1;
}

void SoundOutput::CaptureDue()
{
    if (!Player || !Capture)
        return;
    // Reckoned from the start and not per tick, so a late timer catches up: at 48000 Hz, 1 s in
    // with 47040 frames captured, 960 are due.
    const qint64 Due = qint64(Wall.nsecsElapsed() / 1e9 * Player->Rate()) - Captured;
    if (Due <= 0)
        return;
    QByteArray Pcm(int(Due * 2 * Player->OutputChannels()), Qt::Uninitialized);
    Captured += readData(Pcm.data(), Pcm.size()) / (2 * Player->OutputChannels());
    Capture(Pcm, Player->Rate(), Player->OutputChannels());
}
