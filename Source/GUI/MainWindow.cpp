#include "MainWindow.h"

#include "Control.h"
#include "FerriteVersion.h"
#include "FileRecord.h"
#include "GoToDialog.h"
#include "Help.h"
#include "Info.h"
#include "LocalFiles.h"
#include "OpenDialog.h"
#include "PerPicture.h"
#include "PlotDocument.h"
#include "PlotGroups.h"
#include "Plots.h"
#include "Preview.h"
#include "RefreshPacer.h"
#include "StatsText.h"
#include "SuspectRunFinder.h"
#include "SuspectRuns.h"
#include "SuspectRunsPanel.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"
#include "ffmpeg_Thumbnails.h"
#include "mainwindow_Ui.h"

#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <qwt_plot.h>

#include <algorithm>

// The built-in images live in this library; a static library's resources are registered
// by hand.
static void InitResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace {

constexpr int MessageTime = 10000;  // ms for "Parsing complete" and "Problem"
constexpr int NoteTime = 4000;      // ms for a word on the statistics file

}  // namespace

MainWindow::MainWindow(QWidget* Parent) : QMainWindow(Parent), ui(new Ui::MainWindow)
{
    InitResources();
    KeepFileNameBytes();  // before any name is read from a dialog, a drop or a folder
    ui->setupUi(this);
    Pacer = new RefreshPacer([this] { return DrawRefresh(); }, this);
    CreateSuspectRunsDock();

    setAcceptDrops(true);
    ui->actionOpen->setIcon(QIcon(QStringLiteral(":/icon/document-open.png")));
    ui->actionZoomIn->setIcon(QIcon(QStringLiteral(":/icon/zoom-in.png")));
    ui->actionZoomOut->setIcon(QIcon(QStringLiteral(":/icon/zoom-out.png")));
    ui->actionPrint->setIcon(QIcon(QStringLiteral(":/icon/document-print.png")));
    ui->actionHowToUse->setIcon(QIcon(QStringLiteral(":/icon/help.png")));

    ui->verticalLayout->setSpacing(0);
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);
    // The panels' row takes the height the window has to spare; the spacer below it only
    // holds the scroll bar down while no file is shown.
    ui->gridLayout->setRowStretch(0, 1);

    setWindowTitle(QStringLiteral("Ferrite"));
    setWindowIcon(QIcon(QStringLiteral(":/icon/logo.jpg")));
    // Most of the free part of the screen, whatever its size, and a margin around it.
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize Margin(std::min(75, Screen.width() / 20), std::min(75, Screen.height() / 20));
    resize(Screen.size() - 2 * Margin);
    move(Screen.topLeft() + QPoint(Margin.width(), Margin.height()));
    // On a narrow screen (800 x 600, a laptop at 200 %) the suspect runs list would take a third
    // of the plots' width and hold the window wider than the screen: it starts hidden there,
    // and the View menu shows it.
    if (Screen.width() < SuspectRunsDockLeastScreenWidth)
        SuspectRunsDock->hide();
    for (QCheckBox* Box : ui->GroupBoxes)
        if (Box)
            connect(Box, &QCheckBox::toggled, this, &MainWindow::UpdateGroupVisibility);
    ShowSoundBoxes(false);
    SetShortcuts();
    ChosenProfile Default;
    std::string Error;
    const bool Good = ChooseProfile(std::string(), Default, Error);
    UseProfile(Default, Good ? QString() : QString::fromStdString(Error));
}

void MainWindow::UseProfile(const ChosenProfile& Chosen, const QString& Refused)
{
    Profile = Chosen;
    ProfileRefused = Refused;
    SuspectRuns->Thresholds = Chosen.Thresholds;
    SuspectRuns->Refused = !Refused.isEmpty();
    SuspectRunsList->SetRefusal(Refused.isEmpty() ? QString()
                                                  : tr("No suspect runs: %1").arg(Refused));
    if (!Refused.isEmpty())
        statusBar()->showMessage(tr("Profile refused: %1").arg(Refused), MessageTime);
    UpdateActions();
}

void MainWindow::CreateSuspectRunsDock()
{
    SuspectRuns = new SuspectRunFinder(this);
    SuspectRunsList = new SuspectRunsPanel;
    SuspectRunsDock = new QDockWidget(tr("Suspect runs"), this);
    SuspectRunsDock->setObjectName(QStringLiteral("SuspectRunsDock"));
    SuspectRunsDock->setWidget(SuspectRunsList);
    SuspectRunsDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                                 QDockWidget::DockWidgetClosable);
    addDockWidget(Qt::RightDockWidgetArea, SuspectRunsDock);
    ui->menuView->addSeparator();
    ui->menuView->addAction(SuspectRunsDock->toggleViewAction());
    connect(SuspectRuns, &SuspectRunFinder::RunsChanged, this, [this] {
        const FileRecord* Record = CurrentRecord();
        SuspectRunsList->SetRuns(SuspectRuns->Runs(), SuspectRuns->Complete,
                                 Record ? Record->Timecode : StartTimecode());
        if (PlotsArea)
            PlotsArea->SetSuspectRuns(SuspectRuns->Runs());
        TellComplete();
    });
    // A chosen run moves every panel to its worst frame, as a pick there does.
    connect(SuspectRunsList, &SuspectRunsPanel::FrameChosen, this, [this](int Frame) {
        if (PlotsArea)
            PlotsArea->GoTo(Frame);
    });
}

MainWindow::~MainWindow()
{
    ClearFiles();
    DeletePanels();
    delete ui;
}

FileRecord* MainWindow::CurrentRecord() const
{
    if (CurrentFileIndex < 0 || CurrentFileIndex >= Files.size())
        return nullptr;
    return Files[CurrentFileIndex];
}

void MainWindow::ClearFiles()
{
    for (FileRecord* Record : Files) {
        Record->Clear();
        delete Record;
    }
    Files.clear();
}

void MainWindow::on_actionQuit_triggered()
{
    close();
}

void MainWindow::on_actionOpen_triggered()
{
    const QString Name = ChooseFileToOpen(this);
    if (Name.isEmpty())
        return;
    FileName = Name;
    OpenFile();
}

void MainWindow::OpenPath(const QString& Name)
{
    FileName = Name;
    OpenFile();
}

void MainWindow::on_actionClose_triggered()
{
    CloseFile();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* Event)
{
    Event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* Event)
{
    const QMimeData* Mime = Event->mimeData();
    if (!Mime || !Mime->hasUrls() || Mime->urls().isEmpty())
        return;
    FileName = LocalFileOfUrl(Mime->urls().first());
    OpenFile();
}

void MainWindow::CloseFile()
{
    ClearFiles();
    Pacer->Reset();
    StatsDone = false;
    CompleteUntold = false;
    Stopped.clear();
    NoteShown.invalidate();
    CurrentFileIndex = -1;
    ui->fileNamesBox->clear();
    setWindowTitle(QStringLiteral("Ferrite"));
    DeletePanels();
    ShowSoundBoxes(false);
    SuspectRuns->Clear();  // after the panels, whose plots read the records just freed
    statusBar()->clearMessage();
    UpdateActions();
}

void MainWindow::OpenFile()
{
    // A statistics file opened by its own name stands for its video, when that exists.
    const QString Suffix = QLatin1String(StatsFileSuffix);
    if (FileName.endsWith(Suffix)) {
        const QString Video = FileName.left(FileName.size() - Suffix.size());
        if (QFileInfo(Video).isFile())
            FileName = Video;
    }
    CloseFile();
    statusBar()->showMessage(QStringLiteral("Scanning ") + QFileInfo(FileName).fileName() +
                             QStringLiteral("..."));
    auto* Record = new FileRecord;
    Files.append(Record);
    CurrentFileIndex = 0;
    ui->fileNamesBox->addItem(FileName);
    // The file's own name first, as a task bar that cuts the title keeps it.
    setWindowTitle(QFileInfo(FileName).fileName() + QStringLiteral(" \u2014 Ferrite"));
    Record->Start(FileName, this);
}

void MainWindow::DeletePanels()
{
    auto Delete = [this](auto*& Panel) {
        if (!Panel)
            return;
        ui->verticalLayout->removeWidget(Panel);
        delete Panel;
        Panel = nullptr;
    };
    Delete(PlotsArea);
    Delete(PreviewArea);
    Delete(ControlArea);
    InfoArea = nullptr;  // the scroll area's
    Delete(InfoScroll);
}

void MainWindow::CreatePanels()
{
    FileRecord* Record = CurrentRecord();
    // The plots take every pixel the other panels leave; those keep their own heights.
    PlotsArea = new Plots(this, Record);
    ui->verticalLayout->addWidget(PlotsArea, 1);
    PreviewArea = new Preview(this, Record);
    ui->verticalLayout->addWidget(PreviewArea);
    ControlArea = new Control(this, Record);
    ui->verticalLayout->addWidget(ControlArea);
    InfoArea = new Info(nullptr, Record);
    InfoScroll = new QScrollArea(this);
    InfoScroll->setFrameShape(QFrame::NoFrame);
    InfoScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    InfoScroll->setWidgetResizable(true);
    InfoScroll->setWidget(InfoArea);
    connect(InfoArea, &Info::Arranged, this, &MainWindow::FitPanels);
    ui->verticalLayout->addWidget(InfoScroll);
    PlotsArea->PreviewPanel = PreviewArea;
    PlotsArea->ControlPanel = ControlArea;
    PlotsArea->InfoPanel = InfoArea;
    PreviewArea->ControlPanel = ControlArea;
    ControlArea->PreviewPanel = PreviewArea;
    ControlArea->InfoPanel = InfoArea;
    // Steps and the playback move the plots' current frame (the centre of zooming) too.
    connect(ControlArea, &Control::FrameChanged, PlotsArea, &Plots::SetCurrentFrame);
    connect(ControlArea, &Control::Note, this, &MainWindow::StatsNote);
    connect(PlotsArea, &Plots::ZoomChanged, this, &MainWindow::FollowZoom);
    // The plots have scrolled already: the bar only shows where.
    connect(PlotsArea, &Plots::Followed, this, [this](int Start) {
        const QSignalBlocker Blocker(ui->horizontalScrollBar);
        ui->horizontalScrollBar->setValue(Start);
    });
    UpdateGroupVisibility();
    PlotsArea->RefreshPlots();
    PlotsArea->RebuildLayout();
    PlotsArea->FrameCount = Record->BasicInfo ? Record->BasicInfo->FrameCount : 0;
    FitPanels();
    UpdateActions();
}

void MainWindow::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    FitPanels();
}

void MainWindow::FitPanels()
{
    // A short window (a small screen at 200 %) gives the tool bar small icons, and the values
    // a tenth of its height instead of a sixth: the plots keep what the bars leave.
    const bool Short = height() < ShortWindowHeight;
    const int Icon = Short ? 16 : style()->pixelMetric(QStyle::PM_ToolBarIconSize);
    if (ui->toolBar->iconSize() != QSize(Icon, Icon))
        ui->toolBar->setIconSize(QSize(Icon, Icon));
    if (PreviewArea)
        PreviewArea->FitHeight(height());
    if (!InfoScroll)
        return;
    // The values take the rows they need, up to that share of the window in whole rows (they
    // lie without spacing); a row at least.
    const int Row = std::max(1, InfoArea->ValueLabels[0]->sizeHint().height());
    const int Rows = std::max(1, height() / (Short ? 10 : 6) / Row);
    InfoScroll->setFixedHeight(std::min(InfoArea->sizeHint().height(), Rows * Row));
}

void MainWindow::SetShortcuts()
{
    // Application-wide, so that they also work while the frame viewer has the focus; a modal
    // dialog still keeps them to itself.
    auto Bind = [](QAction* Action, const QKeySequence& Keys) {
        Action->setShortcut(Keys);
        Action->setShortcutContext(Qt::ApplicationShortcut);
    };
    Bind(ui->actionOpen, QKeySequence(Qt::CTRL + Qt::Key_O));
    Bind(ui->actionClose, QKeySequence(Qt::CTRL + Qt::Key_W));
    Bind(ui->actionQuit, QKeySequence(Qt::CTRL + Qt::Key_Q));
    Bind(ui->actionHowToUse, QKeySequence(Qt::Key_F1));
    Bind(ui->actionGoTo, QKeySequence(Qt::CTRL + Qt::Key_G));

    ui->menuView->addSeparator();
    auto Add = [this, Bind](const char* Text, int Key, auto Slot) {
        auto* Action = new QAction(QString::fromUtf8(Text), this);
        Bind(Action, QKeySequence(Key));
        connect(Action, &QAction::triggered, this, Slot);
        ui->menuView->addAction(Action);
        addAction(Action);
    };
    Add("&Previous frame", Qt::Key_Left, [this] { StepOne(-1); });
    Add("&Next frame", Qt::Key_Right, [this] { StepOne(1); });
    Add("Ten frames &back", Qt::SHIFT + Qt::Key_Left, [this] { StepFrames(-10); });
    Add("Ten frames &forward", Qt::SHIFT + Qt::Key_Right, [this] { StepFrames(10); });
    Add("F&irst frame", Qt::Key_Home, [this] { GoToEdge(false); });
    Add("&Last frame", Qt::Key_End, [this] { GoToEdge(true); });
    Add("Play / pau&se", Qt::Key_Space, [this] { PlayPause(); });
}

void MainWindow::StepFrames(int Delta)
{
    if (!ControlArea || !PlotsArea || ControlArea->FrameCount == 0)
        return;
    if (ControlArea->OM->isEnabled())  // playing
        ControlArea->on_OM_clicked();
    const long long Target = std::clamp<long long>((long long)ControlArea->Position + Delta, 0,
                                                   ControlArea->FrameCount - 1);
    PlotsArea->GoTo(double(Target));
}

void MainWindow::StepOne(int Direction)
{
    if (!ControlArea || ControlArea->FrameCount == 0)
        return;
    if (ControlArea->OM->isEnabled())  // playing
        ControlArea->on_OM_clicked();
    // In a frame viewer showing one field, the step goes to the other field first.
    PerPicture* Viewer = PreviewArea ? PreviewArea->FrameViewer : nullptr;
    if (Viewer && Viewer->isVisible() && Viewer->StepField(Direction))
        return;
    StepFrames(Direction);
}

void MainWindow::GoToEdge(bool Last)
{
    if (!ControlArea || ControlArea->FrameCount == 0)
        return;
    StepFrames(Last ? ControlArea->FrameCount : -ControlArea->FrameCount);
}

void MainWindow::PlayPause()
{
    if (!ControlArea || ControlArea->FrameCount == 0)
        return;
    if (ControlArea->OM->isEnabled())
        ControlArea->on_OM_clicked();
    else if (ControlArea->Position + 1 < ControlArea->FrameCount)
        ControlArea->on_P1_clicked();
}

void MainWindow::Refresh()
{
    FileRecord* Record = CurrentRecord();
    if (!Record || !Record->Stats)
        return;
    if (!PlotsArea)
        CreatePanels();
    if (Record->Stats->Audio.Empty() == SoundShown)  // the file's sound has come or gone
        ShowSoundBoxes(!SoundShown);
    // Drawing costs the same whatever a pass brought: passes that come faster than the eye
    // can follow are drawn together, and the last one when the statistics are complete.
    Pacer->Request();
    SuspectRuns->Update(Record->Stats, false);
}

bool MainWindow::DrawRefresh()
{
    FileRecord* Record = CurrentRecord();
    if (!Record || !Record->Stats || !PlotsArea)
        return false;
    PlotsArea->RefreshPlots();
    PreviewArea->Update();
    InfoArea->Update();  // the current frame's values appear once its record is parsed
    PlotsArea->AlignPlots();

    // A word on the statistics file stays up for its time before the progress comes back;
    // where the measurement stopped stays up for good.
    if (!Stopped.isEmpty() || (NoteShown.isValid() && NoteShown.elapsed() < NoteTime))
        return true;
    const ffmpeg_Stats* Stats = Record->Stats;
    const ffmpeg_Thumbnails* Thumbnails = Record->Thumbnails;
    const uint32_t FrameCount = Record->BasicInfo ? Record->BasicInfo->FrameCount : 0;
    statusBar()->showMessage(
        ProgressLine(Stats->MeasuredCount, Stats->FrameCount,
                     Thumbnails ? Thumbnails->CreatedCount.load(std::memory_order_acquire) : 0,
                     Thumbnails ? Thumbnails->FrameCount : 0, FrameCount));
    return true;
}

QString MainWindow::ProgressLine(uint32_t Parsed, uint32_t ParsedTotal, uint32_t Made,
                                 uint32_t MadeTotal, uint32_t FrameCount)
{
    // A total of 0 is never "below 1": nothing is shown for it.
    auto Part = [FrameCount](const char* Label, uint32_t Done, uint32_t Total) {
        if (Total == 0 || double(Done) / Total >= 1)
            return QString();
        return QLatin1String(Label) + QString::number(Done) + QLatin1Char('/') +
               QString::number(FrameCount) + QStringLiteral(" (") +
               QString::number(100.0 * Done / Total, 'f', 0) + QStringLiteral("%)");
    };
    QString Line = Part("Parsing frame ", Parsed, ParsedTotal);
    const QString Thumbnails = Part("Creating thumbnail ", Made, MadeTotal);
    if (!Thumbnails.isEmpty()) {
        if (!Line.isEmpty())
            Line += QStringLiteral(", ");
        Line += Thumbnails;
    }
    return Line;
}

void MainWindow::StatsFinished()
{
    Refresh();
    Pacer->Flush();
    const FileRecord* Shown = CurrentRecord();
    if (Shown && Shown->Stats) {
        StatsDone = true;
        SuspectRuns->Update(Shown->Stats, true);
    }
    UpdateActions();
    // A probe that failed or was killed part of the way leaves a lasting word of where and
    // why; a file of which no record could be read is a problem, even once the probe is done.
    const FileRecord* Record = CurrentRecord();
    const ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    if (Stats && Stats->ProbeFailed && Stats->FrameCount > 0) {
        Stopped = Stats->StopText();
        Stopped[0] = Stopped[0].toUpper();
        statusBar()->showMessage(Stopped);
        return;
    }
    if (Stats && (Stats->ParsedCount == 0 || Stats->ProbeFailed)) {
        statusBar()->showMessage(QStringLiteral("Problem"), MessageTime);
        return;
    }
    CompleteUntold = true;
    TellComplete();
}

void MainWindow::TellComplete()
{
    if (!CompleteUntold || (!SuspectRuns->Complete && !SuspectRuns->Refused))
        return;
    CompleteUntold = false;
    statusBar()->showMessage(QStringLiteral("Parsing complete"), MessageTime);
}

void MainWindow::CheckFrameCount()
{
    FileRecord* Record = CurrentRecord();
    if (Record && Record->BasicInfo && Record->BasicInfo->FrameCount == 0)
        statusBar()->showMessage(QStringLiteral("Problem"), MessageTime);
}

void MainWindow::ProbeFailed()
{
    statusBar()->showMessage(QStringLiteral("Problem"), MessageTime);
}

void MainWindow::StatsNote(const QString& Text)
{
    statusBar()->showMessage(Text, NoteTime);
    NoteShown.start();
}

void MainWindow::UpdateActions()
{
    const bool HasFile = !Files.isEmpty();
    QScrollBar* Bar = ui->horizontalScrollBar;
    if (HasFile && PlotsArea && PlotsArea->ZoomFactor != 1) {
        const uint32_t Visible = PlotsArea->FrameCount / PlotsArea->ZoomFactor;
        Bar->setRange(0, int(PlotsArea->FrameCount - Visible));
        Bar->setPageStep(int(Visible));
        Bar->setSingleStep(int(Visible));
        Bar->setEnabled(true);
        Bar->show();
        ui->actionZoomOut->setEnabled(true);
    } else {
        Bar->setRange(0, 0);
        Bar->setPageStep(1);
        Bar->setSingleStep(1);
        Bar->setEnabled(false);
        Bar->hide();  // its height goes to the plots while there is nothing to scroll
        ui->actionZoomOut->setEnabled(false);
    }
    for (QAction* A :
         {ui->actionZoomIn, ui->actionZoomFit, ui->actionGoTo, ui->actionCSV, ui->actionPrint})
        A->setEnabled(HasFile);
    const FileRecord* Record = CurrentRecord();
    ui->actionExportSuspectRuns->setEnabled(HasFile && StatsDone && Record && Record->Stats &&
                                            Record->Stats->ParsedCount > 0 &&
                                            ProfileRefused.isEmpty());
}

void MainWindow::on_horizontalScrollBar_valueChanged(int value)
{
    if (PlotsArea)
        PlotsArea->SetVisibleStart(value);
}

void MainWindow::Zoom(bool In)
{
    // About the current frame.
    if (PlotsArea)
        FollowZoom(PlotsArea->Zoom(In, PlotsArea->Position, 0.5));
}

void MainWindow::FollowZoom(int Start)
{
    if (Start < 0)
        return;
    UpdateActions();
    ui->horizontalScrollBar->setValue(Start);
}

void MainWindow::on_actionZoomFit_triggered()
{
    if (!PlotsArea)
        return;
    PlotsArea->ZoomToFit();
    FollowZoom(0);
}

void MainWindow::on_actionZoomIn_triggered()
{
    Zoom(true);
}

void MainWindow::on_actionZoomOut_triggered()
{
    Zoom(false);
}

void MainWindow::on_actionGoTo_triggered()
{
    if (!ControlArea || !PlotsArea)
        return;
    GoToDialog Dialog(this, ControlArea->Position, ControlArea->FrameCount);
    const bool Accepted = Dialog.exec() == QDialog::Accepted;
    if (!Accepted || !PlotsArea)
        return;
    const int Frame = Dialog.intValue();
    // Every panel moves to the frame, as a pick does; a position at the frame count is the
    // last frame.
    PlotsArea->GoTo(Frame);
}

void MainWindow::on_actionCSV_triggered()
{
    FileRecord* Record = CurrentRecord();
    if (!Record || !Record->Stats)
        return;
    const QString Target = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export to CSV"), FileName + QLatin1String(StatsFileSuffix),
        QStringLiteral("Statistic files (*.csv)"), nullptr, QFileDialog::DontUseNativeDialog);
    ExportStatistics(Target);
}

void MainWindow::ExportStatistics(const QString& Target)
{
    FileRecord* Record = CurrentRecord();
    QString Reason;
    if (Record && Record->Stats && !Record->Stats->Export_Csv(Target, &Reason))
        TellWriteFailure(Target, Reason);
}

void MainWindow::TellWriteFailure(const QString& Name, const QString& Reason)
{
    auto* Box =
        new QMessageBox(QMessageBox::Warning, tr("Ferrite"),
                        tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(Name), Reason),
                        QMessageBox::Ok, this);
    Box->setObjectName(QStringLiteral("WriteFailure"));
    Box->setAttribute(Qt::WA_DeleteOnClose);
    Box->open();
}

void MainWindow::on_actionPrint_triggered()
{
    if (!PlotsArea)
        return;
    const QString Name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Acrobat Reader file (PDF)"),
        FileName + QStringLiteral(".ferrite.pdf"), QStringLiteral("PDF (*.pdf)"), nullptr,
        QFileDialog::DontUseNativeDialog);
    if (Name.isEmpty())
        return;
    if (ExportPlotDocument(Name))
        QDesktopServices::openUrl(QUrl::fromLocalFile(Name));
}

bool MainWindow::ExportPlotDocument(const QString& Name)
{
    if (!PlotsArea)
        return false;
    // The Y-values plot with the current bottom scale, shown or not, on one A4 portrait page.
    // Hidden, it is not refreshed with the shown plots: a change of view has left its left
    // axis without steps, and a file opened with it hidden has never bound its curves.
    PlotsArea->LastYMax[0] = 0;
    PlotsArea->RefreshPlot(0);
    const QByteArray Document = PlotDocumentPdf(PlotsArea->PlotWidgets[0]);
    const QString Reason =
        Document.isEmpty()
            ? QStringLiteral("the document could not be drawn")
            : WriteWholeFile(Name,
                             {std::string_view(Document.constData(), size_t(Document.size()))});
    if (!Reason.isEmpty())
        TellWriteFailure(Name, Reason);
    return Reason.isEmpty();
}

void MainWindow::on_actionExportSuspectRuns_triggered()
{
    if (!ui->actionExportSuspectRuns->isEnabled())
        return;
    const QString Target = QFileDialog::getSaveFileName(
        this, tr("Export suspect runs"), FileName + QStringLiteral(".suspects.csv"),
        tr("CSV report (*.csv);;JSON report (*.json)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (!Target.isEmpty())
        ExportSuspectRuns(Target);
}

bool MainWindow::ExportSuspectRuns(const QString& Target)
{
    const FileRecord* Record = CurrentRecord();
    if (!Record || !Record->Stats || !ProfileRefused.isEmpty())
        return false;
    const ReportOrigin Origin{FERRITE_VERSION, UtcNowText(), Profile.Path, Profile.Thresholds};
    const std::string Text = SuspectRunsReport(
        *Record->Stats, LocalFileBytes(FileName),
        Target.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive), Origin, Record->Timecode);
    const QString Reason = WriteWholeFile(Target, {Text});
    if (!Reason.isEmpty())
        TellWriteFailure(Target, Reason);
    return Reason.isEmpty();
}

void MainWindow::OpenHelp(int Tab)
{
    auto* Window = new Help(this);
    Window->setAttribute(Qt::WA_DeleteOnClose);
    Window->Tabs->setCurrentIndex(Tab);
    Window->show();
}

void MainWindow::on_actionHowToUse_triggered()
{
    OpenHelp(0);
}

void MainWindow::on_actionFilterDescriptions_triggered()
{
    OpenHelp(1);
}

void MainWindow::on_actionAbout_triggered()
{
    OpenHelp(2);
}

QCheckBox* MainWindow::GroupCheckBox(int Group) const
{
    return Group >= 0 && Group < GroupCount ? ui->GroupBoxes[Group] : nullptr;
}

void MainWindow::ShowSoundBoxes(bool Shown)
{
    SoundShown = Shown;
    for (int G = 0; G < GroupCount; ++G)
        if (PlotGroups[G].Sound != Sound_None && GroupCheckBox(G))
            GroupCheckBox(G)->setVisible(Shown);
    UpdateGroupVisibility();
}

void MainWindow::UpdateGroupVisibility()
{
    if (!PlotsArea)
        return;
    for (int G = 0; G < GroupCount; ++G) {
        QCheckBox* Box = GroupCheckBox(G);
        // The sound's groups only for a file with sound.
        const bool Sound = PlotGroups[G].Sound != Sound_None;
        PlotsArea->GroupVisible[G] =
            (!Box || Box->checkState() == Qt::Checked) && (!Sound || SoundShown);
    }
    // The info panel names the measures of the plots shown, and keeps its height otherwise.
    std::array<bool, ExtraCount> Measures{};
    for (int G = 0; G < AxisGroup; ++G)
        for (int S = GroupFirstStat[G]; S < GroupFirstStat[G] + GroupCurveCount[G]; ++S)
            if (IsExtraSeries(S) && PlotsArea->GroupVisible[G])
                Measures[S - StatCount] = true;
    if (InfoArea)
        InfoArea->ShowMeasures(Measures);
    PlotsArea->RebuildLayout();
    PlotsArea->AlignPlots();
}
