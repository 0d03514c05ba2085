/*
 * Builds the power amplifier's fourth-order analogue transfer function from four control settings
 * and the source resistance. setSettings tapers and clamps the settings. updateCoefficients then
 * sums the table rows into three polynomials per power of s and combines them with the volume-pot
 * resistances. Only after that is the coefficients-changed flag raised, so the factorizer
 * re-factorises from complete coefficients. The constructor computes the coefficients before its
 * first factorize.
 */
#include "poweramp/networks/QLLNLinearizedPowerAmp.h"

namespace
{
// The products of the presence, depth and feedback resistances that occur in the coefficients:
// each resistance at most to the first power.
enum Term : int
{
    // Single bits, so a product of resistances is the bitwise OR of its factors and also the index
    // of its value in termValue.
    one = 0,
    pres = 1,
    dep = 2,
    fb = 4
};

// One term of the coefficient of s^power: its value in the network's numerator polynomial N and in
// the two denominator polynomials P1 and P2.
struct Row
{
    // From 0 to 4, the index into the five-entry accumulators; no row in the table goes beyond 4.
    int power;
    int term; // a combination of Term
    double N, P1, P2;
};

// numerator n_k = Rv1 N_k; denominator d_k = P1_k (Rv1 + Rv2 + Rsrc + 1e-12 Rsrc (Rv1 + Rv2))
//                                          + P2_k (Rv1 Rv2 + Rv1 Rsrc + 1e-12 Rv1 Rv2 Rsrc).
const Row rows[] = {
    {0, one, 3.4103956827301435e42, -1.364576375467042e41, -7.34051618189569e34},
    {0, dep, 8.743999361478504e37, -3.498671727798046e36, -1.8820534265993375e30},
    {0, fb, 8.950148705415583e37, -2.4353609570897814e37, -2.1237406080277536e30},
    {0, dep | fb, 7.405608170491062e31, -1.6642513842659937e32, -3.1466900055298014e24},

    {1, one, 5.1524191973639256e35, -3.075034697127009e34, -8.52911945355993e30},
    {1, pres, 3.410395682730143e35, -1.364576375467042e34, -7.340516181895687e27},
    {1, dep, 1.604207012614482e34, -6.4213931235815164e32, -5.636845017702541e26},
    {1, fb, 3.4105531410319526e35, -1.365867568325989e34, -7.614402719579382e27},
    {1, pres | dep, 8.743999361478504e30, -3.498671727798046e29, -1.8820534265993374e23},
    {1, pres | fb, 8.950148705415583e30, -2.4353609570897816e30, -2.1237406080277534e23},
    {1, dep | fb, 9.164830102604378e30, -4.6458887501236426e29, -1.987706122331924e23},
    {1, pres | dep | fb, 7.405608170491062e24, -1.6642513842659936e25, -3.1466900055298016e17},

    {2, one, -1.5454443637778005e27, -1.5454443637778005e27, -1.3112099533493324e24},
    {2, pres, 5.152419197363927e28, -3.075034697127009e27, -8.52911945355993e23},
    {2, dep, 2.4215973987238742e27, -1.4456625480214058e26, -4.012047987387582e22},
    {2, fb, 5.152285089602236e28, -3.07637577474392e27, -8.52980753858896e23},
    {2, pres | dep, 1.604207012614482e27, -6.421393123581516e25, -5.636845017702541e19},
    {2, pres | fb, 1.5745830180868476e24, -1.2911928589472084e24, -2.7388653768369435e19},
    {2, dep | fb, 1.6042809844848697e27, -6.427465083164824e25, -5.7656757587249635e19},
    {2, pres | dep | fb, 4.20830741125874e22, -1.1472170223255968e22, -1056526957325869.5},

    {3, pres, -1.5454443637778003e20, -1.5454443637778003e20, -1.3112099533493322e17},
    {3, dep, -7.263588509755662e18, -7.263588509755662e18, -6162686780741861.0},
    {3, fb, -1.5454443637778003e20, -1.5454443637778003e20, -1.3112099533493322e17},
    {3, pres | dep, 2.4215973987238743e20, -1.4456625480214057e19, -4012047987387582.0},
    {3, pres | fb, -1.3410776169108933e17, -1.3410776169108933e17, -6880850290290.357},
    {3, dep | fb, 2.4215343680758795e20, -1.4462928545013539e19, -4012371387351225.5},
    {3, pres | dep | fb, 7397187038753147.0, -6071959583306914.0, -128830741022.42334},

    {4, pres | dep, -726358850975.5662, -726358850975.5662, -616268678.0741861},
    {4, dep | fb, -726358850975.5662, -726358850975.5662, -616268678.0741861},
    {4, pres | dep | fb, -630306479.9481198, -630306479.9481198, -32339.996364364684},
};

// Not-a-number is the only value unequal to itself; it maps to the highest setting, since the
// taper passes it through.
double clampSetting(double v)
{
    if (!(v == v))
        return QLLNLinearizedPowerAmp::highestSetting;
    if (v < QLLNLinearizedPowerAmp::lowestSetting)
        return QLLNLinearizedPowerAmp::lowestSetting;
    return v > QLLNLinearizedPowerAmp::highestSetting ? QLLNLinearizedPowerAmp::highestSetting : v;
}

// The audio taper of the volume and depth pots: 0.1538 at half travel.
double taper(double v)
{
    // At v = 0 it gives 0 and at v = 1 it gives 1, so full travel still spans 0..1 before
    // clamping.
    return v / (5.5 - 4.5 * v);
}
} // namespace

QLLNLinearizedPowerAmp::QLLNLinearizedPowerAmp(double sourceResistance_, double rate)
    : FilterWrapper<4, 4>(rate), FilterFactorizer<QLLNLinearizedPowerAmp>(1, 0, 0, 1, 1000.0, false),
      sourceResistance(sourceResistance_)
{
    // The coefficients must exist before factorize works from them; the changed flag stays clear
    // because nothing is pending yet.
    updateCoefficients();
    factorize();
}

QLLNLinearizedPowerAmp::~QLLNLinearizedPowerAmp() = default;

void QLLNLinearizedPowerAmp::setSettings(double volume, double depth, double presence, double feedback)
{
    // Volume and depth are tapered before clamping, so 0.5 becomes 0.1538; presence and feedback
    // are used linearly.
    settings[0] = clampSetting(taper(volume));
    settings[1] = clampSetting(taper(depth));
    settings[2] = clampSetting(presence);
    settings[3] = clampSetting(feedback);
    updateCoefficients();
    // Raised with release ordering after updateCoefficients, so a reader that acquires the flag
    // also sees the finished coefficients.
    changed.store(true, std::memory_order_release);
}

void QLLNLinearizedPowerAmp::setSampleRate(double fs)
{
    // The analogue coefficients do not depend on the rate, so only the flag is raised for a
    // re-factorisation at the new rate.
    FilterWrapper<4, 4>::setSampleRate(fs);
    changed.store(true, std::memory_order_release);
}

void QLLNLinearizedPowerAmp::updateCoefficients()
{
    // With volume at half travel, settings[0] is 0.1538, so Rv1 is about 76923 ohms and Rv2 about
    // 423077.
    const double Rv1 = 500000.0 * settings[0];         // volume pot, wiper to ground
    const double Rv2 = 500000.0 * (1.0 - settings[0]); // volume pot, top to wiper
    // Presence works inversely: at 0.995 only 125 ohms of the 25 kohm pot remain.
    const double Rpres = 25000.0 * (1.0 - settings[2]);
    const double Rdep = 1000000.0 * settings[1];
    const double Rfb = 5000.0 * settings[3];
    const double Rsrc = sourceResistance;

    // Ordered by the Term bits, so termValue[pres | fb] = termValue[5] = Rpres Rfb.
    const double termValue[8] = {1.0,         Rpres,        Rdep,        Rpres * Rdep,
                                 Rfb,         Rpres * Rfb,  Rdep * Rfb,  Rpres * Rdep * Rfb};
    double N[5] = {}, P1[5] = {}, P2[5] = {};
    // Each row adds its three table values, times the value of its resistance product, to the
    // polynomials at its power.
    for (const Row& row : rows)
    {
        const double t = termValue[row.term];
        N[row.power] += row.N * t;
        P1[row.power] += row.P1 * t;
        P2[row.power] += row.P2 * t;
    }
    // Shared by every power of s; with Rsrc = 0, series is Rv1 + Rv2 = 500000 and parallel is Rv1
    // Rv2.
    const double series = Rv1 + Rv2 + Rsrc + 1e-12 * Rsrc * (Rv1 + Rv2);
    const double parallel = Rv1 * Rv2 + Rv1 * Rsrc + 1e-12 * Rv1 * Rv2 * Rsrc;
    for (int k = 0; k <= 4; ++k)
    {
        // Every numerator coefficient carries Rv1, so the lowest volume setting (Rv1 = 2500 ohms)
        // scales the whole numerator down.
        analogNum[k] = Rv1 * N[k];
        analogDen[k] = P1[k] * series + P2[k] * parallel;
    }
}
