/*
 * Turns button clicks and timer ticks into changes of Position, which Propagate passes on to the
 * label, the FrameChanged signal and the two panels. Play arms a single reusable timer, and its
 * ticks reach TimeOut, which either steps one frame or, while Heard is set, lets FollowSound
 * derive the frame from the sound's progress. The enabled state of OM doubles as the mark of a
 * running playback: Play sets it, Pause and the ends of the file clear it, and Update reads it.
 * Button states must be set before Mirror is called, because it copies them as they are at that
 * moment.
 */
#include "Control.h"

#include "FileRecord.h"
#include "FrameTime.h"
#include "Info.h"
#include "LocalFiles.h"
#include "PerPicture.h"
#include "Preview.h"
#include "SoundOutput.h"
#include "ffmpeg_AudioPlayer.h"
#include "ffmpeg_BasicInfo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int PlayInterval = 30;   // ms between two frames at +1x without sound
constexpr int SoundInterval = 10;  // ms between two looks at the sound's clock

QToolButton* NewToolButton(QWidget* Parent, const char* Text)
{
    auto* Button = new QToolButton(Parent);
    Button->setText(QString::fromLatin1(Text));
    QFont Font;
    Font.setPointSize(8);
    Button->setFont(Font);
    return Button;
}

}  // namespace

Control::Control(QWidget* Parent, FileRecord* Record_) : QWidget(Parent), Record(Record_)
{
    M2 = NewToolButton(this, "-2x");
    M1 = NewToolButton(this, "-1x");
    M0 = NewToolButton(this, "-0.5x");
    Minus1 = new QPushButton(QStringLiteral("Previous"), this);
    OM = NewToolButton(this, "||");
    TimeLabel = new QLabel(this);
    OP = NewToolButton(this, "||");
    Plus1 = new QPushButton(QStringLiteral("    Next    "), this);
    P0 = NewToolButton(this, "+0.5x");
    P1 = NewToolButton(this, "+1x");
    P2 = NewToolButton(this, "+2x");
    // A disabled OM means that nothing is playing, so the Update that ends this constructor is
    // free to set the step and speed buttons.
    OM->setEnabled(false);
    OP->setEnabled(false);

    // The two wide buttons give up their spare width on a narrow window, down to their text.
    for (QPushButton* Button : {Minus1, Plus1}) {
        Button->setSizePolicy(QSizePolicy::Ignored, Button->sizePolicy().verticalPolicy());
        Button->setMinimumWidth(Button->fontMetrics().horizontalAdvance(Button->text().trimmed()) +
                                12);
    }
    TimeLabel->setAlignment(Qt::AlignCenter);
    TimeLabel->setAutoFillBackground(true);
    QPalette Palette = TimeLabel->palette();
    Palette.setColor(QPalette::Window, QColor(128, 128, 128));
    TimeLabel->setPalette(Palette);

    auto* Layout = new QHBoxLayout;
    Layout->setSpacing(0);
    Layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* W :
         {static_cast<QWidget*>(M2), static_cast<QWidget*>(M1), static_cast<QWidget*>(M0),
          static_cast<QWidget*>(Minus1), static_cast<QWidget*>(OM),
          static_cast<QWidget*>(TimeLabel), static_cast<QWidget*>(OP), static_cast<QWidget*>(Plus1),
          static_cast<QWidget*>(P0), static_cast<QWidget*>(P1), static_cast<QWidget*>(P2)})
        Layout->addWidget(W);
    setLayout(Layout);
    // Has to follow setLayout: the channel box is appended through layout().
    OpenSound();

    connect(M2, &QToolButton::clicked, this, &Control::on_M2_clicked);
    connect(M1, &QToolButton::clicked, this, &Control::on_M1_clicked);
    connect(M0, &QToolButton::clicked, this, &Control::on_M0_clicked);
    connect(Minus1, &QPushButton::clicked, this, &Control::on_Minus1_clicked);
    connect(OM, &QToolButton::clicked, this, &Control::on_OM_clicked);
    connect(OP, &QToolButton::clicked, this, &Control::on_OP_clicked);
    connect(Plus1, &QPushButton::clicked, this, &Control::on_Plus1_clicked);
    connect(P0, &QToolButton::clicked, this, &Control::on_P0_clicked);
    connect(P1, &QToolButton::clicked, this, &Control::on_P1_clicked);
    connect(P2, &QToolButton::clicked, this, &Control::on_P2_clicked);
    Update();
}

Control::~Control()
{
    // Output holds a raw pointer to Sound, and the member Sound is destroyed before QWidget's
    // destructor deletes the child Output. Stopping here ends the playing while both still exist.
    StopTimer();
}

// Sound, Output and Channels are set together or all stay null, so testing Sound is enough before
// StartSound uses the other two. A file that does not open, or that offers no choice, leaves with
// the local Player freed.
void Control::OpenSound()
{
    if (!Record || Record->StatisticsOnly || Record->FileName.isEmpty())
        return;
    auto Player = std::make_unique<ffmpeg_AudioPlayer>();
    if (!Player->Open(LocalFileBytes(Record->FileName)) || Player->Choices().empty())
        return;
    Sound = std::move(Player);
    Output = new SoundOutput(this);
    connect(Output, &SoundOutput::Failed, this, [this](const QString& Reason) {
        emit Note(tr("Sound stopped (%1): playing without sound").arg(Reason));
    });
    Channels = new QComboBox(this);
    Channels->setObjectName(QStringLiteral("SoundChannels"));
    Channels->setToolTip(tr("The channels heard while playing at +1x"));
    Channels->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // As wide as its names: the wide buttons keep the spare width.
    Channels->setSizePolicy(QSizePolicy::Fixed, Channels->sizePolicy().verticalPolicy());
    for (const SoundChoice& Choice : Sound->Choices())
        Channels->addItem(QString::fromStdString(Choice.Name));
    // Selected before the signal is connected, so filling the box does not run the handler below.
    Channels->setCurrentIndex(int(Sound->DefaultChoice()));
    layout()->addWidget(Channels);
    // Another choice is heard at once, from the frame shown.
    connect(Channels, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        // When nothing is heard the new choice just waits in the box; the next StartSound reads it
        // from there.
        if (Heard)
            StartSound();
    });
}

// The result tells whether decoding started, not whether anything is audible: if Output->Play
// fails, a note is emitted, Heard stays true and the ticks still go through FollowSound.
bool Control::StartSound()
{
    Output->Stop();
    HeardFrom = FrameTime(Record, Position);
    HeardPosition = Position;
    // currentIndex() is -1 when nothing is selected, which as a size_t would become a huge index;
    // the maximum turns it into choice 0.
    if (!Sound->Start(size_t(std::max(0, Channels->currentIndex())), HeardFrom)) {
        emit Note(tr("Sound cannot be decoded (%1): playing without sound")
                      .arg(QString::fromStdString(Sound->Error())));
        Heard = false;
        return false;
    }
    Heard = true;
    if (!Output->Play(Sound.get())) {
        QString Reason = Output->Error;
        Reason[0] = Reason[0].toUpper();
        emit Note(tr("%1: playing without sound").arg(Reason));
    }
    return true;
}

void Control::StopSound()
{
    Heard = false;
    if (Output)
        Output->Stop();
}

// Called from TimeOut alone, which has checked that Position is before the last frame; the clamp
// below relies on this, since its lower bound must not exceed its upper one.
void Control::FollowSound()
{
    if (Position != HeardPosition) {  // picked meanwhile
        StartSound();
        return;
    }
    // The frame whose interval holds the time heard.
    const double Rate = AverageRate(Record);
    // Half a frame's duration is taken off the time heard. At 25 frames a second, with HeardFrom
    // 10 and 1.03 s played, the time looked up is 10 + 1.03 - 0.02 = 11.01 s. An unknown rate (0)
    // takes nothing off.
    const double Time = HeardFrom + Output->Played() - (Rate > 0 ? 0.5 / Rate : 0);
    const int64_t Found = HeardFrame.Find(Record, Time);
    // Position as the lower bound keeps the picture from jumping back if the lookup gives an
    // earlier frame.
    const int Frame = int(std::clamp<int64_t>(Found, Position, FrameCount - 1));
    if (Frame == Position)
        return;
    Position = Frame;
    // Moves along with Position; otherwise the next tick would take this advance for a frame
    // picked by the user and restart the sound.
    HeardPosition = Frame;
    Propagate();
}

// Splits by successive remainders: 3723004 gives 1 hour, 2 minutes, 3 seconds and 4 ms, so
// "01:02:03.004".
QString Control::TimeText(long long T)
{
    // LLONG_MIN has no positive counterpart, so negating it would overflow; LLONG_MAX stands in,
    // one millisecond off.
    if (T < 0)  // a clock that started before the file's origin
        return QLatin1Char('-') + TimeText(T == LLONG_MIN ? LLONG_MAX : -T);
    const long long Hours = T / 3600000;
    T %= 3600000;
    const int Minutes = int(T / 60000);
    T %= 60000;
    const int Seconds = int(T / 1000);
    const int Milliseconds = int(T % 1000);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(Hours, 2, 10, QLatin1Char('0'))
        .arg(Minutes, 2, 10, QLatin1Char('0'))
        .arg(Seconds, 2, 10, QLatin1Char('0'))
        .arg(Milliseconds, 3, 10, QLatin1Char('0'));
}

// Ends the sound as well as the ticks, so callers need no separate StopSound. The timer object is
// kept for the next Play.
void Control::StopTimer()
{
    if (Timer)
        Timer->stop();
    StopSound();
}

void Control::SetBackward(bool Enabled)
{
    for (QWidget* W : {static_cast<QWidget*>(M2), static_cast<QWidget*>(M1),
                       static_cast<QWidget*>(M0), static_cast<QWidget*>(Minus1)})
        W->setEnabled(Enabled);
}

void Control::SetForward(bool Enabled)
{
    for (QWidget* W : {static_cast<QWidget*>(Plus1), static_cast<QWidget*>(P0),
                       static_cast<QWidget*>(P1), static_cast<QWidget*>(P2)})
        W->setEnabled(Enabled);
}

void Control::Update()
{
    // Read only while the count is still 0; once set, it is kept. Position is an int, hence the
    // cap at INT32_MAX.
    if (FrameCount == 0 && Record && Record->BasicInfo)
        FrameCount = int(std::min<uint32_t>(Record->BasicInfo->FrameCount, INT32_MAX));
    if (FrameCount == 0) {
        // No frame range: nothing to step to.
        Position = 0;
        TimeLabel->setText(TimeText(0) + QStringLiteral(" (Frame 0)"));
        StopTimer();
        SetBackward(false);
        SetForward(false);
        OM->setEnabled(false);
        OP->setEnabled(false);
        Mirror();
        return;
    }
    if (Position >= FrameCount)
        Position = FrameCount - 1;
    if (Position < 0)
        Position = 0;

    // The frame's own time: its record time once parsed, whatever the rate does.
    // Record times at the ends of the double range are held to what the label can print.
    const double Milliseconds = std::clamp(FrameTime(Record, Position) * 1000, -9e15, 9e15);
    const long long T = std::llround(Milliseconds);
    const QString Timecode = FrameTimecode(Record, Position);
    TimeLabel->setText(TimeText(T) + QStringLiteral(" (Frame ") + QString::number(Position) +
                       QLatin1Char(')') +
                       (Timecode.isEmpty() ? QString() : QStringLiteral("  TC ") + Timecode));

    // Being at frame 0 ends a playback. One started forwards from here survives because Play does
    // not call Update, and the next Update comes after the position has moved on.
    if (Position == 0) {
        StopTimer();
        SetBackward(false);
        OM->setEnabled(false);
        OP->setEnabled(false);
        SetForward(true);
        Mirror();
    } else if (Position + 1 == FrameCount) {
        StopTimer();
        SetBackward(true);
        OM->setEnabled(false);
        OP->setEnabled(false);
        SetForward(false);
        Mirror();
    } else if (!OM->isEnabled()) {
        // Reached only when nothing plays. During a playback the states set by Play must stay, or
        // every tick would enable the starter and the step buttons again.
        SetBackward(true);
        SetForward(true);
        Mirror();
    }
}

void Control::Propagate()
{
    // Runs first, so on reaching either end the timer and sound are already stopped when the
    // signal goes out.
    Update();
    emit FrameChanged(Position);
    if (PreviewPanel) {
        PreviewPanel->Position = Position;
        PreviewPanel->Update();
    }
    if (InfoPanel) {
        InfoPanel->Position = Position;
        InfoPanel->Update();
    }
}

void Control::on_Minus1_clicked(bool)
{
    if (Position <= 0)
        return;
    --Position;
    Propagate();
}

void Control::on_Plus1_clicked(bool)
{
    if (Position + 1 >= FrameCount)
        return;
    ++Position;
    Propagate();
}

// With sound heard but the last frame already shown, control falls through to the Forward branch,
// which stops the timer.
void Control::TimeOut()
{
    if (Heard && Position + 1 < FrameCount) {
        FollowSound();
        return;
    }
    if (Forward) {
        if (Position + 1 >= FrameCount)
            StopTimer();
        else
            on_Plus1_clicked();
    } else {
        if (Position <= 0)
            StopTimer();
        else
            on_Minus1_clicked();
    }
}

void Control::Play(bool Forwards, int Interval, QWidget* Starter)
{
    if (FrameCount == 0)
        return;
    if (Timer) {
        Timer->stop();
    } else {
        Timer = new QTimer(this);
        connect(Timer, &QTimer::timeout, this, &Control::TimeOut);
    }
    // Clears Heard when the speed changes; otherwise TimeOut would keep following the sound
    // instead of stepping.
    StopSound();
    // At +1x a file's sound is heard, and the pictures follow it.
    if (Starter == P1 && Sound && StartSound())
        Interval = SoundInterval;
    Timer->setInterval(Interval);
    Forward = Forwards;
    // Disables the pressed button and enables the rest, the pause pair included, which marks the
    // playback as running. With a null Starter all eight are enabled.
    for (QWidget* W :
         {static_cast<QWidget*>(M2), static_cast<QWidget*>(M1), static_cast<QWidget*>(M0),
          static_cast<QWidget*>(P0), static_cast<QWidget*>(P1), static_cast<QWidget*>(P2),
          static_cast<QWidget*>(OM), static_cast<QWidget*>(OP)})
        W->setEnabled(W != Starter);
    Minus1->setEnabled(false);
    Plus1->setEnabled(false);
    Mirror();
    Timer->start();
}

// Speeds are tick lengths, one frame per tick, whatever the file's rate: 30 ms for 1x, half of it
// for 2x, double for 0.5x. Only +1x with sound departs from this.
void Control::on_M2_clicked(bool)
{
    Play(false, 15, M2);
}
void Control::on_M1_clicked(bool)
{
    Play(false, 30, M1);
}
void Control::on_M0_clicked(bool)
{
    Play(false, 60, nullptr);
}  // stays enabled
void Control::on_P0_clicked(bool)
{
    Play(true, 60, P0);
}
void Control::on_P1_clicked(bool)
{
    Play(true, PlayInterval, P1);
}
void Control::on_P2_clicked(bool)
{
    Play(true, 15, P2);
}

void Control::Pause()
{
    SetBackward(Position != 0);
    SetForward(Position + 1 != FrameCount);
    // Without frames the comparison above reads 1 != 0 and would enable the forward buttons.
    if (FrameCount == 0)
        SetForward(false);
    OM->setEnabled(false);
    OP->setEnabled(false);
    Mirror();
    StopTimer();
}

void Control::on_OM_clicked(bool)
{
    Pause();
}
void Control::on_OP_clicked(bool)
{
    Pause();
}

// Nine buttons have a counterpart in the viewer; OP has none here, its state being the same as
// OM's.
void Control::Mirror()
{
    if (!PreviewPanel || !PreviewPanel->FrameViewer)
        return;
    PerPicture* Viewer = PreviewPanel->FrameViewer;
    const std::pair<QWidget*, QWidget*> Pairs[] = {
        {Viewer->M2, M2},         {Viewer->M1, M1}, {Viewer->M0, M0},
        {Viewer->Minus1, Minus1}, {Viewer->OM, OM}, {Viewer->Plus1, Plus1},
        {Viewer->P0, P0},         {Viewer->P1, P1}, {Viewer->P2, P2},
    };
    for (const auto& [Mirrored, Own] : Pairs)
        Mirrored->setEnabled(Own->isEnabled());
}
