/*
 * Checks FFTConvolver against testsignals::directConvolution across many tap counts, block sizes
 * and call-length patterns, as well as its defaults, in-place use, block-size rounding and state
 * clearing. Each test configures with setBlockSize and setTaps before calling process, and
 * convolveInCalls splits a signal into uneven calls so that samples straddle block boundaries. The
 * last test checks that SplitComplexBuffer::resize keeps data and alignment.
 */
#include "dsp/FFTConvolver.h"

#include "tests/support/AllocationCounter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

using testsignals::directConvolution;
using testsignals::maxAbsDifference;
using testsignals::noise;

// Feeds x through the convolver in calls whose lengths cycle through `pattern`.
std::vector<double> convolveInCalls(FFTConvolver<double>& convolver, const std::vector<double>& x,
                                    const std::vector<int>& pattern)
{
    // The output is prefilled with a marker far outside the noise range, so any sample that
    // process leaves unwritten shows up as a large difference.
    std::vector<double> y(x.size(), 12345.0);
    size_t done = 0;
    for (size_t call = 0; done < x.size(); ++call)
    {
        // The call index cycles through the pattern, and the last call is cut to what remains. For
        // example, 10 samples with pattern {4} give calls of 4, 4 and 2.
        const int n = std::min<int>(pattern[call % pattern.size()], int(x.size() - done));
        convolver.process(x.data() + done, y.data() + done, n);
        done += size_t(n);
    }
    return y;
}

TEST(FFTConvolver, EqualsDirectConvolutionForManyTapBlockAndCallLengths)
{
    std::mt19937 rng(4);
    int combinations = 0;
    for (int taps : {1, 2, 5, 31, 64, 65, 129, 200})
    {
        for (int B : {1, 2, 8, 64, 128})
        {
            // Random call lengths run from 1 to 3B+2, so calls shorter than, equal to and several
            // times longer than a block all occur.
            std::uniform_int_distribution<int> randomLength(1, 3 * B + 2);
            std::vector<int> randomPattern(7);
            for (int& n : randomPattern)
                n = randomLength(rng);
            const std::vector<std::vector<int>> patterns = {
                {1}, {B}, {B + 1}, {std::max(1, B - 1)}, {3 * B + 5}, {2 * B, 1, B / 2 + 1, 7}, randomPattern};
            for (const std::vector<int>& pattern : patterns)
            {
                SCOPED_TRACE(::testing::Message() << "taps " << taps << ", B " << B << ", first call " << pattern[0]);
                const std::vector<double> h = noise(size_t(taps), unsigned(taps));
                // The input is much longer than the taps plus a few blocks, so the convolver's
                // history and partition overlap are fully exercised. The seed depends on B so that
                // inputs differ between block sizes.
                const std::vector<double> x = noise(size_t(2 * taps + 6 * B + 17), unsigned(B));
                FFTConvolver<double> convolver;
                convolver.setBlockSize(B);
                convolver.setTaps(h.data(), taps);
                // The partition count is ceil(taps / B). For example, 65 taps with B = 64 gives 2,
                // and 64 taps gives 1.
                EXPECT_EQ(convolver.getPartitionCount(), (taps + B - 1) / B);
                const std::vector<double> y = convolveInCalls(convolver, x, pattern);
                EXPECT_LE(maxAbsDifference(y, directConvolution(x, h)), 1e-12);
                ++combinations;
            }
        }
    }
    // 8 tap counts times 5 block sizes times 7 patterns gives 280, which confirms that no
    // combination was skipped.
    EXPECT_EQ(combinations, 8 * 5 * 7);
}

TEST(FFTConvolver, ANewConvolverPassesItsInputThrough)
{
    FFTConvolver<double> convolver;
    // A fresh convolver has a single tap, a 64-sample block and an FFT twice the block length. The
    // comparison below shows that this tap acts as a unit impulse.
    EXPECT_EQ(convolver.getTapCount(), 1);
    EXPECT_EQ(convolver.getBlockSize(), 64);
    EXPECT_EQ(convolver.getFFTSize(), 128);
    EXPECT_EQ(convolver.getPartitionCount(), 1);
    const std::vector<double> x = noise(500, 2);
    const std::vector<double> y = convolveInCalls(convolver, x, {13, 64, 100, 1});
    EXPECT_LE(maxAbsDifference(x, y), 1e-15);
}

TEST(FFTConvolver, InPlaceEqualsOutOfPlace)
{
    const std::vector<double> h = noise(100, 8);
    const std::vector<double> x = noise(1000, 9);
    FFTConvolver<double> a, b;
    for (FFTConvolver<double>* c : {&a, &b})
    {
        c->setBlockSize(32);
        c->setTaps(h.data(), 100);
    }
    std::vector<double> inPlace = x;
    std::vector<double> outOfPlace(x.size());
    for (size_t done = 0; done < x.size(); done += 50)
    {
        a.process(inPlace.data() + done, inPlace.data() + done, 50);
        b.process(x.data() + done, outOfPlace.data() + done, 50);
    }
    // Exact equality is required, so writing output over the input must not change a single bit of
    // the result.
    EXPECT_EQ(inPlace, outOfPlace);
}

TEST(FFTConvolver, BlockLengthIsRoundedUpToAPowerOfTwo)
{
    const std::vector<double> h = noise(70, 3);
    const std::vector<double> x = noise(900, 4);
    FFTConvolver<double> convolver;
    convolver.setBlockSize(100);
    convolver.setTaps(h.data(), 70);
    // A requested block of 100 rounds up to 128, and the FFT size stays twice the block.
    EXPECT_EQ(convolver.getBlockSize(), 128);
    EXPECT_EQ(convolver.getFFTSize(), 256);
    EXPECT_LE(maxAbsDifference(convolveInCalls(convolver, x, {37}), directConvolution(x, h)), 1e-12);
    // Zero and negative block sizes both clamp to 1.
    for (int B : {0, -5})
    {
        convolver.setBlockSize(B);
        EXPECT_EQ(convolver.getBlockSize(), 1) << B;
    }
}

TEST(FFTConvolver, ResetAndNewBlockLengthForgetThePast)
{
    const std::vector<double> h = noise(150, 5);
    const std::vector<double> before = noise(333, 6);
    const std::vector<double> after = noise(700, 7);
    const std::vector<double> expected = directConvolution(after, h);

    FFTConvolver<double> convolver;
    convolver.setBlockSize(32);
    convolver.setTaps(h.data(), 150);
    // This output is discarded. What follows checks that none of this history leaks past reset.
    convolveInCalls(convolver, before, {45});
    convolver.reset();
    EXPECT_LE(maxAbsDifference(convolveInCalls(convolver, after, {45}), expected), 1e-12);

    convolveInCalls(convolver, before, {45});
    // Changing the block size must clear the history just as reset does, so the same expected
    // output applies.
    convolver.setBlockSize(64);
    EXPECT_LE(maxAbsDifference(convolveInCalls(convolver, after, {45}), expected), 1e-12);
}

TEST(FFTConvolver, NoTapsGiveSilence)
{
    FFTConvolver<double> convolver;
    convolver.setTaps(nullptr, 0);
    // No taps still reports one tap, and the output is all zeros, as a single zero tap would give.
    EXPECT_EQ(convolver.getTapCount(), 1);
    const std::vector<double> x = noise(200, 1);
    EXPECT_EQ(convolveInCalls(convolver, x, {30}), std::vector<double>(200, 0.0));
}

TEST(FFTConvolver, ProcessingAndResetAllocateNothing)
{
    const std::vector<double> h = noise(129, 5);
    std::vector<double> x = noise(3000, 6);
    FFTConvolver<double> convolver;
    convolver.setBlockSize(32);
    convolver.setTaps(h.data(), 129);
    // Only allocations made while the guard exists are counted, so the setup above is excluded.
    testsupport::AllocationScope guard;
    for (int n : {1, 31, 32, 33, 100, 1000})
        convolver.process(x.data(), x.data(), n);
    convolver.reset();
    convolver.process(x.data(), x.data(), 64);
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST(SplitComplexBuffer, ResizeKeepsTheCommonPartAndZeroFillsGrowth)
{
    SplitComplexBuffer buffer;
    buffer.resize(4);
    for (int i = 0; i < 4; ++i)
    {
        buffer.re[i] = i + 1;
        buffer.im[i] = -(i + 1);
    }
    const double* re = buffer.re;
    buffer.resize(4);
    // Resizing to the current size must keep the same storage.
    EXPECT_EQ(buffer.re, re);  // same size: nothing happens

    buffer.resize(6);
    EXPECT_EQ(buffer.size, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(buffer.re[i], i < 4 ? i + 1 : 0.0);
        EXPECT_EQ(buffer.im[i], i < 4 ? -(i + 1) : 0.0);
    }
    // After growing, both arrays stay 16-byte aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.re) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.im) % 16, 0u);

    // Shrinking keeps the leading elements.
    buffer.resize(2);
    EXPECT_EQ(buffer.size, 2);
    EXPECT_EQ(buffer.re[1], 2.0);
    EXPECT_EQ(buffer.im[1], -2.0);
}

}  // namespace
