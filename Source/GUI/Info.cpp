#include "Info.h"

#include "FileRecord.h"
#include "FrameTime.h"
#include "ValueText.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Labels per group of the panel (its own grouping of the series, not the plot groups): Y, U
// and V levels, the differences, TOUT VREP BRNG HEAD, then the measures: saturation, hue with
// the gamut and the jitter, the field codes.
constexpr int RowSizes[] = {5, 5, 5, 5, 4, 5, 5, 2};
static_assert(
    [] {
        int Sum = 0;
        for (int Size : RowSizes)
            Sum += Size;
        return Sum == SeriesCount;
    }(),
    "every series has its label");
constexpr int LabelGroupCount = int(std::size(RowSizes));
constexpr int GroupWidth = 5;  // grid columns a group takes

}  // namespace

Info::Info(QWidget* Parent, FileRecord* Record_) : QWidget(Parent), Record(Record_)
{
    auto* Layout = new QGridLayout;
    Layout->setHorizontalSpacing(0);
    Layout->setVerticalSpacing(0);
    Layout->setContentsMargins(0, 0, 0, 0);
    setLayout(Layout);
    for (int Stat = 0; Stat < SeriesCount; ++Stat) {
        QLabel* Label = new QLabel(StatValueText(Stat, nullptr, 0), this);
        // A point smaller than the window's text: two groups fit side by side on a laptop's
        // width. Each label is as wide as the longest value of its kind, so that no value is
        // ever cut and the columns keep their width as the values change.
        QFont Font = Label->font();
        if (Font.pointSize() > 7)
            Font.setPointSize(Font.pointSize() - 1);
        Label->setFont(Font);
        Label->setMinimumWidth(
            Label->fontMetrics().horizontalAdvance(QLatin1String(SeriesName(Stat)) +
                                                   QLatin1String(LongestValueText(Stat))) +
            6);
        ValueLabels[Stat] = Label;
    }
    AudioLabel = new QLabel(this);
    AudioLabel->setObjectName(QStringLiteral("AudioValues"));
    AudioLabel->setFont(ValueLabels[0]->font());
    AudioLabel->setWordWrap(true);
    AudioLabel->hide();
    TimecodeLabel = new QLabel(this);
    TimecodeLabel->setObjectName(QStringLiteral("TimecodeValue"));
    TimecodeLabel->setFont(ValueLabels[0]->font());
    TimecodeLabel->hide();
    // The grid sets no least size for the panel: minimumSizeHint does.
    Layout->setSizeConstraint(QLayout::SetNoConstraint);
    Arrange(1, 0);
}

int Info::WidestLabel() const
{
    int Widest = 1;
    for (const std::vector<int>& Group : ShownGroups())
        for (int S : Group)
            Widest = std::max(Widest, ValueLabels[S]->minimumWidth());
    return Widest;
}

QSize Info::minimumSizeHint() const
{
    return QSize(WidestLabel(), layout()->minimumSize().height());
}

QSize Info::sizeHint() const
{
    return QSize(layout()->sizeHint().width(), layout()->minimumSize().height());
}

std::vector<std::vector<int>> Info::ShownGroups() const
{
    std::vector<std::vector<int>> Groups;
    int Stat = 0;
    for (int Group = 0; Group < LabelGroupCount; ++Group) {
        std::vector<int> Shown;
        for (int Place = 0; Place < RowSizes[Group]; ++Place, ++Stat)
            if (!IsExtraSeries(Stat) || MeasureShown[Stat - StatCount])
                Shown.push_back(Stat);
        if (!Shown.empty())
            Groups.push_back(std::move(Shown));
    }
    return Groups;
}

void Info::ShowMeasures(const std::array<bool, ExtraCount>& Shown)
{
    if (Shown == MeasureShown)
        return;
    MeasureShown = Shown;
    Arrange(GroupsPerRow, Columns);
    // The widths the arrangement needs have changed with the labels.
    QResizeEvent Event(size(), size());
    resizeEvent(&Event);
}

void Info::Arrange(int Groups, int Columns_)
{
    GroupsPerRow = Groups;
    Columns = Columns_;
    auto* Grid = static_cast<QGridLayout*>(layout());
    for (QLabel* Label : ValueLabels) {
        Grid->removeWidget(Label);
        Label->hide();
    }
    Grid->removeWidget(AudioLabel);
    Grid->removeWidget(TimecodeLabel);
    const std::vector<std::vector<int>> Shown = ShownGroups();
    int Index = 0;
    int Rows = 0;
    for (int Group = 0; Group < int(Shown.size()); ++Group) {
        for (int Place = 0; Place < int(Shown[Group].size()); ++Place, ++Index) {
            QLabel* Label = ValueLabels[Shown[Group][Place]];
            const int Row = Columns ? Index / Columns : Group / Groups;
            if (Columns)
                Grid->addWidget(Label, Row, Index % Columns);
            else
                Grid->addWidget(Label, Row, (Group % Groups) * GroupWidth + Place);
            Rows = std::max(Rows, Row + 1);
            Label->show();
        }
    }
    const int Span = Columns ? Columns : Groups * GroupWidth;
    Grid->addWidget(TimecodeLabel, Rows, 0, 1, Span);
    TimecodeLabel->setVisible(!TimecodeLabel->text().isEmpty());
    Grid->addWidget(AudioLabel, Rows + 1, 0, 1, Span);
    AudioLabel->setVisible(!AudioLabel->text().isEmpty());
    updateGeometry();
    emit Arranged();
}

int Info::RowWidth(const std::vector<std::vector<int>>& Shown, int Groups) const
{
    int Width = 0;
    for (int Column = 0; Column < Groups * GroupWidth; ++Column) {
        int ColumnWidth = 0;
        for (int Group = 0; Group < int(Shown.size()); ++Group) {
            const int Place = Column - (Group % Groups) * GroupWidth;
            if (Place >= 0 && Place < int(Shown[Group].size()))
                ColumnWidth =
                    std::max(ColumnWidth, ValueLabels[Shown[Group][Place]]->minimumWidth());
        }
        Width += ColumnWidth;
    }
    return Width;
}

void Info::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // The most groups on a row whose columns, each as wide as its widest label, fit.
    const std::vector<std::vector<int>> Shown = ShownGroups();
    const int Width = Event->size().width();
    int Groups = std::max(1, int(Shown.size()));
    while (Groups > 1 && RowWidth(Shown, Groups) > Width)
        --Groups;
    // Narrower than a group: as many labels on a row as fit.
    int Fitting = 0;
    if (Groups == 1 && RowWidth(Shown, 1) > Width)
        Fitting = std::max(1, Width / WidestLabel());
    if (Groups != GroupsPerRow || Fitting != Columns)
        Arrange(Groups, Fitting);
}

void Info::Update()
{
    const ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    for (int S = 0; S < SeriesCount; ++S)
        ValueLabels[S]->setText(StatValueText(S, Stats, Position));
    const QString Timecode = FrameTimecode(Record, Position);
    ShowLine(TimecodeLabel, Timecode.isEmpty() ? Timecode : tr("Timecode %1").arg(Timecode));
    ShowLine(AudioLabel, AudioFrameText(Stats, Position));
}

void Info::ShowLine(QLabel* Label, const QString& Text)
{
    Label->setText(Text);
    if (Label->isHidden() == !Text.isEmpty()) {  // the file's sound or timecode has come or gone
        Label->setVisible(!Text.isEmpty());
        updateGeometry();
        emit Arranged();
    }
}
