#include "guitaramp/ZRVTNetworks.h"

ZRVTInputFilter::ZRVTInputFilter(double sourceImpedance, double loadCapacitance, double sampleRate)
    : FilterProcessor<1, TDFII, 0>(sampleRate), sourceImpedance(sourceImpedance), loadCapacitance(loadCapacitance)
{
    updateCoefficients();
}

void ZRVTInputFilter::updateCoefficients()
{
    // H(s) = 1 MOhm / (Rs + 1 MOhm + s Ci (1 MOhm x 68 kOhm + Rs (1 MOhm + 68 kOhm))).
    const double Rs = sourceImpedance;
    analogNum[0] = 1e6;
    analogNum[1] = 0.0;
    analogDen[0] = Rs + 1e6;
    analogDen[1] = loadCapacitance * (1e6 * 68000.0 + Rs * (1e6 + 68000.0));
    digitiseNetwork<1>(analogDen, analogNum, a, b, sampleRate);
}

ZRVTOutputFilter::ZRVTOutputFilter(double sourceImpedance, double sampleRate)
    : FilterProcessor<1, TDFII, 0>(sampleRate), sourceImpedance(sourceImpedance)
{
    updateCoefficients();
}

void ZRVTOutputFilter::updateCoefficients()
{
    // H(s) = s 100 nF x 10 kOhm / (1 + s 100 nF (Rs + 230 kOhm)).
    analogNum[0] = 0.0;
    analogNum[1] = 0.001;
    analogDen[0] = 1.0;
    analogDen[1] = 1e-7 * sourceImpedance + 0.023;
    digitiseNetwork<1>(analogDen, analogNum, a, b, sampleRate);
}

namespace
{
// The two V2 networks: Cc coupling capacitor, R1 series resistor with C1 across it, R2 the
// whole shunt at its far end, Rg grid stopper into the load Ci. Normalised to a0 = 1.
void interstage23(double Rs, double Ci, double R2, double* analogDen, double* analogNum)
{
    const double Cc = 22e-9;
    const double R1 = 2.2e6;
    const double C1 = 120e-12;
    const double Rg = 220000.0;
    analogNum[0] = 0.0;
    analogNum[1] = Cc * R2;
    analogNum[2] = Cc * C1 * R1 * R2;
    analogNum[3] = 0.0;
    analogDen[0] = 1.0;
    analogDen[1] = Cc * (Rs + R1 + R2) + C1 * R1 + Ci * (Rg + R2);
    analogDen[2] = Cc * C1 * R1 * (Rs + R2) + Cc * Ci * (Rs * (Rg + R2) + R1 * Rg + R1 * R2 + R2 * Rg) +
                   C1 * Ci * R1 * (Rg + R2);
    analogDen[3] = Cc * C1 * Ci * R1 * (Rs * (Rg + R2) + R2 * Rg);
}
} // namespace

void ZRVTInterstage23Clean::analogCoefficients(double Rs, double Ci, double* analogDen, double* analogNum)
{
    // 330 kOhm in parallel with 2.2 MOhm.
    interstage23(Rs, Ci, 286956.52173913043, analogDen, analogNum);
}

void ZRVTInterstage23Rhythm::analogCoefficients(double Rs, double Ci, double* analogDen, double* analogNum)
{
    interstage23(Rs, Ci, 2.2e6, analogDen, analogNum);
}

void ZRVTInterstage23Lead::analogCoefficients(double Rs, double Ci, double* analogDen, double* analogNum)
{
    // Cc = 22 nF, 470 kOhm series, 1 MOhm grid leak; normalised to a0 = 1.
    analogNum[0] = 0.0;
    analogNum[1] = 0.022;
    analogNum[2] = 0.0;
    analogDen[0] = 1.0;
    analogDen[1] = 2.2e-8 * Rs + 0.03234 + 1e6 * Ci;
    analogDen[2] = 0.022 * Ci * Rs + 10340.0 * Ci;
}

void ZRVTInterstage34Lead::analogCoefficients(double Rs, double Ci, double* analogDen, double* analogNum)
{
    const double Cp = 470e-12;            // at the driving stage's output node
    const double Cc = 22e-9;              // coupling capacitor
    const double RA = 286956.52173913043; // 330 kOhm in parallel with 2.2 MOhm
    const double Rg = 220000.0;           // grid stopper
    analogNum[0] = 0.0;
    analogNum[1] = Cc * RA;
    analogNum[2] = 0.0;
    analogNum[3] = 0.0;
    analogDen[0] = 1.0;
    analogDen[1] = (Cc + Cp) * Rs + Cc * RA + Ci * (Rg + RA);
    analogDen[2] = Cp * Cc * Rs * RA + (Cc + Cp) * Ci * Rs * (Rg + RA) + Cc * Ci * RA * Rg;
    analogDen[3] = Cp * Cc * Ci * Rs * RA * Rg;
}
