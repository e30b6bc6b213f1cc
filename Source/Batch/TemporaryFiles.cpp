#include "TemporaryFiles.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary files being written, for the signal handler: a slot per measuring thread
// (at most 1024, the bound of -j), its path written before Used is set, read only while set.
constexpr int LiveSlots = 1024;
char LivePaths[LiveSlots][PATH_MAX];
std::atomic<bool> LiveUsed[LiveSlots];

// Threads between creating a temporary file and holding it live. They block the signals that
// remove the live files meanwhile, and the handler, run on another thread, waits for them, so
// that no file is made that the handler does not see.
std::atomic<int> Creating{0};

// The signals whose handler removes the live temporary files.
sigset_t RemovingSignals()
{
    sigset_t Set;
    sigemptyset(&Set);
    for (int Signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&Set, Signal);
    return Set;
}

}  // namespace

int HoldLive(const std::string& Path)
{
    static std::mutex Lock;
    std::lock_guard<std::mutex> Guard(Lock);
    // PATH_MAX counts the terminating zero, so a path of that length would not fit. It gets -1 as
    // well, which ReleaseLive ignores.
    if (Path.size() >= PATH_MAX)
        return -1;
    for (int I = 0; I < LiveSlots; ++I)
        if (!LiveUsed[I]) {
            std::memcpy(LivePaths[I], Path.c_str(), Path.size() + 1);
            // Pairs with the acquire load in RemoveLiveTemporaries: a handler that sees the flag
            // set also sees the whole path.
            LiveUsed[I].store(true, std::memory_order_release);
            return I;
        }
    return -1;
}

void ReleaseLive(int Slot)
{
    if (Slot >= 0)
        LiveUsed[Slot].store(false, std::memory_order_release);
}

// This machine's name as it goes into temporary file names: letters, digits, '_' and '.'.
const std::string& HostTag()
{
    // Dropping '-' keeps it free as the separator: "my-box" becomes "mybox".
    static const std::string Tag = [] {
        char Name[256] = {};
        ::gethostname(Name, sizeof Name - 1);
        std::string Out;
        for (const char* C = Name; *C && Out.size() < 40; ++C)
            if (std::isalnum(static_cast<unsigned char>(*C)) || *C == '_' || *C == '.')
                Out += *C;
        return Out.empty() ? std::string("host") : Out;
    }();
    return Tag;
}

namespace {

// What follows the name of a statistics file, a measures file or a companion in its temporary
// file's name.
constexpr const char* PartMarks[] = {".ferrite.csv.part-", ".ferrite.measures.csv.part-",
                                     ".ferrite.json.part-", ".ferrite.lock.part-"};

}  // namespace

std::string TemporaryTemplate(const std::string& TargetPath)
{
    const std::filesystem::path Target(TargetPath);
    const std::filesystem::path Folder =
        Target.has_parent_path() ? Target.parent_path() : std::filesystem::path(".");
    return (Folder / ("." + Target.filename().string() + ".part-" + HostTag() + "-" +
                      std::to_string(::getpid()) + "-XXXXXX"))
        .string();
}

int CreateTemporary(const std::string& Target, std::string& Temporary, int& Slot)
{
    Temporary = TemporaryTemplate(Target);
    const sigset_t Signals = RemovingSignals();
    sigset_t Before;
    ::pthread_sigmask(SIG_BLOCK, &Signals, &Before);
    ++Creating;
    const int Descriptor = ::mkostemp(Temporary.data(), O_CLOEXEC);
    const int Error = errno;
    Slot = Descriptor < 0 ? -1 : HoldLive(Temporary);
    --Creating;
    ::pthread_sigmask(SIG_SETMASK, &Before, nullptr);
    if (Descriptor < 0) {
        errno = Error;
        return -1;
    }
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    ::fchmod(Descriptor, 0666 & ~Mask);
    return Descriptor;
}

bool LinkLive(const std::string& From, const std::string& To, int& Slot)
{
    const sigset_t Signals = RemovingSignals();
    sigset_t Before;
    ::pthread_sigmask(SIG_BLOCK, &Signals, &Before);
    ++Creating;
    int Error = 0;
    if (::link(From.c_str(), To.c_str()) != 0) {
        Error = errno;
        struct stat Info;
        if (Error != EEXIST && ::stat(From.c_str(), &Info) == 0 && Info.st_nlink == 2)
            Error = 0;
    }
    Slot = Error ? -1 : HoldLive(To);
    --Creating;
    ::pthread_sigmask(SIG_SETMASK, &Before, nullptr);
    errno = Error;
    return Error == 0;
}

bool WriteTemporary(const std::string& Target, const std::string& Text, std::string& Temporary,
                    int& Slot, std::string& Error)
{
    const int Descriptor = CreateTemporary(Target, Temporary, Slot);
    if (Descriptor < 0) {
        Error = Target + ": cannot create a temporary file: " + std::strerror(errno);
        return false;
    }
    size_t Done = 0;
    int Code = 0;
    while (Done < Text.size() && !Code) {
        const ssize_t N = ::write(Descriptor, Text.data() + Done, Text.size() - Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            Code = N < 0 ? errno : ENOSPC;
        else
            Done += size_t(N);
    }
    if (!Code && ::fsync(Descriptor) != 0)
        Code = errno;
    if (::close(Descriptor) != 0 && !Code)
        Code = errno;
    if (!Code)
        return true;
    Error = Target + ": cannot write: " + std::strerror(Code);
    ::unlink(Temporary.c_str());
    ReleaseLive(Slot);
    return false;
}

void RemoveLiveTemporaries()
{
    // A file being created is held live within microseconds; a second at the most is waited.
    const struct timespec Pause = {0, 1000000};
    for (int Waited = 0; Creating.load() > 0 && Waited < 1000; ++Waited)
        ::nanosleep(&Pause, nullptr);
    for (int I = 0; I < LiveSlots; ++I)
        if (LiveUsed[I].load(std::memory_order_acquire))
            ::unlink(LivePaths[I]);
}

int RemoveStaleTemporaries(const std::string& Folder)
{
    DIR* Directory = ::opendir(Folder.c_str());
    if (!Directory)
        return 0;
    const std::string Mine = HostTag() + "-";
    const time_t Now = std::time(nullptr);
    int Removed = 0;
    while (const dirent* Entry = ::readdir(Directory)) {
        const std::string Name = Entry->d_name;
        size_t Mark = std::string::npos, MarkSize = 0;
        for (const char* Part : PartMarks)
            if (const size_t At = Name.rfind(Part); At != std::string::npos) {
                Mark = At;
                MarkSize = std::strlen(Part);
            }
        if (Name.empty() || Name[0] != '.' || Mark == std::string::npos)
            continue;
        const std::string Path = Folder + "/" + Name;
        struct stat Info;
        if (::lstat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
            continue;
        bool Stale = Now - Info.st_mtime > StaleMinutes * 60;
        // HOST-PID-XXXXXX after the mark: a writer of this machine that no longer runs.
        const std::string Tail = Name.substr(Mark + MarkSize);
        if (!Stale && Tail.compare(0, Mine.size(), Mine) == 0 && Tail.size() > Mine.size() + 7) {
            const std::string Pid = Tail.substr(Mine.size(), Tail.size() - Mine.size() - 7);
            char* End = nullptr;
            const long Number = std::strtol(Pid.c_str(), &End, 10);
            Stale = !Pid.empty() && *End == 0 && Number > 0 && ::kill(pid_t(Number), 0) != 0 &&
                    errno == ESRCH;
        }
        if (Stale && ::unlink(Path.c_str()) == 0)
            ++Removed;
    }
    ::closedir(Directory);
    return Removed;
}
