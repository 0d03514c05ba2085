#pragma once

// A small linear circuit solver for test oracles: modified nodal analysis in complex
// arithmetic. A test writes a network down as on its schematic (resistors, capacitors,
// inductors, pots, controlled sources, ideal op-amps) and asks for node voltages at any
// complex frequency s. Nothing here knows about the code under test, so a response
// computed from component values by this solver is an independent truth for circuit
// models that state their transfer functions as polynomials.
//
// Units: ohms, farads, henries, siemens, volts; s in rad/s (s = j*2*pi*f on the axis).

#include <cmath>
#include <complex>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
using Complex = std::complex<double>;

class Circuit
{
public:
    // The node called name; "0" and "gnd" are ground. Nodes are created on first use.
    int node(const std::string& name)
    {
        if (name == "0" || name == "gnd")
            return 0;
        auto found = nodes.find(name);
        if (found != nodes.end())
            return found->second;
        const int index = static_cast<int>(nodes.size()) + 1;
        nodes.emplace(name, index);
        return index;
    }

    // Resistor of r ohms between a and b. 0 ohms is a short (a zero-volt source).
    void resistor(const std::string& a, const std::string& b, double r)
    {
        if (r == 0.0)
            voltageSource(a, b, 0.0);
        else
            elements.push_back({Kind::Resistor, node(a), node(b), 0, 0, r});
    }
    // Capacitor of c farads between a and b.
    void capacitor(const std::string& a, const std::string& b, double c)
    {
        elements.push_back({Kind::Capacitor, node(a), node(b), 0, 0, c});
    }
    // Inductor of l henries between a and b.
    void inductor(const std::string& a, const std::string& b, double l)
    {
        elements.push_back({Kind::Inductor, node(a), node(b), 0, 0, l});
    }
    // Potentiometer of r ohms from end a to end b with its wiper at position (0 = at a,
    // 1 = at b): r*position between a and the wiper, r*(1 - position) between the wiper and b.
    void pot(const std::string& a, const std::string& wiper, const std::string& b, double r, double position)
    {
        resistor(a, wiper, r * position);
        resistor(wiper, b, r * (1.0 - position));
    }
    // Current gm*(V(cp) - V(cm)) flowing from op through the source into om (a transconductance,
    // e.g. a linearised tube's gm: plate current drawn from the plate node towards the cathode).
    void vccs(const std::string& op, const std::string& om, const std::string& cp, const std::string& cm, double gm)
    {
        elements.push_back({Kind::Vccs, node(op), node(om), node(cp), node(cm), gm});
    }
    // Ideal voltage source: V(plus) - V(minus) = value (the input source has value 1).
    void voltageSource(const std::string& plus, const std::string& minus, double value)
    {
        elements.push_back({Kind::VoltageSource, node(plus), node(minus), 0, 0, value});
    }
    // Voltage-controlled voltage source: V(op) - V(om) = gain*(V(cp) - V(cm)).
    void vcvs(const std::string& op, const std::string& om, const std::string& cp, const std::string& cm, double gain)
    {
        elements.push_back({Kind::Vcvs, node(op), node(om), node(cp), node(cm), gain});
    }
    // Ideal op-amp with its output referred to ground: V(plus) = V(minus), no input currents,
    // any output current.
    void opamp(const std::string& plus, const std::string& minus, const std::string& output)
    {
        elements.push_back({Kind::OpAmp, node(output), 0, node(plus), node(minus), 0.0});
    }

    // Node voltages at the complex frequency s, index 0 being ground (always 0).
    std::vector<Complex> solve(Complex s) const
    {
        const int n = static_cast<int>(nodes.size());
        int extra = 0;
        for (const Element& e : elements)
            if (e.kind == Kind::VoltageSource || e.kind == Kind::Vcvs || e.kind == Kind::OpAmp)
                ++extra;
        const int size = n + extra;
        std::vector<std::vector<Complex>> m(static_cast<std::size_t>(size), std::vector<Complex>(size + 1, 0.0));
        // Row/column of node k (k >= 1) is k - 1; ground is dropped.
        auto stampAdmittance = [&](int a, int b, Complex y) {
            if (a > 0)
                m[a - 1][a - 1] += y;
            if (b > 0)
                m[b - 1][b - 1] += y;
            if (a > 0 && b > 0)
            {
                m[a - 1][b - 1] -= y;
                m[b - 1][a - 1] -= y;
            }
        };
        auto add = [&](int row, int node, Complex value) {
            if (node > 0)
                m[row][node - 1] += value;
        };
        int branch = n;
        for (const Element& e : elements)
        {
            switch (e.kind)
            {
            case Kind::Resistor:
                stampAdmittance(e.a, e.b, 1.0 / e.value);
                break;
            case Kind::Capacitor:
                stampAdmittance(e.a, e.b, s * e.value);
                break;
            case Kind::Inductor:
                stampAdmittance(e.a, e.b, 1.0 / (s * e.value));
                break;
            case Kind::Vccs:
                // KCL rows: current gm*vc leaves node a and enters node b.
                if (e.a > 0)
                {
                    add(e.a - 1, e.c, e.value);
                    add(e.a - 1, e.d, -e.value);
                }
                if (e.b > 0)
                {
                    add(e.b - 1, e.c, -e.value);
                    add(e.b - 1, e.d, e.value);
                }
                break;
            case Kind::VoltageSource:
            case Kind::Vcvs:
                // Branch current i flows from a through the source to b: it leaves node a and
                // enters node b.
                if (e.a > 0)
                    m[e.a - 1][branch] += 1.0;
                if (e.b > 0)
                    m[e.b - 1][branch] -= 1.0;
                add(branch, e.a, 1.0);
                add(branch, e.b, -1.0);
                if (e.kind == Kind::Vcvs)
                {
                    add(branch, e.c, -e.value);
                    add(branch, e.d, e.value);
                }
                else
                    m[branch][size] = e.value;
                ++branch;
                break;
            case Kind::OpAmp:
                // The output node takes any current; the constraint row forces V+ = V-.
                if (e.a > 0)
                    m[e.a - 1][branch] += 1.0;
                add(branch, e.c, 1.0);
                add(branch, e.d, -1.0);
                ++branch;
                break;
            }
        }
        solveInPlace(m);
        std::vector<Complex> voltages(static_cast<std::size_t>(n) + 1, 0.0);
        for (int k = 1; k <= n; ++k)
            voltages[k] = m[k - 1][size];
        return voltages;
    }

    // V(output) at s, the sources as given (a unit input source makes it a transfer function).
    Complex voltage(const std::string& output, Complex s) const
    {
        auto found = nodes.find(output);
        if (found == nodes.end())
            throw std::invalid_argument("no node " + output);
        return solve(s)[found->second];
    }
    // V(output) at the frequency f in hertz.
    Complex voltageAtHz(const std::string& output, double f) const
    {
        return voltage(output, Complex(0.0, 2.0 * M_PI * f));
    }

private:
    enum class Kind
    {
        Resistor,
        Capacitor,
        Inductor,
        Vccs,
        VoltageSource,
        Vcvs,
        OpAmp
    };
    struct Element
    {
        Kind kind;
        int a, b, c, d;
        double value;
    };

    // Gaussian elimination with partial pivoting on the augmented matrix; the solution ends in
    // the last column. A singular network (a floating node) is a mistake in the test.
    static void solveInPlace(std::vector<std::vector<Complex>>& m)
    {
        const int size = static_cast<int>(m.size());
        for (int col = 0; col < size; ++col)
        {
            int pivot = col;
            for (int row = col + 1; row < size; ++row)
                if (std::abs(m[row][col]) > std::abs(m[pivot][col]))
                    pivot = row;
            if (std::abs(m[pivot][col]) == 0.0)
                throw std::runtime_error("singular network: a node has no path to ground");
            std::swap(m[col], m[pivot]);
            for (int row = 0; row < size; ++row)
            {
                if (row == col || m[row][col] == 0.0)
                    continue;
                const Complex factor = m[row][col] / m[col][col];
                for (int k = col; k <= size; ++k)
                    m[row][k] -= factor * m[col][k];
            }
        }
        for (int row = 0; row < size; ++row)
            m[row][size] /= m[row][row];
    }

    std::map<std::string, int> nodes;
    std::vector<Element> elements;
};

// The value at s of a polynomial given in ascending powers (element k is the coefficient of s^k).
inline Complex polynomialAt(const double* coefficients, int order, Complex s)
{
    Complex value = 0.0;
    for (int k = order; k >= 0; --k)
        value = value * s + coefficients[k];
    return value;
}

// num(s)/den(s) for ascending coefficient arrays of the given order, at f hertz.
inline Complex rationalAtHz(const double* num, const double* den, int order, double f)
{
    const Complex s(0.0, 2.0 * M_PI * f);
    return polynomialAt(num, order, s) / polynomialAt(den, order, s);
}

// 20*log10|h|.
inline double decibels(Complex h)
{
    return 20.0 * std::log10(std::abs(h));
}

// n frequencies spaced evenly on a log scale from lo to hi hertz, both included.
inline std::vector<double> logFrequencies(double lo, double hi, int n)
{
    std::vector<double> f(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        f[k] = lo * std::pow(hi / lo, n > 1 ? static_cast<double>(k) / (n - 1) : 0.0);
    return f;
}
} // namespace testsupport
