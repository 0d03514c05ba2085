#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "pedals/shared/Exponential.h"
#include "pedals/shared/NewtonRaphson.h"
#include "src/utils/Lanes.h"
#include "src/utils/MathUtils.h"

// Non-inverting op-amp gain stage with diode clipping in its feedback path: the overdrive
// core of both pedals. The op-amp is ideal, so its inverting input follows the input x.
//
//   inverting input -> Rh -> node vC -> Ch -> ground    (gain-setting leg; Ch lets the gain fall
//                                                         to 1 at low frequencies)
//   output -> inverting input, in parallel: Rg, Cf and the clipping diodes
//
// Capacitors use trapezoidal companion models; the output y is found per sample by
// Newton-Raphson on the current balance at the inverting input.
//
// The per-sample work is also offered in two halves around the Newton-Raphson (begin, then
// Solve steps, then end) on lanes V (a double, or a Lanes::Pair for two channels), so that a
// channel can step several stages' solutions side by side; process() is begin, solve, end on
// one lane.
class DiodeClippingOpAmpStage
{
public:
    // Diode arrangement of the feedback path.
    enum ClippingTypes : std::uint32_t
    {
        symmetric = 0,  // two antiparallel diodes
        asymmetric = 1  // one diode for y above x, two in series for y below x
    };

    // Where each Newton iteration starts from.
    enum NewtonEstimate
    {
        unlimitedEstimate,  // the estimate as it stands
        railLimitedEstimate // limited to the op-amp's swing of +/-4.5 V around the bias first
    };

    // Diode constants.
    static constexpr double Is = 1.084e-8;         // saturation current, A
    static constexpr double k = 45.7596899;        // exponent factor of one diode, per volt
    static constexpr double kSeries = 22.87984495; // two diodes in series, per volt
    static constexpr double railLimit = 4.5;       // volts

    // State between samples.
    template <class V>
    struct State
    {
        V vC; // node between Rh and Ch at the last sample, V
        V x1; // previous input, V
        V y1; // previous output, V
        V iF; // feedback-capacitor companion current, A
        V iH; // ground-leg capacitor companion current, A
        V y2; // output before the previous one, V
    };

    // The derived values the per-sample work reads (see coefficients).
    template <class V>
    struct Coefficients
    {
        V invRh; // 1 / Rh
        V gH;    // 2 fs Ch
        V nH;    // 1 / (gH + 1/Rh)
        V gF;    // 2 fs Cf
        V cY;    // gF + 1/Rg: output coefficient of the balance
        V cX;    // -(gF + 1/Rh + 1/Rg): input coefficient of the balance
        V dS;    // Is k: diode derivative factor (the same for both types, 2 Is kSeries being equal)
    };

    // One sample's Newton-Raphson on the current balance at the inverting input:
    //   F(y) = diode current(y - x) + cY y + knownCurrents,
    // where knownCurrents gathers the terms that do not depend on y (ground-leg current,
    // feedback capacitor history and the input term).
    //
    // With F0 = F(x), the balance without diode current, the solution carries a diode current
    // of at most |F0| in the direction of -F0. An estimate whose diode current exceeds that (by
    // more than Is) lies far out on an exponential, where Newton crawls at about 1/k volt per
    // step and exp overflows a little further out; on a hot signal the extrapolated first guess
    // lands there and a non-converged sample spoils the next guess in turn. Such an estimate is
    // moved to a bound on the solution, seen from outside, before F is evaluated: the diode
    // voltage min(ln(1 + |F0|/Is) / k, |F0| / cY). Estimates inside that range follow plain
    // Newton steps.
    template <class V, ClippingTypes type, NewtonEstimate estimate>
    struct Solve
    {
        V x;
        V knownCurrents;
        V cY;
        V dS;
        V F0;
        V largestDiodeCurrent;
        NewtonLanes<V> newton;

        LANES_INLINE void step()
        {
            V y = newton.x;
            if (estimate == railLimitedEstimate)
                y = clipToRails(y);
            DiodeValues<V> d = diodes<type>(y - x, dS);
            const Lanes::MaskOf<V> far = Lanes::notAtMost(Lanes::abs(d.current), largestDiodeCurrent) & newton.active;
            if (Lanes::any(far))
            {
                for (int i = 0; i < Lanes::Traits<V>::lanes; ++i)
                    if (Lanes::isSet(far, i))
                    {
                        double bounded = boundFor(Lanes::lane(x, i), Lanes::lane(F0, i), Lanes::lane(cY, i));
                        // The estimate stays within the rails: where the solution lies beyond
                        // one, the bound does too and the step is taken from the rail.
                        if (estimate == railLimitedEstimate)
                            bounded = clipToRails(bounded);
                        Lanes::setLane(y, i, bounded);
                    }
                d = diodes<type>(y - x, dS);
            }
            // F and F' multiplied by e > 0: the same step
            V F = d.currentTimesE + (cY * y + knownCurrents) * d.e;
            V dF = d.derivativeTimesE + cY * d.e;
            if (estimate == railLimitedEstimate && Lanes::any(far))
                for (int i = 0; i < Lanes::Traits<V>::lanes; ++i)
                    if (Lanes::isSet(far, i))
                    {
                        // At a rail the diode voltage can be large enough for e to overflow:
                        // the same step, scaled so that nothing does.
                        Lanes::setLane(F, i,
                                       stepAt(Lanes::lane(y, i) - Lanes::lane(x, i),
                                              Lanes::lane(cY, i) * Lanes::lane(y, i) + Lanes::lane(knownCurrents, i),
                                              Lanes::lane(cY, i), Lanes::lane(dS, i)));
                        Lanes::setLane(dF, i, 1.0);
                    }
            newton.step(y, F, dF);
            // A far lane whose new estimate limits back to the rail it was evaluated at would take
            // this same step again on every remaining one: its result is final.
            if (estimate == railLimitedEstimate && Lanes::any(far))
                newton.active = newton.active & Lanes::flip((clipToRails(newton.x) == y) & far);
        }

        // Steps until every lane has stopped.
        void solve() { solveTogether(*this); }

    private:
        // F / F' at the diode voltage v, where F = diode current + rest and F' = diode slope + cY,
        // computed with the diode terms divided by their largest exponential, which cannot
        // overflow (any |v|).
        static double stepAt(double v, double rest, double cY, double dS)
        {
            if (type == symmetric)
            {
                // Is (e - 1/e) = 2 Is sinh(kv), dS (e + 1/e) = 2 dS cosh(kv); divided by cosh(kv)
                const double c = std::cosh(k * v);
                return (2.0 * Is * std::tanh(k * v) + rest / c) / (2.0 * dS + cY / c);
            }
            // Is (e^2 - 1/e), dS (e^2 + 0.5/e) with e = exp(kSeries v)
            if (v >= 0.0)
            {
                const double w = std::exp(-kSeries * v); // 1/e, divided by e^2
                return (Is * (1.0 - w * w * w) + rest * w * w) / (dS * (1.0 + 0.5 * w * w * w) + cY * w * w);
            }
            const double e = std::exp(kSeries * v); // multiplied by e
            return (Is * (e * e * e - 1.0) + rest * e) / (dS * (e * e * e + 0.5) + cY * e);
        }

        static double boundFor(double x, double F0, double cY)
        {
            const bool forward = F0 < 0.0;
            const double kSide = (type == asymmetric && !forward) ? kSeries : k;
            const double bound = std::min(std::log1p(std::abs(F0) / Is) / kSide, std::abs(F0) / cY);
            return x + (forward ? bound : -bound);
        }
    };

    // One sample between begin and end.
    template <class V>
    struct Sample
    {
        V vCnew; // new ground-leg node voltage
        V x;
    };

    // Component values in ohms and farads, sample rate in Hz; zero state, symmetric clipping.
    DiodeClippingOpAmpStage(double gainResistor, double hpfResistor, double hpfCapacitor, double feedbackCapacitor,
                            double sampleRate, NewtonEstimate estimate = unlimitedEstimate);
    virtual ~DiodeClippingOpAmpStage() = default;

    // One output sample (volts) for the input x (volts). Audio thread.
    double process(double x);

    // The ground leg and the balance's known currents for input x, and the Newton-Raphson from
    // the linear extrapolation of the last two outputs.
    template <class V, ClippingTypes type, NewtonEstimate estimate>
    static void begin(const Coefficients<V>& c, const State<V>& s, V x, Sample<V>& p, Solve<V, type, estimate>& solve)
    {
        // Ground leg: trapezoidal companion of Ch.
        p.vCnew = (x * c.invRh + c.gH * s.vC + s.iH) * c.nH;
        p.x = x;
        // Current through Rh, feedback-capacitor history and input term of the balance.
        solve.x = x;
        solve.knownCurrents = p.vCnew * c.invRh + c.gF * (s.x1 - s.y1) + c.cX * x - s.iF;
        solve.cY = c.cY;
        solve.dS = c.dS;
        solve.F0 = c.cY * x + solve.knownCurrents;
        solve.largestDiodeCurrent = Lanes::abs(solve.F0) + Is;
        solve.newton.start(2.0 * s.y1 - s.y2);
    }

    // Nothing to solve this round.
    template <class V, ClippingTypes type, NewtonEstimate estimate>
    static void idle(Solve<V, type, estimate>& solve)
    {
        solve.x = solve.knownCurrents = solve.F0 = solve.largestDiodeCurrent = V{};
        solve.cY = solve.dS = V{} + 1.0;
        solve.newton.idle(V{});
    }

    // The output y; advances the state.
    template <class V>
    static V end(const Coefficients<V>& c, State<V>& s, const Sample<V>& p, V y)
    {
        s.iF = c.gF * ((y - p.x) - (s.y1 - s.x1)) - s.iF;
        s.iH = c.gH * (p.vCnew - s.vC) - s.iH;
        s.y2 = s.y1;
        s.vC = p.vCnew;
        s.x1 = p.x;
        s.y1 = y;
        return y;
    }

    // Component and rate setters keep the state. Any thread, several at once (Drive, Sweep and
    // Fat from the host's user-interface thread or from its audio thread applying automation;
    // the rate on a retune): each stores its value and calls optimize().
    void setGainResistor(double gainResistor);
    void setHPFRes(double hpfResistor);
    void setHPFCap(double hpfCapacitor);
    void setSampleRate(double sampleRate);

    // Marks the derived values for recomputation from the stored components and rate; the
    // audio thread recomputes them at its next refreshCoefficients(). Any thread.
    void optimize() { changed.store(true, std::memory_order_release); }

    // When a setter has marked a change, recomputes `coefficients` from the components and rate
    // as they are now: whole, never a mixture of two settings, and never losing a change (the
    // mark is taken down before the values are read, so a setter that stores meanwhile marks
    // again). Audio thread; process() does it on every sample, a block of the channel at its
    // start (one relaxed load when nothing changed).
    void refreshCoefficients()
    {
        if (changed.load(std::memory_order_relaxed) && changed.exchange(false, std::memory_order_acquire))
            coefficients = derivedValues();
    }

    // Takes effect on the next sample.
    void setClippingType(ClippingTypes type) { clippingType.store(type, std::memory_order_relaxed); }
    ClippingTypes getClippingType() const { return clippingType.load(std::memory_order_relaxed); }
    NewtonEstimate getNewtonEstimate() const { return newtonEstimate; }

    // Zeroes the six state values.
    void resetFilters();

    // Newton steps taken by the last sample (1..100).
    int lastNewtonSteps() const { return newtonSteps; }
    void setLastNewtonSteps(int steps) { newtonSteps = steps; }

    // The estimate limited to the rails: MathUtils::Clipping::clipBetween(y, -4.5, 4.5), lane by lane.
    static double clipToRails(double y) { return MathUtils::Clipping::clipBetween(y, -railLimit, railLimit); }
    LANES_INLINE static Lanes::Pair clipToRails(Lanes::Pair y)
    {
        const auto c = Lanes::constants<Lanes::Pair>(constantTable);
        // halved by a product with 0.5, exactly what the division by 2 gives
        return (Lanes::abs(y - c[cMinusRail]) + c[cMinusRail] + c[cRail] - Lanes::abs(y - c[cRail])) * c[cHalf];
    }

    State<double> state;
    // The derived values in use on the audio thread (see refreshCoefficients).
    Coefficients<double> coefficients{};

private:
    // The diode arrangement at the voltage v = y - x across it: e = exp(k v) (on the half
    // exponent for the asymmetric type), the current (A), and current and derivative (A/V)
    // both multiplied by e, which lets a Newton step take one division instead of two.
    template <class V>
    struct DiodeValues
    {
        V e;
        V current;
        V currentTimesE;
        V derivativeTimesE;
    };

    template <ClippingTypes type, class V>
    LANES_INLINE static DiodeValues<V> diodes(V v, V dS)
    {
        const auto c = Lanes::constants<V>(constantTable);
        DiodeValues<V> d;
        if (type == symmetric)
        {
            // Is (e - 1/e), derivative dS (e + 1/e): the two antiparallel diodes
            d.e = PedalMath::exp(c[cK] * v);
            const V e2 = d.e * d.e;
            d.current = c[cIs] * (d.e - c[cOne] / d.e);
            d.currentTimesE = c[cIs] * (e2 - c[cOne]);
            d.derivativeTimesE = dS * (e2 + c[cOne]);
        }
        else
        {
            // Is (e^2 - 1/e), derivative dS (e^2 + 0.5/e), e on the half exponent: one diode
            // forward, two in series backward
            d.e = PedalMath::exp(c[cKSeries] * v);
            const V e3 = d.e * d.e * d.e;
            d.current = c[cIs] * (d.e * d.e - c[cOne] / d.e);
            d.currentTimesE = c[cIs] * (e3 - c[cOne]);
            d.derivativeTimesE = dS * (e3 + c[cHalf]);
        }
        return d;
    }

    enum : std::size_t
    {
        cIs,
        cK,
        cKSeries,
        cOne,
        cHalf,
        cRail,
        cMinusRail,
        constantCount
    };
    static constexpr double constantValues[constantCount] = {Is, k, kSeries, 1.0, 0.5, railLimit, -railLimit};
    alignas(16) static constexpr Lanes::ConstantTable<constantCount> constantTable =
        Lanes::constantTable(constantValues);

    template <ClippingTypes type, NewtonEstimate estimate>
    double solveSample(double x);

    // The derived values of the components and rate as they are now.
    Coefficients<double> derivedValues() const;

    // Components and rate as the setters store them (relaxed atomics: any thread may set them).
    std::atomic<double> Rg; // gain resistor, ohms
    std::atomic<double> Rh; // ground-leg resistor, ohms
    std::atomic<double> Ch; // ground-leg capacitor, farads
    const double Cf;        // feedback capacitor, farads
    std::atomic<double> fs; // Hz
    // Raised by optimize() after a setter stored its value, taken down by refreshCoefficients().
    std::atomic<bool> changed;

    std::atomic<ClippingTypes> clippingType;
    NewtonEstimate newtonEstimate;
    int newtonSteps;
};
