#include "SuspectRunsPanel.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// A wide cell of each column: a sound run's kind and channels, a frame number of a two-hour
// tape, a time in hours, a peak of six digits.
const char* const WideCells[] = {"AUDIO-END A1/A2", "9999999",      "9999999",
                                 "00:00:00.000",    "00:00:00.000", "-0.000000"};

// A run's end: its time, and the tape's timecode beside it where there is one.
QString TimeCell(double Time, const std::string& Timecode)
{
    const QString Text = QString::fromStdString(TimeText(Time));
    return Timecode.empty() ? Text : Text + QStringLiteral("  ") + QString::fromStdString(Timecode);
}

}  // namespace

SuspectRunsPanel::SuspectRunsPanel(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("SuspectRunsPanel"));
    Table = new QTableWidget(0, int(std::size(WideCells)), this);
    Table->setObjectName(QStringLiteral("SuspectRunsTable"));
    Table->setHorizontalHeaderLabels(
        {tr("Kind"), tr("First"), tr("Last"), tr("From"), tr("To"), tr("Peak")});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Table->setToolTip(tr("The suspect runs that ferrite-measure reports for this file, by the "
                         "same rules; choose one to go to its worst frame."));
    Refusal = new QLabel(this);
    Refusal->setObjectName(QStringLiteral("SuspectRunsRefusal"));
    Refusal->setWordWrap(true);
    Refusal->hide();
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Refusal);
    Layout->addWidget(Table);

    auto Choose = [this](int Row) {
        if (Row >= 0 && size_t(Row) < Shown.size())
            emit FrameChosen(int(Shown[size_t(Row)].PeakFrame));
    };
    connect(Table, &QTableWidget::cellClicked, this, [Choose](int Row, int) { Choose(Row); });
    connect(Table, &QTableWidget::cellActivated, this, [Choose](int Row, int) { Choose(Row); });
}

void SuspectRunsPanel::SetRuns(const std::vector<SuspectRun>& Found, bool Complete,
                               const StartTimecode& Timecode)
{
    // The row chosen stays chosen when the same run is found again.
    const int Row = Table->currentRow();
    const bool Keep = Row >= 0 && size_t(Row) < Shown.size();
    const SuspectRun Chosen = Keep ? Shown[size_t(Row)] : SuspectRun();
    Shown = Found;
    AddTimecodes(Timecode, Shown);
    const std::vector<SuspectRun>& Runs = Shown;
    Table->setRowCount(int(Runs.size()));
    auto Number = [](long long N) {
        auto* Item = new QTableWidgetItem(QString::number(N));
        Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return Item;
    };
    for (size_t R = 0; R < Runs.size(); ++R) {
        const SuspectRun& Run = Runs[R];
        const int I = int(R);
        // The sound's runs name their channels beside the kind: "SILENCE A2".
        const std::string Kind = Run.Channels.empty() ? Run.Kind : Run.Kind + " " + Run.Channels;
        Table->setItem(I, 0, new QTableWidgetItem(QString::fromStdString(Kind)));
        Table->setItem(I, 1, Number(Run.First));
        Table->setItem(I, 2, Number(Run.Last));
        Table->setItem(I, 3, new QTableWidgetItem(TimeCell(Run.FirstTime, Run.FirstTimecode)));
        Table->setItem(I, 4, new QTableWidgetItem(TimeCell(Run.LastTime, Run.LastTimecode)));
        Table->setItem(I, 5, new QTableWidgetItem(QString::number(Run.Peak, 'g', 6)));
        if (Keep && Run.Kind == Chosen.Kind && Run.First == Chosen.First)
            Table->selectRow(I);
    }
    setToolTip(Complete ? QString() : tr("Measuring: the list grows as the records arrive."));
}

void SuspectRunsPanel::SetRefusal(const QString& Text)
{
    Refusal->setText(Text);
    Refusal->setVisible(!Text.isEmpty());
}

QSize SuspectRunsPanel::sizeHint() const
{
    // A cell's text has the focus frame's margin and one pixel on each side (as the item
    // delegate lays it out).
    const QFontMetrics Metrics(Table->font());
    const int Margin = 2 * (Table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 2;
    int Width = 2 * Table->frameWidth() + Table->verticalScrollBar()->sizeHint().width();
    for (int C = 0; C < Table->columnCount(); ++C)
        Width += std::max({Table->horizontalHeader()->sectionSizeHint(C),
                           static_cast<const QAbstractItemView*>(Table)->sizeHintForColumn(C),
                           Metrics.horizontalAdvance(QLatin1String(WideCells[C])) + Margin});
    return QSize(Width, QWidget::sizeHint().height());
}
