#pragma once

// The time limit of a test loop that runs a fixed amount of work (so many changes, blocks or
// rebuilds), against a hang only: on any machine, loaded or sanitized, the work takes a small
// fraction of it, so a loop that reaches it has stopped making progress and the test fails. How
// much work is done never depends on it. One thread checks it; others read wasReached() once
// that thread has been joined.

#include <chrono>

namespace testsupport
{

class HangLimit
{
public:
    explicit HangLimit(double seconds = 60.0)
        : end(std::chrono::steady_clock::now() +
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)))
    {
    }

    // True once the time has passed (and from then on).
    bool reached()
    {
        hit = hit || std::chrono::steady_clock::now() >= end;
        return hit;
    }

    // Whether a call of reached() found the time passed.
    bool wasReached() const { return hit; }

private:
    std::chrono::steady_clock::time_point end;
    bool hit = false;
};

} // namespace testsupport
