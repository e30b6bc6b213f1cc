#include "Preview.h"

#include "FileRecord.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Thumbnails.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

Preview::Preview(QWidget* Parent, FileRecord* Record_) : QWidget(Parent), Record(Record_)
{
    auto* Layout = new QHBoxLayout;
    Layout->setSpacing(1);
    Layout->setContentsMargins(1, 0, 1, 0);
    for (int I = 0; I < SlotCount; ++I) {
        if (I == MiddleSlot) {
            Labels_Middle = new QToolButton(this);
            connect(Labels_Middle, &QToolButton::clicked, this,
                    &Preview::on_Labels_Middle_clicked);
            Labels_Middle->setIconSize(QSize(72, 72));
            Labels_Middle->setMinimumHeight(84);
            Labels_Middle->setMinimumWidth(84);
            Placeholder = QPixmap(QStringLiteral(":/icon/logo.jpg"))
                              .scaled(72, 72, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            Labels_Middle->setIcon(QIcon(Placeholder));
            Layout->addWidget(Labels_Middle);
            continue;
        }
        QLabel* Slot = new QLabel(this);
        Slot->setMinimumHeight(72);
        QPalette Palette = Slot->palette();
        Palette.setColor(QPalette::Window, QColor(128, 128, 128));
        Slot->setPalette(Palette);
        Slot->setAutoFillBackground(true);
        Slot->setAlignment(Qt::AlignCenter);
        Labels[I] = Slot;
        Layout->addWidget(Slot);
    }
    setLayout(Layout);
}

void Preview::Update()
{
    if (FrameCount == 0 && Record && Record->BasicInfo)
        FrameCount = int(std::min<uint32_t>(Record->BasicInfo->FrameCount, INT32_MAX));
    if (FrameCount == 0)
        return;
    if (Position >= FrameCount)
        Position = FrameCount - 1;
    if (Position < 0)
        Position = 0;
    // A statistics file shown on its own has no thumbnails: every slot shows the logo.
    ffmpeg_Thumbnails* Thumbnails = Record ? Record->Thumbnails : nullptr;
    auto Thumbnail = [&](int Frame, int Slot) -> QPixmap {
        return Thumbnails ? Thumbnails->GetThumbnail(uint32_t(Frame), Slot) : Placeholder;
    };
    for (int I = 0; I < SlotCount; ++I) {
        const int Frame = Position + I - MiddleSlot;
        if (I == MiddleSlot) {
            QIcon Icon;
            Icon.addPixmap(Thumbnail(Frame, I), QIcon::Normal, QIcon::Off);
            Labels_Middle->setIcon(Icon);
        } else if (Frame < 0 || Frame >= FrameCount) {
            Labels[I]->setPixmap(QPixmap());
        } else {
            Labels[I]->setPixmap(Thumbnail(Frame, I));
        }
    }
}

void Preview::on_Labels_Middle_clicked(bool)
{
    // Opens and closes the frame viewer once the viewer exists.
}
