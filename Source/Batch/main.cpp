// ferrite-measure: measures whole collections into their statistics files and reports the
// suspect frames. See BatchOptions.cpp for the command line.
#include "BatchRun.h"

int main(int Argc, char** Argv)
{
    return RunBatch(std::vector<std::string>(Argv + 1, Argv + Argc));
}
