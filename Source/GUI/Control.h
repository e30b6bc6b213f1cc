// The playback control: steps one frame back or forth, plays backwards or forwards at three
// fixed speeds, and shows the time and number of the current frame. Pushes every new
// position to the thumbnail strip and the info panel. Owned by the main window; GUI thread
// only (playback is a GUI timer).
#pragma once

#include <QString>
#include <QWidget>

class FileRecord;
class Info;
class Preview;
class QLabel;
class QPushButton;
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

signals:
    // A step or the playback moved to Frame; the strip and the info panel are there already.
    void FrameChanged(int Frame);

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
};
