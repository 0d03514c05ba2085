#include "equaliser/SRPPCircuitModel.h"

#include <cmath>
#include <utility>

SRPPCircuitModel::SRPPCircuitModel(const TriodeModel* triodeModel, std::unique_ptr<NLESolutionPredictor> predictor_,
                                   SRPPComponents c, double sampleRate)
    : model(triodeModel),
      fs(static_cast<float>(sampleRate)),
      B(c.supplyVoltage),
      Gk1(1.0 / c.lowerCathodeResistance),
      Rk2(c.upperCathodeResistance),
      Gk2(1.0 / c.upperCathodeResistance),
      GL(1.0 / c.loadResistance),
      Cb(c.bypassCapacitance),
      Cc(c.couplingCapacitance),
      v{0.0, 0.0, 0.0, 0.0},
      s{0.0, 0.0, 0.0, 0.0},
      hB(0.0),
      hC(0.0),
      predictor(std::move(predictor_))
{
    updateDiscretisation();
}

void SRPPCircuitModel::updateDiscretisation()
{
    Kb = 2.0 * Cb * fs;
    Kc = 2.0 * Cc * fs;
    P = 1.0 / (-GL - Kc);
    KcP = Kc * P;
    KcKcP = Kc * KcP;
}

void SRPPCircuitModel::setSampleRate(float sampleRate)
{
    fs = sampleRate;
    updateDiscretisation();
}

void SRPPCircuitModel::setState(const double state[4])
{
    for (int i = 0; i < 4; ++i)
        s[i] = state[i];
    hB = 0.0;
    hC = 0.0;
}

std::array<double, 4> SRPPCircuitModel::getState() const
{
    return {s[0], s[1], s[2], s[3]};
}

void SRPPCircuitModel::setPredictor(std::unique_ptr<NLESolutionPredictor> newPredictor)
{
    predictor = std::move(newPredictor);
}

void SRPPCircuitModel::setTriodeModel(const TriodeModel* triodeModel)
{
    model = triodeModel;
}

double SRPPCircuitModel::process(double x)
{
    // Trapezoidal companions: a capacitor's current is K u(n) + a, with a = -(K u(n-1) + i(n-1)).
    const double aB = -(Kb * s[0] + hB);
    const double aC = -(Kc * (s[2] - s[3]) + hC);

    predictor->predict(s, v, x);

    const TriodePlateCurrentModel* plate = model->plateModel;
    for (int count = 0;;)
    {
        // Lower triode: grid x, cathode vK1, plate vP1. Upper triode: grid vP1, cathode vK2, plate B.
        double ip1, j1g, j1k, j1p;
        plate->calculatePlateCurrentAndDerivatives(&ip1, &j1g, &j1k, &j1p, x, v[0], v[1]);
        double ip2, j2g, j2k, j2p;
        plate->calculatePlateCurrentAndDerivatives(&ip2, &j2g, &j2k, &j2p, v[1], v[2], B);

        // Kirchhoff's current law at each node (A).
        const double iRk2 = Gk2 * (v[2] - v[1]);      // down Rk2 from vK2 to vP1
        const double iCc = Kc * (v[2] - v[3]) + aC;   // through Cc from vK2 to vOut
        const double F0 = Kb * v[0] + aB + Gk1 * v[0] - ip1; // vK1: Cb and Rk1 carry the lower cathode current
        const double F1 = iRk2 - ip1;                 // vP1: Rk2 carries the lower plate current
        const double F2 = iRk2 + iCc - ip2;           // vK2: the upper cathode current leaves by Rk2 and Cc
        const double F3 = iCc - GL * v[3];            // vOut: Cc's current flows into RL

        // J d = F. Row 1 gives d2 from d0 and d1, row 3 gives d3 from d2; with both put into rows 0 and 2
        // the remaining 2x2 system in d0, d1 is solved by Cramer's rule.
        const double a00 = Kb + Gk1 - j1k;
        const double a01 = -j1p;
        const double e = (Gk2 + Kc - j2k + KcKcP) * Rk2;
        const double a10 = e * j1k;
        const double a11 = -Gk2 - j2g + e * (Gk2 + j1p);
        const double r1 = F2 + KcP * F3 - e * F1;
        const double inverseDeterminant = 1.0 / (a00 * a11 - a01 * a10);
        const double d0 = (F0 * a11 - a01 * r1) * inverseDeterminant;
        const double d1 = (a00 * r1 - a10 * F0) * inverseDeterminant;
        const double d2 = Rk2 * (F1 + j1k * d0 + (Gk2 + j1p) * d1);
        const double d3 = (F3 - Kc * d2) * P;

        v[0] -= d0;
        v[1] -= d1;
        v[2] -= d2;
        v[3] -= d3;

        // Only the output node's step decides; a NaN step ends the loop too.
        if (++count == maximumIterations || !(std::fabs(d3) > outputStepTolerance))
            break;
    }

    // A non-finite input or solution would stay in the state for every later sample: skip the sample instead.
    if (!std::isfinite(v[0] + v[1] + v[2] + v[3]))
        return s[3];

    hB = Kb * v[0] + aB;
    hC = Kc * (v[2] - v[3]) + aC;
    for (int i = 0; i < 4; ++i)
        s[i] = v[i];
    return v[3];
}

void SRPPCircuitModel::process(const double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}
