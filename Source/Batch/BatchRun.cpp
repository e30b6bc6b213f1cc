#include "BatchRun.h"

#include "AudioSuspects.h"
#include "BatchOptions.h"
#include "CpuAllowance.h"
#include "FerriteVersion.h"
#include "FrameGaps.h"
#include "FrameRecord.h"
#include "HtmlReport.h"
#include "MeasureLock.h"
#include "MeasureVideo.h"
#include "MemoryAllowance.h"
#include "ReportText.h"
#include "RunPictures.h"
#include "StreamFiles.h"
#include "SuspectReport.h"
#include "TemporaryFiles.h"
#include "VideoTimecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct FileJob {
    FoundFile File;
    std::atomic<long long> FramesDone{0};
    std::atomic<long long> Expected{0};
    std::atomic<bool> Started{false}, Finished{false};
    MeasureResult Result;
    FileReport Report;
    PlotStrip Strip;                    // for an HTML report
    std::vector<std::string> Pictures;  // for an HTML report: of the runs' worst frames
};

const char* StatusName(MeasureResult::Kind Kind)
{
    switch (Kind) {
    case MeasureResult::Measured:
        return "measured";
    case MeasureResult::Skipped:
        return "skipped";
    case MeasureResult::Short:
        return "short";
    case MeasureResult::Ignored:
        return "ignored";
    case MeasureResult::Left:
        return "left";
    case MeasureResult::Failed:
        break;
    }
    return "failed";
}

// Standard error, shared by the progress line, the lines per file and the libraries'
// messages, so that no message runs into the progress line: each clears the line, prints,
// and the progress line is drawn again.
class Console {
public:
    // A function-local static, so it is made at first use, and by one thread only if several
    // arrive at once.
    static Console& Get()
    {
        static Console Instance;
        return Instance;
    }

    const bool Terminal = ::isatty(STDERR_FILENO);
    std::mutex Lock;
    std::function<void()> Redraw;  // under Lock; empty when no progress line is shown

    // A message line (without its line end), control characters escaped.
    void Line(const std::string& Text)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        // The escape sequence goes back to the start of the row and erases it. It is written only
        // when a progress line is in use, so that redirected output holds plain text.
        std::fprintf(stderr, "%s%s\n", Terminal && Redraw ? "\r\033[K" : "",
                     TerminalText(Text).c_str());
        // Called with Lock held, so the function stored in Redraw must not take the lock itself.
        if (Redraw)
            Redraw();
        std::fflush(stderr);
    }
};

// The file a measuring thread works on, for the libraries' messages that come from it.
thread_local const std::string* CurrentFile = nullptr;

// The file a library's message is about, by the object that sends it: the container names
// its file, a decoder (on whichever thread, its frame threads too) its stream's. Empty for
// other objects.
std::string FileOfObject(void* Object)
{
    const AVClass* Class = Object ? *static_cast<AVClass**>(Object) : nullptr;
    if (!Class)
        return {};
    if (std::strcmp(Class->class_name, "AVFormatContext") == 0) {
        const char* Url = static_cast<AVFormatContext*>(Object)->url;
        const std::string Name = Url ? Url : "";
        return Name.compare(0, 5, "file:") == 0 ? Name.substr(5) : Name;
    }
    if (std::strcmp(Class->class_name, "AVCodecContext") == 0)
        return StreamFiles::Find(static_cast<AVCodecContext*>(Object)->opaque);
    return {};
}

void LibraryMessage(void* Object, int Level, const char* Format, va_list Arguments)
{
    if (Level > av_log_get_level())
        return;
    thread_local std::string Pending;
    thread_local int PrintPrefix = 1;
    char Text[1024];
    av_log_format_line2(Object, Level, Format, Arguments, Text, sizeof Text, &PrintPrefix);
    Pending += Text;
    if (Pending.empty() || Pending.back() != '\n')
        return;
    Pending.pop_back();
    // A message without an object comes from this file's thread, or from a library's thread
    // of one of the files being decoded.
    std::string Name = FileOfObject(Object);
    if (Name.empty() && CurrentFile)
        Name = *CurrentFile;
    if (Name.empty())
        Name = StreamFiles::Any();
    if (Name.empty())
        Name = "(a file being measured)";
    Console::Get().Line("ferrite-measure: " + Name + ": " + Pending);
    Pending.clear();
}

class Progress {
public:
    Progress(std::vector<std::unique_ptr<FileJob>>& Jobs, bool Quiet, bool Verbose)
        : Files(Jobs), Quiet(Quiet), Verbose(Verbose), Start(Clock::now())
    {
        Console& C = Console::Get();
        if (C.Terminal && !Quiet) {
            // The new thread first asks for this lock, so it cannot draw before the constructor
            // has let go of it.
            std::lock_guard<std::mutex> Guard(C.Lock);
            C.Redraw = [this] { Draw(); };
            Thread = std::thread([this] { Loop(); });
        }
    }

    // Destroying a std::thread that is still joinable ends the process, so every way out has to
    // pass through Stop.
    ~Progress() { Stop(); }

    // May be called twice, as MeasureAll and then the destructor do: the second time there is no
    // thread to join and no Redraw left, so nothing is erased again.
    void Stop()
    {
        Console& C = Console::Get();
        {
            // Set under the lock, so the change cannot fall between the loop's test of Stopping
            // and its wait, where the wake-up would be lost.
            std::lock_guard<std::mutex> Guard(C.Lock);
            Stopping = true;
        }
        Wake.notify_all();
        // Joined without holding the lock, because Loop must take it back to return from its wait.
        if (Thread.joinable())
            Thread.join();
        std::lock_guard<std::mutex> Guard(C.Lock);
        if (C.Redraw && Drawn)
            std::fputs("\r\033[K", stderr);
        // Redraw holds a pointer to this object, so it must be emptied before the object goes;
        // later messages then print without a progress line.
        C.Redraw = nullptr;
    }

    // A plain line per finished file (above the status line on a terminal).
    void FileDone(const FileJob& Job)
    {
        const MeasureResult& R = Job.Result;
        size_t Number;
        {
            std::lock_guard<std::mutex> Guard(Console::Get().Lock);
            Number = ++Done;
        }
        if (Quiet)  // what failed or is short is said once more at the end
            return;
        std::string Text = "[" + std::to_string(Number) + "/" + std::to_string(Files.size()) +
                           "] " + Job.File.Path + ": " + StatusName(R.Status);
        if (R.Status == MeasureResult::Skipped)
            Text = Text.substr(0, Text.size() - 7) + "complete, skipped";
        if (R.Status == MeasureResult::Left)
            Text = Text.substr(0, Text.size() - 4) + R.Reason;
        else if (R.Status != MeasureResult::Failed && R.Status != MeasureResult::Ignored)
            Text += " (" + std::to_string(R.Frames) + " frames)";
        if (!R.Reason.empty() && R.Status != MeasureResult::Left)
            Text += ": " + R.Reason;
        if (Verbose && R.Counted > 0) {
            char Numbers[96];
            if (R.Declared > 0)
                std::snprintf(Numbers, sizeof Numbers, " [%lld frames counted, %.3f s declared]",
                              R.Counted, R.Declared);
            else
                std::snprintf(Numbers, sizeof Numbers, " [%lld frames counted]", R.Counted);
            Text += Numbers;
        }
        Console::Get().Line(Text);
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> Guard(Console::Get().Lock);
        while (!Stopping) {
            Draw();
            // The wait gives up the lock, which lets workers print meanwhile. Waking early costs
            // one more redraw, as the loop tests Stopping again.
            Wake.wait_for(Guard, std::chrono::milliseconds(500));
        }
    }

    // Under the console's lock.
    void Draw()
    {
        long long Measured = 0, Known = 0, FramesLeft = 0;
        size_t KnownFiles = 0, Unknown = 0;
        for (const auto& Job : Files) {
            const long long E = Job->Expected, D = Job->FramesDone;
            Measured += D;
            if (E > 0) {
                Known += E;
                ++KnownFiles;
                if (!Job->Finished)
                    FramesLeft += std::max(0LL, E - D);
            } else if (!Job->Finished) {
                ++Unknown;
            }
        }
        const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
        const double Rate = Seconds > 0 ? Measured / Seconds : 0;
        // Files not yet opened are taken to be as long as the average of the others.
        const double Remaining =
            double(FramesLeft) + (KnownFiles ? double(Known) / KnownFiles : 0) * double(Unknown);
        char Left[32] = "--:--:--";
        if (Rate > 0 && Measured > 0) {
            const long long S = (long long)(Remaining / Rate);
            std::snprintf(Left, sizeof Left, "%02lld:%02lld:%02lld", S / 3600, S / 60 % 60, S % 60);
        }
        std::fprintf(stderr, "\r\033[K%zu/%zu files done, %.0f frames/s, time left %s", Done,
                     Files.size(), Rate, Left);
        std::fflush(stderr);
        Drawn = true;
    }

    std::vector<std::unique_ptr<FileJob>>& Files;
    const bool Quiet, Verbose;
    const Clock::time_point Start;
    std::condition_variable Wake;
    bool Stopping = false, Drawn = false;
    size_t Done = 0;
    std::thread Thread;
};

// The sizes are compared first, because the subtraction would wrap round for a text shorter than
// End.
bool EndsWith(const std::string& Text, const std::string& End)
{
    return Text.size() >= End.size() &&
           Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

bool HtmlReportFile(const std::string& File)
{
    return EndsWith(File, ".html");
}

std::vector<std::string> ReportPaths(const std::string& File)
{
    if (EndsWith(File, ".csv") || EndsWith(File, ".json") || HtmlReportFile(File))
        return {File};
    return {File + ".csv", File + ".json"};
}

// Whether each report file can be written, found before any measuring: opened for writing
// without truncating it, and removed again when this made it.
bool ReportsWritable(const std::string& File)
{
    for (const std::string& Path : ReportPaths(File)) {
        const bool Existed = ::access(Path.c_str(), F_OK) == 0;
        const int Descriptor =
            ::open(Path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (Descriptor < 0) {
            std::fprintf(stderr, "ferrite-measure: cannot write the report %s: %s\n",
                         TerminalText(Path).c_str(), std::strerror(errno));
            return false;
        }
        ::close(Descriptor);
        if (!Existed)
            ::unlink(Path.c_str());
    }
    return true;
}

bool WriteText(const std::string& Path, const std::string& Text)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Text;
    // Closed before the state is tested, because text still in the buffer is written only now and
    // a full disk may show no earlier.
    Out.close();
    if (!Out)
        std::fprintf(stderr, "ferrite-measure: cannot write the report %s\n",
                     TerminalText(Path).c_str());
    return bool(Out);
}

// The HTML page of the files of Jobs.
std::string HtmlOf(const std::vector<std::unique_ptr<FileJob>>& Jobs, const ReportOrigin& Origin)
{
    std::vector<HtmlFile> Files;
    for (const auto& Job : Jobs)
        Files.push_back({Job->Report, Job->Strip, Job->Result.FrameDuration, Job->Pictures});
    return ReportHtml(std::move(Files), Origin);
}

bool WriteReports(const std::string& File, const std::vector<std::unique_ptr<FileJob>>& Jobs,
                  const std::vector<FileReport>& Reports, const ReportOrigin& Origin)
{
    if (HtmlReportFile(File))
        return WriteText(File, HtmlOf(Jobs, Origin));
    bool Good = true;
    for (const std::string& Path : ReportPaths(File))
        Good = WriteText(Path, EndsWith(Path, ".csv") ? ReportCsv(Reports, Origin)
                                                      : ReportJson(Reports, Origin)) &&
               Good;
    return Good;
}

// Takes the lock of Job's statistics file; false, Job left to another run, when a live run
// holds it. Where no lock can be made (a read-only folder: the statistics may be complete
// already) the file is measured without one.
bool LockFile(FileJob& Job, MeasureLock& Lock)
{
    std::error_code Code;
    const fs::path Folder = fs::path(Job.File.StatsPath).parent_path();
    if (!Folder.empty())
        fs::create_directories(Folder, Code);
    std::string Holder;
    if (Lock.Take(Job.File.StatsPath, Holder) != MeasureLock::State::Held)
        return true;
    Job.Result.Status = MeasureResult::Left;
    Job.Result.Reason = "left to another run (" + Holder + ")";
    return false;
}

// Measures the file of Job, then reads its statistics file for its state and suspect runs.
void MeasureAndRead(FileJob& Job, const BatchOptions& Options, const MeasureSettings& Settings)
{
    MeasureLock Lock;  // given up once the statistics file is in place
    MeasureResult& R = Job.Result;
    if (Job.File.What != FoundFile::Video) {
        R.Status =
            Job.File.What == FoundFile::Ignored ? MeasureResult::Ignored : MeasureResult::Failed;
        R.Reason = Job.File.Note;
    } else if (!LockFile(Job, Lock)) {
        return;
    } else {
        CurrentFile = &Job.File.Path;
        R = MeasureVideo(Job.File, Settings, Job.FramesDone, Job.Expected);
        CurrentFile = nullptr;
        Lock.Release();
    }
    FileReport& Report = Job.Report;
    if (R.Status == MeasureResult::Measured || R.Status == MeasureResult::Skipped) {
        std::vector<FrameValues> Frames;
        std::string Error;
        if (!ReadStatsValues(Job.File.StatsPath, Frames, Error)) {
            R.Status = MeasureResult::Failed;
            R.Reason = Error;
        } else {
            AudioSeries Audio;
            ReadMeasuresValues(Job.File.StatsPath, Frames, &Audio);
            std::vector<SuspectRun> Gaps;
            Report.Runs =
                FindSuspectRuns(Frames, R.FrameDuration, Options.Thresholds, &Gaps, &Audio);
            CheckLength(R, Frames, Gaps);
            // A file measured before measures files were made, or sound that could not be
            // decoded: said, never a silent "clean".
            const bool SoundUnmeasured = Audio.Empty() && CountAudioStreams(Job.File.Path) > 0;
            for (const std::string& NotJudged :
                 {NotJudgedText(Frames), AudioNotDecodedText(Audio),
                  std::string(SoundUnmeasured ? AudioNotJudgedText : "")})
                if (!NotJudged.empty())
                    R.Reason = R.Reason.empty() ? NotJudged : R.Reason + "; " + NotJudged;
            Report.Audio = Audio.Layout;
            Report.AudioSummaries = Audio.Summaries;
            if (!Report.Runs.empty())
                AddTimecodes(ReadStartTimecode(Job.File.Path), Report.Runs);
            Report.Frames = (long long)Frames.size();
            if (HtmlReportFile(Options.ReportFile)) {
                Job.Strip = MakePlotStrip(Frames);
                Job.Pictures = RunPictures(Job.File.Path, Job.File.StatsPath, Report.Runs,
                                           PicturesPerFile, Frames);
            }
        }
    }
}

// Measures the file of Job, then reads its statistics file for its state and suspect runs. A
// file that needs more memory than there is fails so; the run goes on with the next.
void MeasureOne(FileJob& Job, const BatchOptions& Options, const MeasureSettings& Settings)
{
    MeasureResult& R = Job.Result;
    FileReport& Report = Job.Report;
    Report.Video = Job.File.Path;
    try {
        MeasureAndRead(Job, Options, Settings);
    } catch (const std::bad_alloc&) {
        CurrentFile = nullptr;
        R.Status = MeasureResult::Failed;
        R.Reason = OutOfMemoryText;
        Report.Runs.clear();
    }
    Report.Status = StatusName(R.Status);
    // The file is named beside the detail: a reason that starts with its name loses it.
    Report.Detail = R.Reason.compare(0, Report.Video.size() + 2, Report.Video + ": ") == 0
                        ? R.Reason.substr(Report.Video.size() + 2)
                        : R.Reason;
}

// The files in the order they are measured: the largest first, so that the run does not end
// on a large file alone; the entries that are no video, which take no time, before them.
std::vector<FileJob*> MeasuringOrder(const std::vector<std::unique_ptr<FileJob>>& Jobs)
{
    std::vector<std::pair<long long, FileJob*>> Sized;
    for (const auto& Job : Jobs) {
        struct stat Info;
        const bool Video = Job->File.What == FoundFile::Video;
        const long long Size =
            Video && ::stat(Job->File.Path.c_str(), &Info) == 0 ? (long long)Info.st_size : 0;
        Sized.emplace_back(Video ? Size : -1, Job.get());
    }
    std::stable_sort(Sized.begin(), Sized.end(), [](const auto& A, const auto& B) {
        return A.first >= 0 && B.first >= 0 ? A.first > B.first : A.first < B.first;
    });
    std::vector<FileJob*> Order;
    for (const auto& Entry : Sized)
        Order.push_back(Entry.second);
    return Order;
}

// The files measured at once by default: few, so that each is measured as the probe measures
// it, and more than one on a large machine, so that one file's opening, counting and last
// frames overlap another's measuring.
int DefaultJobs(int Cores)
{
    return Cores < 8 ? 1 : (Cores < 24 ? 2 : 3);
}

// Each file's run has threads for every core (unless --threads bounds it), and the system
// shares the cores among the files measured at once: the moment one ends, its cores go to
// those still running, whose threads were waiting for them. A share fixed when a file starts
// would leave a large file that started beside small ones on its few cores to the end.
void MeasureAll(std::vector<std::unique_ptr<FileJob>>& Jobs, const BatchOptions& Options)
{
    const int Cores = UsableCores();  // the process's affinity and CPU quota, not the machine's
    int Workers = Options.Jobs > 0 ? Options.Jobs : DefaultJobs(Cores);
    Workers = std::max(1, std::min<int>(Workers, int(Jobs.size())));
    const int FileThreads = Options.Threads > 0 ? Options.Threads : Cores;
    LockRefresher Refresher;
    const std::vector<FileJob*> Order = MeasuringOrder(Jobs);
    Progress Display(Jobs, Options.Quiet, Options.Verbose);
    std::atomic<size_t> Next{0};
    std::atomic<int> Running{Workers};
    std::vector<std::thread> Threads;
    for (int W = 0; W < Workers; ++W)
        Threads.emplace_back([&] {
            for (size_t I; (I = Next++) < Order.size();) {
                FileJob& Job = *Order[I];
                Job.Started = true;
                MeasureOne(Job, Options,
                           {Options.Force, FileThreads, Options.Threads > 0, Workers});
                Job.Finished = true;
                Display.FileDone(Job);
            }
            if (--Running == 0)
                Refresher.Finish();
        });
    Refresher.Run();  // this thread keeps the locks fresh while the files are measured
    for (std::thread& T : Threads)
        T.join();
    Display.Stop();
}

// SIGINT, SIGTERM (a scheduler's time limit) and SIGHUP remove the temporary files being
// written, then end the process as the signal would.
void Interrupted(int Signal)
{
    RemoveLiveTemporaries();
    std::signal(Signal, SIG_DFL);
    // A signal is blocked while its own handler runs, so this one is delivered on return and meets
    // the default action set above. The parent process thus sees an end by signal and not an exit
    // status.
    std::raise(Signal);
}

void CatchInterruptions()
{
    struct sigaction Action {};
    Action.sa_handler = &Interrupted;
    sigemptyset(&Action.sa_mask);
    for (int Signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(Signal, &Action, nullptr);
}

// Removes what killed runs left in the folders of the statistics files.
void RemoveStale(const std::vector<std::unique_ptr<FileJob>>& Jobs)
{
    // A set, so that a folder holding many videos is swept once.
    std::set<std::string> Folders;
    for (const auto& Job : Jobs)
        if (Job->File.What == FoundFile::Video) {
            // A statistics path without a folder part, such as a.mkv.ferrite.csv, has an empty
            // parent and lies in the current folder.
            const fs::path Folder = fs::path(Job->File.StatsPath).parent_path();
            Folders.insert(Folder.empty() ? std::string(".") : Folder.string());
        }
    for (const std::string& Folder : Folders)
        RemoveStaleTemporaries(Folder);
}

// Adds the names of --files-from to Paths; false, said on standard error, when it cannot be
// read.
bool ReadFilesFrom(const BatchOptions& Options, std::vector<std::string>& Paths)
{
    const bool Standard = Options.FilesFrom == "-";
    std::FILE* In = Standard ? stdin : std::fopen(Options.FilesFrom.c_str(), "rb");
    const bool Read = In && ReadNameList(In, Options.NullSeparated, Paths);
    const int Error = errno;
    if (In && !Standard)
        std::fclose(In);
    if (!Read)
        std::fprintf(stderr, "ferrite-measure: cannot read the names in %s: %s\n",
                     TerminalText(Options.FilesFrom).c_str(), std::strerror(Error));
    return Read;
}

// The last line of the table: whether every video is clean or how many have suspect frames.
std::string SuspectsLine(size_t WithSuspects, size_t Videos)
{
    if (WithSuspects == 0)
        return "no suspect frames in " + std::to_string(Videos) + " videos\n";
    return "suspect frames in " + std::to_string(WithSuspects) + " of " + std::to_string(Videos) +
           " videos\n";
}

}  // namespace

int RunBatch(const std::vector<std::string>& Arguments)
{
    std::string Error;
    const std::optional<BatchOptions> Options = ParseBatchOptions(Arguments, Error);
    if (!Options) {
        std::fprintf(stderr, "ferrite-measure: %s\n%s", TerminalText(Error).c_str(),
                     "Try 'ferrite-measure --help'.\n");
        return 2;
    }
    if (Options->Help) {
        std::fputs(BatchUsage, stdout);
        return 0;
    }
    if (Options->Version) {
        std::printf("ferrite-measure %s\n", FERRITE_VERSION);
        return 0;
    }
    if (Options->ShowProfile) {
        std::fputs(ProfileText(Options->Thresholds).c_str(), stdout);
        return 0;
    }

    // The output folder first: a report may go inside it.
    if (!Options->OutputFolder.empty()) {
        std::error_code Code;
        fs::create_directories(Options->OutputFolder, Code);
        if (!fs::is_directory(Options->OutputFolder) ||
            ::access(Options->OutputFolder.c_str(), W_OK) != 0) {
            std::fprintf(stderr, "ferrite-measure: cannot write the statistics under %s\n",
                         TerminalText(Options->OutputFolder).c_str());
            return 2;
        }
    }
    if (!Options->ReportFile.empty() && !ReportsWritable(Options->ReportFile))
        return 2;
    std::vector<std::string> Paths = Options->Paths;
    if (!Options->FilesFrom.empty() && !ReadFilesFrom(*Options, Paths))
        return 2;
    av_log_set_level(Options->Quiet ? AV_LOG_QUIET
                                    : (Options->Verbose ? AV_LOG_WARNING : AV_LOG_ERROR));
    av_log_set_callback(&LibraryMessage);
    CatchInterruptions();

    std::vector<std::unique_ptr<FileJob>> Jobs;
    for (FoundFile& File : FindVideos(Paths, Options->Extensions, Options->OutputFolder)) {
        Jobs.push_back(std::make_unique<FileJob>());
        Jobs.back()->File = std::move(File);
    }
    RemoveStale(Jobs);
    MeasureAll(Jobs, *Options);

    bool Failed = false;
    size_t Videos = 0;
    std::vector<FileReport> Reports;
    for (const auto& Job : Jobs) {
        const MeasureResult& R = Job->Result;
        if (R.Status == MeasureResult::Failed || R.Status == MeasureResult::Short)
            std::fprintf(stderr, "ferrite-measure: %s: %s: %s\n", StatusName(R.Status),
                         TerminalText(Job->File.Path).c_str(),
                         TerminalText(Job->Report.Detail).c_str());
        Failed |= R.Status == MeasureResult::Failed || R.Status == MeasureResult::Short;
        Videos += R.Status != MeasureResult::Ignored && R.Status != MeasureResult::Failed;
        Reports.push_back(Job->Report);
    }
    const size_t Left = size_t(std::count_if(Jobs.begin(), Jobs.end(), [](const auto& Job) {
        return Job->Result.Status == MeasureResult::Left;
    }));
    if (Left > 0 && !Options->Quiet)
        std::fprintf(stderr, "ferrite-measure: %zu of %zu files left to another run\n", Left,
                     Jobs.size());
    if (Videos == 0 && !Failed) {
        std::fprintf(stderr, "ferrite-measure: no video found\n");
        Failed = true;
    }
    const size_t WithSuspects = size_t(std::count_if(
        Reports.begin(), Reports.end(), [](const FileReport& R) { return !R.Runs.empty(); }));
    std::fputs((ReportTable(Reports) + SuspectsLine(WithSuspects, Videos)).c_str(), stdout);
    std::fflush(stdout);
    const ReportOrigin Origin{FERRITE_VERSION, UtcNowText(), Options->ProfilePath,
                              Options->Thresholds};
    if (!Options->ReportFile.empty() && !WriteReports(Options->ReportFile, Jobs, Reports, Origin))
        Failed = true;
    if (Failed)
        return 1;
    return WithSuspects > 0 ? Options->SuspectsStatus : 0;
}
