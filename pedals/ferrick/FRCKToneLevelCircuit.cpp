/*
 * Turns the three potentiometer settings into one fourth-order analogue transfer function and maps
 * it to digital coefficients by the bilinear transform. setSettings limits each target and raises
 * the smoothing flag. As the settings glide, updateCoefficients recomputes a and b from the
 * current settings, not the targets, and at delta-form rates it also hands the analogue
 * coefficients to the delta filter. setSampleRate picks the form before the base class retunes,
 * and both it and resetMemory clear the delta history.
 */
#include "pedals/ferrick/FRCKToneLevelCircuit.h"

#include "src/filters/BilinearTransform.h"
#include "src/utils/MathUtils.h"

namespace
{
// A potentiometer setting kept off both ends; NaN goes to the upper limit.
double limitSetting(double v)
{
    // A NaN fails both comparisons, which is how it lands on 0.995; e.g. -1 gives 0.005 and 0.4
    // stays 0.4.
    if (v < 0.005)
        return 0.005;
    return v < 0.995 ? v : 0.995;
}
} // namespace

FRCKToneLevelCircuit::FRCKToneLevelCircuit(double fs)
    : FilterProcessor<4, TDFII, 3>(fs), FilterParameterSmoothing<FRCKToneLevelCircuit>(fs),
      deltaForm(fs >= DeltaFormFilter::fromRate)
{
    updateCoefficients();
}

void FRCKToneLevelCircuit::setSampleRate(double fs)
{
    // Set before the base setter, so that a coefficient update made there writes the delta
    // filter's analogue coefficients whenever the new rate needs them.
    deltaForm = fs >= DeltaFormFilter::fromRate;
    FilterProcessor<4, TDFII, 3>::setSampleRate(fs);
    delta.clearHistory();
}

void FRCKToneLevelCircuit::resetMemory()
{
    tdfii.resetMemory();
    delta.clearHistory();
}

void FRCKToneLevelCircuit::setSettings(double s, double tone, double level)
{
    // The tone taper takes whatever the host sends: the limits below make every value safe.
    const bool sChanged = setTarget(0, limitSetting(s));
    const bool toneChanged = setTarget(1, limitSetting(MathUtils::Curves::sCurveTaper(tone, 6.0)));
    const bool levelChanged = setTarget(2, limitSetting(level));
    // Release order publishes the three targets before the flag that tells the audio thread to
    // glide.
    if (sChanged || toneChanged || levelChanged)
        smoothing.store(true, std::memory_order_release);
}

void FRCKToneLevelCircuit::updateCoefficients()
{
    analogCoefficients(settings[0], settings[1], settings[2], analogDen, analogNum);
    bilinearTransform(analogDen, analogNum, a, b, 4, true, sampleRate);
    if (deltaForm)
        delta.setAnalogue(analogDen, analogNum, 4, sampleRate);
}

// E.g. s = 0.5: 2500 || 5000 = 1666.7, so R = 4966.7 ohms; over the limited range of s, R runs
// from about 3324.9 to 5793.7 ohms.
double FRCKToneLevelCircuit::sweepResistance(double s)
{
    const double sweepPart = 5000.0 * s;
    return 3300.0 + sweepPart * 5000.0 / (sweepPart + 5000.0);
}

void FRCKToneLevelCircuit::analogCoefficients(double s, double m, double o, double* analogDen, double* analogNum)
{
    const double R = sweepResistance(s);
    const double m2 = m * m;
    const double o2 = o * o;
    analogDen[0] = 4400000000.0 + 20000.0 * R;
    analogDen[1] = 669012960.0 + 4215.768 * R + 44000000.0 * o + 200.0 * R * o + 19360000.0 * m - 880.0 * R * m -
                   19360000.0 * m2 - 88.0 * R * m2;
    analogDen[2] = 22696769.92 + 281.74674512 * R + 4446129.6 * o + 31.95768 * R * o - 4400000.0 * o2 -
                   20.0 * R * o2 + 2942720.0 * m - 132.85008 * R * m + 193600.0 * m * o - 8.8 * R * m * o -
                   2942720.0 * m2 - 14.28592 * R * m2 - 193600.0 * m2 * o - 0.88 * R * m2 * o;
    analogDen[3] = 1096.95696 + 6.05790235424 * R + 215.0896 * o + 1.1876257712 * R * o - 212.96 * o2 -
                   1.175768 * R * o2 + 99723.36 * m - 4.39457216 * R * m + 19553.6 * m * o -
                   0.8797008 * R * m * o - 19360.0 * m * o2 + 0.88 * R * m * o2 - 99723.36 * m2 -
                   0.59159584 * R * m2 - 19553.6 * m2 * o - 0.0979792 * R * m2 * o + 19360.0 * m2 * o2 +
                   0.088 * R * m2 * o2;
    analogDen[4] = R * (5.155697712e-05 + 1.01092112e-05 * o - 1.000912e-05 * o2 + 0.00468699792 * m +
                        0.0009190192 * m * o - 0.00090992 * m * o2 - 0.00468699792 * m2 - 0.0009190192 * m2 * o +
                        0.00090992 * m2 * o2);
    // The zero s^0 and s^1 terms give a double zero at DC, which is the DC blocking, and every
    // numerator term carries a factor o.
    analogNum[0] = 0.0;
    analogNum[1] = 0.0;
    analogNum[2] = 22440000.0 * o;
    analogNum[3] = o * (1086.096 + 103672.8 * m - 98736.0 * m2);
    analogNum[4] = 0.0;
}
