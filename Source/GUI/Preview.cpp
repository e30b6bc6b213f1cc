/*
 * Draws the frames around Position into a row of slots and passes the middle frame to a separate
 * viewer. Update is the entry point: it clamps Position, lets UpdateSlots redraw the stale slots,
 * and runs ArrivalTimer for as long as a slot waits for a thumbnail. The timer repeats UpdateSlots
 * alone, so an arriving thumbnail does not disturb the viewer. SlotFrame, SlotHasThumbnail and
 * SlotSource record what is on screen and decide what can be skipped. A click on the middle button
 * opens or closes the viewer, whose buttons are wired to the playback control.
 */
#include "Preview.h"

#include "Control.h"
#include "FileRecord.h"
#include "PerPicture.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"
#include "ffmpeg_Thumbnails.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// A slot: its pixmap, kept whole, is drawn scaled down to fit the slot, centred, with its
// own aspect ratio.
class ThumbnailLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter Painter(this);
        const QPixmap Pixmap = pixmap(Qt::ReturnByValue);
        if (Pixmap.isNull())
            return;
        // A 72x36 pixmap in a 100x24 slot is drawn at 48x24. In a 100x72 slot it would grow to
        // 100x50, and boundedTo holds it at its own 72x36.
        const QSize Size =
            Pixmap.size().scaled(size(), Qt::KeepAspectRatio).boundedTo(Pixmap.size());
        const QRect Area = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, Size, rect());
        Painter.setRenderHint(QPainter::SmoothPixmapTransform);
        Painter.drawPixmap(Area, Pixmap);
    }
};

constexpr int ThumbnailMost = 72;   // pixels: the thumbnails' own size
constexpr int ThumbnailLeast = 24;  // pixels

}  // namespace

Preview::Preview(QWidget* Parent, FileRecord* Record_) : QWidget(Parent), Record(Record_)
{
    auto* Layout = new QHBoxLayout;
    Layout->setSpacing(1);
    Layout->setContentsMargins(1, 0, 1, 0);
    for (int I = 0; I < SlotCount; ++I) {
        // The button takes this place in the layout, so Labels[MiddleSlot] stays null and loops
        // over Labels must test for it.
        if (I == MiddleSlot) {
            Labels_Middle = new QToolButton(this);
            connect(Labels_Middle, &QToolButton::clicked, this, &Preview::on_Labels_Middle_clicked);
            Labels_Middle->setIconSize(QSize(72, 72));
            Labels_Middle->setMinimumHeight(84);
            Labels_Middle->setMinimumWidth(84);
            Placeholder = QPixmap(QStringLiteral(":/icon/logo.jpg"))
                              .scaled(72, 72, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            Labels_Middle->setIcon(QIcon(Placeholder));
            Layout->addWidget(Labels_Middle);
            continue;
        }
        QLabel* Slot = new ThumbnailLabel(this);
        Slot->setMinimumHeight(72);
        Slot->setMinimumWidth(1);
        // With the width ignored, the side slots share whatever room the window leaves, and their
        // pixmaps cannot force it wider.
        Slot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QPalette Palette = Slot->palette();
        Palette.setColor(QPalette::Window, QColor(128, 128, 128));
        Slot->setPalette(Palette);
        Slot->setAutoFillBackground(true);
        Slot->setAlignment(Qt::AlignCenter);
        Labels[I] = Slot;
        Layout->addWidget(Slot);
    }
    setLayout(Layout);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    std::fill(std::begin(SlotFrame), std::end(SlotFrame), -1);
    ArrivalTimer = new QTimer(this);
    ArrivalTimer->setInterval(ArrivalInterval);
    connect(ArrivalTimer, &QTimer::timeout, this, &Preview::LookForArrivals);
}

namespace {

// The worker has stored Frame's thumbnail (GUI thread; the pointer is published with release).
bool HasThumbnail(const ffmpeg_Thumbnails* Thumbnails, int Frame)
{
    // The sign test must precede the cast, which would turn -1 into a huge index. The acquire load
    // makes the worker's writes behind the pointer visible here.
    return Thumbnails && Thumbnails->JpegTable && Frame >= 0 &&
           uint32_t(Frame) < Thumbnails->FrameCount &&
           Thumbnails->JpegTable[Frame].load(std::memory_order_acquire);
}

// The worker may still store thumbnails.
bool StillMaking(const ffmpeg_Thumbnails* Thumbnails)
{
    return Thumbnails && Thumbnails->Thread &&
           !Thumbnails->Thread->Ended.load(std::memory_order_acquire) &&
           Thumbnails->CreatedCount.load(std::memory_order_acquire) < Thumbnails->FrameCount;
}

}  // namespace

void Preview::Update()
{
    // The count is taken over only while it is still 0, and capped because frames are held as int
    // here.
    if (FrameCount == 0 && Record && Record->BasicInfo)
        FrameCount = int(std::min<uint32_t>(Record->BasicInfo->FrameCount, INT32_MAX));
    if (FrameCount == 0)
        return;
    if (Position >= FrameCount)
        Position = FrameCount - 1;
    if (Position < 0)
        Position = 0;
    // Starting a running timer restarts its interval, which loses nothing, as UpdateSlots has just
    // looked.
    if (UpdateSlots())
        ArrivalTimer->start();
    else
        ArrivalTimer->stop();
    ShowInViewer();
}

bool Preview::UpdateSlots()
{
    // A statistics file shown on its own has no thumbnails: every slot shows the logo.
    ffmpeg_Thumbnails* Thumbnails = Record ? Record->Thumbnails : nullptr;
    // Without this, frame 5 of another file would pass for the frame 5 already drawn.
    if (SlotSource != Thumbnails) {
        SlotSource = Thumbnails;
        std::fill(std::begin(SlotFrame), std::end(SlotFrame), -1);
    }
    const bool Making = StillMaking(Thumbnails);
    bool Waiting = false;
    for (int I = 0; I < SlotCount; ++I) {
        // With Position 2, slots 0 and 1 come to -2 and -1 and turn blank, slot 4 shows frame 2
        // and slot 8 frame 6.
        int Frame = Position + I - MiddleSlot;
        if (Frame < 0 || Frame >= FrameCount)
            Frame = -1;
        // A slot is drawn anew for another frame, or when its thumbnail has come since.
        const bool Has = HasThumbnail(Thumbnails, Frame);
        // Counted before the skip below, so that a slot already showing its placeholder keeps the
        // timer running.
        Waiting = Waiting || (Frame >= 0 && !Has && Making);
        // Blank slots are never skipped, because -1 also stands for a slot not drawn yet.
        if (Frame == SlotFrame[I] && (SlotHasThumbnail[I] || !Has) && Frame >= 0)
            continue;
        SlotFrame[I] = Frame;
        // Has was read before the picture is fetched, so a thumbnail stored in between costs one
        // more redraw instead of being missed.
        SlotHasThumbnail[I] = Has;
        QPixmap Pixmap;
        if (Frame >= 0)
            Pixmap = Thumbnails ? Thumbnails->GetThumbnail(uint32_t(Frame), I) : Placeholder;
        if (I == MiddleSlot) {
            // The middle slot is never blank: the position is clamped to the frames.
            QIcon Icon;
            Icon.addPixmap(Pixmap, QIcon::Normal, QIcon::Off);
            Labels_Middle->setIcon(Icon);
        } else {
            Labels[I]->setPixmap(Pixmap);
        }
    }
    return Waiting;
}

void Preview::LookForArrivals()
{
    if (FrameCount == 0 || !UpdateSlots())
        ArrivalTimer->stop();
}

void Preview::FitHeight(int WindowHeight)
{
    // A window 600 pixels high gives 50; 1080 would give 90 and is held at 72, 240 would give 20
    // and is raised to 24.
    const int Side = std::clamp(WindowHeight / 12, ThumbnailLeast, ThumbnailMost);
    for (QLabel* Slot : Labels)
        if (Slot)
            Slot->setFixedHeight(Side);
    Labels_Middle->setIconSize(QSize(Side, Side));
    // The margin of 12 around the icon matches the constructor's 84 for a 72 pixel icon.
    Labels_Middle->setMinimumSize(Side + 12, Side + 12);
    Labels_Middle->setMaximumHeight(Side + 12);
}

void Preview::PlaceViewer()
{
    const QRect Button(Labels_Middle->mapToGlobal(QPoint(0, 0)), Labels_Middle->size());
    FrameViewer->PlaceAvoiding(Button);
}

void Preview::ShowInViewer()
{
    if (!FrameViewer || !Record)
        return;
    FrameViewer->ShowPicture(Position, Record->Stats ? Record->Stats->y : nullptr, Record->FileName,
                             Record);
}

void Preview::on_Labels_Middle_clicked(bool)
{
    // The button toggles: a visible viewer is closed and nothing more happens, while a hidden one
    // is deleted and a new one opened below.
    if (FrameViewer) {
        // A viewer closed with its window's button is only hidden: it is replaced.
        const bool WasVisible = FrameViewer->isVisible();
        delete FrameViewer;
        FrameViewer = nullptr;
        if (WasVisible)
            return;
    }
    FrameViewer = new PerPicture(this);
    PlaceViewer();
    FrameViewer->show();
    PlaceViewer();  // again, now that the window manager's frame is known
    ShowInViewer();
    if (!ControlPanel)
        return;
    // These connections end with the viewer they belong to, so each new viewer has to be wired
    // again.
    const std::pair<QToolButton*, void (Control::*)(bool)> Wiring[] = {
        {FrameViewer->M2, &Control::on_M2_clicked}, {FrameViewer->M1, &Control::on_M1_clicked},
        {FrameViewer->M0, &Control::on_M0_clicked}, {FrameViewer->OM, &Control::on_OM_clicked},
        {FrameViewer->P0, &Control::on_P0_clicked}, {FrameViewer->P1, &Control::on_P1_clicked},
        {FrameViewer->P2, &Control::on_P2_clicked},
    };
    for (const auto& [Button, Slot] : Wiring)
        connect(Button, &QToolButton::clicked, ControlPanel, Slot);
    // Its steps go field by field in the views of one field.
    connect(FrameViewer->Minus1, &QToolButton::clicked, this, [this] { StepFromViewer(-1); });
    connect(FrameViewer->Plus1, &QToolButton::clicked, this, [this] { StepFromViewer(1); });
}

void Preview::StepFromViewer(int Direction)
{
    // A true result from StepField means the step stayed within the frame, so the playback control
    // must not move as well.
    if (!ControlPanel || (FrameViewer && FrameViewer->StepField(Direction)))
        return;
    if (Direction < 0)
        ControlPanel->on_Minus1_clicked();
    else
        ControlPanel->on_Plus1_clicked();
}
