/*
 * Solves the stage's operating points by Newton-Raphson on the cathode, plate and grid node
 * currents, using the tube model's currents and their first derivatives, and derives the
 * construction-time records from them. The constructor must fill the idle point first, because
 * polarizeAC pulls its loads toward idle voltages. The cut-off points come next, then the load
 * lines, which read both. precomputationKey packs the component values and all three points into
 * the lookup key for recorded tables.
 */
#include "guitaramp/stages/TriodeStage.h"

#include "guitaramp/stages/StageSolving.h"

#include <cmath>
#include <iostream>

namespace
{
// An input this far below ground holds the grid deep in cut-off, where the plate current is
// exactly 0.
constexpr double cutOffInput = -999999999.0;
} // namespace

BaseTriodeStage::BaseTriodeStage(TriodeModel* tube, TriodeStageComponents c, double fs)
    : sampleRate(fs), samplePeriod(1.0 / fs), supplyVoltage(c.supplyVoltage), gridResistor(c.gridResistor),
      inverseGridResistor(1.0 / c.gridResistor), plateResistor(c.plateResistor),
      inversePlateResistor(1.0 / c.plateResistor), cathodeResistor(c.cathodeResistor),
      inverseCathodeResistor(1.0 / c.cathodeResistor), plateLoadResistor(c.plateLoadResistor),
      inversePlateLoadResistor(1.0 / c.plateLoadResistor), cathodeLoadResistor(c.cathodeLoadResistor),
      inverseCathodeLoadResistor(1.0 / c.cathodeLoadResistor), gridPlateCapacitor(c.gridPlateCapacitor),
      inverseGridPlateCapacitor(1.0 / c.gridPlateCapacitor), couplingCapacitor(c.couplingCapacitor),
      inverseCouplingCapacitor(1.0 / c.couplingCapacitor), networkCapacitor(c.networkCapacitor),
      inverseNetworkCapacitor(1.0 / c.networkCapacitor), inputCapacitance(0.0), inverseInputCapacitance(0.0),
      gain(0.0), outputImpedance(0.0), outputFactor(1.0), model(tube), idleStatus(), dcCutOffStatus(),
      acCutOffStatus(), dcLoadLine(), acLoadLine(), dcFilter()
{
    dcFilter.setSampleRate(fs);
    // Order matters: the cut-off solves and the load lines below read idleStatus, and the load
    // lines also read both cut-off records.
    calculateIdleStatus();
    calculateCutOffStatus();
    calculateLoadLines();
    dcFilter.setFrequency(10.0);
    // The idle plate voltage, already "seen", gives 0 at the output from the first sample on.
    dcFilter.setMemory(idleStatus.vp, 0.0);
}

void BaseTriodeStage::setSampleRate(double fs)
{
    sampleRate = fs;
    samplePeriod = 1.0 / fs;
    dcFilter.setSampleRate(fs);
}

double BaseTriodeStage::getOutputImpedance()
{
    return outputImpedance;
}

double BaseTriodeStage::getInputCapacitance()
{
    return inputCapacitance;
}

void BaseTriodeStage::polarizeDC(double vin, TriodeStageStatus& s)
{
    polarize(vin, s, false);
}

void BaseTriodeStage::polarizeAC(double vin, TriodeStageStatus& s)
{
    polarize(vin, s, true);
}

void BaseTriodeStage::polarize(double vin, TriodeStageStatus& s, bool acLoads)
{
    const TriodePlateCurrentModel& plate = *model->plateModel;
    const TriodeGridCurrentModel& grid = *model->gridModel;
    const double Vb = supplyVoltage;
    // s is the starting guess and receives each iterate. The loop stops once every correction is
    // within tolerance, or after the cap with the last iterate kept and no failure reported.
    for (int iteration = 0; iteration < stageNewtonIterations; ++iteration)
    {
        const double vg = s.vg, vk = s.vk, vp = s.vp;
        const double Ip = plate.calculatePlateCurrent(vg, vk, vp);
        const double IpG = plate.calculatePlateCurrent1stDerivativeByVg(vg, vk, vp);
        const double IpK = plate.calculatePlateCurrent1stDerivativeByVk(vg, vk, vp);
        const double IpP = plate.calculatePlateCurrent1stDerivativeByVp(vg, vk, vp);
        const double Ig = grid.calculateGridCurrent(vg, vk, vp);
        const double IgG = grid.calculateGridCurrent1stDerivativeByVg(vg, vk, vp);
        const double IgK = grid.calculateGridCurrent1stDerivativeByVk(vg, vk, vp);
        const double IgP = grid.calculateGridCurrent1stDerivativeByVp(vg, vk, vp);

        // Residuals (amperes) of the cathode, plate and grid nodes; Jacobian columns vg, vk, vp.
        double F[3] = {vk * inverseCathodeResistor - Ip - Ig, (Vb - vp) * inversePlateResistor - Ip,
                       (vin - vg) * inverseGridResistor - Ig};
        // Each entry is the derivative of a residual by vg, vk or vp. For example, the cathode
        // residual vk/Rk - Ip - Ig gives 1/Rk - IpK - IgK in its vk column.
        double J[3][3] = {{-IpG - IgG, inverseCathodeResistor - IpK - IgK, -IpP - IgP},
                          {-IpG, -IpK, -inversePlateResistor - IpP},
                          {-inverseGridResistor - IgG, -IgK, -IgP}};
        if (acLoads)
        {
            // The load terms vanish at the idle voltages, so the idle point found at vin = 0 also
            // solves the AC system at vin = 0.
            F[0] += (vk - idleStatus.vk) * inverseCathodeLoadResistor;
            J[0][1] += inverseCathodeLoadResistor;
            F[1] -= (vp - idleStatus.vp) * inversePlateLoadResistor;
            J[1][2] -= inversePlateLoadResistor;
        }
        double d[3];
        StageSolving::solveByCramersRule(J, F, d);
        // Newton update: the new point is the old one minus J^-1 F.
        s.vg = vg - d[0];
        s.vk = vk - d[1];
        s.vp = vp - d[2];
        // A correction that is not a number does not count as too large.
        if (!(std::fabs(d[0]) > stageNewtonTolerance || std::fabs(d[1]) > stageNewtonTolerance ||
              std::fabs(d[2]) > stageNewtonTolerance))
            break;
    }
    // The plate current is taken as what the plate resistor delivers, less the AC plate load's
    // share. It is the tube's current only to the extent the solve converged.
    s.ip = (Vb - s.vp) * inversePlateResistor;
    if (acLoads)
        s.ip -= (s.vp - idleStatus.vp) * inversePlateLoadResistor;
    s.ig = (vin - s.vg) * inverseGridResistor;
}

void BaseTriodeStage::calculateIdleStatus()
{
    const double Vb = supplyVoltage;
    // Starting guess: the plate at half the supply, and the cathode at the drop the resulting
    // plate current would make across Rk. With 300 V, 100 k and 1.5 k this gives 150 V and 2.25 V.
    idleStatus.vg = 0.0;
    idleStatus.vp = Vb / 2.0;
    idleStatus.vk = (Vb - idleStatus.vp) / plateResistor * cathodeResistor;
    polarizeDC(0.0, idleStatus);
    idleStatus.ip = (Vb - idleStatus.vp) / plateResistor;
    // Whatever the cathode carries beyond the plate current came from the grid.
    idleStatus.ig = idleStatus.vk / cathodeResistor - idleStatus.ip;
    std::cout << "\nIdle Vp = " << idleStatus.vp << "   Idle Ip = " << idleStatus.ip
              << "   Idle Vk = " << idleStatus.vk << std::endl;
}

void BaseTriodeStage::calculateCutOffStatus()
{
    // The search starts from the plate at the supply with no current. Afterwards both currents are
    // forced to exactly 0, so each load line passes through a zero-current point.
    dcCutOffStatus = TriodeStageStatus{0.0, 0.0, supplyVoltage, 0.0, 0.0};
    polarizeDC(cutOffInput, dcCutOffStatus);
    dcCutOffStatus.ip = 0.0;
    dcCutOffStatus.ig = 0.0;
    std::cout << "DC cut-off Vp = " << dcCutOffStatus.vp << std::endl;

    acCutOffStatus = TriodeStageStatus{0.0, 0.0, supplyVoltage, 0.0, 0.0};
    // With no tube current, the plate sits between the supply through Rp and the idle plate
    // voltage through the load. With 300 V, 100 k, a 100 k load and a 150 V idle plate, that is
    // 225 V.
    polarizeAC(cutOffInput, acCutOffStatus);
    acCutOffStatus.ip = 0.0;
    acCutOffStatus.ig = 0.0;
    std::cout << "AC cut-off Vp = " << acCutOffStatus.vp << std::endl;
}

// The cut-off current is 0, so slope = ip_idle / (vp_idle - x0). For example, 1.5 mA at 150 V with
// x0 = 300 V gives -1e-5 A/V, which is -1/Rp for the DC line.
void BaseTriodeStage::calculateLoadLines()
{
    // Each line runs through the idle point and the cut-off point of its load.
    dcLoadLine.slope = (idleStatus.ip - dcCutOffStatus.ip) / (idleStatus.vp - dcCutOffStatus.vp);
    dcLoadLine.inverseSlope = 1.0 / dcLoadLine.slope;
    dcLoadLine.x0 = dcCutOffStatus.vp;
    std::cout << "DC Load Line m = " << dcLoadLine.slope << "   x0 = " << dcLoadLine.x0 << std::endl;

    acLoadLine.slope = (idleStatus.ip - acCutOffStatus.ip) / (idleStatus.vp - acCutOffStatus.vp);
    acLoadLine.inverseSlope = 1.0 / acLoadLine.slope;
    acLoadLine.x0 = acCutOffStatus.vp;
    std::cout << "AC Load Line m = " << acLoadLine.slope << "   x0 = " << acLoadLine.x0 << std::endl;
}

// Recorded tables are found by this exact vector, so changing its members or their order changes
// which recorded results match.
std::vector<double> BaseTriodeStage::precomputationKey() const
{
    return {supplyVoltage,     gridResistor,        plateResistor,      cathodeResistor,   plateLoadResistor,
            cathodeLoadResistor, gridPlateCapacitor, idleStatus.vg,      idleStatus.vk,     idleStatus.vp,
            idleStatus.ip,     idleStatus.ig,       dcCutOffStatus.vg,  dcCutOffStatus.vk, dcCutOffStatus.vp,
            acCutOffStatus.vg, acCutOffStatus.vk,   acCutOffStatus.vp};
}
