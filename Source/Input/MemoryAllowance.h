// The address space this process may take, when a limit bounds it (RLIMIT_AS: `ulimit -v`, as
// SGE and some Slurm set-ups impose), and the heap set up for it. Every thread count the
// probe and the batch tool choose for a file is bounded by it, so that under a limit a run
// takes fewer threads rather than fail for memory.
//
// Threads: SetUpHeap is called once from main, before any thread starts; the rest is safe
// from any thread after it.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_par.h>
}

// The text a run that failed for memory reports, in the probe, the batch tool and the window.
extern const char* const OutOfMemoryText;

// Chooses the heap's settings and notes the address space taken at start. Without a limit,
// large blocks (packets and pictures of masters) stay in the heap to be reused. Under a
// limit, every thread shares one arena (each arena of its own reserves 64 MB of address
// space) and large blocks are mapped apart, so that a freed picture gives its address space
// back at once.
void SetUpHeap();

// Bytes of address space a run may take beside what the process had at start: the limit less
// that and a margin, shared among Shares runs side by side; 0 when no limit is set.
int64_t AddressSpaceBudget(int Shares = 1);

// Bytes of address space one more thread reserves for its stack.
int64_t ThreadStackBytes();

// Bytes of one decoded picture of a stream, from its parameters; a generous guess when its
// pixel format is not known yet.
int64_t PictureBytes(const AVCodecParameters* Parameters);

// The most threads, from 1 to Wanted, whose PerThread bytes each fit beside Fixed in Budget;
// Wanted when Budget is 0 (no limit). Never 0: a run that does not fit even with one thread
// tries with one and reports the memory it lacks.
int ThreadsThatFit(int Wanted, int64_t Budget, int64_t Fixed, int64_t PerThread);
