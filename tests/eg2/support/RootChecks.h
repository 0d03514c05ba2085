#pragma once

#include "tests/eg2/support/Expansion.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace eg2test
{
using Complex = std::complex<double>;

// Coefficients (ascending powers) of lead x prod (x - r) for the given roots; complex roots
// must come with their conjugates so that the result is real.
inline std::vector<double> expandRoots(const std::vector<Complex>& roots, double lead = 1.0)
{
    std::vector<Complex> c{Complex(lead, 0.0)};
    for (const Complex& r : roots)
    {
        std::vector<Complex> next(c.size() + 1, Complex(0.0, 0.0));
        for (size_t j = 0; j < c.size(); ++j)
        {
            next[j + 1] += c[j];
            next[j] -= r * c[j];
        }
        c = next;
    }
    std::vector<double> out;
    for (const Complex& v : c)
        out.push_back(v.real());
    return out;
}

// |P(z)| relative to the size of the terms that make it up: about the rounding of the
// evaluation for an exact root, of order of the root's error otherwise.
inline double relativeResidual(const std::vector<double>& c, Complex z)
{
    double scale = 0.0;
    for (size_t j = 0; j < c.size(); ++j)
        scale += std::fabs(c[j]) * std::pow(std::abs(z), static_cast<double>(j));
    return std::abs(polyval(c, z)) / (scale > 0.0 ? scale : 1.0);
}

// Empty when every expected root is matched (each used once) by a found root within the
// relative tolerance; otherwise a description of the first root that is not.
inline std::string compareRootSets(std::vector<Complex> expected, std::vector<Complex> found, double tolerance)
{
    if (expected.size() != found.size())
        return "count " + std::to_string(found.size()) + " instead of " + std::to_string(expected.size());
    for (const Complex& e : expected)
    {
        auto best = found.end();
        double bestDistance = 0.0;
        for (auto it = found.begin(); it != found.end(); ++it)
        {
            const double d = std::abs(*it - e);
            if (best == found.end() || d < bestDistance)
            {
                best = it;
                bestDistance = d;
            }
        }
        if (bestDistance > tolerance * std::max(1.0, std::abs(e)))
            return "no root near (" + std::to_string(e.real()) + ", " + std::to_string(e.imag()) + ")";
        found.erase(best);
    }
    return {};
}

// Random well-separated roots: `realCount` real ones and `pairCount` conjugate pairs, with
// magnitudes between lo and hi.
inline std::vector<Complex> randomRoots(std::mt19937& rng, int realCount, int pairCount, double lo, double hi)
{
    std::uniform_real_distribution<double> magnitude(std::log(lo), std::log(hi));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Complex> roots;
    auto separated = [&](Complex z) {
        for (const Complex& r : roots)
            if (std::abs(r - z) < 0.05 * std::max(std::abs(r), std::abs(z)))
                return false;
        return true;
    };
    while (static_cast<int>(roots.size()) < realCount)
    {
        const double m = std::exp(magnitude(rng));
        const Complex z(unit(rng) < 0.5 ? -m : m, 0.0);
        if (separated(z))
            roots.push_back(z);
    }
    int pairs = 0;
    while (pairs < pairCount)
    {
        const double m = std::exp(magnitude(rng));
        const double angle = 0.2 + 2.7 * unit(rng);
        const Complex z = std::polar(m, angle);
        if (separated(z) && separated(std::conj(z)))
        {
            roots.push_back(z);
            roots.push_back(std::conj(z));
            ++pairs;
        }
    }
    return roots;
}
} // namespace eg2test
