#pragma once

// Dovrel's interstage networks and tonestack written down from their schematics, component by
// component, for the nodal solver: an independent truth for the transfer functions the
// networks carry. And the digital response of a filter from its impulse response.

#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/NodalSolver.h"

namespace DovrelNetworks
{
using testsupport::Circuit;
using testsupport::Complex;

// Stage 1 -> Bright/Gain network -> stage 2's grid ("out"), unit source behind Zo. g: Gain after
// its taper (wiper fraction from ground), b: Bright (0..1, the capacitor b x 470 pF).
inline Circuit interstage12(double Zo, double P, double Ci, double g, double b)
{
    Circuit c;
    c.voltageSource("src", "0", 1.0);
    c.resistor("src", "a", Zo);
    c.resistor("a", "b", 470000.0);            // R1
    if (b > 0.0)
        c.capacitor("a", "b", 4.7e-10 * b);    // Bright across R1
    c.resistor("b", "top", 100000.0);          // R2
    c.pot("top", "wiper", "0", P, 1.0 - g);    // Gain pot: (1 - g) P above the wiper
    c.resistor("wiper", "out", 120000.0);      // grid stopper
    c.capacitor("out", "0", Ci);               // stage 2's Miller capacitance
    return c;
}

// Stage 2 -> coupling network -> stage 3's grid ("out"), unit source behind Zo.
inline Circuit interstage23(double Zo, double Cc, double Ci)
{
    Circuit c;
    c.voltageSource("src", "0", 1.0);
    c.resistor("src", "a", Zo);
    c.capacitor("a", "c", Cc);                 // coupling capacitor
    c.resistor("c", "B", 2200000.0);           // R1
    c.capacitor("c", "B", 1.2e-10);            // C1 across R1
    c.resistor("B", "0", 330000.0);            // R2
    c.resistor("B", "out", 220000.0);          // R3, grid stopper
    c.capacitor("out", "0", Ci);               // stage 3's Miller capacitance
    return c;
}

// The tonestack with its settings after the tapers; "out" is stage 5's grid.
inline Circuit tonestack(double balance, double shape, double lows, double mids, double treble, double volume)
{
    Circuit c;
    c.voltageSource("src", "0", 1.0);
    c.resistor("src", "in", 532.0);                       // the driving follower's output resistance
    c.capacitor("in", "T", 4.7e-10 + shape * 1.2e-10);    // treble capacitor
    c.pot("T", "W", "B", 250000.0, 1.0 - treble);         // treble pot, wiper at treble from B
    c.resistor("in", "M", 50000.0 + balance * 100000.0);  // slope resistance
    c.capacitor("M", "B", 1e-7);
    c.capacitor("M", "X", 2.2e-8);
    c.resistor("B", "L", lows * 1e6);                     // lows pot, used part
    c.pot("L", "X", "0", 10000.0, 1.0 - mids);            // mids pot: mids x 10k from X to ground
    c.resistor("W", "V", 100000.0);
    c.pot("V", "out", "0", 250000.0, 1.0 - volume);       // volume pot
    c.resistor("out", "0", 470000.0);                     // stage 5's grid leak
    c.capacitor("out", "0", 1.05718e-10);                 // stage 5's input capacitance
    return c;
}

// The analogue frequency (rad/s) that the bilinear transform with K = 2 fs maps to f.
inline double warpedOmega(double f, double fs)
{
    return 2.0 * fs * std::tan(M_PI * f / fs);
}

// The digital response at each of `frequencies` (Hz) of a filter run at fs, from its response
// to a unit impulse over n samples (which must have decayed by then).
inline std::vector<Complex> digitalResponse(const std::function<double(double)>& process, double fs, int n,
                                            const std::vector<double>& frequencies)
{
    std::vector<double> h(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        h[static_cast<std::size_t>(i)] = process(i == 0 ? 1.0 : 0.0);
    std::vector<Complex> response;
    for (double f : frequencies)
    {
        Complex sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += h[static_cast<std::size_t>(i)] * std::polar(1.0, -2.0 * M_PI * f / fs * i);
        response.push_back(sum);
    }
    return response;
}
} // namespace DovrelNetworks
