// Which build of the kernel's row loops measures: the portable one, compiled for any processor
// of the architecture, one compiled for x86-64 processors with AVX2, or one compiled for those
// with AVX-512 (its byte and word instructions, AVX512BW, and the 256-bit forms, AVX512VL),
// chosen at run time when the processor has it. Every path gives every value to the bit: the
// loops count and add integers in the same way, and the few floating-point operations lie
// outside them. The choice is made once, when a MeasureContext is made, and everything that
// context measures, reduces or unpacks runs on the path it holds. The paths are ordered: a file
// of loops without a build of its own for a path runs its build for the path below.
#pragma once

#include <vector>

// FERRITE_KERNEL_AVX2 is 1 where the compiler can build the AVX2 and AVX-512 loops beside the
// portable ones (GCC on x86-64), else 0 and every path is the portable one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define FERRITE_KERNEL_AVX2 1
#else
#define FERRITE_KERNEL_AVX2 0
#endif

enum class KernelPath { Portable, Avx2, Avx512 };

// The fastest path this build holds that the processor runs, asked once.
KernelPath FastestKernelPath();
// Path where the processor runs it, else the fastest one below it that it runs.
KernelPath RunnablePath(KernelPath Path);
// Every path this build holds that the processor runs, the portable one first.
std::vector<KernelPath> RunnableKernelPaths();
// "portable", "avx2" or "avx512".
const char* KernelPathName(KernelPath Path);
