#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/AllocationCounter.h"

namespace
{
struct alignas(64) Wide
{
    double values[8];
};

// The pointer escapes, so the compiler cannot drop a new and its delete as a pair.
template <class T>
T* kept(T* p)
{
    __asm__ volatile("" : : "r"(p) : "memory");
    return p;
}
} // namespace

// Every form of operator new counts once per call on the calling thread, with the bytes it asks
// for (an array of a type without a destructor needs no room for its length).
TEST(AllocationCounter, CountsEveryFormOfNew)
{
    struct Case
    {
        const char* form;
        void (*allocateAndFree)();
        std::size_t bytes;
    };
    const Case cases[] = {
        {"plain", [] { delete kept(new int(3)); }, sizeof(int)},
        {"array", [] { delete[] kept(new int[5]); }, 5 * sizeof(int)},
        {"nothrow", [] { delete kept(new (std::nothrow) int(3)); }, sizeof(int)},
        {"nothrow array", [] { delete[] kept(new (std::nothrow) int[5]); }, 5 * sizeof(int)},
        {"aligned", [] { delete kept(new Wide()); }, sizeof(Wide)},
        {"aligned array", [] { delete[] kept(new Wide[3]); }, 3 * sizeof(Wide)},
        {"aligned nothrow", [] { delete kept(new (std::nothrow) Wide()); }, sizeof(Wide)},
        {"aligned nothrow array", [] { delete[] kept(new (std::nothrow) Wide[3]); }, 3 * sizeof(Wide)},
        {"library container", [] { kept(std::vector<double>(100).data()); }, 100 * sizeof(double)},
    };
    for (const Case& c : cases)
    {
        testsupport::AllocationScope scope;
        c.allocateAndFree();
        const std::size_t counted = scope.allocations();
        const std::size_t bytes = scope.bytes();
        EXPECT_EQ(counted, 1u) << c.form;
        EXPECT_EQ(bytes, c.bytes) << c.form;
    }
}

// Malloc and its family count once per call too (operator new once, not twice), with the bytes
// asked for (a realloc its new size), in a sanitizer build as well.
TEST(AllocationCounter, CountsTheMallocFamily)
{
    struct Case
    {
        const char* form;
        void (*allocateAndFree)();
        std::size_t bytes;
    };
    const Case cases[] = {
        {"malloc", [] { std::free(kept(std::malloc(24))); }, 24},
        {"calloc", [] { std::free(kept(std::calloc(3, 8))); }, 24},
        {"realloc", [] { std::free(kept(std::realloc(nullptr, 40))); }, 40},
        {"aligned_alloc", [] { std::free(kept(std::aligned_alloc(64, 128))); }, 128},
        {"posix_memalign", [] {
             void* p = nullptr;
             if (posix_memalign(&p, 64, 100) == 0)
                 std::free(kept(p));
         }, 100},
    };
    for (const Case& c : cases)
    {
        testsupport::AllocationScope scope;
        c.allocateAndFree();
        const std::size_t counted = scope.allocations();
        const std::size_t bytes = scope.bytes();
        EXPECT_EQ(counted, 1u) << c.form;
        EXPECT_EQ(bytes, c.bytes) << c.form;
    }
    void* p = nullptr;
    EXPECT_EQ(posix_memalign(&p, 64, 100), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    std::free(p);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The program's own posix_memalign refuses an alignment that is not a power of two (a
    // sanitizer's reports it as an error and ends the program).
    EXPECT_EQ(posix_memalign(&p, 3, 100), EINVAL);
#endif
}

TEST(AllocationCounter, AlignedMemoryIsAlignedAndZeroSizesWork)
{
    std::unique_ptr<Wide[]> wide(new Wide[4]);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % alignof(Wide), 0u);
    testsupport::AllocationScope scope;
    delete[] kept(new char[0]);
    const std::size_t counted = scope.allocations();
    const std::size_t bytes = scope.bytes();
    EXPECT_EQ(counted, 1u);
    EXPECT_EQ(bytes, 1u);
}

// Another thread's allocations are its own.
TEST(AllocationCounter, CountsOnlyTheCallingThread)
{
    testsupport::AllocationScope scope;
    std::size_t elsewhere = 0;
    std::thread worker([&] {
        testsupport::AllocationScope own;
        for (int i = 0; i < 10; ++i)
            delete kept(new int(i));
        elsewhere = own.allocations();
    });
    const std::size_t afterStart = scope.allocations(); // starting a thread may allocate
    worker.join();
    EXPECT_EQ(elsewhere, 10u);
    EXPECT_EQ(scope.allocations(), afterStart);
}
