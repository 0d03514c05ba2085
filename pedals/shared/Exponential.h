#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "pedals/shared/Lanes.h"

// The exponential of the pedals' Newton-Raphson loops, inlined into them (a library call
// there costs a call and the spilling of every live register on a chain of dependent steps),
// for a double and lane by lane for a Lanes::Pair with the same result in each lane.
//
// For |x| <= 700: x = k ln2/128 + r with |r| <= ln2/256 (ln2/128 split into a 32-bit head, so
// k times it is exact, and a tail); exp(x) = 2^(k/128) exp(r), with 2^(k/128) = s (1 + tail),
// s = hi 2^m for k = 128 m + j from a table of 2^(j/128) = hi (1 + tail), and exp(r) - 1 by its
// Taylor polynomial to r^5 (truncation below 1e-18): exp(x) = s + s (tail + (exp(r) - 1)).
// Largest error 0.51 ulp; outside that range, and for NaN, the result is std::exp's (overflow
// to infinity, underflow through the subnormals).
namespace PedalMath
{

struct ExpTableEntry
{
    std::uint64_t scaleBits; // bits of hi minus j << 45: adding k << 45 gives the bits of s
    double tail;             // 2^(j/128) / hi - 1
};

constexpr int expTableBits = 7;
constexpr int expTableSize = 1 << expTableBits;
extern const ExpTableEntry expTable[expTableSize];

namespace ExpDetail
{
constexpr double invLn2N = 0x1.71547652b82fep+7; // 128 / ln2
constexpr double ln2NHi = 0x1.62e42fee00000p-8;  // ln2 / 128, leading 32 bits
constexpr double ln2NLo = 0x1.a39ef35793c76p-40; // ln2 / 128 - ln2NHi
constexpr double roundingShift = 0x1.8p52;      // adding it rounds to an integer, held in the low bits
constexpr double largestArgument = 700.0;
constexpr int scaleShift = 52 - expTableBits;

// exp(r) - 1 for |r| <= ln2/256.
template <class V>
V expm1Small(V r)
{
    const V r2 = r * r;
    return r + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * ((1.0 / 24.0) + r * (1.0 / 120.0)));
}
} // namespace ExpDetail

LANES_INLINE double exp(double x)
{
    using namespace ExpDetail;
    if (!(std::abs(x) <= largestArgument))
        return std::exp(x);
    double kd = x * invLn2N + roundingShift;
    std::uint64_t ki;
    std::memcpy(&ki, &kd, sizeof ki);
    kd -= roundingShift;
    const double r = (x - kd * ln2NHi) - kd * ln2NLo;
    const ExpTableEntry& t = expTable[ki & (expTableSize - 1)];
    const std::uint64_t sBits = t.scaleBits + (ki << scaleShift);
    double s;
    std::memcpy(&s, &sBits, sizeof s);
    return s + s * (t.tail + expm1Small(r));
}

LANES_INLINE Lanes::Pair exp(Lanes::Pair x)
{
    using namespace ExpDetail;
    using Lanes::Pair;
    using Lanes::PairBits;
    if (Lanes::any(Lanes::flip(Lanes::abs(x) <= largestArgument)))
        return Lanes::perLane(x, [](double v) { return PedalMath::exp(v); });
    Pair kd = x * invLn2N + roundingShift;
    const PairBits ki = reinterpret_cast<PairBits>(kd);
    kd -= roundingShift;
    const Pair r = (x - kd * ln2NHi) - kd * ln2NLo;
    const ExpTableEntry& t0 = expTable[ki[0] & (expTableSize - 1)];
    const ExpTableEntry& t1 = expTable[ki[1] & (expTableSize - 1)];
    const PairBits sBits = PairBits{t0.scaleBits, t1.scaleBits} + (ki << scaleShift);
    const Pair s = reinterpret_cast<Pair>(sBits);
    return s + s * (Pair{t0.tail, t1.tail} + expm1Small(r));
}

} // namespace PedalMath
