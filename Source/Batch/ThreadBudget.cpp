/*
 * Deals cores out to concurrent files under one mutex; what Take returned must go back through
 * Give unchanged, or the count drifts.
 */
#include "ThreadBudget.h"

#include <algorithm>

ThreadBudget::ThreadBudget(int Total, int Slots)
    : Slots(std::max(1, Slots)), FreeCores(std::max(1, Total))
{
}

int ThreadBudget::Take(int Waiting)
{
    std::lock_guard<std::mutex> Guard(Lock);
    const int Idle = std::max(1, Slots - Running);
    const int Starting = std::max(1, std::min(Idle, Waiting + 1));
    // With 8 cores, 3 slots and 5 files waiting, successive calls give 2, 3 and 3.
    const int Share = std::max(1, FreeCores / Starting);
    FreeCores -= Share;  // below zero only while every core is out and a slot still starts
    ++Running;
    return Share;
}

void ThreadBudget::Give(int Cores)
{
    std::lock_guard<std::mutex> Guard(Lock);
    FreeCores += Cores;
    Running = std::max(0, Running - 1);
}

int ThreadBudget::Free() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return std::max(0, FreeCores);
}
