#pragma once

// The pedals' tone and level networks written down from their schematics, component by
// component, for the nodal solver: an independent truth for the closed-form polynomials the
// circuits carry. Pot positions are the settings after their tapers.
//
// Both networks share one topology after their input resistor:
//   in -> Rin -> P;  P -> Cin -> ground;  P -> Rbias -> ground           (input low-pass)
//   op-amp: + at P, - at N, output O;  O -> Rf 1k -> N                     (tone stage)
//   tone pot 20k from P (setting 0) to N (setting 1), wiper -> 220 -> 220n -> ground
//   O -> 1k -> 1u -> level pot 100k top; pot bottom at ground; wiper -> 100n -> out;
//   out -> 510k -> ground (the output buffer's base bias: the bias supply is AC ground)
// The tone pot balances the low-pass leg against the feedback leg: towards N its wiper pulls the
// inverting input to ground through 220 + 220n and the stage lifts the treble by up to
// 1 + 1k/220. Kestrin's input is 1k with 220n and 10k; Ferrick's is the sweep resistance with
// 47n and 220k.

#include <string>

#include "tests/support/NodalSolver.h"

namespace PedalNetworks
{

// The common part after P: tone stage, output coupling, level pot and the buffer's bias.
// tone: wiper fraction of the 20k tone pot from P; level: wiper fraction of the 100k level pot
// from ground.
inline void addToneStageAndLevel(testsupport::Circuit& c, double tone, double level)
{
    c.opamp("P", "N", "O");
    c.resistor("O", "N", 1000.0);                  // feedback resistor
    c.pot("P", "toneWiper", "N", 20000.0, tone);   // tone pot
    c.resistor("toneWiper", "toneCap", 220.0);     // the wiper's series resistor
    c.capacitor("toneCap", "0", 220e-9);           // the wiper's capacitor
    c.resistor("O", "coupling", 1000.0);           // output resistor
    c.capacitor("coupling", "levelTop", 1e-6);     // output coupling capacitor
    c.pot("0", "levelWiper", "levelTop", 100000.0, level);
    c.capacitor("levelWiper", "out", 100e-9);      // coupling into the output buffer
    c.resistor("out", "0", 510000.0);              // the buffer's base bias resistor
}

// Kestrin's tone and level network with a unit source at "in"; the response is V("out").
inline testsupport::Circuit kestrinToneLevel(double tone, double level)
{
    testsupport::Circuit c;
    c.voltageSource("in", "0", 1.0);
    c.resistor("in", "P", 1000.0);
    c.capacitor("P", "0", 220e-9);
    c.resistor("P", "0", 10000.0);
    addToneStageAndLevel(c, tone, level);
    return c;
}

// Ferrick's tone, level and sweep network: s sets the 5k sweep section, which sits in
// parallel with 5k and in series with 3.3k as the input resistor.
inline testsupport::Circuit ferrickToneLevel(double s, double tone, double level)
{
    testsupport::Circuit c;
    c.voltageSource("in", "0", 1.0);
    c.resistor("in", "sweep", 3300.0);
    c.resistor("sweep", "P", 5000.0 * s); // the sweep section (a variable resistor)
    c.resistor("sweep", "P", 5000.0);
    c.capacitor("P", "0", 47e-9);
    c.resistor("P", "0", 220000.0);
    addToneStageAndLevel(c, tone, level);
    return c;
}

// The tone control's S-curve taper (a = 6), written from its published formula: the log taper
// x / (a - (a - 1) x) on the lower half compressed into 0..0.5, mirrored on the upper half.
inline double toneTaper(double x)
{
    const double a = 6.0;
    if (x < 0.5)
        return 0.5 * 2.0 * x / (a - (a - 1.0) * 2.0 * x);
    const double u = 2.0 * x - 1.0;
    return 0.5 * (1.0 + u * a / (u * (a - 1.0) + 1.0));
}

// V(out)/V(in) of a network built above, at s (rad/s, complex).
inline testsupport::Complex response(const testsupport::Circuit& c, testsupport::Complex s)
{
    return c.voltage("out", s);
}

} // namespace PedalNetworks
