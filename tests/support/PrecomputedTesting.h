#pragma once

// What the tests of a product's build-time results check (src/utils/PrecomputedResults.h): the
// results the build installed are what the construction computes now, and building from them
// prints what solving prints and computes none of them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/utils/PrecomputedResults.h"

namespace testsupport
{
// The results build() computes, every step solving (a Recording runs meanwhile). Every step that
// computed one counted it (PrecomputedResults::computed) and handed it over.
template <class Build>
std::vector<PrecomputedResults::Recording::Entry> resultsComputedBy(Build build)
{
    const long before = PrecomputedResults::computedCount();
    PrecomputedResults::Recording recording;
    build();
    EXPECT_TRUE(recording.consistent());
    EXPECT_EQ(PrecomputedResults::computedCount() - before, recording.offered());
    return recording.entries();
}

// How many results the steps computed themselves while build() ran.
template <class Build>
long resultsComputedWhile(Build build)
{
    const long before = PrecomputedResults::computedCount();
    build();
    return PrecomputedResults::computedCount() - before;
}

// build() with every step solving: a Recording runs meanwhile.
template <class Build>
auto solving(Build build)
{
    return [build] {
        PrecomputedResults::Recording recording;
        build();
    };
}

// Every installed result is one of these, bit for bit, and every one of these is installed.
inline void expectInstalledResultsAre(const std::vector<PrecomputedResults::Recording::Entry>& computed)
{
    EXPECT_EQ(PrecomputedResults::installedCount(), static_cast<int>(computed.size()));
    for (const PrecomputedResults::Recording::Entry& entry : computed)
    {
        const PrecomputedResult* installed = PrecomputedResults::find(entry.step.c_str(), entry.key);
        ASSERT_NE(installed, nullptr) << entry.step;
        ASSERT_EQ(installed->valueSize, static_cast<int>(entry.values.size())) << entry.step;
        EXPECT_EQ(std::memcmp(installed->values, entry.values.data(), sizeof(double) * entry.values.size()), 0)
            << entry.step;
    }
}

// What build() prints to standard output.
template <class Build>
std::string transcriptOf(Build build)
{
    ::testing::internal::CaptureStdout();
    build();
    return ::testing::internal::GetCapturedStdout();
}

// Two arrays of n doubles with the same bits.
inline bool sameBits(const double* a, const double* b, int n)
{
    return n == 0 || std::memcmp(a, b, sizeof(double) * static_cast<std::size_t>(n)) == 0;
}

// Two constant-step cubic tables (of either build of the interpolators) alike bit for bit: knots,
// values, spline and step; or both absent.
template <class Table>
bool sameSplineTable(const Table* a, const Table* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    const int n = a->n;
    return n == b->n && a->step == b->step && a->inverseStep == b->inverseStep && sameBits(a->x, b->x, n) &&
           sameBits(a->y, b->y, n) && sameBits(a->secondDerivative, b->secondDerivative, n) &&
           sameBits(a->c1, b->c1, n) && sameBits(a->c2, b->c2, n) && sameBits(a->c3, b->c3, n);
}
} // namespace testsupport
