// Who deletes the knot and value arrays, for each ownership value of the interpolators: this
// program replaces the global array allocation functions to log which arrays are deleted when.

#include "src/interpolation/Interpolators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Arrays deleted (delete[]) while logging is on.
constexpr int logSize = 64;
// Deletions are recorded only while this flag is set, so arrays freed by the test framework
// outside a DeleteLog scope stay out of the log.
std::atomic<bool> logging{false};
// A fixed array, so that recording inside operator delete[] never allocates; after 64 entries
// further deletions are dropped, and wasDeleted would then report false for them.
void* deleted[logSize];
int deletedCount = 0;

void logDelete(void* p)
{
    if (p != nullptr && logging.load() && deletedCount < logSize)
        deleted[deletedCount++] = p;
}

bool wasDeleted(const void* p)
{
    for (int i = 0; i < deletedCount; ++i)
        if (deleted[i] == p)
            return true;
    return false;
}

// The position in the log gives the order of deletions, or -1 if the pointer was never logged.
int indexOfDeletion(const void* p)
{
    for (int i = 0; i < deletedCount; ++i)
        if (deleted[i] == p)
            return i;
    return -1;
}

// Logs the deletions made inside one scope.
struct DeleteLog
{
    // Clearing before switching on means only one DeleteLog may be alive at a time; a nested one
    // would wipe the outer scope's entries.
    DeleteLog()
    {
        deletedCount = 0;
        logging = true;
    }
    // Only stops recording; the entries stay readable until the next DeleteLog clears them.
    ~DeleteLog() { logging = false; }
};

// Built with new[] so the arrays can be released through the replaced operator delete[] below.
double* arrayOf(std::initializer_list<double> values)
{
    double* a = new double[values.size()];
    int i = 0;
    for (double v : values)
        a[i++] = v;
    return a;
}
} // namespace

void* operator new[](std::size_t size)
{
    // A zero-size request is raised to 1 byte so malloc still returns a usable non-null pointer; a
    // failed malloc throws, as operator new[] must.
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Both the unsized and the sized form are replaced, so a deletion is logged whichever form the
// compiler calls.
void operator delete[](void* p) noexcept
{
    logDelete(p);
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    logDelete(p);
    std::free(p);
}

TEST(Ownership, TakeOverKeepsTheCallersArraysAndDeletesThemWithTheInterpolator)
{
    double* x = arrayOf({0.0, 1.0, 2.0});
    double* y = arrayOf({1.0, 2.0, 0.0});
    DeleteLog log;
    // Built after the DeleteLog starts, so any deletion made by the constructor would be logged
    // too.
    auto* table = new CubicConstantStepInterpolator(x, y, 3, 0.0, TakeOverVectors);
    EXPECT_EQ(table->x, x);
    EXPECT_EQ(table->y, y);
    EXPECT_FALSE(wasDeleted(x));
    // Deleted through the base pointer, so the arrays must be freed by the destructor reached
    // through BaseInterpolator.
    delete static_cast<BaseInterpolator*>(table);
    EXPECT_TRUE(wasDeleted(x));
    EXPECT_TRUE(wasDeleted(y));
}

TEST(Ownership, BorrowNeverDeletesTheCallersArrays)
{
    double* x = arrayOf({0.0, 1.0, 2.0});
    double* y = arrayOf({1.0, 2.0, 0.0});
    {
        DeleteLog log;
        auto* table = new LinearRandomStepInterpolator(x, y, 3, BorrowVectors);
        EXPECT_EQ(table->x, x);
        delete static_cast<BaseInterpolator*>(table);
        EXPECT_FALSE(wasDeleted(x));
        EXPECT_FALSE(wasDeleted(y));
    }
    // The borrowed arrays keep their values after the interpolator is gone, and the caller must
    // free them itself.
    EXPECT_EQ(x[2], 2.0);
    EXPECT_EQ(y[1], 2.0);
    delete[] x;
    delete[] y;
}

TEST(Ownership, CopyAndDeleteCopiesThenDeletesTheCallersArraysKnotsFirst)
{
    double* x = arrayOf({0.0, 1.0, 2.0});
    double* y = arrayOf({1.0, 2.0, 0.0});
    DeleteLog log;
    auto* table = new CubicUnityStepInterpolator(x, y, 3, CopyAndDeleteVectors);
    EXPECT_NE(table->x, x);
    EXPECT_NE(table->y, y);
    // ASSERT stops the test here, so indexOfDeletion below never compares a -1.
    ASSERT_TRUE(wasDeleted(x));
    ASSERT_TRUE(wasDeleted(y));
    // The knot array x must be deleted before the value array y.
    EXPECT_LT(indexOfDeletion(x), indexOfDeletion(y));
    EXPECT_EQ(table->x[2], 2.0);
    EXPECT_EQ(table->y[1], 2.0);
    // Knot 1.0 has value 2.0, so a correct copy answers the knot's value.
    EXPECT_DOUBLE_EQ(table->interpolate(1.0), 2.0);
    // The copy pointers are saved first, because table is dangling after the delete.
    const double* copyX = table->x;
    const double* copyY = table->y;
    delete static_cast<BaseInterpolator*>(table);
    EXPECT_TRUE(wasDeleted(copyX));
    EXPECT_TRUE(wasDeleted(copyY));
}

TEST(Ownership, CopyLeavesTheCallersArraysAndDeletesOnlyItsCopies)
{
    double* x = arrayOf({0.0, 0.5, 1.0});
    double* y = arrayOf({1.0, 2.0, 0.0});
    {
        DeleteLog log;
        auto* table = new LinearConstantStepInterpolator(x, y, 3, 0.0, CopyVectors);
        const double* copyX = table->x;
        const double* copyY = table->y;
        EXPECT_NE(copyX, x);
        EXPECT_FALSE(wasDeleted(x));
        delete static_cast<BaseInterpolator*>(table);
        EXPECT_TRUE(wasDeleted(copyX));
        EXPECT_TRUE(wasDeleted(copyY));
        EXPECT_FALSE(wasDeleted(x));
        EXPECT_FALSE(wasDeleted(y));
    }
    delete[] x;
    delete[] y;
}
