/*
 * Turns the parsed records into per-frame values, searches those for suspect runs and time gaps,
 * and delivers the runs either at once as a report or, paced, to a table. In the paced path Update
 * starts a search or notes that one is due, Start launches the worker, and a polling timer leads
 * to Finished, which publishes the runs and hands a waiting update back to Update. The worker
 * shares just the result and the done flag with the GUI thread.
 */
#include "Events.h"

#include "FrameGaps.h"
#include "ShortDetail.h"
#include "ffmpeg_Stats.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

std::vector<FrameValues> EventValues(const ffmpeg_Stats& Stats)
{
    std::vector<FrameValues> Values;
    const uint32_t Count = std::min(Stats.ParsedCount, Stats.FrameCount);
    if (!Stats.x[0])
        return Values;
    Values.reserve(Count);
    double Frame[StatCount];
    for (uint32_t I = 0; I < Count; ++I) {
        for (int S = 0; S < StatCount; ++S)
            Frame[S] = Stats.y[S][I];
        const double Time = Stats.x[0][I];
        // TimeUnknown may be shorter than the records; one past its end counts as known if its
        // time is finite. An unknown time is passed on as -1.
        const bool Known =
            std::isfinite(Time) && !(I < Stats.TimeUnknown.size() && Stats.TimeUnknown[I]);
        Values.push_back(FrameValuesOf(Known ? Time : -1, Frame));
    }
    return Values;
}

std::vector<SuspectRun> FindEvents(const std::vector<FrameValues>& Values, double FrameDuration,
                                   const SuspectThresholds& Thresholds,
                                   std::vector<SuspectRun>* Gaps)
{
    std::vector<SuspectRun> Runs = FindSuspects(Values, Thresholds);
    // Searched even with GAP off, because the caller's Gaps list is filled either way; the
    // threshold decides only whether the gaps join the runs.
    const std::vector<SuspectRun> Missing = FindGaps(Values, FrameDuration);
    if (Thresholds.On("GAP"))
        AddGaps(Runs, Missing);
    if (Gaps)
        *Gaps = Missing;
    return Runs;
}

std::string EventsReport(const ffmpeg_Stats& Stats, const std::string& Video, bool Json,
                         const ReportOrigin& Origin)
{
    FileReport Report;
    Report.Video = Video;
    std::vector<SuspectRun> Gaps;
    Report.Runs = FindEvents(EventValues(Stats), Stats.FrameDuration, Origin.Thresholds, &Gaps);
    Report.Frames = Stats.ParsedCount;
    std::string Why;
    // A failed probe's own reason wins over the count: the "fewer frames" text is used only when
    // the probe did not fail.
    if (Stats.ProbeFailed)
        Why = Stats.StopText().toStdString();
    else if (Stats.ParsedCount < Stats.FrameCount)
        Why = FewerFramesText(Stats.ParsedCount, Stats.FrameCount);
    Report.Detail = ShortDetail(Stats.ParsedCount, Why, Gaps);
    if (!Report.Detail.empty())
        Report.Status = "short";
    return Json ? ReportJson({Report}, Origin) : ReportCsv({Report}, Origin);
}

EventFinder::EventFinder(QObject* Parent) : QObject(Parent)
{
    Later.setSingleShot(true);
    connect(&Later, &QTimer::timeout, this, [this] {
        if (Pending && !Running)
            Start();
    });
    Poll.setInterval(PollInterval);
    connect(&Poll, &QTimer::timeout, this, [this] {
        if (Done.load(std::memory_order_acquire))
            Finished();
    });
}

EventFinder::~EventFinder()
{
    // The worker writes to members of this object, and destroying a joinable std::thread would end
    // the program.
    if (Worker.joinable())
        Worker.join();
}

void EventFinder::Update(const ffmpeg_Stats* Stats_, bool Final)
{
    if (Refused)
        return;
    Stats = Stats_;
    Pending = true;
    // Stays set until Start takes it, so a later non-final update cannot cancel a final one.
    PendingFinal = PendingFinal || Final;
    if (Running || !Stats)
        return;
    // Counted from the start of the last search: one that took 300 ms gives max(2000, 1200) = 2000
    // ms, one of 800 ms gives 3200 ms.
    const qint64 Gap = std::max<qint64>(CalmInterval, 4 * LastTook);
    const qint64 Since = Started.isValid() ? Started.elapsed() : Gap;
    if (PendingFinal || Since >= Gap) {
        Later.stop();
        Start();
    } else if (!Later.isActive()) {
        // A timer already running is left alone, so frequent updates cannot keep pushing the
        // search back. With a gap of 2000 ms and 500 ms gone, it waits 1500 ms.
        Later.start(int(Gap - Since));
    }
}

void EventFinder::Clear()
{
    // A running worker is not stopped; Finished sees that the numbers differ and drops its runs.
    ++Generation;
    Stats = nullptr;
    Pending = PendingFinal = false;
    Later.stop();
    Started.invalidate();
    LastTook = 0;
    Found.clear();
    SearchedCount = 0;
    Complete = false;
    emit RunsChanged();
}

void EventFinder::Start()
{
    if (!Stats)
        return;
    // The values are copied here, on the GUI thread, between parsing passes; the worker
    // reads only its copy.
    std::vector<FrameValues> Values = EventValues(*Stats);
    const double FrameDuration = Stats->FrameDuration;
    const SuspectThresholds Using = Thresholds;
    RunningCount = uint32_t(Values.size());
    RunningFinal = PendingFinal;
    RunningGeneration = Generation;
    // Cleared before the worker starts, so an update that arrives during the search sets them
    // again and Finished sees it.
    Pending = PendingFinal = false;
    Started.start();
    Running = true;
    Done.store(false, std::memory_order_relaxed);
    Worker = std::thread([this, FrameDuration, Using, Values = std::move(Values)] {
        std::vector<SuspectRun> Runs = FindEvents(Values, FrameDuration, Using, nullptr);
        {
            const std::lock_guard<std::mutex> Hold(ResultLock);
            Result = std::move(Runs);
        }
        // Release pairs with the acquire load in the poll, so whoever sees true also sees the
        // stored result.
        Done.store(true, std::memory_order_release);
    });
    Poll.start();
}

void EventFinder::Finished()
{
    Poll.stop();
    // Returns almost at once, since raising Done is the worker's last step. Start needs it:
    // assigning to a std::thread that is still joinable would end the program.
    Worker.join();
    LastTook = Started.elapsed();
    Running = false;
    std::vector<SuspectRun> Runs;
    {
        const std::lock_guard<std::mutex> Hold(ResultLock);
        Runs = std::move(Result);
    }
    if (RunningGeneration == Generation) {
        Found = std::move(Runs);
        SearchedCount = RunningCount;
        Complete = RunningFinal;
        emit RunsChanged();
    }
    // Goes through Update rather than Start, so the pause between searches still holds unless the
    // update is final.
    if (Pending && Stats)
        Update(Stats, PendingFinal);
}

EventsPanel::EventsPanel(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("EventsPanel"));
    Table = new QTableWidget(0, 6, this);
    Table->setObjectName(QStringLiteral("EventsTable"));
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
    Refusal->setObjectName(QStringLiteral("EventsRefusal"));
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

void EventsPanel::SetRuns(const std::vector<SuspectRun>& Runs, bool Complete)
{
    // The row chosen stays chosen when the same run is found again.
    const int Row = Table->currentRow();
    const bool Keep = Row >= 0 && size_t(Row) < Shown.size();
    // A copy, because Shown is replaced on the next line.
    const SuspectRun Chosen = Keep ? Shown[size_t(Row)] : SuspectRun();
    Shown = Runs;
    Table->setRowCount(int(Runs.size()));
    auto Number = [](long long N) {
        auto* Item = new QTableWidgetItem(QString::number(N));
        Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return Item;
    };
    for (size_t R = 0; R < Runs.size(); ++R) {
        const SuspectRun& Run = Runs[R];
        const int I = int(R);
        Table->setItem(I, 0, new QTableWidgetItem(QString::fromStdString(Run.Kind)));
        Table->setItem(I, 1, Number(Run.First));
        Table->setItem(I, 2, Number(Run.Last));
        Table->setItem(I, 3, new QTableWidgetItem(QString::fromStdString(TimeText(Run.FirstTime))));
        Table->setItem(I, 4, new QTableWidgetItem(QString::fromStdString(TimeText(Run.LastTime))));
        Table->setItem(I, 5, new QTableWidgetItem(QString::number(Run.Peak, 'g', 6)));
        // Last and Peak are not compared: a run 10 to 20 that has grown to 10 to 35 stays chosen.
        // Selecting by code emits neither cellClicked nor cellActivated, so no frame jump follows.
        if (Keep && Run.Kind == Chosen.Kind && Run.First == Chosen.First)
            Table->selectRow(I);
    }
    setToolTip(Complete ? QString() : tr("Measuring: the list grows as the records arrive."));
}

void EventsPanel::SetRefusal(const QString& Text)
{
    Refusal->setText(Text);
    Refusal->setVisible(!Text.isEmpty());
}
