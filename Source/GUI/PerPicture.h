// The frame viewer: one frame of the open file through one of the analysis views, beside
// the 24 values of that frame, with its own navigation and speed buttons (wired by the
// thumbnail strip to the playback control, which keeps their states equal to its own).
// A child of the strip; GUI thread only.
#pragma once

#include "FrameStats.h"
#include "ViewFilters.h"

#include <QDialog>
#include <QString>

class FileRecord;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class ffmpeg_Pictures;

class PerPicture : public QDialog {
    Q_OBJECT

public:
    explicit PerPicture(QWidget* Parent);
    ~PerPicture() override;

    // Shows Frame through the selected view. Values (the statistics' y arrays) null leaves
    // the value labels as they are; Record null keeps the stored one. Ignored while hidden
    // and for the frame already shown.
    void ShowPicture(int Frame, double** Values, const QString& FileName, FileRecord* Record);

    FileRecord* Record = nullptr;  // not owned
    QString FileName;
    QLabel* ValueLabels[StatCount] = {};
    ffmpeg_Pictures* Pictures[ViewCount] = {};  // owned, created when a view is first shown
    int ViewIndex = 0;
    int ShownFrame = -1;

    QHBoxLayout* horizontalLayout_2;
    QHBoxLayout* horizontalLayout;
    QLabel* Picture;
    QVBoxLayout* verticalLayout;
    QComboBox* FiltersList;
    // Navigation row, then speed row; OM is the single pause button.
    QToolButton* Minus1;
    QToolButton* Plus1;
    QToolButton* M2;
    QToolButton* M1;
    QToolButton* M0;
    QToolButton* OM;
    QToolButton* P0;
    QToolButton* P1;
    QToolButton* P2;

public slots:
    void on_FiltersList_currentIndexChanged(int index);
};
