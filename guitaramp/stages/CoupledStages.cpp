/*
 * Builds the coupled gain-triode and follower base and solves this topology's operating points.
 * Construction stores values with their reciprocals; the follower subclass then solves the idle
 * point by a DC Newton solve and presets the DC blocker from it. Each polarize iteration calls
 * nodeEquations, adds the AC load term if asked, solves by Cramer's rule and lets applyUpdate
 * decide whether to continue. polarizeAC reads idleStatus, and calculateCoupledInputCapacitances
 * reads gain, so both need those filled first.
 */
#include "guitaramp/stages/CoupledStages.h"

#include "guitaramp/stages/StageSolving.h"
#include "guitaramp/stages/TriodeStage.h"

#include <cmath>
#include <iostream>

namespace
{
// polarizeAC may take many more steps than the DC solve.
constexpr int acLoadLineIterations = 10000;
} // namespace

BaseCoupledStages::BaseCoupledStages(TriodeModel* tube, CoupledStagesComponents c, double fs)
    : sampleRate(fs), samplePeriod(1.0 / fs), supplyVoltage{c.supplyVoltage1, c.supplyVoltage2},
      gridResistor{c.gridResistor1, c.gridResistor2},
      inverseGridResistor{1.0 / c.gridResistor1, 1.0 / c.gridResistor2},
      plateResistor{c.plateResistor1, c.plateResistor2},
      inversePlateResistor{1.0 / c.plateResistor1, 1.0 / c.plateResistor2},
      cathodeResistor{c.cathodeResistor1, c.cathodeResistor2},
      inverseCathodeResistor{1.0 / c.cathodeResistor1, 1.0 / c.cathodeResistor2},
      plateLoadResistor{c.plateLoadResistor1, c.plateLoadResistor2},
      inversePlateLoadResistor{1.0 / c.plateLoadResistor1, 1.0 / c.plateLoadResistor2},
      cathodeLoadResistor{c.cathodeLoadResistor1, c.cathodeLoadResistor2},
      inverseCathodeLoadResistor{1.0 / c.cathodeLoadResistor1, 1.0 / c.cathodeLoadResistor2},
      gridPlateCapacitor{c.gridPlateCapacitor1, c.gridPlateCapacitor2},
      inverseGridPlateCapacitor{1.0 / c.gridPlateCapacitor1, 1.0 / c.gridPlateCapacitor2},
      couplingCapacitor{c.couplingCapacitor1, c.couplingCapacitor2},
      inverseCouplingCapacitor{1.0 / c.couplingCapacitor1, 1.0 / c.couplingCapacitor2},
      networkCapacitor{c.networkCapacitor1, c.networkCapacitor2},
      inverseNetworkCapacitor{1.0 / c.networkCapacitor1, 1.0 / c.networkCapacitor2}, inputCapacitance{0.0, 0.0},
      inverseInputCapacitance{0.0, 0.0}, gain{0.0, 0.0}, outputImpedance{0.0, 0.0}, outputFactor(1.0), model(tube),
      idleStatus(), dcFilter()
{
    dcFilter.setSampleRate(sampleRate);
    dcFilter.setFrequency(10.0);
}

void BaseCoupledStages::setSampleRate(double fs)
{
    sampleRate = fs;
    samplePeriod = 1.0 / fs;
    dcFilter.setSampleRate(fs);
}

// Seven values per triode, gain triode first, then the ten idle fields: 24 numbers; coupling,
// network and cathode capacitors do not enter the key.
std::vector<double> BaseCoupledStages::precomputationKey() const
{
    std::vector<double> key;
    for (int i = 0; i < 2; ++i)
        key.insert(key.end(), {supplyVoltage[i], gridResistor[i], plateResistor[i], cathodeResistor[i],
                               plateLoadResistor[i], cathodeLoadResistor[i], gridPlateCapacitor[i]});
    const CoupledStagesStatus& s = idleStatus;
    key.insert(key.end(), {s.vg1, s.vk1, s.vp1, s.ip1, s.ig1, s.vg2, s.vk2, s.vp2, s.ip2, s.ig2});
    return key;
}

void BaseCoupledStages::calculateCoupledInputCapacitances()
{
    const TriodeInternals& tube = model->internals;
    // Miller effect: the grid-plate capacitance, the tube's plus the external one, is multiplied
    // by 1 + gain[0]; e.g. 1.6 pF at a gain of 50 becomes 81.6 pF, added to the grid-cathode
    // capacitance.
    inputCapacitance[0] =
        tube.gridCathodeCapacitance + (tube.gridPlateCapacitance + gridPlateCapacitor[0]) * (1.0 + gain[0]);
    // The follower's cathode tracks its grid, so only (1 - gain[1]) of its grid-cathode
    // capacitance shows; at a gain of 0.95 that is 5%.
    inputCapacitance[1] =
        tube.gridPlateCapacitance + gridPlateCapacitor[1] + (1.0 - gain[1]) * tube.gridCathodeCapacitance;
    inverseInputCapacitance[0] = 1.0 / inputCapacitance[0];
    inverseInputCapacitance[1] = 1.0 / inputCapacitance[1];
}

BaseCathodeFollowerCoupledStage::BaseCathodeFollowerCoupledStage(TriodeModel* tube, CoupledStagesComponents c,
                                                                 double fs)
    : BaseCoupledStages(tube, c, fs)
{
    // Solved here because the node equations belong to this class; the DC blocker preset below
    // needs the result.
    calculateIdleStatus();
    // The idle follower voltage, already "seen", gives 0 at the output from the first sample on.
    dcFilter.setMemory(idleStatus.vk2, 0.0);
}

void BaseCathodeFollowerCoupledStage::nodeEquations(double vin, const CoupledStagesStatus& s, double F[4],
                                                    double J[4][4]) const
{
    const TriodePlateCurrentModel& plate = *model->plateModel;
    const TriodeGridCurrentModel& grid = *model->gridModel;
    // The gain triode at (vg1, vk1, vp1); the follower at (vp1, vk2, its supply).
    const double vg1 = s.vg1, vk1 = s.vk1, vp1 = s.vp1, vk2 = s.vk2, vp2 = supplyVoltage[1];
    const double ip1 = plate.calculatePlateCurrent(vg1, vk1, vp1);
    const double ip1G = plate.calculatePlateCurrent1stDerivativeByVg(vg1, vk1, vp1);
    const double ip1K = plate.calculatePlateCurrent1stDerivativeByVk(vg1, vk1, vp1);
    const double ip1P = plate.calculatePlateCurrent1stDerivativeByVp(vg1, vk1, vp1);
    const double ig1 = grid.calculateGridCurrent(vg1, vk1, vp1);
    const double ig1G = grid.calculateGridCurrent1stDerivativeByVg(vg1, vk1, vp1);
    const double ig1K = grid.calculateGridCurrent1stDerivativeByVk(vg1, vk1, vp1);
    const double ig1P = grid.calculateGridCurrent1stDerivativeByVp(vg1, vk1, vp1);
    const double ip2 = plate.calculatePlateCurrent(vp1, vk2, vp2);
    const double ip2G = plate.calculatePlateCurrent1stDerivativeByVg(vp1, vk2, vp2);
    const double ip2K = plate.calculatePlateCurrent1stDerivativeByVk(vp1, vk2, vp2);
    // The follower's grid current is drawn from the gain triode's plate node, so its grid
    // derivative lands in the vp1 column of the plate and follower-cathode rows.
    const double ig2 = grid.calculateGridCurrent(vp1, vk2, vp2);
    const double ig2G = grid.calculateGridCurrent1stDerivativeByVg(vp1, vk2, vp2);
    const double ig2K = grid.calculateGridCurrent1stDerivativeByVk(vp1, vk2, vp2);

    // Residuals are current in less current out at the gain triode's grid and plate, and current
    // out through the resistor less tube current in at both cathodes.
    F[0] = (vin - vg1) * inverseGridResistor[0] - ig1;
    F[1] = vk1 * inverseCathodeResistor[0] - ig1 - ip1;
    F[2] = (supplyVoltage[0] - vp1) * inversePlateResistor[0] - ip1 - ig2;
    F[3] = vk2 * inverseCathodeResistor[1] - ip2 - ig2;

    J[0][0] = -inverseGridResistor[0] - ig1G;
    J[0][1] = -ig1K;
    J[0][2] = -ig1P;
    J[0][3] = 0.0;
    J[1][0] = -ig1G - ip1G;
    J[1][1] = inverseCathodeResistor[0] - ig1K - ip1K;
    J[1][2] = -ig1P - ip1P;
    J[1][3] = 0.0;
    J[2][0] = -ip1G;
    J[2][1] = -ip1K;
    J[2][2] = -inversePlateResistor[0] - ip1P - ig2G;
    J[2][3] = -ig2K;
    J[3][0] = 0.0;
    J[3][1] = 0.0;
    J[3][2] = -ip2G - ig2G;
    J[3][3] = inverseCathodeResistor[1] - ip2K - ig2K;
}

bool BaseCathodeFollowerCoupledStage::applyUpdate(CoupledStagesStatus& s, const double d[4])
{
    // The corrections are subtracted before the check, so a correction that is not a number is
    // still written into status before the iteration stops.
    s.vg1 -= d[0];
    s.vk1 -= d[1];
    s.vp1 -= d[2];
    s.vk2 -= d[3];
    bool large = false;
    for (int i = 0; i < 4; ++i)
    {
        if (std::isnan(d[i]))
            return false;
        large = large || std::fabs(d[i]) > stageNewtonTolerance;
    }
    return large;
}

void BaseCathodeFollowerCoupledStage::polarizeDC(double vin, CoupledStagesStatus& status)
{
    polarize(vin, status, false, stageNewtonIterations);
}

void BaseCathodeFollowerCoupledStage::polarizeAC(double vin, CoupledStagesStatus& status)
{
    polarize(vin, status, true, acLoadLineIterations);
}

void BaseCathodeFollowerCoupledStage::polarize(double vin, CoupledStagesStatus& status, bool acLoad, int iterations)
{
    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        double F[4], J[4][4];
        nodeEquations(vin, status, F, J);
        if (acLoad)
        {
            // The follower's load returns to its idle cathode voltage.
            F[3] += (status.vk2 - idleStatus.vk2) * inverseCathodeLoadResistor[1];
            J[3][3] += inverseCathodeLoadResistor[1];
        }
        double d[4];
        StageSolving::solveByCramersRule(J, F, d);
        // Stops when every correction is within tolerance or one is not a number; otherwise the
        // last status after the cap is kept.
        if (!applyUpdate(status, d))
            break;
    }
}

void BaseCathodeFollowerCoupledStage::calculateIdleStatus()
{
    const TriodePlateCurrentModel& plate = *model->plateModel;
    CoupledStagesStatus& s = idleStatus;
    // Starting guess: grid 0, plate at half the first supply, vk1 from that plate-resistor current
    // times Rk1, follower cathode also at half the first supply; e.g. 300 V, 100k and 1.5k give
    // vp1 = 150 V and vk1 = 2.25 V.
    s.vg1 = 0.0;
    s.vp1 = 0.5 * supplyVoltage[0];
    s.vk1 = (supplyVoltage[0] - s.vp1) / plateResistor[0] * cathodeResistor[0];
    s.vg2 = s.vp1;
    s.vk2 = 0.5 * supplyVoltage[0];
    s.vp2 = supplyVoltage[1];
    polarizeDC(0.0, s);
    // Both triodes' plate currents come from the model at the solved point; each grid current is
    // the cathode resistor current left over after the plate current.
    s.ip1 = plate.calculatePlateCurrent(s.vg1, s.vk1, s.vp1);
    s.ig1 = s.vk1 / cathodeResistor[0] - s.ip1;
    // The Newton update moves only vg1, vk1, vp1 and vk2, so the follower's grid is copied from
    // the solved plate again.
    s.vg2 = s.vp1;
    s.ip2 = plate.calculatePlateCurrent(s.vg2, s.vk2, s.vp2);
    s.ig2 = s.vk2 / cathodeResistor[1] - s.ip2;
    std::cout << "\nIdle Vp1=" << s.vp1 << "  Ip=" << s.ip1 << "  Vk1=" << s.vk1 << "  Vk2=" << s.vk2 << std::endl;
}
