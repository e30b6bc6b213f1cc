#include "BatchRun.h"

#include "BatchOptions.h"
#include "FrameRecord.h"
#include "MeasureVideo.h"
#include "SuspectReport.h"
#include "VideoTimecode.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct FileJob {
    std::string Video;
    std::atomic<long long> FramesDone{0};
    std::atomic<long long> Expected{0};
    std::atomic<bool> Started{false}, Finished{false};
    MeasureResult Result;
};

class Progress {
public:
    Progress(std::vector<std::unique_ptr<FileJob>>& Jobs)
        : Files(Jobs), Terminal(::isatty(STDERR_FILENO)), Start(Clock::now())
    {
        if (Terminal)
            Thread = std::thread([this] { Loop(); });
    }

    ~Progress() { Stop(); }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            Stopping = true;
        }
        Wake.notify_all();
        if (Thread.joinable())
            Thread.join();
        if (Terminal && Drawn)
            std::fputs("\r\033[K", stderr);
    }

    // A plain line per finished file (above the status line on a terminal).
    void FileDone(const FileJob& Job)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        ++Done;
        const char* What = Job.Result.Status == MeasureResult::Measured  ? "measured"
                           : Job.Result.Status == MeasureResult::Skipped ? "complete, skipped"
                                                                         : "FAILED";
        std::fprintf(stderr, "%s[%zu/%zu] %s: %s (%lld frames)\n", Terminal ? "\r\033[K" : "",
                     Done, Files.size(), Job.Video.c_str(), What, Job.Result.Frames);
        if (Terminal)
            Draw();
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> Guard(Lock);
        while (!Stopping) {
            Draw();
            Wake.wait_for(Guard, std::chrono::milliseconds(500));
        }
    }

    // Under Lock.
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
            std::snprintf(Left, sizeof Left, "%02lld:%02lld:%02lld", S / 3600, S / 60 % 60,
                          S % 60);
        }
        std::fprintf(stderr, "\r\033[K%zu/%zu files done, %.0f frames/s, time left %s", Done,
                     Files.size(), Rate, Left);
        std::fflush(stderr);
        Drawn = true;
    }

    std::vector<std::unique_ptr<FileJob>>& Files;
    const bool Terminal;
    const Clock::time_point Start;
    std::mutex Lock;
    std::condition_variable Wake;
    bool Stopping = false, Drawn = false;
    size_t Done = 0;
    std::thread Thread;
};

bool EndsWith(const std::string& Text, const std::string& End)
{
    return Text.size() >= End.size() &&
           Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

bool WriteText(const std::string& Path, const std::string& Text)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Text;
    Out.close();
    if (!Out)
        std::fprintf(stderr, "ferrite-measure: cannot write the report %s\n", Path.c_str());
    return bool(Out);
}

bool WriteReports(const std::string& File, const std::vector<FileReport>& Reports)
{
    if (EndsWith(File, ".csv"))
        return WriteText(File, ReportCsv(Reports));
    if (EndsWith(File, ".json"))
        return WriteText(File, ReportJson(Reports));
    const bool Csv = WriteText(File + ".csv", ReportCsv(Reports));
    return WriteText(File + ".json", ReportJson(Reports)) && Csv;
}

void MeasureAll(std::vector<std::unique_ptr<FileJob>>& Jobs, const BatchOptions& Options)
{
    const int Cores = int(std::max(1u, std::thread::hardware_concurrency()));
    int Workers = Options.Jobs > 0 ? Options.Jobs : std::max(1, Cores / 2);
    Workers = std::max(1, std::min<int>(Workers, int(Jobs.size())));
    const int ThreadsPerFile = std::max(1, Cores / Workers);
    Progress Display(Jobs);
    std::atomic<size_t> Next{0};
    std::vector<std::thread> Threads;
    for (int W = 0; W < Workers; ++W)
        Threads.emplace_back([&] {
            for (size_t I; (I = Next++) < Jobs.size();) {
                FileJob& Job = *Jobs[I];
                Job.Started = true;
                Job.Result = MeasureVideo(Job.Video, Options.Force, ThreadsPerFile,
                                          Job.FramesDone, Job.Expected);
                Job.Finished = true;
                Display.FileDone(Job);
            }
        });
    for (std::thread& T : Threads)
        T.join();
    Display.Stop();
}

}  // namespace

int RunBatch(const std::vector<std::string>& Arguments)
{
    std::string Error;
    const std::optional<BatchOptions> Options = ParseBatchOptions(Arguments, Error);
    if (!Options) {
        std::fprintf(stderr, "ferrite-measure: %s\n%s", Error.c_str(),
                     "Try 'ferrite-measure --help'.\n");
        return 2;
    }
    if (Options->Help) {
        std::fputs(BatchUsage, stdout);
        return 0;
    }
    av_log_set_level(AV_LOG_ERROR);
    std::vector<std::string> Missing;
    const std::vector<std::string> Videos = FindVideos(Options->Paths, Options->Extensions,
                                                       Missing);
    for (const std::string& M : Missing)
        std::fprintf(stderr, "ferrite-measure: %s: no such file or folder\n", M.c_str());
    if (Videos.empty() && Missing.empty())
        std::fprintf(stderr, "ferrite-measure: no video found\n");

    std::vector<std::unique_ptr<FileJob>> Jobs;
    for (const std::string& V : Videos) {
        Jobs.push_back(std::make_unique<FileJob>());
        Jobs.back()->Video = V;
    }
    MeasureAll(Jobs, *Options);

    bool Failed = !Missing.empty();
    std::vector<FileReport> Reports;
    for (const auto& Job : Jobs) {
        const MeasureResult& R = Job->Result;
        if (R.Status == MeasureResult::Failed) {
            Failed = true;
            std::fprintf(stderr, "ferrite-measure: failed: %s\n", R.Reason.c_str());
            continue;
        }
        if (!R.Reason.empty())
            std::fprintf(stderr, "ferrite-measure: warning: %s\n", R.Reason.c_str());
        std::ifstream In(Job->Video + StatsFileSuffix, std::ios::binary);
        const std::string Text((std::istreambuf_iterator<char>(In)),
                               std::istreambuf_iterator<char>());
        Reports.push_back(
            {Job->Video, FindSuspects(ReadFrameValues(Text), Options->Thresholds)});
        if (!Reports.back().Runs.empty())
            AddTimecodes(ReadStartTimecode(Job->Video), Reports.back().Runs);
    }
    std::fputs(ReportTable(Reports).c_str(), stdout);
    std::fflush(stdout);
    if (!Options->ReportFile.empty() && !WriteReports(Options->ReportFile, Reports))
        Failed = true;
    return Failed ? 1 : 0;
}
