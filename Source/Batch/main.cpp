// ferrite-measure: measures whole collections into their statistics files and reports the
// suspect frames. See BatchOptions.cpp for the command line.
#include "BatchRun.h"
#include "MemoryAllowance.h"

#include <csignal>

int main(int Argc, char** Argv)
{
    SetUpHeap();
    // A file size limit must come back as a failed write (EFBIG) of the one statistics file,
    // reported, its temporary file removed, not end the run.
    std::signal(SIGXFSZ, SIG_IGN);
    return RunBatch(std::vector<std::string>(Argv + 1, Argv + Argc));
}
