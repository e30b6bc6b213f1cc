#include "Info.h"

#include "FileRecord.h"
#include "FlowLayout.h"
#include "ValueText.h"

#include <QLabel>

Info::Info(QWidget* Parent, FileRecord* Record_) : QWidget(Parent), Record(Record_)
{
    // As many labels on a row as the width takes, in statistic order, in cells of one width
    // wide enough for the longest value: a wide window shows the values in two rows.
    auto* Layout = new FlowLayout(nullptr, true);
    Layout->setSpacing(2);
    for (int Stat = 0; Stat < StatCount; ++Stat) {
        ValueLabels[Stat] = new QLabel(StatValueText(Stat, nullptr, 0), this);
        // Cells as wide as a value of ten characters, so that they keep their width as the
        // values come and go.
        ValueLabels[Stat]->setMinimumWidth(ValueLabels[Stat]->fontMetrics().horizontalAdvance(
            QStringLiteral("YDIF1= 0.00000000")));
        Layout->addWidget(ValueLabels[Stat]);
    }
    setLayout(Layout);
    QSizePolicy Policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    Policy.setHeightForWidth(true);
    setSizePolicy(Policy);
}

void Info::Update()
{
    const ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    for (int S = 0; S < StatCount; ++S)
        ValueLabels[S]->setText(StatValueText(S, Stats, Position));
}
