#pragma once

#include <atomic>

#include "pedals/shared/Lanes.h"
#include "src/filters/TransposedDirectFormII.h"

// Linear filters of two channel engines side by side on the lanes of a Lanes::Pair (lane 0 the
// left engine's filter, lane 1 the right's), for the engines' pair forms. Each takes the two
// filters' coefficients and state when it is made, steps both channels' samples at once with the
// arithmetic of the filter's own per-sample operation on each lane, and gives the state back
// with store(). Both lanes may be one filter (a channel alone on both lanes, as the pedals run
// it): its glide then steps once per sample, and both lanes carry the same values.
namespace LaneFilters
{
using Lanes::Pair;

// Two RC filters' steps by one rule: Rule a record of the filter's coefficients and state on
// lanes V with process(V), Access its taking (take) and giving back (give).
template <class Filter, template <class> class Rule, class Access>
class RCFilterPair
{
public:
    RCFilterPair(Filter& left, Filter& right)
        : filters{&left, &right}, lanes(Lanes::pack<Rule>(Access::take(left), Access::take(right)))
    {
    }

    LANES_INLINE Pair process(Pair x) { return lanes.process(x); }

    void store()
    {
        Rule<double> left, right;
        Lanes::unpack<Rule>(lanes, left, right);
        Access::give(*filters[0], left);
        Access::give(*filters[1], right);
    }

private:
    Filter* filters[2];
    Rule<Pair> lanes;
};

// The trapezoidal rule of AnalogLPF or AnalogHPF (their Trapezoid records).
struct TrapezoidAccess
{
    template <class Filter>
    static auto take(const Filter& filter)
    {
        return filter.trapezoid();
    }
    template <class Filter, class Record>
    static void give(Filter& filter, const Record& record)
    {
        filter.setTrapezoidState(record);
    }
};
template <class Filter>
using TrapezoidPair = RCFilterPair<Filter, Filter::template Trapezoid, TrapezoidAccess>;

// AnalogHPF's backward Euler (its BackwardEuler record).
struct BackwardEulerAccess
{
    template <class Filter>
    static auto take(const Filter& filter)
    {
        return filter.backwardEuler();
    }
    template <class Filter, class Record>
    static void give(Filter& filter, const Record& record)
    {
        filter.setBackwardEulerState(record);
    }
};
template <class Filter>
using BackwardEulerPair = RCFilterPair<Filter, Filter::template BackwardEuler, BackwardEulerAccess>;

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

// Access of FilterPair to an owner of a filter of the later generation's TDFII (getFilter()),
// whose glide step is due while isSmoothing() and is taken by smoothParameters().
struct GlidingTDFIIAccess
{
    template <class Owner>
    static bool glides(const Owner& owner)
    {
        return owner.isSmoothing();
    }
    template <class Owner>
    static void glide(Owner& owner)
    {
        owner.smoothParameters();
    }
    template <int N, class Owner>
    static void coefficients(const Owner& owner, double* a, double* b)
    {
        const auto filter = owner.getFilter().template fixed<N>();
        for (int i = 0; i <= N; ++i)
        {
            a[i] = filter.a[i];
            b[i] = filter.b[i];
        }
    }
    template <int N, class Owner>
    static void state(const Owner& owner, double* s)
    {
        for (int i = 0; i < N; ++i)
            s[i] = owner.getFilter().getState()[i];
    }
    template <int N, class Owner>
    static void setState(Owner& owner, const double* s)
    {
        auto filter = owner.getFilter().template fixed<N>();
        for (int i = 0; i < N; ++i)
            filter.s[i] = s[i];
        owner.getFilter().setFixedState(filter);
    }
};

// Two filter processors of order N (their order), gliding or not.
template <class Processor, int N, bool Gliding>
using ProcessorPair = FilterPair<Processor, N, ProcessorAccess<Gliding>>;

} // namespace LaneFilters
