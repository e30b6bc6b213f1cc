// The Go to dialog: asks for a frame position between 0 and the frame count. GUI thread only.
#pragma once

#include <QInputDialog>

class GoToDialog : public QInputDialog {
    Q_OBJECT

public:
    // Proposes Position; accepts 0 to FrameCount (the frame count stands for the last frame).
    GoToDialog(QWidget* Parent, int Position, int FrameCount);

    // The least width at which the window manager's title bar shows Title whole beside its
    // icon and buttons, in this dialog's logical pixels.
    int TitleWidth() const;
};
