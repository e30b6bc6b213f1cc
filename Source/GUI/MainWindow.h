// The main window: opens one file at a time, shows its panels and the progress line.
// GUI thread only. Owns the file's record and the panels.
#pragma once

#include "SuspectProfile.h"

#include "RecordWindow.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QString>

class Control;
class SuspectRunFinder;
class SuspectRunsPanel;
class FileRecord;
class Info;
class Plots;
class Preview;
class QDragEnterEvent;
class QDropEvent;
class QCheckBox;
class QDockWidget;
class QScrollArea;
class RefreshPacer;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow, public RecordWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* Parent = nullptr);
    ~MainWindow() override;

    // Opens the file named by FileName, discarding the shown one.
    void OpenFile();
    // Opens Name as the Open dialog opens a chosen file (the command line's file).
    void OpenPath(const QString& Name);
    // Closes the shown file: the window returns to its start state.
    void CloseFile();

    void Refresh() override;
    void StatsFinished() override;
    void CheckFrameCount() override;
    void ProbeFailed() override;
    void StatsNote(const QString& Text) override;

    void UpdateActions();
    // Shows or hides the check boxes of the sound's plot groups, and their plots with them.
    void ShowSoundBoxes(bool Shown);
    bool SoundShown = false;  // the shown file has sound: its groups' boxes stand
    void UpdateGroupVisibility();
    // The exports write their file whole or not at all: one that cannot be written leaves an
    // existing file at its name as it was, no partial file, and a message box that says
    // "Cannot write NAME: REASON", the system's reason.
    // Writes the shown file's statistics to Target (nothing when Target is empty).
    void ExportStatistics(const QString& Target);
    // Writes the Y-values plot, as it is drawn now, to an A4 PDF named Name; false when it
    // cannot.
    bool ExportPlotDocument(const QString& Name);
    // Writes the shown file's suspect runs as ferrite-measure's report: JSON when Target ends
    // in .json, else CSV. False when it cannot be written whole.
    bool ExportSuspectRuns(const QString& Target);
    // The thresholds the suspect runs are found by, from Profile; a Refused profile (the reason)
    // finds none and says so in the suspect runs list and the status bar.
    void UseProfile(const ChosenProfile& Profile, const QString& Refused = QString());
    ChosenProfile Profile;
    QString ProfileRefused;

    // Keys that move the current frame, whichever of the window and the frame viewer has the
    // focus: Delta frames from the shown one (clamped to the file), the first or the last
    // frame, and playback at +1x started or paused. A running playback is paused by a step.
    void StepFrames(int Delta);
    // Left and Right: one field in a frame viewer that shows one field, else one frame.
    void StepOne(int Direction);
    void GoToEdge(bool Last);
    void PlayPause();

    // The progress line for the statistics and thumbnails made so far of their totals.
    static QString ProgressLine(uint32_t Parsed, uint32_t ParsedTotal, uint32_t Made,
                                uint32_t MadeTotal, uint32_t FrameCount);

    Ui::MainWindow* ui;
    QString FileName;          // last chosen or dropped path
    QList<FileRecord*> Files;  // owned; at most one
    int CurrentFileIndex = -1;
    // The four panels of the shown file: owned; null until the first Refresh after an open.
    Plots* PlotsArea = nullptr;
    Preview* PreviewArea = nullptr;
    Control* ControlArea = nullptr;
    Info* InfoArea = nullptr;
    // The suspect runs of the shown file and their list, in a dock beside the plots; owned.
    SuspectRunFinder* SuspectRuns = nullptr;
    SuspectRunsPanel* SuspectRunsList = nullptr;
    QDockWidget* SuspectRunsDock = nullptr;
    // Below this height (logical pixels) the window is laid out compactly.
    static constexpr int ShortWindowHeight = 480;
    // The suspect runs list is shown at the start on screens at least this wide (logical pixels).
    static constexpr int SuspectRunsDockLeastScreenWidth = 1200;
    // Holds the info panel: on a short window the values scroll rather than take the plots'
    // height. Owned; null with the panels.
    QScrollArea* InfoScroll = nullptr;

public slots:
    void on_actionQuit_triggered();
    void on_actionOpen_triggered();
    void on_actionClose_triggered();
    void on_horizontalScrollBar_valueChanged(int value);
    void on_actionZoomIn_triggered();
    void on_actionZoomOut_triggered();
    void on_actionZoomFit_triggered();
    void on_actionExportSuspectRuns_triggered();
    void on_actionGoTo_triggered();
    void on_actionCSV_triggered();
    void on_actionPrint_triggered();
    void on_actionHowToUse_triggered();
    void on_actionFilterDescriptions_triggered();
    void on_actionAbout_triggered();

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    RefreshPacer* Pacer;      // child
    QElapsedTimer NoteShown;  // when the last word on the statistics file was shown
    bool StatsDone = false;   // the shown file's statistics are complete or have ended
    // The statistics are complete and "Parsing complete" waits for the suspect runs list to be
    // complete too (its final search runs on a thread of its own).
    bool CompleteUntold = false;
    // Where the shown file's measurement stopped, when the probe failed part of the way: the
    // status bar keeps it, over the progress line, until the file is closed.
    QString Stopped;

    FileRecord* CurrentRecord() const;
    void ClearFiles();
    void CreatePanels();
    // The drawing part of Refresh: plots, strip and progress line; false when there was
    // nothing to draw.
    bool DrawRefresh();
    // The suspect runs dock and its connections.
    void CreateSuspectRunsDock();
    // Says "Parsing complete" once the statistics and the suspect runs list are both complete
    // (the list has nothing to wait for under a refused profile).
    void TellComplete();
    // The plots' visible range changed: the scroll bar and the zoom actions follow.
    void FollowZoom(int Start);
    // Gives the strip a share of the window's height: thumbnails shrink on a short window,
    // so that the plots keep most of it.
    void FitPanels();
    // The keyboard: shortcuts of the actions, and the frame keys added to the View menu.
    void SetShortcuts();
    void DeletePanels();
    void Zoom(bool In);
    // The check box that shows plot group g (the one PlotGroups names), or null for the
    // axis row.
    QCheckBox* GroupCheckBox(int Group) const;
    // A new help window on page Tab; several may be open at once.
    void OpenHelp(int Tab);
    // Tells that the file Name could not be written, and the system's Reason, in a message
    // box of its own (window-modal, not waited for).
    void TellWriteFailure(const QString& Name, const QString& Reason);
};
