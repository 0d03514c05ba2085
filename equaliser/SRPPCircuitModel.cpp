#include "equaliser/SRPPCircuitModel.h"

#include <cfloat>
#include <cmath>
#include <type_traits>
#include <utility>

#include "dsp/VorlanLaw.h"
#include "equaliser/SRPPModeling.h"
#include "src/utils/Lanes.h"

namespace {

using Lanes::Pair;
using Lanes::PairMask;

template <class V>
constexpr bool isPair = Lanes::Traits<V>::lanes == 2;

// sqrt in each lane: one IEEE square root per lane, as std::sqrt.
LANES_INLINE Pair root(Pair x)
{
#if defined(__SSE2__)
    return reinterpret_cast<Pair>(_mm_sqrt_pd(reinterpret_cast<__m128d>(x)));
#else
    return Pair{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

// The circuit's plate model through its interface: any model, on doubles.
struct ModelPlate
{
    void operator()(double& ip, double& jg, double& jk, double& jp, double vg, double vk, double vp) const
    {
        model->calculatePlateCurrentAndDerivatives(&ip, &jg, &jk, &jp, vg, vk, vp);
    }
    const TriodePlateCurrentModel* model;
};

// The circuit's predictor through its interface.
struct ModelPredictor
{
    void operator()(const double* lastSolution, double* guess, double x) const
    {
        predictor->predict(lastSolution, guess, x);
    }
    NLESolutionPredictor* predictor;
};

// The Vorlan law's parameters, one set per lane.
struct VorlanPairParameters
{
    Pair mu, kSlope, vKnee, k0, vOffset, muSlope;
};

// The Vorlan law evaluated here, as VorlanTriodePlateCurrentModel::calculatePlateCurrentAndDerivatives does:
// on doubles with its parameters, or on pairs with a set of parameters per lane. A pair forms every term in
// both lanes and keeps the values of the conducting lanes, zeros elsewhere (the model's values for a triode
// that does not conduct).
template <class P>
struct VorlanPlate
{
    template <class V>
    LANES_INLINE void operator()(V& ip, V& jg, V& jk, V& jp, V vg, V vk, V vp) const
    {
        VorlanTerms<V> t = vorlanVoltages(p, vg, vk, vp);
        if constexpr (isPair<V>)
        {
            const PairMask conducting = vorlanConducts(p, t);
            vorlanConductingTerms(t, p, root(t.u));
            const Pair zero{0.0, 0.0};
            ip = Lanes::select(conducting, vorlanCurrent(t, root(vorlanCube(t))), zero);
            jg = Lanes::select(conducting, vorlanByVg(p, t), zero);
            jk = Lanes::select(conducting, vorlanByVk(p, t), zero);
            jp = Lanes::select(conducting, vorlanByVp(p, t), zero);
        }
        else
        {
            if (!vorlanConducts(p, t))
            {
                ip = jg = jk = jp = 0.0;
                return;
            }
            vorlanConductingTerms(t, p, std::sqrt(t.u));
            ip = vorlanCurrent(t, std::sqrt(vorlanCube(t)));
            jg = vorlanByVg(p, t);
            jk = vorlanByVk(p, t);
            jp = vorlanByVp(p, t);
        }
    }
    P p;
};

// A tube type's predictor made here (predictFromLines), on doubles or with lines and history per lane.
template <class V>
struct LinesPredictor
{
    struct Lines
    {
        V c1, k1, k2, c2, k3;
    };
    LANES_INLINE void operator()(const V* lastSolution, V* guess, V x)
    {
        SRPPModeling::predictFromLines(lines, previous, lastSolution, guess, x);
    }
    Lines lines;
    V previous;
};

// The Vorlan model and the tube-type predictor of a circuit, when it runs on those (else null).
struct InlineParts
{
    const VorlanTriodePlateCurrentModel* plate;
    SRPPModeling::TypePredictor* predictor;
    bool found() const { return plate != nullptr && predictor != nullptr; }
};

InlineParts inlinePartsOf(const TriodeModel* model, NLESolutionPredictor* predictor)
{
    // Both operations are final, so the classes found here compute exactly what the virtual calls would.
    return {model == nullptr ? nullptr : dynamic_cast<const VorlanTriodePlateCurrentModel*>(model->plateModel),
            dynamic_cast<SRPPModeling::TypePredictor*>(predictor)};
}

template <class V>
LANES_INLINE V splat(double x)
{
    if constexpr (isPair<V>)
        return Pair{x, x};
    else
        return x;
}

// Shortens a Newton step (d0 .. d2 and the output node's step3) that would carry a triode's plate below its
// cathode, given each triode's plate-cathode voltage and how far the full step would lower it: the current law
// is steep there and nothing at all beyond, so Newton's method would leap between the two for a grid driven far
// positive. The step then goes halfway to the cathode instead, as far as the nearer of the two triodes allows.
// Any other step is left exactly as it is: samples of any normal signal never come near, their plates standing
// tens of volts above their cathodes.
template <class V>
LANES_INLINE void shortenStep(V lowerPlate, V lowerDrop, V upperPlate, V upperDrop, V& d0, V& d1, V& d2, V& step3)
{
    V share;
    if constexpr (isPair<V>)
    {
        const Pair zero{0.0, 0.0};
        const PairMask lowerCrosses = (lowerPlate > zero) & (lowerDrop > lowerPlate);
        const PairMask upperCrosses = (upperPlate > zero) & (upperDrop > upperPlate);
        if (!Lanes::any(lowerCrosses | upperCrosses))
            return;
        share = Lanes::select(lowerCrosses, lowerPlate / (2.0 * lowerDrop), Pair{1.0, 1.0});
        const Pair upper = upperPlate / (2.0 * upperDrop);
        share = Lanes::select(upperCrosses & (upper < share), upper, share);
    }
    else
    {
        const bool lowerCrosses = lowerPlate > 0.0 && lowerDrop > lowerPlate;
        const bool upperCrosses = upperPlate > 0.0 && upperDrop > upperPlate;
        if (!lowerCrosses && !upperCrosses)
            return;
        share = lowerCrosses ? lowerPlate / (2.0 * lowerDrop) : 1.0;
        if (upperCrosses)
            share = std::fmin(share, upperPlate / (2.0 * upperDrop));
    }
    d0 *= share;
    d1 *= share;
    d2 *= share;
    step3 *= share;
}

// The lower grid's voltage for an input x: x itself within the supply, the supply's voltage (with x's sign)
// beyond it. The stage that drives the grid runs on the same supply and cannot swing further; normal signals
// stay far inside. A value that is not finite stays as it is (the sample is then skipped).
template <class V>
LANES_INLINE V gridVoltage(V x, V supply)
{
    const V size = Lanes::abs(x);
    if constexpr (isPair<V>)
    {
        const PairMask beyond = (size > supply) & (size <= splat<V>(DBL_MAX));
        if (!Lanes::any(beyond))
            return x;
        return Lanes::select(beyond, Lanes::select(x > splat<V>(0.0), supply, -supply), x);
    }
    else
    {
        if (size > supply && size <= DBL_MAX)
            return x > 0.0 ? supply : -supply;
        return x;
    }
}

// One sample of the circuit for the value type V (see Coefficients): Newton's method on the four node equations.
// On pairs every lane steps until its own stop, and a lane that has stopped keeps its iterate while the other
// goes on; so each lane's numbers are those of its circuit solved alone on doubles.
template <class V, class Plate, class Predict>
LANES_INLINE V solveSample(const SRPPCircuitModel::Coefficients<V>& c, SRPPCircuitModel::State<V>& st, V input,
                           const Plate& plate, Predict& predict)
{
    const V x = gridVoltage(input, c.B);
    // Trapezoidal companions: a capacitor's current is K u(n) + a, with a = -(K u(n-1) + i(n-1)).
    const V aB = -(c.Kb * st.s[0] + st.hB);
    const V aC = -(c.Kc * (st.s[2] - st.s[3]) + st.hC);

    V v[4]; // Newton iterate
    predict(st.s, v, x);

    Lanes::MaskOf<V> active = Lanes::allLanes<V>();
    typename Lanes::Traits<V>::Count count{};
    for (;;)
    {
        // Lower triode: grid x, cathode vK1, plate vP1. Upper triode: grid vP1, cathode vK2, plate B.
        V ip1, j1g, j1k, j1p;
        plate(ip1, j1g, j1k, j1p, x, v[0], v[1]);
        V ip2, j2g, j2k, j2p;
        plate(ip2, j2g, j2k, j2p, v[1], v[2], c.B);

        // Kirchhoff's current law at each node (A).
        const V iRk2 = c.Gk2 * (v[2] - v[1]);           // down Rk2 from vK2 to vP1
        const V iCc = c.Kc * (v[2] - v[3]) + aC;        // through Cc from vK2 to vOut
        const V F0 = c.Kb * v[0] + aB + c.Gk1 * v[0] - ip1; // vK1: Cb and Rk1 carry the lower cathode current
        const V F1 = iRk2 - ip1;                        // vP1: Rk2 carries the lower plate current
        const V F2 = iRk2 + iCc - ip2;                  // vK2: the upper cathode current leaves by Rk2 and Cc
        const V F3 = iCc - c.GL * v[3];                 // vOut: Cc's current flows into RL

        // J d = F. Row 1 gives d2 from d0 and d1, row 3 gives d3 from d2; with both put into rows 0 and 2
        // the remaining 2x2 system in d0, d1 is solved by Cramer's rule.
        const V a00 = c.Kb + c.Gk1 - j1k;
        const V a01 = -j1p;
        const V e = (c.Gk2 + c.Kc - j2k + c.KcKcP) * c.Rk2;
        const V a10 = e * j1k;
        const V a11 = -c.Gk2 - j2g + e * (c.Gk2 + j1p);
        const V r1 = F2 + c.KcP * F3 - e * F1;
        const V inverseDeterminant = 1.0 / (a00 * a11 - a01 * a10);
        V d0 = (F0 * a11 - a01 * r1) * inverseDeterminant;
        V d1 = (a00 * r1 - a10 * F0) * inverseDeterminant;
        V d2 = c.Rk2 * (F1 + j1k * d0 + (c.Gk2 + j1p) * d1);
        const V d3 = (F3 - c.Kc * d2) * c.P;

        // A step that would carry a triode's plate below its cathode, where it conducts nothing, goes only
        // halfway there (shortenStep). Only the output node's full step decides; a NaN step ends the loop
        // too.
        V step3 = d3;
        shortenStep(v[1] - v[0], d1 - d0, c.B - v[2], -d2, d0, d1, d2, step3);
        if constexpr (isPair<V>)
        {
            v[0] = Lanes::select(active, v[0] - d0, v[0]);
            v[1] = Lanes::select(active, v[1] - d1, v[1]);
            v[2] = Lanes::select(active, v[2] - d2, v[2]);
            v[3] = Lanes::select(active, v[3] - step3, v[3]);
            Lanes::countStep(count, active);
            const PairMask stop = (count == splat<V>(SRPPCircuitModel::maximumIterations)) |
                                  Lanes::flip(Lanes::abs(d3) > splat<V>(SRPPCircuitModel::outputStepTolerance));
            active = active & Lanes::flip(stop);
            if (!Lanes::any(active))
                break;
        }
        else
        {
            v[0] -= d0;
            v[1] -= d1;
            v[2] -= d2;
            v[3] -= step3;
            if (++count == SRPPCircuitModel::maximumIterations ||
                !(std::fabs(d3) > SRPPCircuitModel::outputStepTolerance))
                break;
        }
    }

    // A non-finite input or solution would stay in the state for every later sample: skip the sample instead.
    const V sum = v[0] + v[1] + v[2] + v[3];
    if constexpr (isPair<V>)
    {
        const PairMask finite = Lanes::abs(sum) <= splat<V>(DBL_MAX);
        st.hB = Lanes::select(finite, c.Kb * v[0] + aB, st.hB);
        st.hC = Lanes::select(finite, c.Kc * (v[2] - v[3]) + aC, st.hC);
        for (int i = 0; i < 4; ++i)
            st.s[i] = Lanes::select(finite, v[i], st.s[i]);
        return st.s[3];
    }
    else
    {
        if (!std::isfinite(sum))
            return st.s[3];
        st.hB = c.Kb * v[0] + aB;
        st.hC = c.Kc * (v[2] - v[3]) + aC;
        for (int i = 0; i < 4; ++i)
            st.s[i] = v[i];
        return v[3];
    }
}

} // namespace

SRPPCircuitModel::SRPPCircuitModel(const TriodeModel* triodeModel, std::unique_ptr<NLESolutionPredictor> predictor_,
                                   SRPPComponents c, double sampleRate)
    : model(triodeModel),
      fs(static_cast<float>(sampleRate)),
      Cb(c.bypassCapacitance),
      Cc(c.couplingCapacitance),
      coefficients{},
      state{{0.0, 0.0, 0.0, 0.0}, 0.0, 0.0},
      predictor(std::move(predictor_))
{
    coefficients.B = c.supplyVoltage;
    coefficients.Gk1 = 1.0 / c.lowerCathodeResistance;
    coefficients.Rk2 = c.upperCathodeResistance;
    coefficients.Gk2 = 1.0 / c.upperCathodeResistance;
    coefficients.GL = 1.0 / c.loadResistance;
    updateDiscretisation();
}

void SRPPCircuitModel::updateDiscretisation()
{
    Coefficients<double>& k = coefficients;
    k.Kb = 2.0 * Cb * fs;
    k.Kc = 2.0 * Cc * fs;
    k.P = 1.0 / (-k.GL - k.Kc);
    k.KcP = k.Kc * k.P;
    k.KcKcP = k.Kc * k.KcP;
}

void SRPPCircuitModel::setSampleRate(float sampleRate)
{
    fs = sampleRate;
    updateDiscretisation();
}

void SRPPCircuitModel::setState(const double newState[4])
{
    for (int i = 0; i < 4; ++i)
        state.s[i] = newState[i];
    state.hB = 0.0;
    state.hC = 0.0;
}

std::array<double, 4> SRPPCircuitModel::getState() const
{
    return {state.s[0], state.s[1], state.s[2], state.s[3]};
}

std::unique_ptr<NLESolutionPredictor> SRPPCircuitModel::setPredictor(std::unique_ptr<NLESolutionPredictor> newPredictor)
{
    std::swap(predictor, newPredictor);
    return newPredictor;
}

void SRPPCircuitModel::setTriodeModel(const TriodeModel* triodeModel)
{
    model = triodeModel;
}

double SRPPCircuitModel::process(double x)
{
    ModelPredictor predict{predictor.get()};
    return solveSample(coefficients, state, x, ModelPlate{model->plateModel}, predict);
}

void SRPPCircuitModel::process(const double* in, double* out, int n)
{
    const InlineParts parts = inlinePartsOf(model, predictor.get());
    if (!parts.found())
    {
        for (int i = 0; i < n; ++i)
            out[i] = process(in[i]);
        return;
    }
    const VorlanPlate<VorlanTriodePlateCurrentModelParameters> plate{parts.plate->params};
    const SRPPModeling::PredictorLines& lines = parts.predictor->fit();
    LinesPredictor<double> predict{{lines.c1, lines.k1, lines.k2, lines.c2, lines.k3}, parts.predictor->previous};
    State<double> st = state;
    for (int i = 0; i < n; ++i)
        out[i] = solveSample(coefficients, st, in[i], plate, predict);
    state = st;
    parts.predictor->previous = predict.previous;
}

void SRPPCircuitModel::processPair(SRPPCircuitModel& left, SRPPCircuitModel& right, const double* inL,
                                   const double* inR, double* outL, double* outR, int n)
{
    const InlineParts l = inlinePartsOf(left.model, left.predictor.get());
    const InlineParts r = inlinePartsOf(right.model, right.predictor.get());
    if (&left == &right || !l.found() || !r.found())
    {
        left.process(inL, outL, n);
        right.process(inR, outR, n);
        return;
    }
    const VorlanTriodePlateCurrentModelParameters& pl = l.plate->params;
    const VorlanTriodePlateCurrentModelParameters& pr = r.plate->params;
    const VorlanPlate<VorlanPairParameters> plate{{Pair{pl.mu, pr.mu}, Pair{pl.kSlope, pr.kSlope},
                                                   Pair{pl.vKnee, pr.vKnee}, Pair{pl.k0, pr.k0},
                                                   Pair{pl.vOffset, pr.vOffset}, Pair{pl.muSlope, pr.muSlope}}};
    const SRPPModeling::PredictorLines& ll = l.predictor->fit();
    const SRPPModeling::PredictorLines& lr = r.predictor->fit();
    LinesPredictor<Pair> predict{
        {Pair{ll.c1, lr.c1}, Pair{ll.k1, lr.k1}, Pair{ll.k2, lr.k2}, Pair{ll.c2, lr.c2}, Pair{ll.k3, lr.k3}},
        Pair{l.predictor->previous, r.predictor->previous}};
    const Coefficients<Pair> c = Lanes::pack<Coefficients>(left.coefficients, right.coefficients);
    State<Pair> st = Lanes::pack<State>(left.state, right.state);
    for (int i = 0; i < n; ++i)
    {
        const Pair y = solveSample(c, st, Pair{inL[i], inR[i]}, plate, predict);
        outL[i] = y[0];
        outR[i] = y[1];
    }
    Lanes::unpack<State>(st, left.state, right.state);
    l.predictor->previous = predict.previous[0];
    r.predictor->previous = predict.previous[1];
}
