// The info panel: the 24 values of the current frame as a grid of labels, one row per
// group. Owned by the main window; GUI thread only.
#pragma once

#include "FrameStats.h"

#include <QWidget>

class FileRecord;
class QLabel;

class Info : public QWidget {
    Q_OBJECT

public:
    Info(QWidget* Parent, FileRecord* Record);

    // Sets every label for Position.
    void Update();

    FileRecord* Record;  // not owned
    int Position = 0;
    QLabel* ValueLabels[StatCount] = {};
};
