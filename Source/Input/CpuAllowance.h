// The number of cores this process may use, not the machine's: the CPUs of its affinity mask
// (taskset, a scheduler's cpuset), bounded by the CPU time its control groups grant (cgroup v2
// cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us), rounded up, at least 1. Every thread
// count the probe, the batch tool and the decoders choose is taken from it.
//
// Threads: safe from any thread; the system is read once, on the first call.
#pragma once

#include <string>

int UsableCores();

// The cores a quota of Quota microseconds per Period grants, rounded up; 0 when the quota
// sets no bound (negative, zero period).
int CoresOfQuota(long long Quota, long long Period);

// The cores a cgroup v2 cpu.max text ("max 100000", "150000 100000") grants; 0 when it sets
// no bound or does not read.
int CoresOfCpuMax(const std::string& Text);
