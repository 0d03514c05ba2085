#pragma once

#include <atomic>

#include "src/filters/TransposedDirectFormII.h"
#include "src/utils/Lanes.h"

// Linear filters of two channel engines side by side on the lanes of a Lanes::Pair (lane 0 the
// left engine's filter, lane 1 the right's), for the engines' pair forms. Each takes the two
// filters' coefficients and state when it is made, steps both channels' samples at once with the
// arithmetic of the filter's own per-sample operation on each lane, and gives the state back
// with store(). Both lanes may be one filter (a channel alone on both lanes): its glide then
// steps once per sample, and both lanes carry the same values.
namespace LaneFilters
{
using Lanes::Pair;

// Two filters of order N run as a transposed direct form II (transposedDirectFormII), each
// owned by an Owner that Access reaches:
//   static bool glides(const Owner&): a glide step is due before the next sample;
//   static void glide(Owner&): that step, which may change the coefficients;
//   static void coefficients<N>(const Owner&, double* a, double* b): N + 1 of each;
//   static void state<N>(const Owner&, double* s), setState<N>(Owner&, const double* s): N values.
// The lanes take their coefficients again after a glide step of either.
template <class Owner, int N, class Access>
class FilterPair
{
public:
    FilterPair(Owner& left, Owner& right) : owners{&left, &right}
    {
        takeCoefficients();
        for (int l = 0; l < 2; ++l)
        {
            double s[N];
            Access::template state<N>(*owners[l], s);
            for (int i = 0; i < N; ++i)
                lanes.s[i][l] = s[i];
        }
    }

    LANES_INLINE Pair process(Pair x)
    {
        const bool leftGlides = Access::glides(*owners[0]);
        const bool rightGlides = owners[1] != owners[0] && Access::glides(*owners[1]);
        if (__builtin_expect(leftGlides || rightGlides, 0))
        {
            if (leftGlides)
                Access::glide(*owners[0]);
            if (rightGlides)
                Access::glide(*owners[1]);
            takeCoefficients();
        }
        return transposedDirectFormII<N>(x, lanes.a, lanes.b, lanes.s);
    }

    void store()
    {
        for (int l = 0; l < 2; ++l)
        {
            double s[N];
            for (int i = 0; i < N; ++i)
                s[i] = lanes.s[i][l];
            Access::template setState<N>(*owners[l], s);
        }
    }

private:
    void takeCoefficients()
    {
        for (int l = 0; l < 2; ++l)
        {
            double a[N + 1];
            double b[N + 1];
            Access::template coefficients<N>(*owners[l], a, b);
            for (int i = 0; i <= N; ++i)
            {
                lanes.a[i][l] = a[i];
                lanes.b[i][l] = b[i];
            }
        }
    }

    Owner* owners[2];
    struct
    {
        Pair a[N + 1];
        Pair b[N + 1];
        Pair s[N];
    } lanes;
};

// Access of FilterPair to the earlier generation's filter processors (FilterProcessor: a and b
// of the processor, the state in its tdfii), with or without a glide (FilterParameterSmoothing:
// its step is due while `smoothing` is raised).
template <bool Gliding>
struct ProcessorAccess
{
    template <class Processor>
    static bool glides(const Processor& p)
    {
        if constexpr (Gliding)
            return p.smoothing.load(std::memory_order_relaxed);
        else
            return false;
    }
    template <class Processor>
    static void glide(Processor& p)
    {
        if constexpr (Gliding)
            p.stepSmoothing();
    }
    template <int N, class Processor>
    static void coefficients(const Processor& p, double* a, double* b)
    {
        for (int i = 0; i <= N; ++i)
        {
            a[i] = p.a[i];
            b[i] = p.b[i];
        }
    }
    template <int N, class Processor>
    static void state(const Processor& p, double* s)
    {
        for (int i = 0; i < N; ++i)
            s[i] = p.tdfii.s[i];
    }
    template <int N, class Processor>
    static void setState(Processor& p, const double* s)
    {
        for (int i = 0; i < N; ++i)
            p.tdfii.s[i] = s[i];
    }
};

// Two filter processors of order N (their order), gliding or not.
template <class Processor, int N, bool Gliding>
using ProcessorPair = FilterPair<Processor, N, ProcessorAccess<Gliding>>;

} // namespace LaneFilters
