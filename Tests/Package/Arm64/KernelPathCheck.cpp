// Compiled for the target only: off x86-64 the kernel builds its portable loops alone.
#include "KernelPath.h"

#if defined(__aarch64__)
static_assert(FERRITE_KERNEL_AVX2 == 0, "the AVX2 loops are built for arm64");
#endif
