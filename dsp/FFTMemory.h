#pragma once

#include <cstddef>
#include <cstring>
#include <new>

// Zero-filled arrays aligned for 256-bit vector loads, shared by the FFT, the convolver and the
// oversampler. Allocation goes through the aligned operator new, so allocation counters see it.
namespace fftmemory
{

constexpr std::align_val_t alignment{64};

template <typename T> T* allocateZeroed(size_t count)
{
    const size_t bytes = (count == 0 ? 1 : count) * sizeof(T);
    void* p = ::operator new[](bytes, alignment);
    std::memset(p, 0, bytes);
    return static_cast<T*>(p);
}

inline void release(void* p)
{
    if (p != nullptr)
        ::operator delete[](p, alignment);
}

}  // namespace fftmemory
