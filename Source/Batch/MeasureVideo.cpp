#include "MeasureVideo.h"

#include "ContentHash.h"
#include "FrameCount.h"
#include "FrameRecord.h"
#include "ListedMeasures.h"
#include "MatroskaBlocks.h"
#include "MeasuresFile.h"
#include "MediaInput.h"
#include "MemoryAllowance.h"
#include "PictureConverter.h"
#include "ProbeLineRouter.h"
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
#include <fstream>
#include <functional>
#include <iterator>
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

// One of the files the probe's output goes to, with the size and hash of what was written.
struct SinkFile {
    int Descriptor = -1;
    ContentHash Hash;
    long long Bytes = 0;
};

// The probe's output goes through this stream: the records to the statistics file's
// temporary file, each counted as it comes, and the measures beyond the 24 values, as the
// measures file's rows, to its own (ProbeLineRouter.h). Both are hashed for the companion.
struct CountingSink {
    SinkFile Stats, Measures;
    std::atomic<long long>* Lines;
    ProbeLineRouter Router;
    bool Failed = false;
    int Error = 0;        // errno of the failed write
    std::string Partial;  // the start of a line whose end is still to come
};

bool WriteAll(CountingSink& Sink, SinkFile& File, const std::string& Text)
{
    size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t N = ::write(File.Descriptor, Text.data() + Done, Text.size() - Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            Sink.Failed = true;
            Sink.Error = N < 0 ? errno : ENOSPC;
            return false;
        }
        Done += size_t(N);
    }
    File.Hash.Add(Text.data(), Text.size());
    File.Bytes += (long long)Text.size();
    return true;
}

// One whole line of the probe's output, with its LF, to the text for its file.
void RouteLine(CountingSink& Sink, std::string_view Line)
{
    const long long Records = Sink.Router.Records;
    Sink.Router.Route(Line);
    *Sink.Lines += Sink.Router.Records - Records;
}

// Writes what the calls so far gave to the files; false when a write failed.
bool WriteRouted(CountingSink& Sink)
{
    ProbeLineRouter& R = Sink.Router;
    const bool Written =
        WriteAll(Sink, Sink.Stats, R.StatsText) && WriteAll(Sink, Sink.Measures, R.MeasuresText);
    R.StatsText.clear();
    R.MeasuresText.clear();
    return Written;
}

ssize_t SinkWrite(void* Cookie, const char* Data, size_t Size)
{
    auto* Sink = static_cast<CountingSink*>(Cookie);
    std::string_view Rest(Data, Size);
    while (!Rest.empty()) {
        const size_t End = Rest.find('\n');
        if (End == std::string_view::npos) {
            Sink->Partial.append(Rest);
            break;
        }
        if (Sink->Partial.empty()) {
            RouteLine(*Sink, Rest.substr(0, End + 1));
        } else {
            Sink->Partial.append(Rest.substr(0, End + 1));
            RouteLine(*Sink, Sink->Partial);
            Sink->Partial.clear();
        }
        Rest.remove_prefix(End + 1);
    }
    return WriteRouted(*Sink) ? ssize_t(Size) : -1;
}

// The end of the output: a last line without its LF goes to the statistics file as it is.
bool SinkEnd(CountingSink& Sink)
{
    Sink.Router.End(Sink.Partial);
    Sink.Partial.clear();
    return WriteRouted(Sink);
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

// The temporary files a video is measured into, and what identifies their bytes.
struct MeasuredFiles {
    int Stats = -1, Measures = -1;  // descriptors
    StatsDigest StatsSum, MeasuresSum;
    bool MeasuresComplete = false;  // a row for every record, each read back whole
    AudioSeries Audio;              // the sound's layout and summaries (no values)
};

// Measures into the open temporary files; the number of records, or -1 with Error.
long long WriteStats(const std::string& Video, MeasuredFiles& Files,
                     const MeasureSettings& Settings, std::atomic<long long>& FramesDone,
                     std::string& Error, bool& Damaged)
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
    CountingSink Sink;
    Sink.Stats.Descriptor = Files.Stats;
    Sink.Measures.Descriptor = Files.Measures;
    Sink.Lines = &FramesDone;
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
    Options.Extra = true;
    Options.Audio = true;
    const StatsRunResult Result = RunStats(Input, Out, Options);
    errno = 0;
    bool Closed = std::fclose(Out) == 0;
    const int CloseError = errno;
    Closed = SinkEnd(Sink) && Closed;
    if (Result.Stopped == StatsRunResult::Stop::Unmeasurable ||
        Result.Stopped == StatsRunResult::Stop::OutOfMemory) {
        Error = Video + ": " + Result.Reason;
        return -1;
    }
    if (Sink.Failed || Result.Stopped == StatsRunResult::Stop::Output || !Closed ||
        ::fsync(Files.Stats) != 0 || ::fsync(Files.Measures) != 0) {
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
    Files.StatsSum = {Sink.Stats.Bytes, Sink.Stats.Hash.Value(), Result.FramesWritten};
    Files.MeasuresSum = {Sink.Measures.Bytes, Sink.Measures.Hash.Value(), Sink.Router.Rows};
    Files.MeasuresComplete = !Sink.Router.Bad && Sink.Router.Rows == Result.FramesWritten;
    Files.Audio = std::move(Sink.Router.Audio);
    return Result.FramesWritten;
}

// The temporary files of a video's statistics and measures, as CreateTemporary made them.
struct TemporaryPair {
    std::string Stats, Measures;
    int StatsSlot = -1, MeasuresSlot = -1;
};

// Puts the measures file in place, when complete, after the statistics file; else removes it
// and any earlier measures file, which the new companion does not list. False with Error.
bool KeepMeasures(const MeasuredFiles& Files, const TemporaryPair& Temporary,
                  const std::string& StatsPath, std::string& Error)
{
    const std::string Target = MeasuresPath(StatsPath);
    if (!Files.MeasuresComplete) {
        ::unlink(Temporary.Measures.c_str());
        ::unlink(Target.c_str());
        return true;
    }
    if (::rename(Temporary.Measures.c_str(), Target.c_str()) == 0)
        return true;
    Error = Target + ": cannot rename into place: " + std::strerror(errno);
    return false;
}

// Puts the statistics file and the measures file written to Temporary in place with their
// companion: the companion is written to a temporary file of its own first, and renamed into
// place after the others, so that an interruption in between leaves the old companion (which
// does not describe the new statistics file, and so vouches for nothing) or none. The
// measures file is listed only when it is complete. False with Error; the temporary files of
// the statistics and measures are then for the caller to remove.
bool KeepStats(const std::string& Video, const SourceIdentity& Identity, const MeasuredFiles& Files,
               const TemporaryPair& Temporary, const std::string& StatsPath, std::string& Error)
{
    const std::string Companion = CompanionPath(StatsPath);
    std::string CompanionTemporary;
    int Slot = -1;
    const std::string Text =
        Files.MeasuresComplete ? CompanionText(Video, Identity, Files.StatsSum, &Files.MeasuresSum,
                                               MeasuresHeader(Files.Audio.Layout), &Files.Audio)
                               : CompanionText(Video, Identity, Files.StatsSum);
    if (!WriteTemporary(Companion, Text, CompanionTemporary, Slot, Error))
        return false;
    bool Kept = false;
    if (::rename(Temporary.Stats.c_str(), StatsPath.c_str()) != 0)
        Error = StatsPath + ": cannot rename into place: " + std::strerror(errno);
    else if (!KeepMeasures(Files, Temporary, StatsPath, Error))
        Kept = false;
    else if (::rename(CompanionTemporary.c_str(), Companion.c_str()) != 0)
        Error = Companion + ": cannot rename into place: " + std::strerror(errno);
    else
        Kept = true;
    if (!Kept)
        ::unlink(CompanionTemporary.c_str());
    ReleaseLive(Slot);
    return Kept;
}

// Removes the temporary files that are still there and releases them.
void DropTemporaries(const TemporaryPair& Temporary)
{
    for (const std::string* Path : {&Temporary.Stats, &Temporary.Measures})
        if (!Path->empty())
            ::unlink(Path->c_str());
    ReleaseLive(Temporary.StatsSlot);
    ReleaseLive(Temporary.MeasuresSlot);
}

// Creates the temporary files of the statistics and the measures of StatsPath; false with
// Error, and none left, when either cannot be made.
bool CreateTemporaries(const std::string& StatsPath, TemporaryPair& Temporary, MeasuredFiles& Files,
                       std::string& Error)
{
    Files.Stats = CreateTemporary(StatsPath, Temporary.Stats, Temporary.StatsSlot);
    const std::string Measures = MeasuresPath(StatsPath);
    if (Files.Stats >= 0)
        Files.Measures = CreateTemporary(Measures, Temporary.Measures, Temporary.MeasuresSlot);
    if (Files.Measures >= 0)
        return true;
    const int Code = errno;
    Error = (Files.Stats < 0 ? StatsPath : Measures) +
            ": cannot create a temporary file: " + std::strerror(Code);
    if (Files.Stats >= 0) {
        ::close(Files.Stats);
        Temporary.Measures.clear();
        DropTemporaries(Temporary);
    }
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

namespace {

// The values the report reads of a row of the measures file into Frame; false when the row
// lacks one.
bool TakeMeasures(const MeasuresRowValues& Row, FrameValues& Frame)
{
    for (int I : {Extra_JITMAX, Extra_GAMUT, Extra_FORDER, Extra_FREPEAT})
        if (!Row.Known[size_t(I)])
            return false;
    SetMeasures(Frame, Row.Frame.Values.data());
    return true;
}

}  // namespace

bool ReadMeasuresValues(const std::string& StatsPath, std::vector<FrameValues>& Frames,
                        AudioSeries* Audio)
{
    std::vector<FrameValues> Read = Frames;
    size_t Next = 0;
    bool Good = true;
    const bool Listed = ReadListedMeasures(
        StatsPath,
        [&](const MeasuresRowValues& Row) {
            Good = Good && Next < Read.size() && Row.N == (long long)Next &&
                   TakeMeasures(Row, Read[Next]);
            ++Next;
        },
        Audio);
    if (Audio && Audio->Frames() != Frames.size())
        *Audio = AudioSeries();
    if (!Listed || !Good || Next != Read.size())
        return false;
    Frames.swap(Read);
    return true;
}

int CountAudioStreams(const std::string& Video)
{
    MediaInput Input;
    if (!Input.Open(Video))
        return -1;
    int Count = 0;
    for (unsigned I = 0; I < Input.Format()->nb_streams; ++I)
        Count += Input.Format()->streams[I]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    return Count;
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
    TemporaryPair Temporary;
    MeasuredFiles Files;
    if (!CreateTemporaries(StatsPath, Temporary, Files, Result.Reason))
        return Result;
    bool Damaged = false;
    long long Written = -1;
    try {
        Written = WriteStats(Video.Path, Files, Settings, FramesDone, Result.Reason, Damaged);
    } catch (const std::bad_alloc&) {
        Result.Reason = Video.Path + ": " + OutOfMemoryText;
    }
    ::close(Files.Stats);
    ::close(Files.Measures);
    // The statistics are kept only when the video is, at the end, the one it was before it
    // was opened: not grown, replaced (even by an older transfer) or written to meanwhile.
    SourceIdentity After;
    Result.Changed = !Known || !ReadSourceIdentity(Video.Path, After) || After != Before;
    auto Drop = [&] { DropTemporaries(Temporary); };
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
    if (!KeepStats(Video.Path, Before, Files, Temporary, StatsPath, Result.Reason)) {
        Drop();
        return Result;
    }
    ReleaseLive(Temporary.StatsSlot);
    ReleaseLive(Temporary.MeasuresSlot);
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
