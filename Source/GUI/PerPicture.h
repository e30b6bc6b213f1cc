// The frame viewer: one frame of the open file through one of the analysis views, beside
// the 24 values and the measures of that frame, with its own navigation and speed buttons (wired by
// the thumbnail strip to the playback control, which keeps their states equal to its own). The
// picture fills its area at its display aspect ratio, or is shown pixel for pixel (1:1) with scroll
// bars; the source's samples under the pointer are read out, and the shown view's picture can be
// saved as a PNG. The views that split the fields show one field at a time, and step field by field
// in the content's order. A child of the strip; GUI thread only.
#pragma once

#include "Series.h"
#include "ViewFilters.h"

#include <QDialog>
#include <QPixmap>
#include <QString>

class FileRecord;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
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

    // Sizes and moves the window to lie whole in the available geometry of the screen that
    // holds Avoid (global coordinates, the strip's middle button), without covering Avoid:
    // above, right of, below or left of it, in that order of preference, as large as it
    // wishes where it fits, else shrunk into the largest free side.
    void PlaceAvoiding(const QRect& Avoid);

    // Writes the shown view's picture of the shown frame, at its own size, to Name as a PNG.
    // False, with the cause in Error, when no picture of that frame is shown (the logo) or
    // the file cannot be written.
    bool SavePicture(const QString& Name, QString* Error = nullptr);

    // The picture pixel under Point (Picture's coordinates); false outside the picture.
    bool PicturePixelAt(const QPoint& Point, QPoint& Pixel) const;
    // The readout for picture pixel Pixel: the source's samples there at its own depth, in
    // the views that keep the source's geometry, else why there are none.
    QString PixelText(const QPoint& Pixel) const;

    // Width over height of the shown picture as it is to be seen: its pixels' aspect ratio
    // applied (the logo's own before a frame is decoded).
    double DisplayAspect() const;
    // Shows the picture pixel for pixel (true) or fitted to its area (false).
    void SetActualSize(bool On);

    // In a view that splits the fields, steps Direction (+1 or -1) field in the shown frame's
    // order (top first unless the frame or its measured FORDER says bottom first): to its
    // other field, true; from its last field onwards (first field backwards), false, and the
    // next (previous) frame, once shown, opens at its first (last) field. False in the other
    // views: the caller steps a frame.
    bool StepField(int Direction);
    // The field shown of a frame: 0 top, 1 bottom; and which of the frame's fields it is in
    // its order (0 the first).
    int ShownField = 0;
    int ShownFieldIndex() const;

    FileRecord* Record = nullptr;  // not owned
    QString FileName;
    QLabel* ValueLabels[SeriesCount] = {};
    ffmpeg_Pictures* Pictures[ViewCount] = {};  // owned, created when a view is first shown
    int ViewIndex = 0;
    int ShownFrame = -1;

    QHBoxLayout* horizontalLayout_2;
    QHBoxLayout* horizontalLayout;
    QScrollArea* PictureArea;  // holds Picture
    QLabel* Picture;
    // The side column (the view's list, the buttons, the readouts and the values) scrolls
    // up and down in SideArea, never sideways: its font and its columns of values are chosen
    // to fit a share of the viewer's width, so that the picture keeps most of it.
    QScrollArea* SideArea;
    QWidget* Side;
    QVBoxLayout* verticalLayout;
    QGridLayout* ValuesGrid;
    int ValueColumns = 0;   // columns of the values as laid out now
    int SidePointSize = 0;  // the side column's font size as set now
    QComboBox* FiltersList = nullptr;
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
    QToolButton* ActualSize;  // checkable: 1:1
    QToolButton* SaveButton;  // Ctrl+S
    QLabel* PixelLabel;       // the readout under the pointer
    QLabel* NoMeasuresLabel;  // in place of the measures' labels while there are none
    QLabel* FieldLabel;       // "field 1 of frame N (top)" in the views of one field

public slots:
    void on_FiltersList_currentIndexChanged(int index);
    // Asks for a name and saves the shown picture there.
    void on_SaveButton_clicked();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    // Chooses the side column's font and columns of values for the viewer's width: the
    // largest font, then the most columns, whose column fits its share, down to 7 pt in two
    // columns. Then caps the column's width there.
    void FitSide();
    // Lays the values out in Columns columns at PointSize; the column's width wished then.
    int LayOutSide(int Columns, int PointSize);
    // Puts the shown view's picture into Picture, fitted or 1:1.
    void FitPicture();
    const ffmpeg_Pictures* ShownPictures() const;
    FieldSplit ShownSplit() const;
    // 1 (top) when Frame's picture or its FORDER says bottom first, else 0.
    int FirstField(int Frame) const;
    // Puts the shown field of Whole into Shown, and names it.
    void ShowField();

    QPixmap Shown;  // the view's picture at its own size (in a field view, the field's half)
    QPixmap Whole;  // the view's whole picture of the frame
    // The frame that opens at its last field when shown next (a step back across frames).
    int EnterAtLast = -1;
};
