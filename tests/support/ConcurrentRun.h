#pragma once

// Two threads that really run at the same time, for tests of code that one thread writes while
// another reads: a writer (the host's user-interface thread) calls write(round) for round = 0,
// 1, ... on a second thread, while the calling thread (the audio thread) calls work(n) for
// n = 0, 1, ... . The writer does at least `rounds` rounds and goes on until at least
// `minimumOverlapping` calls of work ran from start to end while it was writing, so that a fast
// machine, which could finish the writes before the first call of work, cannot make such a test
// pass without the threads meeting. Answers how many calls of work overlapped the writes.

#include <atomic>
#include <thread>

namespace testsupport
{

template <class Write, class Work>
int runAlongside(Write write, int rounds, Work work, int minimumOverlapping = 16)
{
    std::atomic<bool> writing{false};
    std::atomic<bool> done{false};
    std::atomic<int> overlapping{0};
    std::thread writer([&] {
        writing.store(true);
        for (int round = 0; round < rounds || overlapping.load() < minimumOverlapping; ++round)
            write(round);
        done.store(true);
    });
    for (int n = 0; !done.load(); ++n)
    {
        const bool writerBusy = writing.load() && !done.load();
        work(n);
        if (writerBusy && !done.load())
            overlapping.fetch_add(1);
    }
    writer.join();
    return overlapping.load();
}

} // namespace testsupport
