// The plot panel: the per-frame statistics of the open file as stacked line plots, one row
// per plot group, over one shared horizontal axis (seconds or frame numbers), and picking a
// frame in them. Owned by the main window; owns its rows, plots, legends and selector (the
// curves by their plot, the pickers by their canvas). GUI thread only.
#pragma once

#include "FrameTime.h"
#include "SuspectReport.h"
#include "ffmpeg_Stats.h"

#include <QPointF>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

class SuspectRunBands;
class FileRecord;
class FrameLine;
class Preview;
class Control;
class Info;
class QComboBox;
class QHBoxLayout;
class QVBoxLayout;
class QwtLegend;
class QwtPlot;
class QwtPlotCurve;
class QwtPlotPicker;

class Plots : public QWidget {
    Q_OBJECT

public:
    // Creates the 13 plots (hidden until RebuildLayout shows their rows) and the selector.
    Plots(QWidget* Parent, FileRecord* Record);
    ~Plots() override;

    // RefreshPlot for every shown group.
    void RefreshPlots();
    // Left-axis scale (grown from the group maximum), curve data and replot of group G.
    void RefreshPlot(int G);
    // Shows frames Start .. Start + FrameCount / ZoomFactor on every plot; a range that
    // would pass the last frame is moved back, a negative start counts as 0.
    void SetVisibleStart(int Start);
    // Creates the rows of shown groups in group order and removes those of hidden ones.
    void RebuildLayout();
    // Makes Frame (clamped to the frames of the file) the current frame of every panel, as a
    // pick does: Position, the strip, the playback control and the info panel.
    void GoTo(double Frame);
    // Lines up the canvases of all rows: equal left-axis plus filler widths, equal legends.
    void AlignPlots();
    // Moves the current-frame line of every plot to Frame and makes it Position, without
    // moving the other panels (a step or the playback has moved them already). Zoomed in,
    // the plots scroll to keep the frame in view (FollowCurrentFrame).
    void SetCurrentFrame(int Frame);
    // Zoomed in, scrolls the plots at the same zoom when the current frame is out of view: a
    // frame just past the right end pages ahead (it stands near the left end), one just
    // before the left end pages back, one further away is centred. Never while a mouse
    // button is down on a canvas (a drag is not fought); the release follows.
    void FollowCurrentFrame();
    // Shades the frames of Runs on every plot.
    void SetSuspectRuns(const std::vector<SuspectRun>& Runs);

    // Doubles (In) or halves ZoomFactor, keeping frame Anchor at Fraction (0 .. 1) of the
    // visible width where the range allows. The first frame now shown; -1 when the zoom
    // could not change (the range would fall below 2 frames, or it is the whole file).
    int Zoom(bool In, double Anchor, double Fraction);
    // The whole file in view.
    void ZoomToFit();

    // The frame at X (bottom axis units) as a pick names it: the nearest record time in
    // seconds, the frame holding X in frames; -1 when none can be named. Not clamped.
    int64_t FrameAt(double X) const;
    // The frame a pick at X on plot G lands on. On a suspect run's band (or within
    // SnapPixels of its worst frame) the run's worst frame when that is within SnapPixels
    // of the pointer, else the frame under the pointer kept inside the run; a run of plot
    // G's own statistics comes first. Off the runs, within SnapPixels of the pointer, the
    // frame of the value that stands out most (by at least SnapPixels) from the usual level
    // of the frames around, over the plot's curves at its current zoom; else FrameAt(X).
    int64_t SnappedFrame(int G, double X) const;
    // The hover readout of plot G at Pos: the frame under the pointer, its time and the
    // values of the plot's curves there; empty when no frame can be named.
    QString HoverText(int G, const QPointF& Pos) const;

    static constexpr int SnapPixels = 4;
    // The usual level a snap compares with is the median over this many pixels (and at
    // least UsualFrames frames) on each side of the pointer, so that a short fault, most of
    // the few frames right under the pointer, does not pass for the usual level.
    static constexpr int UsualPixels = 8 * SnapPixels;
    static constexpr int UsualFrames = 8;

    FileRecord* Record;                  // not owned
    Preview* PreviewPanel = nullptr;     // not owned; set by the main window
    Control* ControlPanel = nullptr;     // not owned; set by the main window
    Info* InfoPanel = nullptr;           // not owned; set by the main window
    uint32_t ZoomFactor = 1;             // 1, 2, 4, ...; FrameCount / ZoomFactor frames shown
    int32_t Position = 0;                // the frame last picked, 0-based; centre of zooming
    uint32_t FrameCount = 0;             // the file's frame count, set by the main window
    bool GroupVisible[GroupCount];       // group shown; the axis row's flag stays true
    QVBoxLayout* Layout = nullptr;       // the panel's layout, made by the first RebuildLayout
    QHBoxLayout* Rows[GroupCount] = {};  // row of each shown group; null while hidden
    QWidget* Fillers[GroupCount] = {};   // empty widget at the left end of each row
    QwtPlot* PlotWidgets[GroupCount] = {};
    QwtLegend* Legends[GroupCount] = {};                   // the axis row's is never shown
    QwtPlotCurve* Curves[GroupCount][GroupCurveMax] = {};  // owned by their plot
    // The curves of the groups of the sound (GroupSound), made for the file's audio layout
    // (SoundCurveColumns), and the column each draws; owned by their plot.
    std::vector<QwtPlotCurve*> SoundCurves[GroupCount];
    std::vector<int> SoundColumns[GroupCount];
    QwtPlotPicker* Pickers[GroupCount] = {};  // owned by their plot's canvas
    FrameLine* Markers[GroupCount] = {};      // current-frame lines, owned by their canvas
    SuspectRunBands* Bands[GroupCount] = {};  // owned by their plot
    std::vector<std::pair<long long, long long>> SuspectRunFrames;  // first and last of each run
    std::vector<SuspectRun> ShownRuns;  // the runs shaded, for snapping onto their worst frames
    uint32_t VisibleFirst = 0;          // the first frame in view, as SetVisibleStart placed it
    QComboBox* XAxis_Kind = nullptr;    // "Seconds" / "Frames", in the axis row
    int32_t XAxisKind = 0;              // 0 = seconds (x[0]), 1 = frames (x[1])
    double LastYMax[GroupCount] = {};   // the y maximum last applied to each left axis
    // The top and the step RefreshPlot chose for each left axis; ApplyLeftScale shows fewer
    // labels when the plot is too short for them. Step 0: the axis' own scale is left alone.
    double LeftTop[GroupCount] = {};
    double LeftStep[GroupCount] = {};
    double LeftBottom[GroupCount] = {};  // 0 but for the groups of the sound
    mutable FrameAtTime Times;           // picks in seconds: the frame at the picked time

signals:
    // A frame was picked in a plot or gone to; Position holds it and the neighbours have moved.
    void FramePicked(int Frame);
    // The mouse wheel zoomed the plots; Start is the first frame shown.
    void ZoomChanged(int Start);
    // The plots scrolled themselves to keep the current frame in view; Start is the first
    // frame shown.
    void Followed(int Start);

public slots:
    // A press, drag or release at Pos (plot coordinates) on any plot picks a frame.
    void plot_moved(const QPointF& Pos);
    void on_XAxis_Kind_currentIndexChanged(int index);

protected:
    // The mouse wheel over a canvas zooms about the frame under the pointer.
    bool eventFilter(QObject* Object, QEvent* Event) override;

private:
    void CreatePlot(int G);
    // Sets the left axis of group G to 0 .. LeftTop[G] in steps of LeftStep[G], or in fewer
    // labels as the canvas' height allows (all labels at least 1.1 label heights apart).
    void ApplyLeftScale(int G);
    // Gives the legend of group G the columns its height needs to show every entry; a change
    // of width lines the rows up again once the pending layout is done.
    void FitLegend(int G);
    // Lines the plots up (AlignPlots) once the event loop runs, once however often asked.
    void AlignSoon();
    bool AlignPending = false;
    // Sets the bottom axis of Plot to A .. B with labelled steps of the axis kind.
    void SetBottomScale(QwtPlot* Plot, double A, double B);
    // The x of Frame in the axis kind.
    double FrameX(long long Frame) const;
    void PlaceMarkers();
    // Bottom axis 0 .. Duration (seconds) or 0 .. FrameCount (frames) of the basic information.
    void SetFullBottomScale(int G);
    // Binds the curves of group G to the statistics arrays in place.
    void BindCurves(int G);
    // Makes the curves of a group of the sound anew when the file's audio layout asks for
    // other ones, and binds them to its columns.
    void BindSoundCurves(int G);
    // The curves of group G: their count, and the values of curve J (null when it has none).
    int CurveCount(int G) const;
    const double* CurveValues(int G, int J) const;
    // The readout of curve J of group G at Frame ("A1PEAK= -12.3").
    QString CurveText(int G, int J, int Frame) const;
    void MoveNeighbours(int Frame);
    // True while a mouse button is down on a canvas (a picker's selection is under way).
    bool Dragging() const;
    // The place of the current frame on the scale SetVisibleStart counts in (frames, or
    // seconds times the average rate).
    double CurrentPlace() const;
    // SnappedFrame on the suspect runs: -1 when the pointer at pixel Px (frame Frame) is on
    // none of them.
    int64_t RunSnappedFrame(int G, double Px, int64_t Frame) const;
    // SnappedFrame on the curves alone.
    int64_t CurveSnappedFrame(int G, double X, int64_t Frame) const;
    // Whether the kind of Run names one of the statistics plot G draws.
    bool RunOfGroup(const SuspectRun& Run, int G) const;
};
