/*
 * Solves the cathodyne's operating points at construction: the component values are stored with
 * their reciprocals, the idle point is found first, then the two cut-off points, and the three DC
 * blockers are preset from the idle voltages. polarize runs Newton on the grid, cathode, tap and
 * plate voltages, solving each linear step by Cramer's rule. Its AC variant adds loads that return
 * to idleStatus, so the idle point has to exist before any AC solve. Each status found here is
 * printed to standard output.
 */
#include "guitaramp/stages/CathodyneStage.h"

#include "guitaramp/stages/StageSolving.h"
#include "guitaramp/stages/TriodeStage.h"

#include <cmath>
#include <iostream>

namespace
{
// An input far below any supply voltage, fed to both cut-off solves so that the grid is pulled far
// negative of the cathode.
constexpr double cutOffInput = -999999999.0;
}

BaseCathodyneStage::BaseCathodyneStage(TriodeModel* tube, CathodyneStageComponents c, double fs)
    : sampleRate(fs), samplePeriod(1.0 / fs), supplyVoltage(c.supplyVoltage), gridResistor(c.gridResistor),
      inverseGridResistor(1.0 / c.gridResistor), gridLeakResistor(c.gridLeakResistor),
      inverseGridLeakResistor(1.0 / c.gridLeakResistor), plateResistor(c.plateResistor),
      inversePlateResistor(1.0 / c.plateResistor), cathodeBiasResistor(c.cathodeBiasResistor),
      inverseCathodeBiasResistor(1.0 / c.cathodeBiasResistor), cathodeResistor(c.cathodeResistor),
      inverseCathodeResistor(1.0 / c.cathodeResistor), plateLoadResistor(c.plateLoadResistor),
      inversePlateLoadResistor(1.0 / c.plateLoadResistor), cathodeLoadResistor(c.cathodeLoadResistor),
      inverseCathodeLoadResistor(1.0 / c.cathodeLoadResistor), tapLoadResistor(c.tapLoadResistor),
      inverseTapLoadResistor(1.0 / c.tapLoadResistor), furtherValue1(c.furtherValue1),
      inverseFurtherValue1(1.0 / c.furtherValue1), furtherValue2(c.furtherValue2),
      inverseFurtherValue2(1.0 / c.furtherValue2), furtherValue4(c.furtherValue4),
      inverseFurtherValue4(1.0 / c.furtherValue4), model(tube), idleStatus(), dcCutOffStatus(), acCutOffStatus(),
      plateFilter(), cathodeFilter(), tapFilter()
{
    plateFilter.setSampleRate(fs);
    cathodeFilter.setSampleRate(fs);
    tapFilter.setSampleRate(fs);
    // The idle point must come before the cut-off points, because the AC cut-off solve reads
    // idleStatus; the filter presets below read it too.
    calculateIdleStatus();
    calculateCutOffStatus();
    plateFilter.setFrequency(10.0);
    cathodeFilter.setFrequency(10.0);
    tapFilter.setFrequency(10.0);
    plateFilter.setMemory(idleStatus.vp, 0.0);
    cathodeFilter.setMemory(idleStatus.vk1, 0.0);
    tapFilter.setMemory(idleStatus.vk2, 0.0);
}

void BaseCathodyneStage::setSampleRate(double fs)
{
    sampleRate = fs;
    samplePeriod = 1.0 / fs;
    plateFilter.setSampleRate(fs);
    cathodeFilter.setSampleRate(fs);
    tapFilter.setSampleRate(fs);
}

void BaseCathodyneStage::polarizeDC(double vin, CathodyneStageStatus& s)
{
    polarize(vin, s, false);
}

void BaseCathodyneStage::polarizeAC(double vin, CathodyneStageStatus& s)
{
    polarize(vin, s, true);
}

void BaseCathodyneStage::polarize(double vin, CathodyneStageStatus& s, bool acLoads)
{
    const TriodePlateCurrentModel& plate = *model->plateModel;
    const TriodeGridCurrentModel& grid = *model->gridModel;
    const double iRk1 = inverseCathodeBiasResistor, iRk2 = inverseCathodeResistor, iRgl = inverseGridLeakResistor;
    // Stops early once all four corrections are within stageNewtonTolerance; a correction that is
    // not a number also ends the loop, after it has been written into s.
    for (int iteration = 0; iteration < stageNewtonIterations; ++iteration)
    {
        // The tube's cathode is the cathode node vk1.
        const double vg = s.vg, vk1 = s.vk1, vk2 = s.vk2, vp = s.vp;
        const double Ip = plate.calculatePlateCurrent(vg, vk1, vp);
        const double IpG = plate.calculatePlateCurrent1stDerivativeByVg(vg, vk1, vp);
        const double IpK = plate.calculatePlateCurrent1stDerivativeByVk(vg, vk1, vp);
        const double IpP = plate.calculatePlateCurrent1stDerivativeByVp(vg, vk1, vp);
        const double Ig = grid.calculateGridCurrent(vg, vk1, vp);
        const double IgG = grid.calculateGridCurrent1stDerivativeByVg(vg, vk1, vp);
        const double IgK = grid.calculateGridCurrent1stDerivativeByVk(vg, vk1, vp);
        const double IgP = grid.calculateGridCurrent1stDerivativeByVp(vg, vk1, vp);

        // Cathode, plate, grid and tap nodes; Jacobian columns vg, vk1, vk2, vp.
        double F[4] = {(vk1 - vk2) * iRk1 - Ip - Ig, (supplyVoltage - vp) * inversePlateResistor - Ip,
                       (vin - vg) * inverseGridResistor - Ig - (vg - vk2) * iRgl,
                       (vk1 - vk2) * iRk1 + (vg - vk2) * iRgl - vk2 * iRk2};
        // Row i holds the partial derivatives of F[i]; the tap row has no vp term because no
        // resistor joins tap and plate.
        double J[4][4] = {{-IpG - IgG, iRk1 - IpK - IgK, -iRk1, -IpP - IgP},
                          {-IpG, -IpK, 0.0, -inversePlateResistor - IpP},
                          {-inverseGridResistor - IgG - iRgl, -IgK, iRgl, -IgP},
                          {iRgl, iRk1, -iRk1 - iRgl - iRk2, 0.0}};
        if (acLoads)
        {
            // Each AC load is a resistor from its node to that node's idle voltage, so it carries
            // no current at the idle point; its conductance also goes on the Jacobian diagonal
            // entry of its own node.
            F[0] += (vk1 - idleStatus.vk1) * inverseCathodeLoadResistor;
            J[0][1] += inverseCathodeLoadResistor;
            F[1] -= (vp - idleStatus.vp) * inversePlateLoadResistor;
            J[1][3] -= inversePlateLoadResistor;
            F[3] -= (vk2 - idleStatus.vk2) * inverseTapLoadResistor;
            J[3][2] -= inverseTapLoadResistor;
        }
        double d[4];
        // Solves J d = F, and each voltage then moves by minus its correction (x - J^-1 F).
        StageSolving::solveByCramersRule(J, F, d);
        s.vg = vg - d[0];
        s.vk1 = vk1 - d[1];
        s.vk2 = vk2 - d[2];
        s.vp = vp - d[3];
        if (!(std::fabs(d[0]) > stageNewtonTolerance || std::fabs(d[1]) > stageNewtonTolerance ||
              std::fabs(d[2]) > stageNewtonTolerance || std::fabs(d[3]) > stageNewtonTolerance))
            break;
    }
    // The currents are taken from the resistor branches, which equal the tube's currents once
    // Newton has converged; e.g. 2.0 mA leaving the cathode and 1.9 mA into the plate gives ig =
    // 0.1 mA.
    s.ip = (supplyVoltage - s.vp) * inversePlateResistor;
    double cathodeCurrent = (s.vk1 - s.vk2) * iRk1;
    if (acLoads)
    {
        s.ip -= (s.vp - idleStatus.vp) * inversePlateLoadResistor;
        cathodeCurrent += (s.vk1 - idleStatus.vk1) * inverseCathodeLoadResistor;
    }
    s.ig = cathodeCurrent - s.ip;
}

void BaseCathodyneStage::calculateIdleStatus()
{
    const double Vb = supplyVoltage;
    // Newton's starting guess: the plate at half the supply, and that plate-resistor current times
    // each cathode-side resistor; e.g. 300 V and 100k give vp = 150 V and 1.5 mA, so vk1 = 1.5 V
    // over a 1k bias resistor.
    idleStatus.vg = 0.0;
    idleStatus.vp = Vb / 2.0;
    const double i = (Vb - idleStatus.vp) / plateResistor;
    idleStatus.vk1 = i * cathodeBiasResistor;
    idleStatus.vk2 = i * cathodeResistor;
    polarizeDC(0.0, idleStatus);
    idleStatus.ip = (Vb - idleStatus.vp) / plateResistor;
    idleStatus.ig = (idleStatus.vk1 - idleStatus.vk2) / cathodeBiasResistor - idleStatus.ip;
    std::cout << "\nIdle Vp=" << idleStatus.vp << "  Ip=" << idleStatus.ip << "  Vk1=" << idleStatus.vk1
              << "  Vk2=" << idleStatus.vk2 << std::endl;
}

void BaseCathodyneStage::calculateCutOffStatus()
{
    // Starts from a non-conducting guess: grid at -10 V, cathode and tap at 0, plate at the
    // supply.
    dcCutOffStatus = CathodyneStageStatus{-10.0, 0.0, 0.0, supplyVoltage, 0.0, 0.0};
    polarizeDC(cutOffInput, dcCutOffStatus);
    // The cut-off currents are set to zero rather than taken from the solve.
    dcCutOffStatus.ip = 0.0;
    dcCutOffStatus.ig = 0.0;
    std::cout << "DC cut-off Vp=" << dcCutOffStatus.vp << "  Vk1=" << dcCutOffStatus.vk1
              << "  Vk2=" << dcCutOffStatus.vk2 << "  Vg=" << dcCutOffStatus.vg << std::endl;

    // Same as the DC cut-off, except that the grid starts at 0 V and the solve includes the AC
    // loads.
    acCutOffStatus = CathodyneStageStatus{0.0, 0.0, 0.0, supplyVoltage, 0.0, 0.0};
    polarizeAC(cutOffInput, acCutOffStatus);
    acCutOffStatus.ip = 0.0;
    acCutOffStatus.ig = 0.0;
    std::cout << "AC cut-off Vp=" << acCutOffStatus.vp << "  Vk1=" << acCutOffStatus.vk1
              << "  Vk2=" << acCutOffStatus.vk2 << "  Vg=" << acCutOffStatus.vg << std::endl;
}
