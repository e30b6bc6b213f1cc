// The thumbnail strip: nine thumbnails around the current frame, the middle one a button
// that opens the frame viewer. Owned by the main window; GUI thread only.
#pragma once

#include <QPixmap>
#include <QWidget>

class Control;
class FileRecord;
class PerPicture;
class QLabel;
class QTimer;
class QToolButton;

class Preview : public QWidget {
    Q_OBJECT

public:
    static constexpr int SlotCount = 9;
    static constexpr int MiddleSlot = 4;

    Preview(QWidget* Parent, FileRecord* Record);

    // Redraws the nine slots for Position (clamped to the last frame): those whose frame
    // changed, and those whose thumbnail has arrived since they were drawn. While the worker
    // still makes thumbnails and a slot waits for one, ArrivalTimer looks again.
    void Update();

    // Sizes the thumbnails for a window WindowHeight pixels high: a twelfth of it, at most
    // their own 72 pixels and at least 24.
    void FitHeight(int WindowHeight);

    // How often the slots waiting for a thumbnail look for it (ms).
    static constexpr int ArrivalInterval = 250;

    FileRecord* Record;                 // not owned
    Control* ControlPanel = nullptr;    // not owned
    PerPicture* FrameViewer = nullptr;  // child, while a viewer exists
    int Position = 0;
    int FrameCount = 0;
    QLabel* Labels[SlotCount] = {};  // the side slots; entry 4 is not used. Each draws its
                                     // thumbnail scaled into its height, as the middle
                                     // button's icon is
    QToolButton* Labels_Middle;
    QTimer* ArrivalTimer;  // child; runs while a slot waits for its thumbnail

    // A step of the frame viewer's own: to the other field in its views of one field, else
    // one frame through the playback control.
    void StepFromViewer(int Direction);

private:
    // Brings an open frame viewer to Position.
    void ShowInViewer();
    // Places the frame viewer on the screen, clear of the middle button.
    void PlaceViewer();

    // Redraws the slots whose frame changed or whose thumbnail arrived; true when some slot
    // still waits for a thumbnail the worker may yet make.
    bool UpdateSlots();
    // Looks for the thumbnails the slots wait for; stops ArrivalTimer when none can come.
    void LookForArrivals();

    QPixmap Placeholder;  // the logo at thumbnail size
    // What each slot shows: the frame (-1 blank or not drawn yet) and whether it is the
    // frame's own thumbnail rather than the placeholder.
    int SlotFrame[SlotCount];
    bool SlotHasThumbnail[SlotCount] = {};
    const void* SlotSource = nullptr;  // the thumbnails the slots were drawn from

public slots:
    void on_Labels_Middle_clicked(bool checked);
};
