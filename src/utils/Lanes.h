#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Values of the per-sample circuit code in lanes: a plain double (one channel), or a Pair, the
// left and the right channel side by side in one SSE2 register, so that both channels' Newton
// solutions step together. Every operation on a Pair is the same IEEE operation on each lane as
// on a double, so a lane's results equal those of the single-channel code bit for bit.
// Masks are bool for a double and all-ones/all-zeros 64-bit lanes for a Pair.

// For the per-step code of the Newton-Raphson loops, inlined where it is stepped: no vector
// register survives a call, so every live value would go through memory around one.
#define LANES_INLINE inline __attribute__((always_inline))

// For the functions that run the lanes over a block (their lane code inlined into them): compiled
// twice, for processors with AVX and for any x86-64, the one to use chosen when the module is
// loaded. Both carry out the same IEEE operations on every lane, in the same order (AVX brings no
// fused multiply-adds), so their results are the same bit for bit; the AVX build does it in fewer
// instructions (three-operand forms, one-instruction blends).
#if defined(__x86_64__)
#define LANES_BLOCK __attribute__((target_clones("avx", "default")))
#else
#define LANES_BLOCK
#endif

namespace Lanes
{

typedef double Pair __attribute__((vector_size(16)));
typedef std::int64_t PairMask __attribute__((vector_size(16)));
typedef std::uint64_t PairBits __attribute__((vector_size(16)));

template <class V>
struct Traits;

template <>
struct Traits<double>
{
    using Mask = bool;
    using Count = int; // Newton steps
    static constexpr int lanes = 1;
};

template <>
struct Traits<Pair>
{
    using Mask = PairMask;
    using Count = Pair; // whole numbers held as doubles, which SSE2 compares directly
    static constexpr int lanes = 2;
};

template <class V>
using MaskOf = typename Traits<V>::Mask;

// A mask with every lane set, or none.
template <class V>
MaskOf<V> allLanes();
template <>
inline bool allLanes<double>()
{
    return true;
}
template <>
inline PairMask allLanes<Pair>()
{
    return PairMask{-1, -1};
}

template <class V>
MaskOf<V> noLanes();
template <>
inline bool noLanes<double>()
{
    return false;
}
template <>
inline PairMask noLanes<Pair>()
{
    return PairMask{0, 0};
}

// True when any lane is set.
inline bool any(bool m)
{
    return m;
}
inline bool any(PairMask m)
{
#if defined(__SSE2__)
    return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) != 0;
#else
    return (m[0] | m[1]) != 0;
#endif
}

// The mask's complement: set where it is clear (for a Pair, the bits flipped, which SSE2 does in
// one instruction where a lane-wise ! would compare 64-bit lanes).
inline bool flip(bool m)
{
    return !m;
}
inline PairMask flip(PairMask m)
{
    return ~m;
}

// The lanes where a <= b does not hold (NaN on either side included): flip(a <= b) in one
// comparison.
inline bool notAtMost(double a, double b)
{
    return !(a <= b);
}
inline PairMask notAtMost(Pair a, Pair b)
{
#if defined(__SSE2__)
    return reinterpret_cast<PairMask>(_mm_cmpnle_pd(reinterpret_cast<__m128d>(a), reinterpret_cast<__m128d>(b)));
#else
    return flip(a <= b);
#endif
}

// a where the mask is set, b elsewhere; without a branch.
inline double select(bool m, double a, double b)
{
    std::uint64_t ua;
    std::uint64_t ub;
    std::memcpy(&ua, &a, sizeof ua);
    std::memcpy(&ub, &b, sizeof ub);
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(m);
    const std::uint64_t r = (ua & mask) | (ub & ~mask);
    double result;
    std::memcpy(&result, &r, sizeof result);
    return result;
}
inline Pair select(PairMask m, Pair a, Pair b)
{
    return reinterpret_cast<Pair>((reinterpret_cast<PairMask>(a) & m) | (reinterpret_cast<PairMask>(b) & ~m));
}

// Magnitude (the sign bit cleared, as std::abs does).
inline double abs(double x)
{
    return std::abs(x);
}
inline Pair abs(Pair x)
{
    return reinterpret_cast<Pair>(reinterpret_cast<PairMask>(x) & PairMask{INT64_MAX, INT64_MAX});
}

// The square root lane by lane (the same correctly rounded operation on each lane).
inline double sqrt(double x)
{
    return std::sqrt(x);
}
inline Pair sqrt(Pair x)
{
#if defined(__SSE2__)
    return reinterpret_cast<Pair>(_mm_sqrt_pd(reinterpret_cast<__m128d>(x)));
#else
    return Pair{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

// std::max(x, 0.0) lane by lane: 0 where x < 0, x elsewhere (NaN and -0 kept).
inline double maxZero(double x)
{
    return x < 0.0 ? 0.0 : x;
}
inline Pair maxZero(Pair x)
{
    return select(x < 0.0, Pair{0.0, 0.0}, x);
}

// values0[i0] in lane 0 and values1[i1] in lane 1: a reading of two tables at once.
inline Pair gather(const double* values0, const double* values1, int i0, int i1)
{
#if defined(__SSE2__)
    return reinterpret_cast<Pair>(_mm_loadh_pd(_mm_load_sd(values0 + i0), values1 + i1));
#else
    return Pair{values0[i0], values1[i1]};
#endif
}

// Each lane truncated toward zero to a whole number (static_cast<int> lane by lane), for lanes
// within the range of int.
inline void truncate(Pair v, int& i0, int& i1)
{
#if defined(__SSE2__)
    const __m128i k = _mm_cvttpd_epi32(reinterpret_cast<__m128d>(v));
    i0 = _mm_cvtsi128_si32(k);
    i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1));
#else
    i0 = static_cast<int>(v[0]);
    i1 = static_cast<int>(v[1]);
#endif
}

// Lane i of v (0 left, 1 right); a double has its one lane.
inline double lane(double v, int)
{
    return v;
}
inline double lane(Pair v, int i)
{
    return v[i];
}

// True when lane i of the mask is set.
inline bool isSet(bool m, int)
{
    return m;
}
inline bool isSet(PairMask m, int i)
{
    return m[i] != 0;
}

inline void setLane(double& v, int, double x)
{
    v = x;
}
inline void setLane(Pair& v, int i, double x)
{
    v[i] = x;
}

// f applied to each lane (for the rare scalar-only paths).
template <class F>
double perLane(double v, F&& f)
{
    return f(v);
}
template <class F>
Pair perLane(Pair v, F&& f)
{
    return Pair{f(v[0]), f(v[1])};
}

// Newton steps: one more on every set lane.
inline void countStep(int& steps, bool m)
{
    steps += m ? 1 : 0;
}
inline void countStep(Pair& steps, PairMask m)
{
    steps += reinterpret_cast<Pair>(m & PairMask{0x3ff0000000000000, 0x3ff0000000000000}); // 1.0 where set
}

inline int countOf(int steps, int)
{
    return steps;
}
inline int countOf(Pair steps, int i)
{
    return static_cast<int>(steps[i]);
}

// Structs whose members are all V (state or coefficient records of a stage, templated on V):
// the left and the right record packed into one record of Pairs, and back.
template <template <class> class Record>
Record<Pair> pack(const Record<double>& left, const Record<double>& right)
{
    static_assert(std::is_trivially_copyable<Record<double>>::value, "plain records only");
    static_assert(sizeof(Record<double>) % sizeof(double) == 0, "records of doubles only");
    static_assert(sizeof(Record<Pair>) == 2 * sizeof(Record<double>), "the same members in both");
    constexpr std::size_t n = sizeof(Record<double>) / sizeof(double);
    double l[n];
    double r[n];
    std::memcpy(l, &left, sizeof l);
    std::memcpy(r, &right, sizeof r);
    Pair p[n];
    for (std::size_t i = 0; i < n; ++i)
        p[i] = Pair{l[i], r[i]};
    Record<Pair> packed;
    std::memcpy(&packed, p, sizeof p);
    return packed;
}

template <template <class> class Record>
void unpack(const Record<Pair>& packed, Record<double>& left, Record<double>& right)
{
    constexpr std::size_t n = sizeof(Record<double>) / sizeof(double);
    Pair p[n];
    std::memcpy(p, &packed, sizeof p);
    double l[n];
    double r[n];
    for (std::size_t i = 0; i < n; ++i)
    {
        l[i] = p[i][0];
        r[i] = p[i][1];
    }
    std::memcpy(&left, l, sizeof l);
    std::memcpy(&right, r, sizeof r);
}

// Constants of lane-wise arithmetic: values[i] on a double; on a Pair, values[i] in both lanes
// read from a table through a pointer the compiler cannot see through. (GCC rebuilds a
// broadcast double constant from a scalar load and a shuffle at every use; read so, each use
// is one memory operand.)
template <std::size_t N>
struct ConstantTable
{
    double values[N];
    Pair pairs[N];
};

template <std::size_t N>
constexpr ConstantTable<N> constantTable(const double (&values)[N])
{
    ConstantTable<N> table{};
    for (std::size_t i = 0; i < N; ++i)
    {
        table.values[i] = values[i];
        table.pairs[i] = Pair{values[i], values[i]};
    }
    return table;
}

template <class V, std::size_t N>
struct Constants;

template <std::size_t N>
struct Constants<double, N>
{
    const ConstantTable<N>& table;
    double operator[](std::size_t i) const { return table.values[i]; }
};

template <std::size_t N>
struct Constants<Pair, N>
{
    const Pair* pairs;
    Pair operator[](std::size_t i) const { return pairs[i]; }
};

template <class V, std::size_t N>
LANES_INLINE Constants<V, N> constants(const ConstantTable<N>& table)
{
    if constexpr (Traits<V>::lanes == 1)
        return Constants<double, N>{table};
    else
    {
        const Pair* pairs = table.pairs;
        __asm__("" : "+r"(pairs));
        return Constants<Pair, N>{pairs};
    }
}

// Two channels' engines side by side: lane l belongs to owners[l]. A channel alone runs as
// both lanes of the same owner, which then carry the same values (the same arithmetic on the
// same inputs) at the cost of a pair.

// Sample i of each lane's channel.
inline Pair load(const double* const* channels, int i)
{
    return Pair{channels[0][i], channels[1][i]};
}

inline void store(double* const* channels, int i, Pair v)
{
    channels[0][i] = v[0];
    channels[1][i] = v[1];
}

namespace PipelineDetail
{
// Round r of pipeline from step K on: step K on sample r - K, then the rest; Checked skips
// the samples outside 0..n-1.
template <bool Checked, int K, class V, class Step, class... Rest>
LANES_INLINE void round(V* samples, int r, int n, Step& step, Rest&... rest)
{
    const int i = r - K;
    if (!Checked || (i >= 0 && i < n))
        samples[i] = step(samples[i]);
    if constexpr (sizeof...(Rest) > 0)
        round<Checked, K + 1>(samples, r, n, rest...);
}
} // namespace PipelineDetail

// The steps of a chain (each a function of a V giving a V) over samples[0..n) in place, as a
// pipeline: round r takes step k on sample r - k. Each step still takes its samples in order and
// the results are the chain's, sample by sample; but the steps of one round, each on a sample of
// its own, wait for nothing of each other, so that the processor overlaps them where the chain
// would have each sample wait for the whole chain of the one before.
template <class V, class... Steps>
LANES_INLINE void pipeline(V* samples, int n, Steps&&... steps)
{
    constexpr int count = static_cast<int>(sizeof...(Steps));
    if constexpr (count > 0)
        for (int r = 0; r < n + count - 1; ++r)
        {
            if (r >= count - 1 && r < n)
                PipelineDetail::round<false, 0>(samples, r, n, steps...);
            else
                PipelineDetail::round<true, 0>(samples, r, n, steps...);
        }
}

// pipeline over two channels' blocks, each in place, their samples side by side in pairs (the
// left channel's in lane 0), a chunk of them at a time.
template <class... Steps>
void pipelinePair(double* left, double* right, int n, Steps&&... steps)
{
    constexpr int chunk = 256;
    Pair samples[chunk];
    for (int done = 0; done < n; done += chunk)
    {
        const int count = n - done < chunk ? n - done : chunk;
        for (int i = 0; i < count; ++i)
            samples[i] = Pair{left[done + i], right[done + i]};
        pipeline(samples, count, steps...);
        for (int i = 0; i < count; ++i)
        {
            left[done + i] = samples[i][0];
            right[done + i] = samples[i][1];
        }
    }
}

// f(owner, value) on each lane: a filter of each channel's own, run once per channel.
template <class Owner, class F>
Pair eachChannel(Pair v, Owner* const* owners, F&& f)
{
    const double left = f(*owners[0], v[0]);
    return Pair{left, owners[1] == owners[0] ? left : f(*owners[1], v[1])};
}

} // namespace Lanes
