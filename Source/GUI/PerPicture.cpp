#include "PerPicture.h"

#include "FileRecord.h"
#include "ValueText.h"
#include "ViewFilters.h"
#include "ffmpeg_Pictures.h"
#include "ffmpeg_Stats.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A row of tool buttons in a widget of its own, spacing and margins 0.
QWidget* NewRow(QWidget* Parent, std::initializer_list<std::pair<QToolButton**, const char*>> Buttons)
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

}  // namespace

PerPicture::PerPicture(QWidget* Parent) : QDialog(Parent)
{
    resize(448, 366);
    horizontalLayout_2 = new QHBoxLayout(this);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout_2->addLayout(horizontalLayout);
    Picture = new QLabel(this);
    Picture->setObjectName(QStringLiteral("Picture"));
    Picture->setPixmap(QPixmap(QStringLiteral(":/icon/logo.jpg")));
    horizontalLayout->addWidget(Picture);
    verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    horizontalLayout->addLayout(verticalLayout);

    FiltersList = new QComboBox(this);
    FiltersList->setObjectName(QStringLiteral("FiltersList"));
    for (int V = 0; V < ViewCount; ++V)
        FiltersList->addItem(QString::fromUtf8(ViewNames[V]));
    verticalLayout->addWidget(FiltersList);
    verticalLayout->addWidget(NewRow(this, {{&Minus1, "Previous"}, {&Plus1, "    Next    "}}));
    verticalLayout->addWidget(NewRow(this, {{&M2, "-2x"}, {&M1, "-1x"}, {&M0, "-0.5x"},
                                            {&OM, "||"}, {&P0, "+0.5x"}, {&P1, "+1x"},
                                            {&P2, "+2x"}}));
    OM->setEnabled(false);
    for (int S = 0; S < StatCount; ++S) {
        ValueLabels[S] = new QLabel(StatValueText(S, nullptr, 0), this);
        verticalLayout->addWidget(ValueLabels[S]);
    }
    connect(FiltersList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PerPicture::on_FiltersList_currentIndexChanged);
}

PerPicture::~PerPicture()
{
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
        for (int S = 0; S < StatCount; ++S)
            ValueLabels[S]->setText(StatValueText(S, Stats, Frame));
    }
    if (ViewIndex < 0 || ViewIndex >= ViewCount)
        return;
    if (!Pictures[ViewIndex]) {
        Pictures[ViewIndex] = new ffmpeg_Pictures;
        Pictures[ViewIndex]->Setup(FileName, ViewFilters[ViewIndex], Record);
    }
    Picture->setPixmap(Pictures[ViewIndex]->GetPicture(Frame));
    setWindowTitle(QStringLiteral("Ferrite - Frame ") + QString::number(Frame) +
                   QStringLiteral(" - ") + FileName);
}

void PerPicture::on_FiltersList_currentIndexChanged(int index)
{
    if (index == ViewIndex)
        return;
    ViewIndex = index;
    const int Frame = ShownFrame;
    ShownFrame = -1;
    ShowPicture(Frame, nullptr, FileName, Record);
}
