// The playback control: steps one frame back or forth, plays backwards or forwards at three
// fixed speeds, and shows the time and number of the current frame. Pushes every new
// position to the thumbnail strip and the info panel. Owned by the main window; GUI thread
// only (playback is a GUI timer).
//
// A file with sound has a choice of the channels heard beside the buttons. At +1x the chosen
// channels play through the desktop's audio output from the current frame on, and the frame
// shown follows the time of the sound heard; every other speed, a step and a pause are
// silent. Without an audio output the pictures play on by the wall's time, silently, and a
// word says so (Note).
#pragma once

#include <QString>
#include <QWidget>

#include "FrameTime.h"

#include <memory>

class FileRecord;
class Info;
class Preview;
class QComboBox;
class QLabel;
class QPushButton;
class SoundOutput;
class ffmpeg_AudioPlayer;
class QTimer;
class QToolButton;

class Control : public QWidget {
    Q_OBJECT

public:
    Control(QWidget* Parent, FileRecord* Record);
    ~Control() override;

    // The label and the button states for Position (clamped to the last frame).
    void Update();

    // "HH:MM:SS.mmm" of a time in milliseconds; 100 hours or more print every hour digit, a
    // negative time is preceded by '-'.
    static QString TimeText(long long Milliseconds);

    FileRecord* Record;               // not owned
    Preview* PreviewPanel = nullptr;  // not owned
    Info* InfoPanel = nullptr;        // not owned
    int Position = 0;
    int FrameCount = 0;
    QLabel* TimeLabel;
    QToolButton* M2;
    QToolButton* M1;
    QToolButton* M0;
    QPushButton* Minus1;
    QToolButton* OM;  // left pause button: enabled exactly while a playback runs
    QToolButton* OP;  // right pause button
    QPushButton* Plus1;
    QToolButton* P0;
    QToolButton* P1;
    QToolButton* P2;
    QTimer* Timer = nullptr;  // child; created at the first playback
    bool Forward = true;
    // The channels heard at +1x (the sound's choices, by their names A1, A1+A2, All); null
    // for a file without sound.
    QComboBox* Channels = nullptr;

signals:
    // A step or the playback moved to Frame; the strip and the info panel are there already.
    void FrameChanged(int Frame);
    // A word for the status bar ("No audio output: playing without sound").
    void Note(const QString& Text);

public slots:
    void on_Minus1_clicked(bool checked = false);
    void on_Plus1_clicked(bool checked = false);
    void TimeOut();
    void on_M2_clicked(bool checked = false);
    void on_M1_clicked(bool checked = false);
    void on_M0_clicked(bool checked = false);
    void on_OM_clicked(bool checked = false);
    void on_OP_clicked(bool checked = false);
    void on_P0_clicked(bool checked = false);
    void on_P1_clicked(bool checked = false);
    void on_P2_clicked(bool checked = false);

private:
    void Propagate();
    void Play(bool Forwards, int Interval, QWidget* Starter);
    void Pause();
    void StopTimer();
    void SetBackward(bool Enabled);
    void SetForward(bool Enabled);
    // Gives an open frame viewer's buttons the states of their counterparts here.
    void Mirror();
    // Opens the file's sound and lists its channels, when it has any.
    void OpenSound();
    // Plays the chosen channels from the current frame on; false when they cannot be decoded
    // (the pictures then play by the timer alone).
    bool StartSound();
    void StopSound();
    // The frame shown follows the sound heard; a frame picked meanwhile restarts the sound
    // there.
    void FollowSound();

    std::unique_ptr<ffmpeg_AudioPlayer> Sound;  // null without sound
    SoundOutput* Output = nullptr;              // child, with Sound
    bool Heard = false;                         // playing at +1x by the sound's clock
    double HeardFrom = 0;    // seconds on the records' time line where the sound started
    int HeardPosition = 0;   // the frame the sound's clock showed last
    FrameAtTime HeardFrame;  // the frame at a time of the sound
};
