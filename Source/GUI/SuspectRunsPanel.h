// The list beside the plots that shows the suspect runs of the shown file.
#pragma once

#include "SuspectReport.h"
#include "VideoTimecode.h"

#include <QWidget>

#include <vector>

class QLabel;
class QTableWidget;

// The list of runs: kind, first and last frame, their times and the peak, one row per run.
// Choosing a row (click or Enter) asks to go to the run's worst frame.
class SuspectRunsPanel : public QWidget {
    Q_OBJECT

public:
    explicit SuspectRunsPanel(QWidget* Parent = nullptr);

    // Shows Runs, their times followed by the tape's timecode counted from Timecode where the
    // video carries one.
    void SetRuns(const std::vector<SuspectRun>& Runs, bool Complete,
                 const StartTimecode& Timecode = {});
    // Says above the list why it stays empty (a profile refused); empty Text: nothing.
    void SetRefusal(const QString& Text);

    // Wide enough for every column of a run whose times reach hours and whose kind names
    // channels, beside the vertical scroll bar: the dock starts with its columns whole.
    QSize sizeHint() const override;

    QTableWidget* Table;
    QLabel* Refusal;

signals:
    void FrameChosen(int Frame);

private:
    std::vector<SuspectRun> Shown;
};
