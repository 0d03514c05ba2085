#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "src/utils/Lanes.h"

// The exponential of the pedals' Newton-Raphson loops, inlined into them (a library call
// there costs a call and the spilling of every live register on a chain of dependent steps),
// for a double and lane by lane for a Lanes::Pair with the same result in each lane.
//
// For |x| <= 700: x = k ln2/128 + r with |r| <= ln2/256 (ln2/128 split into a 32-bit head, so
// k times it is exact, and a tail); exp(x) = 2^(k/128) exp(r), with 2^(k/128) = s (1 + tail),
// s = hi 2^m for k = 128 m + j from a table of 2^(j/128) = hi (1 + tail), and exp(r) - 1 by its
// Taylor polynomial to r^5 (truncation below 1e-18): exp(x) = s + s (tail + r + r^2 q(r)),
// summed as s + ((s tail + s r) + (s r^2) q) so that the products wait for as little as possible.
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
constexpr int scaleShift = 52 - expTableBits;

enum : std::size_t
{
    invLn2N,         // 128 / ln2
    ln2NHi,          // ln2 / 128, leading 32 bits
    ln2NLo,          // ln2 / 128 - ln2NHi
    roundingShift,   // adding it rounds to an integer, held in the low bits
    largestArgument, // the table's range
    half,
    sixth,
    twentyFourth,
    oneHundredTwentieth,
    constantCount
};

inline constexpr double constantValues[constantCount] = {
    0x1.71547652b82fep+7, 0x1.62e42fee00000p-8, 0x1.a39ef35793c76p-40, 0x1.8p52, 700.0,
    0.5, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0};
alignas(16) inline constexpr Lanes::ConstantTable<constantCount> constantTable = Lanes::constantTable(constantValues);

// exp(x) on lanes whose |x| <= 700, with the table entry of each lane.
template <class V, class Bits, class Lookup>
LANES_INLINE V inRange(V x, Lookup&& lookup)
{
    const auto c = Lanes::constants<V>(constantTable);
    V kd = x * c[invLn2N] + c[roundingShift];
    Bits ki;
    std::memcpy(&ki, &kd, sizeof ki);
    kd -= c[roundingShift];
    const V r = (x - kd * c[ln2NHi]) - kd * c[ln2NLo];
    V s;
    V tail;
    lookup(ki, s, tail);
    // s exp(r) (1 + tail) = s + ((s tail + s r) + (s r^2) q(r)), exp(r) - 1 - r being
    // r^2 q(r) = r^2 (1/2 + r/6 + r^2/24 + r^3/120) to below 1e-18; summed so that the
    // products wait for as little as possible.
    const V r2 = r * r;
    const V q = (c[half] + r * c[sixth]) + r2 * (c[twentyFourth] + r * c[oneHundredTwentieth]);
    return s + ((s * tail + s * r) + (s * r2) * q);
}
} // namespace ExpDetail

LANES_INLINE double exp(double x)
{
    using namespace ExpDetail;
    if (!(std::abs(x) <= constantValues[largestArgument]))
        return std::exp(x);
    return inRange<double, std::uint64_t>(x, [](std::uint64_t ki, double& s, double& tail) {
        const ExpTableEntry& t = expTable[ki & (expTableSize - 1)];
        const std::uint64_t sBits = t.scaleBits + (ki << scaleShift);
        std::memcpy(&s, &sBits, sizeof s);
        tail = t.tail;
    });
}

LANES_INLINE Lanes::Pair exp(Lanes::Pair x)
{
    using namespace ExpDetail;
    using Lanes::Pair;
    using Lanes::PairBits;
    if (Lanes::any(Lanes::notAtMost(Lanes::abs(x), Lanes::constants<Pair>(constantTable)[largestArgument])))
        return Lanes::perLane(x, [](double v) { return PedalMath::exp(v); });
    return inRange<Pair, PairBits>(x, [](PairBits ki, Pair& s, Pair& tail) {
        const ExpTableEntry& t0 = expTable[ki[0] & (expTableSize - 1)];
        const ExpTableEntry& t1 = expTable[ki[1] & (expTableSize - 1)];
        s = reinterpret_cast<Pair>(PairBits{t0.scaleBits, t1.scaleBits} + (ki << scaleShift));
        tail = Pair{t0.tail, t1.tail};
    });
}

} // namespace PedalMath
