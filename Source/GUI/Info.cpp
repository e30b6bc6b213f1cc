#include "Info.h"

#include "FileRecord.h"
#include "ValueText.h"

#include <QGridLayout>
#include <QLabel>

namespace {

// Labels per row: Y, U and V levels, the differences, then TOUT VREP BRNG HEAD.
constexpr int RowSizes[] = {5, 5, 5, 5, 4};

}  // namespace

Info::Info(QWidget* Parent, FileRecord* Record_) : QWidget(Parent), Record(Record_)
{
    auto* Layout = new QGridLayout;
    Layout->setHorizontalSpacing(0);
    Layout->setVerticalSpacing(0);
    Layout->setContentsMargins(0, 0, 0, 0);
    int Stat = 0;
    for (int Row = 0; Row < int(std::size(RowSizes)); ++Row) {
        for (int Column = 0; Column < RowSizes[Row]; ++Column, ++Stat) {
            ValueLabels[Stat] = new QLabel(StatValueText(Stat, nullptr, 0), this);
            Layout->addWidget(ValueLabels[Stat], Row, Column);
        }
    }
    setLayout(Layout);
}

void Info::Update()
{
    const ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    for (int S = 0; S < StatCount; ++S)
        ValueLabels[S]->setText(StatValueText(S, Stats, Position));
}
