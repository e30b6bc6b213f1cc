#include "MeasureLock.h"

#include "FrameRecord.h"
#include "SuspectReport.h"
#include "TemporaryFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The locks this process holds, for the refresher.
std::mutex HeldLock;
std::set<std::string> Held;

constexpr const char* LockSuffix = ".ferrite.lock";

std::string ReadText(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// The value of "KEY value" in a lock's text; empty when it has none.
std::string Field(const std::string& Text, const std::string& Key)
{
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);)
        if (Line.compare(0, Key.size() + 1, Key + " ") == 0)
            return Line.substr(Key.size() + 1);
    return {};
}

std::string HolderText(const std::string& Text)
{
    const std::string Host = Field(Text, "host"), Pid = Field(Text, "pid");
    if (Host.empty() || Pid.empty())
        return "a lock that does not say whose";
    return "host " + Host + ", process " + Pid + ", since " + Field(Text, "started");
}

bool SameFile(const struct stat& A, dev_t Device, ino_t Inode)
{
    return A.st_dev == Device && A.st_ino == Inode;
}

}  // namespace

std::string LockPath(const std::string& StatsPath)
{
    const std::string Csv = StatsFileSuffix;
    const bool Named = StatsPath.size() > Csv.size() &&
                       StatsPath.compare(StatsPath.size() - Csv.size(), Csv.size(), Csv) == 0;
    return (Named ? StatsPath.substr(0, StatsPath.size() - Csv.size()) : StatsPath) + LockSuffix;
}

bool LockIsStale(const std::string& Text, time_t Refreshed, time_t Now, const std::string& Host)
{
    if (Now - Refreshed > StaleMinutes * 60)
        return true;
    const std::string Pid = Field(Text, "pid");
    char* End = nullptr;
    const long Number = std::strtol(Pid.c_str(), &End, 10);
    return Field(Text, "host") == Host && !Pid.empty() && *End == 0 && Number > 0 &&
           ::kill(pid_t(Number), 0) != 0 && errno == ESRCH;
}

MeasureLock::State MeasureLock::Take(const std::string& StatsPath, std::string& Holder)
{
    Release();
    const std::string Target = LockPath(StatsPath);
    const std::string Text = "ferrite-measure lock\nhost " + HostTag() + "\npid " +
                             std::to_string(::getpid()) + "\nstarted " + UtcNowText() + "\n";
    std::string Temporary, Error;
    int TemporarySlot = -1;
    if (!WriteTemporary(Target, Text, Temporary, TemporarySlot, Error)) {
        Holder = Error;
        return State::Failed;
    }
    State Result = State::Failed;
    // A dead run's lock is moved aside and the link tried again; a few times at the most,
    // when other runs take it over at the same time.
    for (int Attempt = 0; Attempt < 3 && Result == State::Failed; ++Attempt) {
        struct stat Info;
        if (LinkLive(Temporary, Target, Slot) && ::stat(Target.c_str(), &Info) == 0) {
            Path = Target;
            Device = Info.st_dev;
            Inode = Info.st_ino;
            Result = State::Taken;
            break;
        }
        if (errno != EEXIST) {
            Holder = Target + ": cannot make the lock: " + std::strerror(errno);
            break;
        }
        const std::string Theirs = ReadText(Target);
        if (::stat(Target.c_str(), &Info) != 0)
            continue;  // given up meanwhile
        if (!LockIsStale(Theirs, Info.st_mtime, std::time(nullptr), HostTag())) {
            Holder = HolderText(Theirs);
            Result = State::Held;
            break;
        }
        // Moved aside under a name of this process, then removed only when it is the very
        // file judged dead; a live lock moved by mistake (taken over by another run between
        // the stat and the rename) is put back.
        const std::string Aside = Temporary + ".dead";
        if (::rename(Target.c_str(), Aside.c_str()) != 0)
            continue;
        struct stat Moved;
        const bool Judged =
            ::lstat(Aside.c_str(), &Moved) == 0 && SameFile(Moved, Info.st_dev, Info.st_ino);
        // Put back; where a third run's lock was made in its place meanwhile, the link fails
        // and that lock stays.
        if (!Judged && ::link(Aside.c_str(), Target.c_str()) != 0) {
        }
        ::unlink(Aside.c_str());
        if (!Judged) {
            Holder = HolderText(ReadText(Target));
            Result = State::Held;
        }
    }
    ::unlink(Temporary.c_str());
    ReleaseLive(TemporarySlot);
    if (Result == State::Taken) {
        std::lock_guard<std::mutex> Guard(HeldLock);
        Held.insert(Path);
    }
    return Result;
}

void MeasureLock::Release()
{
    if (Path.empty())
        return;
    {
        std::lock_guard<std::mutex> Guard(HeldLock);
        Held.erase(Path);
    }
    struct stat Info;
    if (::lstat(Path.c_str(), &Info) == 0 && SameFile(Info, Device, Inode))
        ::unlink(Path.c_str());
    ReleaseLive(Slot);
    Slot = -1;
    Path.clear();
}

void LockRefresher::Run()
{
    std::unique_lock<std::mutex> Guard(Lock);
    while (
        !Wake.wait_for(Guard, std::chrono::seconds(RefreshSeconds), [this] { return Finished; })) {
        std::lock_guard<std::mutex> HeldGuard(HeldLock);
        for (const std::string& Path : Held)
            ::utimensat(AT_FDCWD, Path.c_str(), nullptr, 0);
    }
}

void LockRefresher::Finish()
{
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Finished = true;
    }
    Wake.notify_all();
}
