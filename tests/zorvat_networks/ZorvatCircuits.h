#pragma once

// Zorvat's networks and tonestacks written down again from their schematics for the nodal
// solver: the independent oracle of the closed forms. Every circuit is driven by a 1 V source
// at node S behind the source impedance Rs; its transfer function is the voltage at the output
// node named with it. Values in ohms and farads; pot positions and switch amounts are the
// stored settings (after tapers and clamps).

#include <complex>
#include <string>
#include <vector>

#include "tests/support/NodalSolver.h"

namespace zorvattest
{
using testsupport::Circuit;
using testsupport::Complex;

struct Network
{
    Circuit circuit;
    std::string output;

    Complex at(Complex s) const { return circuit.voltage(output, s); }
    Complex atHz(double f) const { return circuit.voltageAtHz(output, f); }
};

inline Circuit driven(double Rs, const std::string& first)
{
    Circuit c;
    c.voltageSource("S", "0", 1.0);
    c.resistor("S", first, Rs);
    return c;
}

inline Network inputFilter(double Rs, double Ci)
{
    Circuit c = driven(Rs, "P");
    c.resistor("P", "0", 1e6);
    c.resistor("P", "G", 68e3);
    c.capacitor("G", "0", Ci);
    return {c, "G"};
}

inline Network outputFilter(double Rs)
{
    Circuit c = driven(Rs, "P");
    c.capacitor("P", "A", 100e-9);
    c.resistor("A", "B", 220e3);
    c.resistor("B", "0", 10e3);
    return {c, "B"};
}

// g: wiper position of the 500 k gain pot counted from ground; k: bright capacitor share.
inline Network interstage12Clean(double Rs, double Ci, double g, double k)
{
    Circuit c = driven(Rs, "P");
    c.capacitor("P", "A", 47e-9);
    c.resistor("A", "0", 485e3);
    c.resistor("A", "M", 470e3);
    c.capacitor("A", "M", 470e-12 * k);
    c.resistor("M", "T", 470e3);
    c.resistor("T", "0", 39e3);
    c.pot("T", "W", "0", 500e3, 1.0 - g);
    c.capacitor("W", "0", Ci);
    return {c, "W"};
}

inline Network interstage12Rhythm(double Rs, double Ci, double g, double k)
{
    Circuit c = driven(Rs, "P");
    c.capacitor("P", "A", 47e-9);
    c.resistor("A", "0", 486539.62);
    c.resistor("A", "T", 470e3);
    c.capacitor("A", "T", 470e-12 * k);
    c.pot("T", "W", "0", 500e3, 1.0 - g);
    c.resistor("W", "0", 2.2e6);
    c.capacitor("W", "0", Ci);
    return {c, "W"};
}

inline Network interstage12Lead(double Rs, double Ci, double g, double k)
{
    Circuit c = driven(Rs, "P");
    c.capacitor("P", "A", 47e-9);
    c.resistor("A", "0", 486539.62);
    c.resistor("A", "T", 470e3);
    c.capacitor("A", "T", 2.2e-9);
    c.pot("T", "W", "0", 500e3, 1.0 - g);
    c.capacitor("T", "W", 1e-9 * k);
    c.resistor("W", "G", 470e3);
    c.capacitor("G", "0", Ci);
    return {c, "G"};
}

// The two V2 networks; withShunt adds the Clean network's 330 k.
inline Network interstage23(double Rs, double Ci, bool withShunt)
{
    Circuit c = driven(Rs, "P");
    c.capacitor("P", "A", 22e-9);
    c.resistor("A", "G", 2.2e6);
    c.capacitor("A", "G", 120e-12);
    c.resistor("G", "0", 2.2e6);
    if (withShunt)
        c.resistor("G", "0", 330e3);
    c.resistor("G", "H", 220e3);
    c.capacitor("H", "0", Ci);
    return {c, "H"};
}

inline Network interstage23Lead(double Rs, double Ci)
{
    Circuit c = driven(Rs, "P");
    c.capacitor("P", "A", 22e-9);
    c.resistor("A", "G", 470e3);
    c.resistor("G", "0", 1e6);
    c.capacitor("G", "0", Ci);
    return {c, "G"};
}

inline Network interstage34Lead(double Rs, double Ci)
{
    Circuit c = driven(Rs, "P");
    c.capacitor("P", "0", 470e-12);
    c.capacitor("P", "A", 22e-9);
    c.resistor("A", "0", 330e3);
    c.resistor("A", "0", 2.2e6);
    c.resistor("A", "G", 220e3);
    c.capacitor("G", "0", Ci);
    return {c, "G"};
}

// Stored tonestack settings.
struct Tones
{
    double bass, mids, treble, volume;
    double presence = 0.5; // Lead only
    double shape = 0.5;    // Lead only: share of the 220 pF shape capacitor in circuit
};

// The part every tonestack shares: coupling capacitor, input resistor, treble, slope, bass and
// middle controls. The treble pot's wiper W is returned in the circuit's node "W".
inline Circuit toneFront(double Rs, double trebleCapacitor, const Tones& k, double shapeCapacitor)
{
    Circuit c = driven(Rs, "A");
    c.capacitor("A", "I", 22e-9);
    c.resistor("I", "0", 2.2e6);
    c.capacitor("I", "T", trebleCapacitor);
    if (shapeCapacitor > 0.0)
        c.capacitor("I", "T", shapeCapacitor);
    c.resistor("I", "M", 47e3);
    c.pot("T", "W", "B", 250e3, 1.0 - k.treble);
    c.capacitor("M", "B", 22e-9);
    // bass pot as a variable resistor into the top of the middle pot, whose wiper X takes the
    // middle capacitor and whose lower end is grounded
    c.resistor("B", "Y", 1e6 * k.bass);
    c.pot("Y", "X", "0", 25e3, 1.0 - k.mids);
    c.capacitor("M", "X", 22e-9);
    return c;
}

// Volume pot from top to ground with 470 k from its wiper O to ground and the load on O.
inline void volume(Circuit& c, const std::string& top, double v, double Ci)
{
    c.pot(top, "O", "0", 500e3, 1.0 - v);
    c.resistor("O", "0", 470e3);
    c.capacitor("O", "0", Ci);
}

inline Network tonestackClean(double Rs, double Ci, const Tones& k)
{
    Circuit c = toneFront(Rs, 120e-12, k, 0.0);
    volume(c, "W", k.volume, Ci);
    return {c, "O"};
}

inline Network tonestackRhythm(double Rs, double Ci, const Tones& k)
{
    Circuit c = toneFront(Rs, 470e-12, k, 0.0);
    c.resistor("W", "P", 470e3);
    c.resistor("P", "0", 470e3);
    volume(c, "P", k.volume, Ci);
    return {c, "O"};
}

inline Network tonestackLead(double Rs, double Ci, const Tones& k)
{
    Circuit c = toneFront(Rs, 470e-12, k, 220e-12 * k.shape);
    c.resistor("W", "P", 470e3);
    c.resistor("P", "0", 470e3);
    c.resistor("P", "Q", 500e3 * k.presence);
    c.capacitor("Q", "0", 1e-9);
    volume(c, "P", k.volume, Ci);
    return {c, "O"};
}

// The knob mappings written out again: x / (a - (a - 1) x) and the stored-value clamp.
inline double taper(double x, double a)
{
    return x / (a - (a - 1.0) * x);
}

inline double clamp(double v)
{
    return v < 0.005 ? 0.005 : (v > 0.995 ? 0.995 : v);
}

// The digital response of a cascade of sections (coefficients of z^-k) at f Hz and rate fs.
template <class Sections>
Complex cascadeAt(const Sections& sections, int count, double f, double fs)
{
    const Complex zInverse = std::polar(1.0, -2.0 * M_PI * f / fs);
    Complex h = 1.0;
    for (int s = 0; s < count; ++s)
    {
        Complex num = 0.0, den = 0.0;
        for (int k = sections[s]->order; k >= 0; --k)
        {
            num = num * zInverse + sections[s]->b[k];
            den = den * zInverse + sections[s]->a[k];
        }
        h *= num / den;
    }
    return h;
}

// The response of one digital filter of order n (a, b) at f Hz and rate fs.
inline Complex digitalAt(const double* a, const double* b, int n, double f, double fs)
{
    const Complex zInverse = std::polar(1.0, -2.0 * M_PI * f / fs);
    Complex num = 0.0, den = 0.0;
    for (int k = n; k >= 0; --k)
    {
        num = num * zInverse + b[k];
        den = den * zInverse + a[k];
    }
    return num / den;
}
} // namespace zorvattest
