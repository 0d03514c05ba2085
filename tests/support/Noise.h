#pragma once

#include <cstddef>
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
} // namespace testsupport
