#include "KernelPath.h"

namespace {

bool ProcessorHasAvx2()
{
#if FERRITE_KERNEL_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

KernelPath FastestKernelPath()
{
    static const KernelPath Fastest = ProcessorHasAvx2() ? KernelPath::Avx2 : KernelPath::Portable;
    return Fastest;
}

KernelPath RunnablePath(KernelPath Path)
{
    return Path == KernelPath::Avx2 ? FastestKernelPath() : KernelPath::Portable;
}

std::vector<KernelPath> RunnableKernelPaths()
{
    if (FastestKernelPath() == KernelPath::Portable)
        return {KernelPath::Portable};
    return {KernelPath::Portable, FastestKernelPath()};
}

const char* KernelPathName(KernelPath Path)
{
    return Path == KernelPath::Avx2 ? "avx2" : "portable";
}
