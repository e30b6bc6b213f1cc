#include "MeasureVideo.h"

#include "FrameCount.h"
#include "FrameRecord.h"
#include "MediaInput.h"
#include "PictureConverter.h"
#include "StatsRun.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string Text)
{
    for (char& C : Text)
        C = char(std::tolower(static_cast<unsigned char>(C)));
    return Text;
}

bool HasVideoSuffix(const fs::path& Path, const std::vector<std::string>& Extensions)
{
    const std::string Ext = Path.extension().string();
    if (Ext.size() < 2)
        return false;
    return std::find(Extensions.begin(), Extensions.end(), Lower(Ext.substr(1))) !=
           Extensions.end();
}

// The records go to the temporary file through this stream, which counts them.
struct CountingSink {
    int Descriptor;
    std::atomic<long long>* Lines;
    bool Failed = false;
    int Error = 0;  // errno of the failed write
};

ssize_t SinkWrite(void* Cookie, const char* Data, size_t Size)
{
    auto* Sink = static_cast<CountingSink*>(Cookie);
    size_t Done = 0;
    while (Done < Size) {
        const ssize_t N = ::write(Sink->Descriptor, Data + Done, Size - Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            Sink->Failed = true;
            Sink->Error = N < 0 ? errno : ENOSPC;
            return -1;
        }
        Done += size_t(N);
    }
    *Sink->Lines += std::count(Data, Data + Size, '\n');
    return ssize_t(Size);
}

bool NewerOrSame(const std::string& A, const std::string& B)
{
    struct stat SA, SB;
    if (::stat(A.c_str(), &SA) != 0 || ::stat(B.c_str(), &SB) != 0)
        return false;
    if (SA.st_mtim.tv_sec != SB.st_mtim.tv_sec)
        return SA.st_mtim.tv_sec > SB.st_mtim.tv_sec;
    return SA.st_mtim.tv_nsec >= SB.st_mtim.tv_nsec;
}

long long CountFrames(const std::string& Video, std::string& Error)
{
    MediaInput Input;
    if (!Input.Open(Video)) {
        Error = Input.Error();
        return -1;
    }
    const long long Count = CountFrames(Input).Frames;
    if (Count <= 0)
        Error = Video + ": the video stream holds no frame";
    return Count;
}

// Measures into the open temporary file; the number of records, or -1 with Error.
long long WriteStats(const std::string& Video, int Descriptor, int Threads,
                     std::atomic<long long>& FramesDone, std::string& Error, bool& Damaged)
{
    MediaInput Input;
    if (!Input.Open(Video)) {
        Error = Input.Error();
        return -1;
    }
    if (!Input.OpenDecoder()) {
        Error = Video + ": " + Input.Error();
        return -1;
    }
    const AVPixelFormat Format = AVPixelFormat(Input.VideoStream()->codecpar->format);
    if (std::string Why; Format != AV_PIX_FMT_NONE && !CanMeasure(Format, Why)) {
        Error = Video + ": " + Why;
        return -1;
    }
    CountingSink Sink{Descriptor, &FramesDone};
    cookie_io_functions_t Functions{};
    Functions.write = &SinkWrite;
    std::FILE* Out = fopencookie(&Sink, "w", Functions);
    if (!Out) {
        Error = Video + ": cannot write the statistics";
        return -1;
    }
    const std::string Header = StatsHeader() + "\r\n";
    std::fwrite(Header.data(), 1, Header.size(), Out);
    std::fflush(Out);
    FramesDone -= 1;  // the header line is not a record
    StatsRunOptions Options;
    Options.Threads = Threads;  // a share of the machine: measured sequentially
    const StatsRunResult Result = RunStats(Input, Out, Options);
    errno = 0;
    const bool Closed = std::fclose(Out) == 0;
    const int CloseError = errno;
    if (Result.Stopped == StatsRunResult::Stop::Unmeasurable) {
        Error = Video + ": " + Result.Reason;
        return -1;
    }
    if (Sink.Failed || Result.Stopped == StatsRunResult::Stop::Output || !Closed ||
        ::fsync(Descriptor) != 0) {
        const int Code = Sink.Failed ? Sink.Error : (CloseError ? CloseError : errno);
        Error = Video + ": cannot write the statistics: " +
                (Code ? std::strerror(Code) : "the file takes no more");
        return -1;
    }
    if (Result.FramesWritten == 0) {
        Error = Video + ": no frame could be decoded";
        return -1;
    }
    Damaged = Result.ReadError;
    return Result.FramesWritten;
}

}  // namespace

std::vector<std::string> FindVideos(const std::vector<std::string>& Paths,
                                    const std::vector<std::string>& Extensions,
                                    std::vector<std::string>& Missing)
{
    std::vector<std::string> Videos;
    for (const std::string& Path : Paths) {
        std::error_code Code;
        if (fs::is_directory(Path, Code)) {
            std::vector<std::string> Found;
            const auto Options = fs::directory_options::skip_permission_denied;
            for (fs::recursive_directory_iterator It(Path, Options, Code), End;
                 !Code && It != End; It.increment(Code)) {
                std::error_code FileCode;
                if (It->is_regular_file(FileCode) && HasVideoSuffix(It->path(), Extensions))
                    Found.push_back(It->path().string());
            }
            std::sort(Found.begin(), Found.end());
            Videos.insert(Videos.end(), Found.begin(), Found.end());
        } else if (fs::is_regular_file(Path, Code)) {
            Videos.push_back(Path);
        } else {
            Missing.push_back(Path);
        }
    }
    return Videos;
}

long long CountStatsRecords(const std::string& StatsPath)
{
    std::ifstream In(StatsPath, std::ios::binary);
    std::string Line;
    if (!In || !std::getline(In, Line) || Line != StatsHeader() + "\r")
        return -1;
    long long Records = 0;
    while (std::getline(In, Line))
        if (IsFrameRecord(Line))
            ++Records;
    return Records;
}

MeasureResult MeasureVideo(const std::string& Video, bool Force, int Threads,
                           std::atomic<long long>& FramesDone, std::atomic<long long>& Expected)
{
    MeasureResult Result;
    const std::string StatsPath = Video + StatsFileSuffix;
    const long long Frames = CountFrames(Video, Result.Reason);
    if (Frames <= 0)
        return Result;
    const long long Existing = CountStatsRecords(StatsPath);
    if (!Force && Existing == Frames && NewerOrSame(StatsPath, Video)) {
        Result.Status = MeasureResult::Skipped;
        Result.Frames = Existing;
        return Result;
    }
    Expected = Frames;

    const fs::path Target(StatsPath);
    const fs::path Folder = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
    std::string Temporary =
        (Folder / ("." + Target.filename().string() + ".part-XXXXXX")).string();
    const int Descriptor = ::mkstemp(Temporary.data());
    if (Descriptor < 0) {
        Result.Reason = StatsPath + ": cannot create a temporary file: " + std::strerror(errno);
        return Result;
    }
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    ::fchmod(Descriptor, 0666 & ~Mask);
    bool Damaged = false;
    const long long Written =
        WriteStats(Video, Descriptor, Threads, FramesDone, Result.Reason, Damaged);
    ::close(Descriptor);
    if (Written < 0) {
        ::unlink(Temporary.c_str());
        return Result;
    }
    if (!Force && Existing > Written) {
        ::unlink(Temporary.c_str());
        Result.Reason = Video + ": measured only " + std::to_string(Written) +
                        " frames, fewer than the " + std::to_string(Existing) +
                        " of its statistics file, which is kept (--force replaces it)";
        return Result;
    }
    if (::rename(Temporary.c_str(), StatsPath.c_str()) != 0) {
        Result.Reason = StatsPath + ": cannot rename into place: " + std::strerror(errno);
        ::unlink(Temporary.c_str());
        return Result;
    }
    Result.Status = MeasureResult::Measured;
    Result.Frames = Written;
    if (Damaged || Written != Frames)
        Result.Reason = Video + ": the file ends early or is damaged; " +
                        std::to_string(Written) + " of " + std::to_string(Frames) +
                        " frames measured";
    return Result;
}
