#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// Test input shared by the test executables of every area.
namespace testsupport
{
// n samples of uniform noise in [-1, 1), the same sequence for the same seed.
inline std::vector<double> noise(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> samples(n);
    for (double& sample : samples)
        sample = uniform(rng);
    return samples;
}

// A sequence of numbers in [0, 1) from a linear congruential generator: the same on every machine and with
// every standard library, for scripts whose recorded outputs must not depend on either.
class Sequence
{
public:
    explicit Sequence(std::uint32_t seed) : state(seed) {}
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    }
    // An integer in 0 .. n-1.
    int below(int n) { return static_cast<int>(next() * n); }

private:
    std::uint32_t state;
};
} // namespace testsupport
