#pragma once

#include "src/filters/LaneFilters.h"
#include "src/utils/Lanes.h"

// The pedals' own linear filters on the lanes of a Lanes::Pair, beside the shared forms
// (src/filters/LaneFilters.h): their RC filters (AnalogLPF, AnalogHPF) by the rule each steps
// with, and the owners of a later TDFII for FilterPair.
namespace LaneFilters
{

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

// Access of FilterPair to an owner of a filter of the later TDFII (getFilter()),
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

} // namespace LaneFilters
