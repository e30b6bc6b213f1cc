// The info panel: the 24 values and the measures of the current frame (Series.h) as a grid of
// labels, one row per group, or two or more groups side by side on a row when the panel is
// wide enough for them. The measures' labels stand only while their plot groups are shown.
// Below them, for a file with sound, one wrapped line of the frame's sound values
// (AudioFrameText).
// Owned by the main window; GUI thread only.
#pragma once

#include "Series.h"

#include <QWidget>

#include <array>
#include <vector>

class FileRecord;
class QLabel;

class Info : public QWidget {
    Q_OBJECT

public:
    Info(QWidget* Parent, FileRecord* Record);

    // Sets every label for Position.
    void Update();
    // Which measures have their labels on the panel (ExtraIndex order); none at the start.
    void ShowMeasures(const std::array<bool, ExtraCount>& Shown);

    FileRecord* Record;  // not owned
    int Position = 0;
    QLabel* ValueLabels[SeriesCount] = {};
    QLabel* AudioLabel = nullptr;     // the sound's values; hidden for a file without sound
    QLabel* TimecodeLabel = nullptr;  // the tape's timecode; hidden for a file without one
    int GroupsPerRow = 1;
    int Columns = 0;  // 0: whole groups on each row; else labels in this many columns
    std::array<bool, ExtraCount> MeasureShown{};

    // As narrow as one label: the grid is arranged anew for the width it gets.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;  // as high as the rows of the current arrangement

signals:
    // The labels were placed anew: the panel's height (sizeHint) has changed.
    void Arranged();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    // Places the shown labels with Groups groups on each row of the grid, or, Columns not 0,
    // in series order in that many columns (a panel narrower than a group).
    void Arrange(int Groups, int Columns);
    // The series of each group of the panel whose labels are shown, groups without any left
    // out.
    std::vector<std::vector<int>> ShownGroups() const;
    // The width of a row of Groups of the groups Shown, each column as wide as its widest
    // label.
    int RowWidth(const std::vector<std::vector<int>>& Shown, int Groups) const;
    int WidestLabel() const;
    // Sets the text of a line below the grid, shown only when it has any.
    void ShowLine(QLabel* Label, const QString& Text);
};
