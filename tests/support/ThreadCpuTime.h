#pragma once

// CPU time of the calling thread, for tests that compare the cost of two runs of the same code:
// unlike the wall clock it does not count the time the thread waited for a core, so other
// processes on a loaded machine do not move it (a ratio of wall-clock times belongs in the
// benchmarks).

#include <time.h>

namespace testsupport
{

// Seconds of CPU time the calling thread has used.
inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The least CPU time of `runs` calls of work(), in seconds.
template <class Work>
double leastThreadCpuSeconds(int runs, Work work)
{
    double least = 1e30;
    for (int run = 0; run < runs; ++run)
    {
        const double begin = threadCpuSeconds();
        work();
        const double spent = threadCpuSeconds() - begin;
        least = spent < least ? spent : least;
    }
    return least;
}

} // namespace testsupport
