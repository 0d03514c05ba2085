#pragma once

#include <random>
#include <vector>

namespace eg2test
{
// n samples of uniform noise in [-1, 1) from a fixed seed.
inline std::vector<double> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = u(rng);
    return v;
}
} // namespace eg2test
