// Flush-to-zero and denormals-are-zero for the lifetime of the guard: denormal results
// become 0 and denormal inputs read as 0, so decaying recursive filters stay fast. The
// previous mode is restored when the guard goes out of scope. Audio thread, one per block.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define SUITE_HAS_MXCSR 1
#else
#define SUITE_HAS_MXCSR 0
#endif

class ScopedFlushToZero
{
public:
    // MXCSR bits: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
    static constexpr unsigned int kFlushToZeroBits = 0x8040u;

#if SUITE_HAS_MXCSR
    ScopedFlushToZero() : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushToZeroBits); }
    ~ScopedFlushToZero() { _mm_setcsr(saved); }
#else
    ScopedFlushToZero() = default;
    ~ScopedFlushToZero() = default;
#endif

    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
#if SUITE_HAS_MXCSR
    unsigned int saved;
#endif
};
