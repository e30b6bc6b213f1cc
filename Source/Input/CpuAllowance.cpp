/*
 * Works out how many cores the process may use: the smaller of its CPU affinity and its control
 * groups' quotas, and at least one. UsableCores joins the two and keeps the answer. QuotaCores
 * finds the process's groups, reads the limits at each level and turns them into cores with
 * CoresOfCpuMax or CoresOfQuota, where 0 stands for no limit.
 */
#include "CpuAllowance.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Gives an empty string when the file cannot be opened, which the callers take as no limit at that
// level.
std::string ReadLine(const std::string& Path)
{
    std::ifstream In(Path);
    std::string Line;
    std::getline(In, Line);
    return Line;
}

int AffinityCores()
{
    // The mask may be larger than cpu_set_t on machines with many CPUs: grow it until it fits.
    for (int Size = CPU_SETSIZE; Size <= (1 << 16); Size *= 2) {
        cpu_set_t* Set = CPU_ALLOC(Size);
        if (!Set)
            break;
        const size_t Bytes = CPU_ALLOC_SIZE(Size);
        CPU_ZERO_S(Bytes, Set);
        const bool Read = sched_getaffinity(0, Bytes, Set) == 0;
        const int Count = Read ? CPU_COUNT_S(Bytes, Set) : 0;
        CPU_FREE(Set);
        if (Read)
            return Count;
        // EINVAL is the answer to a mask that is too small; after another error a larger one would
        // not help.
        if (errno != EINVAL)
            break;
    }
    return int(std::thread::hardware_concurrency());
}

// The folders from a cgroup's own up to its hierarchy's root: every level's limit holds.
std::vector<std::string> Levels(const std::string& Mount, std::string Path)
{
    // "/a/b" gives Mount/a/b, Mount/a and Mount.
    std::vector<std::string> Folders;
    while (true) {
        Folders.push_back(Mount + Path);
        if (Path.empty() || Path == "/")
            break;
        Path.erase(Path.find_last_of('/'));
    }
    return Folders;
}

// The smallest bound of the process's control groups; 0 when none bounds it.
int QuotaCores()
{
    int Cores = 0;
    // Zeros are passed over, so bounds of 0, 4 and 2 leave 2.
    const auto Bound = [&Cores](int C) {
        if (C > 0)
            Cores = Cores > 0 ? std::min(Cores, C) : C;
    };
    std::ifstream Groups("/proc/self/cgroup");
    for (std::string Line; std::getline(Groups, Line);) {
        // "hierarchy:controllers:path"; v2 is "0::path".
        const size_t First = Line.find(':'), Second = Line.find(':', First + 1);
        if (First == std::string::npos || Second == std::string::npos)
            continue;
        const std::string Controllers = Line.substr(First + 1, Second - First - 1);
        const std::string Path = Line.substr(Second + 1);
        if (Controllers.empty()) {
            for (const std::string& Folder : Levels("/sys/fs/cgroup", Path))
                Bound(CoresOfCpuMax(ReadLine(Folder + "/cpu.max")));
            continue;
        }
        std::istringstream Names(Controllers);
        bool Cpu = false;
        for (std::string Name; std::getline(Names, Name, ',');)
            Cpu = Cpu || Name == "cpu";
        if (!Cpu)
            continue;
        // The v1 controller may be mounted under either name; a folder that does not exist yields
        // empty lines and no bound.
        for (const char* Mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"})
            for (const std::string& Folder : Levels(Mount, Path)) {
                const std::string Quota = ReadLine(Folder + "/cpu.cfs_quota_us");
                const std::string Period = ReadLine(Folder + "/cpu.cfs_period_us");
                if (!Quota.empty() && !Period.empty())
                    Bound(CoresOfQuota(std::atoll(Quota.c_str()), std::atoll(Period.c_str())));
            }
    }
    return Cores;
}

}  // namespace

int CoresOfQuota(long long Quota, long long Period)
{
    if (Quota <= 0 || Period <= 0)
        return 0;
    // Rounds up, so a quota of 150000 in a period of 100000 counts as 2 cores. The cap keeps the
    // result within int.
    return int(std::min<long long>((Quota + Period - 1) / Period, 1 << 20));
}

int CoresOfCpuMax(const std::string& Text)
{
    // "200000 100000" gives 2; "max 100000", an empty text or a quota with trailing characters
    // gives 0.
    std::istringstream In(Text);
    std::string Quota;
    long long Period = 0;
    if (!(In >> Quota >> Period) || Quota == "max")
        return 0;
    char* End = nullptr;
    const long long Value = std::strtoll(Quota.c_str(), &End, 10);
    return *End == '\0' ? CoresOfQuota(Value, Period) : 0;
}

int UsableCores()
{
    // Computed on the first call and kept, so later changes of affinity or quota are not seen. The
    // floor of 1 covers hardware_concurrency, which may return 0.
    static const int Cores = [] {
        int C = std::max(1, AffinityCores());
        if (const int Quota = QuotaCores(); Quota > 0)
            C = std::min(C, Quota);
        return C;
    }();
    return Cores;
}
