#include "MeasureVideo.h"

#include "ContentHash.h"
#include "FrameCount.h"
#include "FrameRecord.h"
#include "MatroskaBlocks.h"
#include "MediaInput.h"
#include "MemoryAllowance.h"
#include "PictureConverter.h"
#include "ShortDetail.h"
#include "StatsCompanion.h"
#include "StatsFile.h"
#include "StatsRun.h"
#include "StreamFiles.h"
#include "StreamTiming.h"
#include "TemporaryFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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

// The records go to the temporary file through this stream, which counts them and hashes
// every byte written, for the companion.
struct CountingSink {
    int Descriptor;
    std::atomic<long long>* Lines;
    bool Failed = false;
    int Error = 0;  // errno of the failed write
    ContentHash Hash;
    long long Bytes = 0;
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
    Sink->Hash.Add(Data, Size);
    Sink->Bytes += (long long)Size;
    return ssize_t(Size);
}

bool NewerOrSame(const struct stat& A, const struct stat& B)
{
    if (A.st_mtim.tv_sec != B.st_mtim.tv_sec)
        return A.st_mtim.tv_sec > B.st_mtim.tv_sec;
    return A.st_mtim.tv_nsec >= B.st_mtim.tv_nsec;
}

// The duration the container declares for Video (StreamTiming.h). An AVI's comes from its
// headers' frame count: FrameCount takes the index instead when it has one that covers the
// file.
DeclaredDuration VideoDeclaredDuration(const MediaInput& Input, const std::string& Video)
{
    return StreamDeclaredDuration(*Input.Format(), *Input.VideoStream(), Video);
}

// Where counting the frames would read the whole video (MPEG-TS, MXF, ...): a statistics
// file whose frames end where the container's declared duration does (within a second and
// three frames) is taken as complete without counting. Fills Result as a skip and returns
// true then; false when the count is needed.
bool CompleteByDuration(const std::string& Video, const std::string& StatsPath,
                        MeasureResult& Result)
{
    MediaInput Input;
    if (!Input.Open(Video) || !CountReadsEveryPacket(Input))
        return false;
    const double Declared = VideoDeclaredDuration(Input, Video).Seconds;
    const double Frame = StreamFrameSeconds(*Input.VideoStream());
    std::vector<FrameValues> Frames;
    std::string Error;
    if (Declared <= 0 || Frame <= 0 || !ReadStatsValues(StatsPath, Frames, Error) || Frames.empty())
        return false;
    double End = -1;
    for (const FrameValues& F : Frames)
        End = std::max(End, F.Time);
    if (End < 0 || std::fabs(End + Frame - Declared) > std::max(1.0, 3 * Frame))
        return false;
    Result.Status = MeasureResult::Skipped;
    Result.Frames = Result.Counted = (long long)Frames.size();
    Result.Declared = Declared;
    Result.FrameDuration = Frame;
    return true;
}

// Opens Video and counts its frames into Result; false with Result.Reason.
bool CountVideo(const std::string& Video, MeasureResult& Result)
{
    MediaInput Input;
    if (!Input.Open(Video)) {
        Result.Reason = Input.Error();
        return false;
    }
    Result.FrameDuration = StreamFrameSeconds(*Input.VideoStream());
    const VideoFrameCount Count = CountFrames(Input);
    Result.Counted = Count.Frames;
    // An index (MOV/MP4 sample tables, an AVI index that covers the file) lists every frame
    // the file was written with, and a cut file loses it or shows fewer frames than it
    // lists: its count is the measure, not the header's duration, which an edit list or a
    // forged header may contradict. The other ways count what is there, so the container's
    // declared duration tells a file cut short.
    const char* Format = Input.Format()->iformat->name;
    if (Count.How != VideoFrameCount::Way::Index) {
        const DeclaredDuration Declared = VideoDeclaredDuration(Input, Video);
        Result.Declared = Declared.Seconds;
        Result.DeclaredInFrames = Declared.InFrames;
    }
    Result.Truncated = std::strstr(Format, "matroska") && MatroskaEndsInsideAnElement(Video);
    if (Result.Counted <= 0) {
        Result.Reason = Video + ": the video stream holds no frame";
        return false;
    }
    return true;
}

// Whether the statistics file (StatsInfo its status) may be taken for the video as it is
// now: its companion vouches for both, or it has none (written before companions) and is not
// older than the video.
bool StatsBelongToVideo(const FoundFile& Video, const struct stat& StatsInfo)
{
    struct stat Info;
    if (::lstat(CompanionPath(Video.StatsPath).c_str(), &Info) != 0 && errno == ENOENT)
        return ::stat(Video.Path.c_str(), &Info) == 0 && NewerOrSame(StatsInfo, Info);
    StatsDigest Digest;
    return DigestStatsFile(Video.StatsPath, Digest) &&
           CheckCompanion(Video.StatsPath, Digest, Video.Path) == CompanionVerdict::Matches;
}

// Measures into the open temporary file; the number of records, or -1 with Error. Digest
// receives what identifies the bytes written.
long long WriteStats(const std::string& Video, int Descriptor, const MeasureSettings& Settings,
                     std::atomic<long long>& FramesDone, std::string& Error, bool& Damaged,
                     StatsDigest& Digest)
{
    const ThreadShare Share = ShareThreads(Settings.Threads);
    MediaInputLimits Limits;
    // Unbounded, as the probe: its own reader, with helper threads for the large reads of raw
    // video, and a decoder of one thread that shows the stream decodes; the run widens it on
    // the path that uses it, to the file's cores.
    if (Settings.Bounded)
        Limits.DecoderThreads = Share.Decoder;
    else
        Limits.ReadHelpers = AddressSpaceBudget() > 0 ? 0 : std::min(3, Settings.Threads / 4);
    MediaInput Input(Limits);
    if (!Input.Open(Video)) {
        Error = Input.Error();
        return -1;
    }
    const StreamFiles Naming(Input.VideoStream(), Video);
    if (!Input.OpenDecoder(Settings.Bounded ? 0 : 1)) {
        Error = Video + ": " + Input.Error();
        return -1;
    }
    const AVPixelFormat Format = AVPixelFormat(Input.VideoStream()->codecpar->format);
    if (std::string Why; Format != AV_PIX_FMT_NONE && !CanMeasure(Format, Why)) {
        Error = Video + ": " + Why;
        return -1;
    }
    CountingSink Sink{Descriptor, &FramesDone, false, 0, {}, 0};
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
    // The probe's own choice, cut into segments or not, on the file's cores; under a bound of
    // threads, one decoder and the measuring threads beside it.
    Options.How =
        Settings.Bounded ? StatsRunOptions::Way::Sequential : StatsRunOptions::Way::Automatic;
    Options.Cores = Settings.Threads;
    if (Settings.Bounded)
        Options.Threads = Share.Measuring;
    Options.MemoryShares = Settings.MemoryShares;
    const StatsRunResult Result = RunStats(Input, Out, Options);
    errno = 0;
    const bool Closed = std::fclose(Out) == 0;
    const int CloseError = errno;
    if (Result.Stopped == StatsRunResult::Stop::Unmeasurable ||
        Result.Stopped == StatsRunResult::Stop::OutOfMemory) {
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
    Digest = {Sink.Bytes, Sink.Hash.Value(), Result.FramesWritten};
    return Result.FramesWritten;
}

// Puts the statistics file written to Temporary in place with its companion: the companion
// is written to a temporary file of its own first, and renamed into place after the
// statistics file, so that an interruption in between leaves the old companion (which does
// not describe the new statistics file, and so vouches for nothing) or none. False with
// Error; the statistics file's temporary file is then for the caller to remove.
bool KeepStats(const std::string& Video, const SourceIdentity& Identity, const StatsDigest& Digest,
               const std::string& Temporary, const std::string& StatsPath, std::string& Error)
{
    const std::string Companion = CompanionPath(StatsPath);
    std::string CompanionTemporary;
    int Slot = -1;
    if (!WriteTemporary(Companion, CompanionText(Video, Identity, Digest), CompanionTemporary, Slot,
                        Error))
        return false;
    const bool Renamed = ::rename(Temporary.c_str(), StatsPath.c_str()) == 0;
    if (!Renamed)
        Error = StatsPath + ": cannot rename into place: " + std::strerror(errno);
    else if (::rename(CompanionTemporary.c_str(), Companion.c_str()) != 0)
        Error = Companion + ": cannot rename into place: " + std::strerror(errno);
    else {
        ReleaseLive(Slot);
        return true;
    }
    ::unlink(CompanionTemporary.c_str());
    ReleaseLive(Slot);
    return false;
}

bool EndsWith(const std::string& Text, const std::string& End)
{
    return Text.size() >= End.size() &&
           Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

std::string Seconds(double S)
{
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.3f s", S);
    return Text;
}

// A name to consider for measuring.
struct Candidate {
    std::string Path;
    bool Named = false;
    const char* Failure = nullptr;  // not null: this entry failed so
    const char* Ignored = nullptr;  // not null: this entry is ignored so
};

// What a folder's scan found under Folder, recursively: the regular files with a video's
// suffix, and every other entry with one, failed, so that none vanishes from the reports
// (a link to nothing, a FIFO, a device, a socket). Links to folders are not followed (a link
// to a folder above would loop, one beside would measure its videos twice): each is ignored
// with the reason.
std::vector<Candidate> ScanFolder(const std::string& Folder,
                                  const std::vector<std::string>& Extensions)
{
    std::vector<Candidate> Found;
    std::error_code Code;
    const auto Options = fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator It(Folder, Options, Code), End; !Code && It != End;
         It.increment(Code)) {
        std::error_code EntryCode;
        const std::string Path = It->path().string();
        if (It->is_symlink(EntryCode) && It->is_directory(EntryCode)) {
            Found.push_back({Path, false, nullptr, "a link to a folder, not followed"});
            continue;
        }
        if (!HasVideoSuffix(It->path(), Extensions) || It->is_directory(EntryCode))
            continue;
        if (It->is_regular_file(EntryCode))
            Found.push_back({Path, false});
        else if (!It->exists(EntryCode))
            Found.push_back({Path, false, "no such file (a link to nothing)"});
        else
            Found.push_back({Path, false, "not a regular file"});
    }
    return Found;
}

}  // namespace

std::vector<FoundFile> FindVideos(const std::vector<std::string>& Paths,
                                  const std::vector<std::string>& Extensions,
                                  const std::string& OutputFolder)
{
    // The names to consider; a folder without any video is an entry of its own.
    std::vector<Candidate> Candidates;
    for (const std::string& Path : Paths) {
        std::error_code Code;
        if (fs::is_directory(Path, Code)) {
            std::vector<Candidate> Found = ScanFolder(Path, Extensions);
            std::sort(Found.begin(), Found.end(),
                      [](const Candidate& A, const Candidate& B) { return A.Path < B.Path; });
            const bool None = std::none_of(Found.begin(), Found.end(), [](const Candidate& C) {
                return !C.Failure && !C.Ignored;
            });
            if (None)
                Found.push_back({Path, true, "no video in this folder"});
            Candidates.insert(Candidates.end(), Found.begin(), Found.end());
        } else if (fs::is_regular_file(Path, Code)) {
            Candidates.push_back({Path, true});
        } else {
            const bool Exists = fs::exists(fs::symlink_status(Path, Code));
            Candidates.push_back(
                {Path, true,
                 Exists ? "neither a regular file nor a folder" : "no such file or folder"});
        }
    }
    // A file reached by several names is measured under the first that is no symbolic link
    // (or the first of all), so that a link does not take the place of the file itself.
    using FileId = std::pair<dev_t, ino_t>;
    std::map<FileId, std::string> Owner;
    auto IdOf = [](const std::string& Path, FileId& Id) {
        struct stat Info;
        if (::stat(Path.c_str(), &Info) != 0)
            return false;
        Id = {Info.st_dev, Info.st_ino};
        return true;
    };
    for (const bool Links : {false, true})
        for (const Candidate& C : Candidates) {
            struct stat Info;
            FileId Id;
            if (!C.Failure && !C.Ignored && ::lstat(C.Path.c_str(), &Info) == 0 &&
                S_ISLNK(Info.st_mode) == Links && IdOf(C.Path, Id))
                Owner.emplace(Id, C.Path);
        }
    std::vector<FoundFile> Files;
    std::map<std::string, std::string> StatsOwner;
    std::set<FileId> Taken;  // measured already under its own name (named twice)
    for (const Candidate& C : Candidates) {
        FoundFile File;
        File.Path = C.Path;
        File.Named = C.Named;
        if (C.Failure || C.Ignored) {
            File.What = C.Failure ? FoundFile::Failed : FoundFile::Ignored;
            File.Note = C.Failure ? C.Failure : C.Ignored;
            Files.push_back(File);
            continue;
        }
        // Under an output folder, the video's absolute path is mirrored: the same place
        // whichever path named it (a folder, the file itself in a cluster task), and no two
        // videos share one.
        std::error_code Code;
        File.StatsPath = OutputFolder.empty()
                             ? C.Path + StatsFileSuffix
                             : (fs::path(OutputFolder) /
                                fs::absolute(C.Path, Code).lexically_normal().relative_path())
                                       .string() +
                                   StatsFileSuffix;
        FileId Id;
        if (fs::path(C.Path).filename().string().compare(0, 2, "._") == 0) {
            File.What = FoundFile::Ignored;
            File.Note = "an AppleDouble file (a Mac's metadata), not a video";
        } else if (IdOf(C.Path, Id) && (Owner[Id] != C.Path || !Taken.insert(Id).second)) {
            File.What = FoundFile::Ignored;
            File.Note = "the same file as " + Owner[Id] + ", measured once";
        } else if (!StatsOwner.emplace(File.StatsPath, C.Path).second) {
            File.What = FoundFile::Failed;
            File.Note = "its statistics file " + File.StatsPath + " would be that of " +
                        StatsOwner[File.StatsPath] + " too";
        }
        Files.push_back(File);
    }
    return Files;
}

long long CountStatsRecords(const std::string& StatsPath)
{
    long long Records = 0;
    std::string Error;
    return ReadStatsFile(StatsPath, {}, Records, Error) == StatsFileStatus::Read ? Records : -1;
}

bool ReadStatsValues(const std::string& StatsPath, std::vector<FrameValues>& Frames,
                     std::string& Error)
{
    long long Records = 0;
    return ReadStatsFile(
               StatsPath,
               [&](const StatsRecord& Record) { Frames.push_back(FrameValuesOf(Record)); }, Records,
               Error) == StatsFileStatus::Read;
}

ThreadShare ShareThreads(int Threads)
{
    const int Measuring = std::max(1, (Threads + 1) / 2);
    return {std::max(1, Threads - Measuring), Measuring};
}

MeasureResult MeasureVideo(const FoundFile& Video, const MeasureSettings& Settings,
                           std::atomic<long long>& FramesDone, std::atomic<long long>& Expected)
{
    MeasureResult Result;
    const std::string& StatsPath = Video.StatsPath;
    struct stat StatsInfo;
    const bool HasStats = ::stat(StatsPath.c_str(), &StatsInfo) == 0;
    if (HasStats && !S_ISREG(StatsInfo.st_mode)) {
        Result.Reason = StatsPath + ": the statistics file is not a regular file, passed over";
        return Result;
    }
    // Only a statistics file of this very video is taken; a complete one is told without
    // reading the whole video where the count would.
    const bool Belongs = !Settings.Force && HasStats && StatsBelongToVideo(Video, StatsInfo);
    if (Belongs && CompleteByDuration(Video.Path, StatsPath, Result))
        return Result;
    SourceIdentity Before;
    const bool Known = ReadSourceIdentity(Video.Path, Before);
    if (!CountVideo(Video.Path, Result)) {
        if (!Video.Named && EndsWith(Result.Reason, ": no video stream")) {
            Result.Status = MeasureResult::Ignored;
            Result.Reason = "not a video (no video stream)";
        }
        return Result;
    }
    long long Existing = -1;
    bool NotStatistics = false;  // a file at the name that is no statistics file: measured
    if (HasStats && !Settings.Force) {
        std::string Error;
        const StatsFileStatus Status = ReadStatsFile(StatsPath, {}, Existing, Error);
        NotStatistics = Status == StatsFileStatus::NotStatistics;
        if (Status != StatsFileStatus::Read)
            Existing = -1;
    }
    if (Belongs && Existing == Result.Counted) {
        Result.Status = MeasureResult::Skipped;
        Result.Frames = Existing;
        return Result;
    }
    Expected = Result.Counted;

    const fs::path Target(StatsPath);
    const fs::path Folder = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
    std::error_code Code;
    fs::create_directories(Folder, Code);
    std::string Temporary;
    int Slot = -1;
    const int Descriptor = CreateTemporary(StatsPath, Temporary, Slot);
    if (Descriptor < 0) {
        Result.Reason = StatsPath + ": cannot create a temporary file: " + std::strerror(errno);
        return Result;
    }
    bool Damaged = false;
    long long Written = -1;
    StatsDigest Digest;
    try {
        Written = WriteStats(Video.Path, Descriptor, Settings, FramesDone, Result.Reason, Damaged,
                             Digest);
    } catch (const std::bad_alloc&) {
        Result.Reason = Video.Path + ": " + OutOfMemoryText;
    }
    ::close(Descriptor);
    // The statistics are kept only when the video is, at the end, the one it was before it
    // was opened: not grown, replaced (even by an older transfer) or written to meanwhile.
    SourceIdentity After;
    Result.Changed = !Known || !ReadSourceIdentity(Video.Path, After) || After != Before;
    auto Drop = [&] {
        ::unlink(Temporary.c_str());
        ReleaseLive(Slot);
    };
    if (Written < 0) {
        Drop();
        return Result;
    }
    if (Result.Changed) {
        Drop();
        Result.Reason = Video.Path +
                        ": the video changed while it was measured (its size, time stamp or "
                        "content), its statistics are not kept";
        return Result;
    }
    if (!Settings.Force && Existing > Written) {
        Drop();
        Result.Reason = Video.Path + ": measured only " + std::to_string(Written) +
                        " frames, fewer than the " + std::to_string(Existing) +
                        " of its statistics file, which is kept (--force replaces it)";
        return Result;
    }
    if (!KeepStats(Video.Path, Before, Digest, Temporary, StatsPath, Result.Reason)) {
        Drop();
        return Result;
    }
    ReleaseLive(Slot);
    Result.Status = MeasureResult::Measured;
    Result.Frames = Written;
    Result.ReadError = Damaged;
    if (NotStatistics)
        Result.Reason = "Statistics file passed over: not a statistics file";
    return Result;
}

void CheckLength(MeasureResult& Result, const std::vector<FrameValues>& Frames,
                 const std::vector<SuspectRun>& Gaps)
{
    if (Result.Status != MeasureResult::Measured && Result.Status != MeasureResult::Skipped)
        return;
    // The end of the last frame: its time plus a frame, or the frames at the frame rate.
    double End = -1;
    for (const FrameValues& F : Frames)
        End = std::max(End, F.Time);
    End = End >= 0 ? End + Result.FrameDuration
                   : (Result.FrameDuration > 0 ? Frames.size() * Result.FrameDuration : -1);
    // A declaration in frames is exact: two frames' slack for the rounding of times; others
    // a second or three frames.
    const double Slack = Result.DeclaredInFrames && Result.FrameDuration > 0
                             ? 2 * Result.FrameDuration
                             : std::max(1.0, 3 * Result.FrameDuration);
    std::string Why;
    if (Result.Declared > 0 && End >= 0 && End < Result.Declared - Slack)
        Why = "frames to " + Seconds(End) + " of the " + Seconds(Result.Declared) +
              " the container declares";
    else if (Result.Frames < Result.Counted)
        Why = FewerFramesText(Result.Frames, Result.Counted);
    else if (Result.ReadError)
        Why = "the file ends with a read error";
    else if (Result.Truncated)
        Why = "the file ends inside an element of the container";
    // Frames lost inside the file: said beside what else was found, or alone.
    const std::string Detail = ShortDetail(Result.Frames, Why, Gaps);
    if (Detail.empty()) {
        // More records than counted: a file still being written, or a count that missed
        // frames the decoder found.
        if (Result.Frames > Result.Counted && Result.Changed)
            Result.Reason = "the file grew while it was measured (" +
                            std::to_string(Result.Counted) + " frames when it was opened)";
        else if (Result.Frames > Result.Counted)
            Result.Reason = "the count was wrong: " + std::to_string(Result.Counted) +
                            " frames counted before measuring";
        return;
    }
    Result.Status = MeasureResult::Short;
    Result.Reason = Detail;
}
