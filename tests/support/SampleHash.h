#pragma once

// Recorded renders: a hash over the bits of every output sample, so that a test can hold a processing path to
// the numbers it gave when they were recorded, and a probe of the mathematics library those numbers depend on
// (its functions choose their code by processor and version). A test that compares with recorded hashes skips
// on a machine whose probe differs from the one recorded with them.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport
{
// FNV-1a over the bytes of every sample.
struct SampleHash
{
    void add(double x)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (int b = 0; b < 8; ++b)
        {
            value ^= (bits >> (8 * b)) & 0xffu;
            value *= 0x100000001b3u;
        }
    }
    void add(const double* samples, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            add(samples[i]);
    }
    void add(const std::vector<double>& samples) { add(samples.data(), samples.size()); }

    std::uint64_t value = 0xcbf29ce484222325u;
};

// Adds the mathematics library's functions over fixed arguments to hash.
inline void addMathLibraryProbe(SampleHash& hash)
{
    for (int i = 1; i <= 200; ++i)
    {
        const double x = 0.0137 * i - 1.3;
        hash.add(std::sin(x * 3.1));
        hash.add(std::cos(x * 2.3));
        hash.add(std::tan(x));
        hash.add(std::exp(x * 7.0));
        hash.add(std::log(0.37 * i));
        hash.add(std::log10(0.37 * i));
        hash.add(std::pow(0.37 * i, x));
        hash.add(std::pow(10.0, x * 1.7));
        hash.add(std::atan2(x, 0.3));
    }
}

// The probe on its own.
inline std::uint64_t mathLibraryProbe()
{
    SampleHash hash;
    addMathLibraryProbe(hash);
    return hash.value;
}

// Why the factorizers' rebuild scripts' recorded hashes cannot hold here (for GTEST_SKIP): the
// probe differs from the one they were recorded with. Empty when they can.
inline std::string recordedElsewhere()
{
    const std::uint64_t recordedProbe = 0x3aa2dcab2fe0e979u;
    const std::uint64_t probe = mathLibraryProbe();
    if (probe == recordedProbe)
        return std::string();
    std::ostringstream why;
    why << "recorded on a machine whose mathematics library differs (probe 0x" << std::hex << probe << ")";
    return why.str();
}
} // namespace testsupport
