// The circuit oracle against textbook results worked out by hand.

#include "tests/support/NodalSolver.h"

#include <gtest/gtest.h>

using testsupport::Circuit;
using testsupport::Complex;

namespace
{
const double kTwoPi = 2.0 * M_PI;

TEST(NodalSolver, RCLowPassIsOneOverOnePlusJwRC)
{
    const double r = 10e3, c = 15.9e-9;
    Circuit circuit;
    circuit.voltageSource("in", "0", 1.0);
    circuit.resistor("in", "out", r);
    circuit.capacitor("out", "0", c);
    for (double f : {10.0, 1000.0, 1000.97, 20000.0})
    {
        const Complex expected = 1.0 / (1.0 + Complex(0.0, kTwoPi * f * r * c));
        const Complex h = circuit.voltageAtHz("out", f);
        EXPECT_NEAR(std::abs(h - expected), 0.0, 1e-12) << f;
    }
}

TEST(NodalSolver, SeriesRLCBandPassPeaksAtResonanceWithUnitGain)
{
    const double r = 100.0, l = 0.1, c = 1e-6;
    Circuit circuit;
    circuit.voltageSource("in", "0", 1.0);
    circuit.inductor("in", "a", l);
    circuit.capacitor("a", "out", c);
    circuit.resistor("out", "0", r);
    const double f0 = 1.0 / (kTwoPi * std::sqrt(l * c));
    EXPECT_NEAR(std::abs(circuit.voltageAtHz("out", f0)), 1.0, 1e-9);
    // Half-power points at f0 * (sqrt(1 + 1/(4Q^2)) +- 1/(2Q)), Q = sqrt(L/C)/R.
    const double q = std::sqrt(l / c) / r;
    const double upper = f0 * (std::sqrt(1.0 + 1.0 / (4.0 * q * q)) + 1.0 / (2.0 * q));
    EXPECT_NEAR(std::abs(circuit.voltageAtHz("out", upper)), std::sqrt(0.5), 1e-9);
}

TEST(NodalSolver, IdealOpAmpAmplifiers)
{
    // Inverting: -Rf/Ri. Non-inverting: 1 + Rf/Ri.
    Circuit inverting;
    inverting.voltageSource("in", "0", 1.0);
    inverting.resistor("in", "minus", 10e3);
    inverting.resistor("minus", "out", 47e3);
    inverting.opamp("0", "minus", "out");
    EXPECT_NEAR(std::abs(inverting.voltageAtHz("out", 1000.0) - Complex(-4.7, 0.0)), 0.0, 1e-12);

    Circuit follower;
    follower.voltageSource("in", "0", 1.0);
    follower.opamp("in", "minus", "out");
    follower.resistor("minus", "0", 1e3);
    follower.resistor("minus", "out", 2.2e3);
    EXPECT_NEAR(std::abs(follower.voltageAtHz("out", 1000.0) - Complex(3.2, 0.0)), 0.0, 1e-12);
}

TEST(NodalSolver, LinearisedTriodeGainIsMuRlOverRpPlusRlPlusMuPlusOneRk)
{
    // Common-cathode triode with an unbypassed cathode resistor, as a VCCS gm from plate to
    // cathode controlled by Vgk, with rp from plate to cathode.
    const double mu = 100.0, rp = 62.5e3, rl = 100e3, rk = 1.5e3;
    const double gm = mu / rp;
    Circuit circuit;
    circuit.voltageSource("g", "0", 1.0);
    circuit.resistor("p", "0", rl); // the supply is AC ground
    circuit.resistor("p", "k", rp);
    circuit.vccs("p", "k", "g", "k", gm);
    circuit.resistor("k", "0", rk);
    const double expected = -mu * rl / (rp + rl + (mu + 1.0) * rk);
    EXPECT_NEAR(circuit.voltageAtHz("p", 100.0).real(), expected, 1e-9);
    EXPECT_NEAR(circuit.voltageAtHz("p", 100.0).imag(), 0.0, 1e-12);
}

TEST(NodalSolver, PotAndShortsAndVcvs)
{
    // A pot at 0.25 as a divider; a 0-ohm resistor is a short; a VCVS doubles the wiper.
    Circuit circuit;
    circuit.voltageSource("in", "0", 1.0);
    circuit.resistor("in", "top", 0.0);
    circuit.pot("top", "w", "0", 100e3, 0.25);
    circuit.vcvs("out", "0", "w", "0", 2.0);
    EXPECT_NEAR(circuit.voltageAtHz("w", 50.0).real(), 0.75, 1e-12);
    EXPECT_NEAR(circuit.voltageAtHz("out", 50.0).real(), 1.5, 1e-12);
}

TEST(NodalSolver, PolynomialHelpersAgreeWithTheNetwork)
{
    // RC high-pass: H(s) = sRC / (1 + sRC), ascending coefficients.
    const double r = 1e3, c = 1e-6;
    const double num[2] = {0.0, r * c}, den[2] = {1.0, r * c};
    Circuit circuit;
    circuit.voltageSource("in", "0", 1.0);
    circuit.capacitor("in", "out", c);
    circuit.resistor("out", "0", r);
    for (double f : testsupport::logFrequencies(10.0, 20000.0, 7))
        EXPECT_NEAR(std::abs(testsupport::rationalAtHz(num, den, 1, f) - circuit.voltageAtHz("out", f)), 0.0, 1e-12);
    EXPECT_NEAR(testsupport::decibels(Complex(0.5, 0.0)), -6.0206, 1e-4);
}

TEST(NodalSolver, FloatingNodeIsReported)
{
    Circuit circuit;
    circuit.voltageSource("in", "0", 1.0);
    circuit.capacitor("x", "y", 1e-9);
    EXPECT_THROW(circuit.solve(Complex(0.0, 1.0)), std::runtime_error);
}
} // namespace
