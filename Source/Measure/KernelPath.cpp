/*
 * Asks the processor for its widest usable instruction set and limits requested paths to that
 * answer, relying on the enumerators standing in ascending order.
 */
#include "KernelPath.h"

#include <algorithm>

namespace {

KernelPath ProcessorPath()
{
#if FERRITE_KERNEL_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return KernelPath::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return KernelPath::Avx2;
#endif
    return KernelPath::Portable;
}

}  // namespace

KernelPath FastestKernelPath()
{
    // The local static is initialised once, even when several threads make the first call
    // together.
    static const KernelPath Fastest = ProcessorPath();
    return Fastest;
}

KernelPath RunnablePath(KernelPath Path)
{
    // Avx512 on a processor with only AVX2 gives Avx2, while Portable stays Portable even where
    // faster paths run.
    return std::min(Path, FastestKernelPath());
}

std::vector<KernelPath> RunnableKernelPaths()
{
    std::vector<KernelPath> Paths;
    for (const KernelPath Path : {KernelPath::Portable, KernelPath::Avx2, KernelPath::Avx512})
        if (Path <= FastestKernelPath())
            Paths.push_back(Path);
    return Paths;
}

const char* KernelPathName(KernelPath Path)
{
    switch (Path) {
    case KernelPath::Avx512:
        return "avx512";
    case KernelPath::Avx2:
        return "avx2";
    case KernelPath::Portable:
        break;
    }
    return "portable";
}
