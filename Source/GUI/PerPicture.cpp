#include "PerPicture.h"

#include "FileRecord.h"
#include "ValueText.h"
#include "ViewFilters.h"
#include "ffmpeg_FrameEngine.h"
#include "ffmpeg_Pictures.h"
#include "ffmpeg_Stats.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The picture at Size, by the painter's bilinear filter on this thread. QPixmap::scaled hands a
// smooth scaling to Qt's thread pool, which buys nothing at the viewer's sizes and costs a
// hand-off between threads on every resize.
QPixmap ScaledTo(const QPixmap& Source, const QSize& Size)
{
    // A new pixmap's contents are undefined, so it is filled first; black then also backs a source
    // with transparency. Size must not be empty, or there is nothing to paint on; Fitted's lower
    // limit of 1 x 1 sees to that.
    QPixmap Scaled(Size);
    Scaled.fill(Qt::black);
    QPainter Painter(&Scaled);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawPixmap(QRect(QPoint(0, 0), Size), Source);
    return Scaled;
}

// A row of tool buttons in a widget of its own, spacing and margins 0.
QWidget* NewRow(QWidget* Parent,
                std::initializer_list<std::pair<QToolButton**, const char*>> Buttons)
{
    auto* Row = new QWidget(Parent);
    auto* Layout = new QHBoxLayout(Row);
    Layout->setSpacing(0);
    Layout->setContentsMargins(0, 0, 0, 0);
    QFont Font;
    Font.setPointSize(8);
    for (const auto& [Button, Text] : Buttons) {
        *Button = new QToolButton(Row);
        (*Button)->setText(QString::fromLatin1(Text));
        (*Button)->setFont(Font);
        Layout->addWidget(*Button);
    }
    return Row;
}

// The views whose picture has the source's pixels in the source's places: Normal, Interlace,
// and the two that mark pixels (broadcast range, temporal outliers).
bool KeepsSourceGeometry(int View)
{
    // These are positions in ViewNames and ViewFilters, so inserting or moving a view there means
    // changing the numbers here too.
    return View == 0 || View == 9 || View == 14 || View == 20;
}

// The share of the viewer's width the side column may take, and the least font size it is
// shrunk to (readable still), in points.
constexpr double SideShare = 0.4;
constexpr int LeastPointSize = 7;

// A readout that wraps in the side column's width rather than widening it.
void WrapInColumn(QLabel* Label)
{
    Label->setWordWrap(true);
    QSizePolicy Policy = Label->sizePolicy();
    Policy.setHorizontalPolicy(QSizePolicy::Ignored);
    Label->setSizePolicy(Policy);
}

// The largest size of aspect Aspect (width over height) inside Box, at least 1 x 1.
QSize Fitted(const QSize& Box, double Aspect)
{
    // Written as a negation so that a NaN aspect is turned away along with zero and negative ones.
    if (Box.width() <= 0 || Box.height() <= 0 || !(Aspect > 0))
        return QSize(1, 1);
    // Full width is tried first, and height rules only if that is too tall. At 16:9 a 400 x 300
    // box gives 400 x 225; a 400 x 200 box would also need 225, so it becomes 356 x 200.
    int Width = Box.width();
    int Height = int(std::lround(Width / Aspect));
    if (Height > Box.height()) {
        Height = Box.height();
        Width = int(std::lround(Height * Aspect));
    }
    return QSize(std::max(1, Width), std::max(1, Height));
}

}  // namespace

PerPicture::PerPicture(QWidget* Parent) : QDialog(Parent)
{
    resize(720, 480);
    setSizeGripEnabled(true);
    horizontalLayout_2 = new QHBoxLayout(this);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(4, 4, 4, 4);
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout_2->addLayout(horizontalLayout);

    // The picture's area takes whatever the side column leaves; the label inside it follows
    // the area (fitted) or the picture (1:1), so its pixmap never sets the window's size.
    PictureArea = new QScrollArea(this);
    PictureArea->setObjectName(QStringLiteral("PictureArea"));
    PictureArea->setAlignment(Qt::AlignCenter);
    PictureArea->setFrameShape(QFrame::NoFrame);
    PictureArea->setWidgetResizable(true);
    PictureArea->setMinimumSize(160, 120);
    PictureArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Picture = new QLabel;
    Picture->setObjectName(QStringLiteral("Picture"));
    Picture->setAlignment(Qt::AlignCenter);
    Picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Picture->setMouseTracking(true);
    Picture->installEventFilter(this);
    PictureArea->setWidget(Picture);
    PictureArea->viewport()->installEventFilter(this);  // refits the picture on its resizes
    Shown = QPixmap(QStringLiteral(":/icon/logo.jpg"));
    horizontalLayout->addWidget(PictureArea);

    Side = new QWidget;
    Side->setObjectName(QStringLiteral("Side"));
    verticalLayout = new QVBoxLayout(Side);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    SideArea = new QScrollArea(this);
    SideArea->setObjectName(QStringLiteral("SideArea"));
    SideArea->setFrameShape(QFrame::NoFrame);
    SideArea->setWidgetResizable(true);
    SideArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SideArea->setWidget(Side);
    // Both areas share the width the side column's cap leaves: the picture gets the rest.
    SideArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontalLayout->addWidget(SideArea);

    FiltersList = new QComboBox(this);
    FiltersList->setObjectName(QStringLiteral("FiltersList"));
    // The longest view's name does not set the column's width.
    FiltersList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FiltersList->setMinimumContentsLength(12);
    for (int V = 0; V < ViewCount; ++V)
        FiltersList->addItem(QString::fromUtf8(ViewNames[V]));
    FiltersList->view()->installEventFilter(this);  // the open list keeps its own keys
    verticalLayout->addWidget(FiltersList);
    verticalLayout->addWidget(NewRow(this, {{&Minus1, "Previous"}, {&Plus1, "    Next    "}}));
    verticalLayout->addWidget(NewRow(this, {{&M2, "-2x"},
                                            {&M1, "-1x"},
                                            {&M0, "-0.5x"},
                                            {&OM, "||"},
                                            {&P0, "+0.5x"},
                                            {&P1, "+1x"},
                                            {&P2, "+2x"}}));
    OM->setEnabled(false);
    verticalLayout->addWidget(NewRow(this, {{&ActualSize, "1:1"}, {&SaveButton, "Save PNG..."}}));
    ActualSize->setObjectName(QStringLiteral("ActualSize"));
    ActualSize->setCheckable(true);
    ActualSize->setToolTip(QStringLiteral("Shows the picture pixel for pixel"));
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    SaveButton->setToolTip(QStringLiteral("Saves the shown view of this frame as a PNG (Ctrl+S)"));
    FieldLabel = new QLabel(this);
    FieldLabel->setObjectName(QStringLiteral("FieldLabel"));
    FieldLabel->hide();
    WrapInColumn(FieldLabel);
    verticalLayout->addWidget(FieldLabel);
    PixelLabel = new QLabel(this);
    PixelLabel->setObjectName(QStringLiteral("PixelLabel"));
    PixelLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    WrapInColumn(PixelLabel);
    verticalLayout->addWidget(PixelLabel);

    ValuesGrid = new QGridLayout;
    ValuesGrid->setHorizontalSpacing(6);
    ValuesGrid->setVerticalSpacing(0);
    for (int S = 0; S < SeriesCount; ++S) {
        ValueLabels[S] = new QLabel(StatValueText(S, nullptr, 0), this);
        ValueLabels[S]->setVisible(!IsExtraSeries(S));
    }
    verticalLayout->addLayout(ValuesGrid);
    // A file without measures says so once rather than on each of their labels.
    NoMeasuresLabel = new QLabel(QStringLiteral("Measures: not measured"), this);
    NoMeasuresLabel->setObjectName(QStringLiteral("NoMeasuresLabel"));
    WrapInColumn(NoMeasuresLabel);
    verticalLayout->addWidget(NoMeasuresLabel);
    verticalLayout->addStretch(1);

    connect(FiltersList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PerPicture::on_FiltersList_currentIndexChanged);
    connect(ActualSize, &QToolButton::toggled, this, &PerPicture::SetActualSize);
    connect(SaveButton, &QToolButton::clicked, this, &PerPicture::on_SaveButton_clicked);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this,
            &PerPicture::on_SaveButton_clicked);
    FitSide();
    FitPicture();
}

PerPicture::~PerPicture()
{
    // Views never opened still hold null, which delete accepts. Record is left alone, as it
    // belongs to someone else.
    for (ffmpeg_Pictures*& P : Pictures) {
        delete P;
        P = nullptr;
    }
}

void PerPicture::ShowPicture(int Frame, double** Values, const QString& FileName_,
                             FileRecord* Record_)
{
    if (!isVisible() || Frame == ShownFrame)
        return;
    ShownFrame = Frame;
    if (Record_)
        Record = Record_;
    FileName = FileName_;
    if (Values) {
        const ffmpeg_Stats* Stats = Record_ ? Record_->Stats : nullptr;
        const bool Measured = Stats && Stats->MeasuresCount > 0;
        for (int S = 0; S < SeriesCount; ++S) {
            ValueLabels[S]->setText(StatValueText(S, Stats, Frame));
            if (IsExtraSeries(S))
                ValueLabels[S]->setVisible(Measured);
        }
        NoMeasuresLabel->setVisible(!Measured);
        FitSide();  // the measures shown or hidden change the column's width
    }
    if (ViewIndex < 0 || ViewIndex >= ViewCount)
        return;
    if (!Pictures[ViewIndex]) {
        Pictures[ViewIndex] = new ffmpeg_Pictures;
        Pictures[ViewIndex]->OwnSize = true;
        Pictures[ViewIndex]->KeepSource = true;
        Pictures[ViewIndex]->Setup(FileName, ViewFilters[ViewIndex], Record);
    }
    Whole = Pictures[ViewIndex]->GetPicture(Frame);
    const int First = FirstField(Frame);
    ShownField = Frame == EnterAtLast ? 1 - First : First;
    EnterAtLast = -1;
    ShowField();
    PixelLabel->clear();
    setWindowTitle(QStringLiteral("Ferrite - Frame ") + QString::number(Frame) +
                   QStringLiteral(" - ") + FileName);
}

void PerPicture::on_FiltersList_currentIndexChanged(int index)
{
    if (index == ViewIndex)
        return;
    ViewIndex = index;
    const int Frame = ShownFrame;
    // ShowPicture ignores a frame equal to ShownFrame, so the number is cleared to force a redraw
    // through the new view. If no frame was shown yet, Frame is -1 as well and the call returns at
    // once, leaving the logo. Null Values keeps the labels, which do not depend on the view.
    ShownFrame = -1;
    ShowPicture(Frame, nullptr, FileName, Record);
}

FieldSplit PerPicture::ShownSplit() const
{
    return ViewIndex >= 0 && ViewIndex < ViewCount ? ViewFieldSplits[ViewIndex] : FieldSplit::None;
}

int PerPicture::FirstField(int Frame) const
{
    const ffmpeg_Pictures* P = ShownPictures();
    const ffmpeg_FrameEngine* Engine = P ? P->Engine.get() : nullptr;
    if (Engine && P->PixmapFrame == Frame && Engine->PictureBottomFirst)
        return 1;
    const ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    const bool Measured =
        Stats && Frame >= 0 && uint32_t(Frame) < Stats->ShownCount(ExtraSeries(Extra_FORDER));
    return Measured && Stats->y[ExtraSeries(Extra_FORDER)][Frame] == Field_BottomFirst ? 1 : 0;
}

int PerPicture::ShownFieldIndex() const
{
    return ShownField == FirstField(ShownFrame) ? 0 : 1;
}

void PerPicture::ShowField()
{
    const FieldSplit Split = ShownSplit();
    const ffmpeg_Pictures* P = ShownPictures();
    // The logo, or the last picture of another frame, is not split.
    const bool OneField = Split != FieldSplit::None && P && P->PixmapFrame == ShownFrame &&
                          !Whole.isNull() && ShownFrame >= 0;
    FieldLabel->setVisible(OneField);
    if (!OneField) {
        Shown = Whole;
        FitPicture();
        return;
    }
    const int W = Whole.width();
    const int H = Whole.height();
    Shown = Split == FieldSplit::SideBySide ? Whole.copy(ShownField * (W / 2), 0, W / 2, H)
                                            : Whole.copy(0, ShownField * (H / 2), W, H / 2);
    FieldLabel->setText(QStringLiteral("field %1 of frame %2 (%3)")
                            .arg(ShownFieldIndex() + 1)
                            .arg(ShownFrame)
                            .arg(ShownField ? QStringLiteral("bottom") : QStringLiteral("top")));
    FitPicture();
}

bool PerPicture::StepField(int Direction)
{
    if (ShownSplit() == FieldSplit::None || ShownFrame < 0 || !FieldLabel->isVisibleTo(this))
        return false;
    const int Index = ShownFieldIndex() + (Direction > 0 ? 1 : -1);
    if (Index < 0 || Index > 1) {
        EnterAtLast = Direction < 0 ? ShownFrame - 1 : -1;
        return false;
    }
    ShownField = 1 - ShownField;
    ShowField();
    PixelLabel->clear();
    return true;
}

const ffmpeg_Pictures* PerPicture::ShownPictures() const
{
    // Null both for an index out of range (the combo box reports -1 for no selection) and for a
    // view not opened yet, so callers must test the result.
    return ViewIndex >= 0 && ViewIndex < ViewCount ? Pictures[ViewIndex] : nullptr;
}

double PerPicture::DisplayAspect() const
{
    const ffmpeg_Pictures* P = ShownPictures();
    const ffmpeg_FrameEngine* Engine = P ? P->Engine.get() : nullptr;
    // The engine's size is that of the picture last delivered, which is the one shown.
    if (Engine && P->PixmapFrame >= 0 && Engine->PictureWidth > 0 && Engine->PictureHeight > 0) {
        const double Aspect =
            Engine->PictureWidth * Engine->PictureSampleAspect / Engine->PictureHeight;
        // A field's picture is seen at its frame's shape, a field's graph at its own.
        if (!FieldLabel->isVisibleTo(this))
            return Aspect;
        const FieldSplit Split = ShownSplit();
        return Split == FieldSplit::SideBySide      ? Aspect / 2
               : Split == FieldSplit::StackedGraphs ? Aspect * 2
                                                    : Aspect;
    }
    return Shown.height() > 0 ? double(Shown.width()) / Shown.height() : 1;
}

void PerPicture::SetActualSize(bool On)
{
    // The button's checked state is the only record of the mode. Changing it emits toggled, which
    // calls this method again with the states now equal, so the redraw happens once and the
    // recursion ends.
    if (ActualSize->isChecked() != On)
        ActualSize->setChecked(On);  // comes back here through toggled
    else
        FitPicture();
}

void PerPicture::FitPicture()
{
    // Drawn at the screen's device pixels: at 1:1 one source pixel is one device pixel, fitted
    // the scaling is not blurred by the screen's own.
    const qreal Ratio = devicePixelRatioF();
    if (ActualSize->isChecked()) {
        PictureArea->setWidgetResizable(false);
        QPixmap OneToOne = Shown;
        OneToOne.setDevicePixelRatio(Ratio);
        Picture->setPixmap(OneToOne);
        Picture->resize((QSizeF(Shown.size()) / Ratio).toSize());
        return;
    }
    PictureArea->setWidgetResizable(true);
    const QSize Size = Fitted(PictureArea->viewport()->size() * Ratio, DisplayAspect());
    QPixmap Scaled = Shown.isNull() ? Shown : ScaledTo(Shown, Size);
    Scaled.setDevicePixelRatio(Ratio);
    Picture->setPixmap(Scaled);
}

void PerPicture::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    FitSide();
    FitPicture();
}

int PerPicture::LayOutSide(int Columns, int PointSize)
{
    if (Columns != ValueColumns) {
        ValueColumns = Columns;
        // The 24 down the columns, the measures in rows below them.
        const int Rows = (StatCount + Columns - 1) / Columns;
        for (int S = 0; S < SeriesCount; ++S) {
            ValuesGrid->removeWidget(ValueLabels[S]);
            if (IsExtraSeries(S))
                ValuesGrid->addWidget(ValueLabels[S], Rows + (S - StatCount) / Columns,
                                      (S - StatCount) % Columns);
            else
                ValuesGrid->addWidget(ValueLabels[S], S % Rows, S / Rows);
        }
    }
    if (PointSize != SidePointSize) {
        SidePointSize = PointSize;
        QFont Font = font();
        Font.setPointSize(PointSize);
        Side->setFont(Font);
        // The buttons are at 8 pt already; smaller only when the column is.
        Font.setPointSize(std::min(8, PointSize));
        for (QToolButton* Button : Side->findChildren<QToolButton*>())
            Button->setFont(Font);
        // Room for a usual value, so that the columns keep their width from frame to frame.
        const QFontMetrics Metrics(Side->font());
        for (int S = 0; S < SeriesCount; ++S)
            ValueLabels[S]->setMinimumWidth(Metrics.horizontalAdvance(
                QLatin1String(SeriesName(S)) + QStringLiteral("= -000.000")));
    }
    verticalLayout->invalidate();
    return verticalLayout->sizeHint().width() +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, SideArea);
}

void PerPicture::FitSide()
{
    // The window can be made as narrow as the smallest layout allows.
    SideArea->setMinimumWidth(LayOutSide(2, LeastPointSize));
    const int Budget = int(width() * SideShare);
    const int Base = std::max(LeastPointSize, font().pointSize());
    for (int Size = Base; Size >= LeastPointSize; --Size)
        for (int Columns : {4, 3})
            if (LayOutSide(Columns, Size) <= Budget) {
                SideArea->setMaximumWidth(LayOutSide(Columns, Size));
                return;
            }
    SideArea->setMaximumWidth(LayOutSide(2, LeastPointSize));
}

bool PerPicture::PicturePixelAt(const QPoint& Point, QPoint& Pixel) const
{
    const QPixmap Drawn = Picture->pixmap(Qt::ReturnByValue);
    if (Drawn.isNull() || Shown.isNull())
        return false;
    // Where QLabel draws a centred pixmap, in logical pixels.
    const QSizeF Logical = QSizeF(Drawn.size()) / Drawn.devicePixelRatioF();
    const QRect Area = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, Logical.toSize(),
                                           Picture->contentsRect());
    if (!Area.contains(Point))
        return false;
    const double X = double(Point.x() - Area.x()) * Shown.width() / Logical.width();
    const double Y = double(Point.y() - Area.y()) * Shown.height() / Logical.height();
    Pixel = QPoint(std::min(int(X), Shown.width() - 1), std::min(int(Y), Shown.height() - 1));
    return true;
}

QString PerPicture::PixelText(const QPoint& Pixel) const
{
    const ffmpeg_Pictures* P = ShownPictures();
    const ffmpeg_FrameEngine* Engine = P ? P->Engine.get() : nullptr;
    // A frame that gave no picture shows the last one that did: its samples are not this
    // frame's.
    if (!Engine || P->PixmapFrame < 0 || P->PixmapFrame != ShownFrame)
        return QStringLiteral("No picture of this frame");
    // The pixel position is used unchanged to look up the source, so the view must keep pixels in
    // place and the picture must have the source's exact size.
    if (!KeepsSourceGeometry(ViewIndex) || Engine->PictureWidth != Engine->SourceWidth() ||
        Engine->PictureHeight != Engine->SourceHeight())
        return QStringLiteral("Pixel values: in the Normal view");
    ffmpeg_FrameEngine::Sample Sample;
    if (!Engine->SourceSample(Pixel.x(), Pixel.y(), Sample))
        return QStringLiteral("Pixel values: not readable in this format");
    static const char* const Yuv[] = {"Y", "U", "V"};
    static const char* const Rgb[] = {"R", "G", "B"};
    QString Text = QStringLiteral("x %1 y %2:").arg(Pixel.x()).arg(Pixel.y());
    // The name tables hold three entries, so Count must not exceed three. A 10-bit YUV pixel reads
    // like "x 10 y 20: Y 64 U 512 V 512 (10-bit)".
    for (int C = 0; C < Sample.Count; ++C)
        Text += QStringLiteral(" %1 %2")
                    .arg(QLatin1String(Sample.Rgb ? Rgb[C] : Yuv[C]))
                    .arg(Sample.Values[C]);
    return Text + QStringLiteral(" (%1-bit)").arg(Sample.Depth);
}

bool PerPicture::eventFilter(QObject* Watched, QEvent* Event)
{
    // While the list of views is open, the keys it moves by are its own: the window's
    // frame keys (Home, End, the arrows, Space) do not reach the video.
    if (FiltersList && Watched == FiltersList->view() &&
        Event->type() == QEvent::ShortcutOverride) {
        static const int ListKeys[] = {Qt::Key_Home, Qt::Key_End,    Qt::Key_Up,
                                       Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                                       Qt::Key_Left, Qt::Key_Right,  Qt::Key_Space};
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (std::find(std::begin(ListKeys), std::end(ListKeys), Key) != std::end(ListKeys))
            Event->accept();
    }
    if (Watched == PictureArea->viewport() && Event->type() == QEvent::Resize &&
        !ActualSize->isChecked())
        FitPicture();
    if (Watched == Picture) {
        if (Event->type() == QEvent::MouseMove) {
            QPoint Pixel;
            const auto* Mouse = static_cast<QMouseEvent*>(Event);
            PixelLabel->setText(PicturePixelAt(Mouse->pos(), Pixel) ? PixelText(Pixel) : QString());
        } else if (Event->type() == QEvent::Leave) {
            PixelLabel->clear();
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

bool PerPicture::SavePicture(const QString& Name, QString* Error)
{
    const ffmpeg_Pictures* P = ShownPictures();
    // Refuses a picture left over from another frame, which would be saved under the wrong number.
    // The test for a negative ShownFrame keeps two "no frame" values from passing as a match.
    if (!P || ShownFrame < 0 || P->PixmapFrame != ShownFrame) {
        if (Error)
            *Error = QStringLiteral("No picture of this frame is shown.");
        return false;
    }
    // Writes Shown, not the label's pixmap, so the window's size and the 1:1 mode have no effect
    // on the file.
    if (!Shown.save(Name, "PNG")) {
        if (Error)
            *Error = QStringLiteral("Cannot write ") + Name;
        return false;
    }
    return true;
}

void PerPicture::on_SaveButton_clicked()
{
    // For clip.mkv at frame 12 the suggestion is clip.mkv.frame12.png. The number is put into the
    // literal alone, so a percent sign in the file name is left as it is.
    const QString Name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save picture"),
        FileName + QStringLiteral(".frame%1.png").arg(ShownFrame), QStringLiteral("PNG (*.png)"),
        nullptr, QFileDialog::DontUseNativeDialog);
    if (Name.isEmpty())
        return;
    QString Error;
    if (!SavePicture(Name, &Error))
        QMessageBox::warning(this, QStringLiteral("Save picture"), Error);
}

void PerPicture::PlaceAvoiding(const QRect& Avoid)
{
    // The centre may lie on no screen, for instance when the button is partly dragged off; the
    // primary screen is used then.
    const QScreen* Screen = QGuiApplication::screenAt(Avoid.center());
    if (!Screen)
        Screen = QGuiApplication::primaryScreen();
    if (!Screen)
        return;
    const QRect Free = Screen->availableGeometry();
    // The window manager's frame around the window, known once it has been shown.
    const QSize Margins = frameGeometry().size() - size();
    // Sizes from here on include the window frame, so they compare directly with the screen's free
    // sides. On a 1920 x 1080 area with a least width of 700, the wanted size is 1340 x 720: 700 +
    // 640 is more than two thirds of 1920.
    const QSize Least = minimumSizeHint().expandedTo(minimumSize()) + Margins;
    // Two thirds of the screen each way, and a picture at least a third of its width wide
    // beside the values.
    const QSize Wanted = QSize(std::max(Free.width() * 2 / 3, Least.width() + Free.width() / 3),
                               Free.height() * 2 / 3)
                             .expandedTo(Least);
    // The order is the order of preference, and the code below compares Chosen with entries 0, 1
    // and 3, so it cannot be changed alone. QRect's right() and bottom() are the last pixel
    // inside: with Avoid ending at 999 and the screen at 1919, the right side starts at 1000 and
    // is 920 wide.
    const QRect Sides[] = {
        QRect(Free.left(), Free.top(), Free.width(), Avoid.top() - Free.top()),
        QRect(Avoid.right() + 1, Free.top(), Free.right() - Avoid.right(), Free.height()),
        QRect(Free.left(), Avoid.bottom() + 1, Free.width(), Free.bottom() - Avoid.bottom()),
        QRect(Free.left(), Free.top(), Avoid.left() - Free.left(), Free.height()),
    };
    const QRect* Chosen = nullptr;
    for (const QRect& Side : Sides)
        if (Side.width() >= Wanted.width() && Side.height() >= Wanted.height()) {
            Chosen = &Side;
            break;
        }
    QSize Size = Wanted;
    if (!Chosen) {
        for (const QRect& Side : Sides)
            if (Side.isValid() && (!Chosen || qint64(Side.width()) * Side.height() >
                                                  qint64(Chosen->width()) * Chosen->height()))
                Chosen = &Side;
        // No side has any room, so the window stays where it is.
        if (!Chosen)
            return;
        // After this the size fits the chosen side on both paths, which std::clamp below relies
        // on: its lower limit must not exceed its upper one.
        Size = Size.boundedTo(Chosen->size());
    }
    // Next to the button along the side, as near to it as the side allows.
    const int X = std::clamp(Avoid.center().x() - Size.width() / 2, Chosen->left(),
                             Chosen->right() + 1 - Size.width());
    // Above, the window's bottom edge meets the button's top: a side ending at 999 and a height of
    // 720 give Y 280. Below, the centred position is higher than the side's top, so the clamp puts
    // the window right under the button.
    const int Y = Chosen == &Sides[0]
                      ? Chosen->bottom() + 1 - Size.height()
                      : std::clamp(Avoid.center().y() - Size.height() / 2, Chosen->top(),
                                   Chosen->bottom() + 1 - Size.height());
    const QPoint Corner(Chosen == &Sides[1]   ? Chosen->left()
                        : Chosen == &Sides[3] ? Chosen->right() + 1 - Size.width()
                                              : X,
                        Y);
    // resize takes the size without the frame, so the margins added above come off again.
    resize(Size - Margins);
    move(Corner + (pos() - frameGeometry().topLeft()));
}
