// The thumbnail strip: nine thumbnails around the current frame, the middle one a button
// that opens the frame viewer. Owned by the main window; GUI thread only.
#pragma once

#include <QPixmap>
#include <QWidget>

class Control;
class FileRecord;
class PerPicture;
class QLabel;
class QToolButton;

class Preview : public QWidget {
    Q_OBJECT

public:
    static constexpr int SlotCount = 9;
    static constexpr int MiddleSlot = 4;

    Preview(QWidget* Parent, FileRecord* Record);

    // Redraws the nine slots for Position (clamped to the last frame).
    void Update();

    FileRecord* Record;                // not owned
    Control* ControlPanel = nullptr;   // not owned
    PerPicture* FrameViewer = nullptr; // child, while a viewer exists
    int Position = 0;
    int FrameCount = 0;
    QLabel* Labels[SlotCount] = {};    // the side slots; entry 4 is not used
    QToolButton* Labels_Middle;

private:
    // Brings an open frame viewer to Position.
    void ShowInViewer();
    static void KeepOnScreen(QWidget* Window);

    QPixmap Placeholder;  // the logo at thumbnail size

public slots:
    void on_Labels_Middle_clicked(bool checked);
};
