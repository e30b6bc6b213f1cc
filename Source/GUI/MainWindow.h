// The main window: opens one file at a time, shows its panels and the progress line.
// GUI thread only. Owns the file's record and the panels.
#pragma once

#include "RecordWindow.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QTimer>

class Control;
class FileRecord;
class Info;
class Plots;
class Preview;
class QDragEnterEvent;
class QDropEvent;
class QCheckBox;
class QScrollArea;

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
    // Closes the shown file: the window returns to its start state.
    void CloseFile();

    void Refresh() override;
    void StatsFinished() override;
    void CheckFrameCount() override;
    void ProbeFailed() override;
    void StatsNote(const QString& Text) override;

    void UpdateActions();
    void UpdateGroupVisibility();
    // Writes the shown file's statistics to Target (nothing when Target is empty); "Problem"
    // when it cannot, leaving an existing Target as it was.
    void ExportStatistics(const QString& Target);
    // Writes the Y-values plot, as it is drawn now, to an A4 PDF named Name.
    void ExportPlotDocument(const QString& Name);

    // Keys that move the current frame, whichever of the window and the frame viewer has the
    // focus: Delta frames from the shown one (clamped to the file), the first or the last
    // frame, and playback at +1x started or paused. A running playback is paused by a step.
    void StepFrames(int Delta);
    void GoToEdge(bool Last);
    void PlayPause();

    // The progress line for the statistics and thumbnails made so far of their totals.
    static QString ProgressLine(uint32_t Parsed, uint32_t ParsedTotal, uint32_t Made,
                                uint32_t MadeTotal, uint32_t FrameCount);

    Ui::MainWindow* ui;
    QString FileName;            // last chosen or dropped path
    QList<FileRecord*> Files;    // owned; at most one
    int CurrentFileIndex = -1;
    // The four panels of the shown file: owned; null until the first Refresh after an open.
    Plots* PlotsArea = nullptr;
    Preview* PreviewArea = nullptr;
    Control* ControlArea = nullptr;
    Info* InfoArea = nullptr;
    // Holds the info panel: on a short window the values scroll rather than take the plots'
    // height. Owned; null with the panels.
    QScrollArea* InfoScroll = nullptr;

    // Refreshes closer together than this are drawn together (ms).
    static constexpr int RefreshInterval = 100;

public slots:
    void on_actionQuit_triggered();
    void on_actionOpen_triggered();
    void on_actionClose_triggered();
    void on_horizontalScrollBar_valueChanged(int value);
    void on_actionZoomIn_triggered();
    void on_actionZoomOut_triggered();
    void on_actionGoTo_triggered();
    void on_actionCSV_triggered();
    void on_actionPrint_triggered();
    void on_actionHowToUse_triggered();
    void on_actionFilterDescriptions_triggered();
    void on_actionAbout_triggered();
    void on_check_Y_toggled(bool checked);
    void on_check_U_toggled(bool checked);
    void on_check_V_toggled(bool checked);
    void on_check_YDiff_toggled(bool checked);
    void on_check_YDiffX_toggled(bool checked);
    void on_check_UDiff_toggled(bool checked);
    void on_check_VDiff_toggled(bool checked);
    void on_check_Diffs_toggled(bool checked);
    void on_check_TOUT_toggled(bool checked);
    void on_check_VREP_toggled(bool checked);
    void on_check_HEAD_toggled(bool checked);
    void on_check_BRNG_toggled(bool checked);

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void customEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    // A drawn refresh is painted when the event loop comes to it; RefreshTimer starts once it
    // has been, for RefreshInterval or as long as the painting took, whichever is longer, so
    // that parsing keeps at least half of the time however slow the drawing gets.
    QTimer RefreshTimer;
    QElapsedTimer DrawnAt;        // when the refresh being painted was drawn
    bool Painting = false;        // a drawn refresh waits to be painted
    bool RefreshPending = false;  // a refresh came while painting or RefreshTimer ran
    QElapsedTimer NoteShown;      // when the last word on the statistics file was shown

    FileRecord* CurrentRecord() const;
    void ClearFiles();
    void CreatePanels();
    // Gives the strip a share of the window's height: thumbnails shrink on a short window,
    // so that the plots keep most of it.
    void FitPanels();
    // The keyboard: shortcuts of the actions, and the frame keys added to the View menu.
    void SetShortcuts();
    // The drawing part of Refresh: plots, strip and progress line.
    void DrawRefresh();
    void DeletePanels();
    void Zoom(bool In);
    void SetToolTips();
    // The check box that shows plot group g, or null for the axis row.
    QCheckBox* GroupCheckBox(int Group) const;
    // A new help window on page Tab; several may be open at once.
    void OpenHelp(int Tab);
};
