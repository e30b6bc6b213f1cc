#include "MemoryAllowance.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

const char* const OutOfMemoryText = "out of memory";

namespace {

// Address space taken when the heap was set up; 0 before.
std::atomic<int64_t> StartSize{0};

// Kept free of every budget: the libraries' own tables, the output's buffers, small
// allocations of every thread.
constexpr int64_t Margin = int64_t(64) << 20;

int64_t SoftLimit(int Resource)
{
    struct rlimit Limit;
    if (::getrlimit(Resource, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return int64_t(std::min<rlim_t>(Limit.rlim_cur, rlim_t(INT64_MAX)));
}

// The process's address space now (the first field of /proc/self/statm, in pages).
int64_t AddressSpaceNow()
{
    std::FILE* Statm = std::fopen("/proc/self/statm", "r");
    long long Pages = 0;
    if (Statm) {
        if (std::fscanf(Statm, "%lld", &Pages) != 1)
            Pages = 0;
        std::fclose(Statm);
    }
    return int64_t(Pages) * ::sysconf(_SC_PAGESIZE);
}

}  // namespace

void SetUpHeap()
{
    StartSize = AddressSpaceNow();
    if (SoftLimit(RLIMIT_AS) > 0) {
        mallopt(M_ARENA_MAX, 1);
        mallopt(M_MMAP_THRESHOLD, 128 << 10);
        return;
    }
    // Packets and pictures of masters are large (a v210 SD frame is 0.9 MB, a 10-bit 1080
    // one 8 MB): allocated each from fresh pages and given back at once, they cost the
    // reading thread more in page faults than the read itself. Kept in the heap, they are
    // reused.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

int64_t AddressSpaceBudget(int Shares)
{
    const int64_t Limit = SoftLimit(RLIMIT_AS);
    if (Limit <= 0)
        return 0;
    const int64_t Start = StartSize > 0 ? StartSize.load() : AddressSpaceNow();
    // Under a limit smaller than the process itself, a budget of one byte: one thread each.
    return std::max<int64_t>(1, (Limit - Start - Margin) / std::max(Shares, 1));
}

int64_t ThreadStackBytes()
{
    const int64_t Stack = SoftLimit(RLIMIT_STACK);
    return Stack > 0 ? Stack : int64_t(8) << 20;
}

int64_t PictureBytes(const AVCodecParameters* Parameters)
{
    const int Width = std::max(Parameters->width, 1), Height = std::max(Parameters->height, 1);
    const int Bytes =
        Parameters->format < 0
            ? -1
            : av_image_get_buffer_size(AVPixelFormat(Parameters->format), Width, Height, 64);
    // 16 bits each of four full planes when the format is not known.
    return Bytes > 0 ? Bytes : int64_t(Width) * Height * 8;
}

int ThreadsThatFit(int Wanted, int64_t Budget, int64_t Fixed, int64_t PerThread)
{
    Wanted = std::max(Wanted, 1);
    if (Budget <= 0)
        return Wanted;
    const int64_t Room = Budget - Fixed;
    if (Room < PerThread || PerThread <= 0)
        return PerThread <= 0 ? Wanted : 1;
    return int(std::min<int64_t>(Wanted, Room / PerThread));
}
