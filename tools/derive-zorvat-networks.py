#!/usr/bin/env python3
"""Derives the analogue transfer functions of Zorvat's gain interstage networks and tonestacks
from their netlists and writes guitaramp/ZRVTNetworkPolynomials.cpp, the closed-form
coefficient code of those classes.

Method: nodal analysis of each network driven by a unit source S behind its source impedance.
With every resistor written as a conductance G and every capacitor as sC, the output voltage is
det(Y_out) / det(Y), where Y is the nodal admittance matrix and Y_out is Y with the output
node's column replaced by the source's current injection (Cramer's rule). Both determinants are
linear in each element's admittance, so multiplying them by the product of all resistances turns
them into polynomials in s whose coefficients are sums of products of component values. For a
passive RC network every such product has a positive sign (each term is a spanning tree or a
two-tree of the network), so the code sums positive terms only and loses nothing to
cancellation. That product of resistances is the common scale of numerator and denominator.

Component values that depend on settings (pot parts, the switched capacitors, the volume pot's
lower part with its parallel resistor) are computed first in the generated code and enter the
sums as variables; fixed values are folded into each term's constant.

Needs sympy. Run from the repository root: python3 tools/derive-zorvat-networks.py
"""
import os
import sys
import textwrap

import sympy as sp
from sympy.polys.matrices import DomainMatrix

s = sp.Symbol('s')


def value(v):
    """A fixed component value given as a decimal text (taken exactly) or a variable's name."""
    if isinstance(v, str) and v[0].isalpha():
        return sp.Symbol(v, positive=True)
    return sp.Rational(v)


class Network:
    def __init__(self, cls, signature, order, out, components, elements, note):
        self.cls = cls
        self.signature = signature        # names of the C++ parameters, in order
        self.order = order
        self.out = out
        self.components = components      # (name, C++ expression, what it is)
        self.elements = elements          # (kind 'R' or 'C', node, node, value); 'S' is the source, '0' ground
        self.note = note

    def derive(self):
        nodes = []
        for _, a, b, _ in self.elements:
            for n in (a, b):
                if n not in ('S', '0') and n not in nodes:
                    nodes.append(n)
        index = {n: i for i, n in enumerate(nodes)}
        size = len(nodes)
        Y = sp.zeros(size, size)
        J = sp.zeros(size, 1)
        resistances = []
        for kind, a, b, v in self.elements:
            if kind == 'R':
                g = sp.Symbol('G%d' % len(resistances))
                resistances.append((g, value(v)))
                y = g
            else:
                y = s * value(v)
            if a == 'S':
                # The source behind its impedance: a current injection y into b and y to ground.
                J[index[b]] += y
                Y[index[b], index[b]] += y
                continue
            for p, q in ((a, b), (b, a)):
                if p != '0':
                    Y[index[p], index[p]] += y
                    if q != '0':
                        Y[index[p], index[q]] -= y
        Yout = Y.copy()
        Yout[:, index[self.out]] = J
        symbols = sorted(Y.free_symbols | J.free_symbols, key=str)
        domain = sp.QQ[tuple(symbols)]

        def det(M):
            return DomainMatrix.from_Matrix(M).convert_to(domain).det().as_expr()

        product = sp.Mul(*[r for _, r in resistances])
        toResistances = {g: 1 / r for g, r in resistances}
        D = sp.expand(det(Y).subs(toResistances) * product)
        N = sp.expand(det(Yout).subs(toResistances) * product)
        self.den = coefficients(D, self.order)
        self.num = coefficients(N, self.order)


def coefficients(expression, order):
    poly = sp.Poly(expression, s)
    if poly.degree() > order:
        sys.exit('degree %d above the order %d' % (poly.degree(), order))
    c = [sp.Integer(0)] * (order + 1)
    for (k,), coefficient in poly.terms():
        c[k] = coefficient
    return c


def cxx(coefficient):
    """One coefficient as a C++ sum of terms, each a folded constant times component values."""
    if coefficient == 0:
        return '0.0'
    variables = sorted(coefficient.free_symbols, key=str)
    poly = sp.Poly(coefficient, *variables) if variables else None
    terms = poly.terms() if poly else [((), coefficient)]
    parts = []
    for powers, constant in terms:
        if constant <= 0:
            sys.exit('a term that is not positive: %s' % constant)
        factors = []
        for name, p in zip(variables, powers):
            factors += [str(name)] * p
        number = repr(float(constant))
        if 'e' not in number and '.' not in number:
            number += '.0'
        parts.append(' * '.join(([number] if float(constant) != 1.0 or not factors else []) + factors))
    lines = []
    line = ''
    for n, part in enumerate(parts):
        piece = part if n == 0 else ' + ' + part
        if len(line) + len(piece) > 100:
            lines.append(line)
            line = '+ ' + part if n else part
        else:
            line += piece
    lines.append(line)
    return ('\n' + ' ' * 8).join(lines)


# Rs source impedance (ohms), Ci load capacitance (farads), g gain pot position, k bright amount.
INTERSTAGE_SIGNATURE = ['Rs', 'Ci', 'g', 'k']
GAIN_POT = [('Rup', '(1.0 - g) * 500000.0', 'gain pot, upper part'),
            ('Rlow', 'g * 500000.0', 'gain pot, lower part')]

NETWORKS = [
    Network('ZRVTInterstage12Clean', INTERSTAGE_SIGNATURE, 3, 'W',
            GAIN_POT + [('Cb', 'k * 470e-12', 'bright capacitor')],
            [('R', 'S', 'P', 'Rs'), ('C', 'P', 'A', '47e-9'), ('R', 'A', '0', '485000'), ('R', 'A', 'M', '470000'),
             ('C', 'A', 'M', 'Cb'), ('R', 'M', 'T', '470000'), ('R', 'T', '0', '39000'), ('R', 'T', 'W', 'Rup'),
             ('R', 'W', '0', 'Rlow'), ('C', 'W', '0', 'Ci')],
            'S-P Rs, P-A 47 nF, A-0 485 k, A-M 470 k with the bright capacitor across, M-T 470 k, T-0 39 k, '
            'T-W and W-0 the gain pot, W-0 Ci; output W'),
    Network('ZRVTInterstage12Rhythm', INTERSTAGE_SIGNATURE, 3, 'W',
            GAIN_POT + [('Cb', 'k * 470e-12', 'bright capacitor')],
            [('R', 'S', 'P', 'Rs'), ('C', 'P', 'A', '47e-9'), ('R', 'A', '0', '486539.62'), ('R', 'A', 'T', '470000'),
             ('C', 'A', 'T', 'Cb'), ('R', 'T', 'W', 'Rup'), ('R', 'W', '0', 'Rlow'), ('R', 'W', '0', '2200000'),
             ('C', 'W', '0', 'Ci')],
            'S-P Rs, P-A 47 nF, A-0 486539.62, A-T 470 k with the bright capacitor across, T-W and W-0 the gain pot, '
            'W-0 2.2 M, W-0 Ci; output W'),
    Network('ZRVTInterstage12Lead', INTERSTAGE_SIGNATURE, 4, 'G',
            GAIN_POT + [('Cb', 'k * 1e-9', 'bright capacitor')],
            [('R', 'S', 'P', 'Rs'), ('C', 'P', 'A', '47e-9'), ('R', 'A', '0', '486539.62'), ('R', 'A', 'T', '470000'),
             ('C', 'A', 'T', '2.2e-9'), ('R', 'T', 'W', 'Rup'), ('C', 'T', 'W', 'Cb'), ('R', 'W', '0', 'Rlow'),
             ('R', 'W', 'G', '470000'), ('C', 'G', '0', 'Ci')],
            'S-P Rs, P-A 47 nF, A-0 486539.62, A-T 470 k with 2.2 nF across, T-W the upper gain pot part with the '
            'bright capacitor across, W-0 the lower part, W-G 470 k, G-0 Ci; output G'),
]

TONESTACK_POTS = [('Rtu', '(1.0 - t) * 250000.0', 'treble pot, upper part (T-W)'),
                  ('Rtl', 't * 250000.0', 'treble pot, lower part (W-B)'),
                  ('Rbx', 'b * 1000000.0 + (1.0 - m) * 25000.0', 'bass pot and the middle pot\'s upper part (B-X)'),
                  ('Rxg', 'm * 25000.0', 'middle pot, lower part (X-G)'),
                  ('Rvu', '(1.0 - v) * 500000.0', 'volume pot, upper part'),
                  ('Rvl', 'v * 500000.0 * 470000.0 / (v * 500000.0 + 470000.0)',
                   'volume pot, lower part, with 470 k in parallel (O-G)')]
# Rs, Ci, then the stored bass, middle, treble and volume settings.
TONES = ['Rs', 'Ci', 'b', 'm', 't', 'v']
TONE_FRONT = [('R', 'S', 'A', 'Rs'), ('C', 'A', 'I', '22e-9'), ('R', 'I', '0', '2200000'), ('C', 'I', 'T', 'Ct'),
              ('R', 'I', 'M', '47000'), ('R', 'T', 'W', 'Rtu'), ('R', 'W', 'B', 'Rtl'), ('C', 'M', 'B', '22e-9'),
              ('R', 'B', 'X', 'Rbx'), ('C', 'M', 'X', '22e-9'), ('R', 'X', '0', 'Rxg')]

NETWORKS += [
    Network('FactorizedZRVTTonestackClean', TONES, 5, 'O',
            [('Ct', '120e-12', 'treble capacitor')] + TONESTACK_POTS,
            TONE_FRONT + [('R', 'W', 'O', 'Rvu'), ('R', 'O', '0', 'Rvl'), ('C', 'O', '0', 'Ci')],
            'S-A Rs, A-I 22 nF, I-G 2.2 M, I-T 120 pF, I-M 47 k, T-W-B the treble pot, M-B 22 nF, B-X bass pot and '
            'upper middle part, M-X 22 nF, X-G lower middle part, W-O upper volume part, O-G lower volume part '
            'with 470 k across, O-G Ci; output O'),
    Network('FactorizedZRVTTonestackRhythm', TONES, 5, 'O',
            [('Ct', '470e-12', 'treble capacitor')] + TONESTACK_POTS,
            TONE_FRONT + [('R', 'W', 'P', '470000'), ('R', 'P', '0', '470000'), ('R', 'P', 'O', 'Rvu'),
                          ('R', 'O', '0', 'Rvl'), ('C', 'O', '0', 'Ci')],
            'as the Clean tonestack with 470 pF for the treble capacitor and W-P 470 k, P-G 470 k, the volume pot '
            'from P; output O'),
    Network('FactorizedZRVTTonestackLead',
            ['Rs', 'Ci', 'b', 'm', 't', 'p', 'v', 'h'], 6, 'O',
            [('Ct', '4.7e-10 + h * 2.2e-10', 'treble capacitor with the shape capacitor in parallel')] +
            TONESTACK_POTS + [('Rp', 'p * 500000.0', 'presence pot (P-Q)')],
            TONE_FRONT + [('R', 'W', 'P', '470000'), ('R', 'P', '0', '470000'), ('R', 'P', 'Q', 'Rp'),
                          ('C', 'Q', '0', '1e-9'), ('R', 'P', 'O', 'Rvu'), ('R', 'O', '0', 'Rvl'),
                          ('C', 'O', '0', 'Ci')],
            'as the Rhythm tonestack with the shape capacitor beside the treble capacitor and the presence branch '
            'P-Q presence pot, Q-G 1 nF; output O'),
]


def emit(network):
    params = ', '.join('double %s' % name for name in network.signature)
    out = textwrap.wrap('%s: %s.' % (network.cls, network.note), 116, initial_indent='// ', subsequent_indent='// ')
    out.append('void %s::analogCoefficients(%s,' % (network.cls, params))
    out.append(' ' * (len(network.cls) + 26) + 'double* analogDen, double* analogNum)')
    out.append('{')
    for name, expression, what in network.components:
        out.append('    const double %s = %s; // %s' % (name, expression, what))
    for label, array, coefficients in (('den', 'analogDen', network.den), ('num', 'analogNum', network.num)):
        for k, c in enumerate(coefficients):
            out.append('    %s[%d] = %s;' % (array, k, cxx(c)))
    out.append('}')
    return '\n'.join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = os.path.join(root, 'guitaramp', 'ZRVTNetworkPolynomials.cpp')
    parts = ['// Generated by tools/derive-zorvat-networks.py from the netlists written in it: do not edit.',
             '// Each function writes H(s) = V(out) / V(S) of its network as analogDen and analogNum (element k',
             '// the coefficient of s^k), both scaled by the product of the network\'s resistances.',
             '#include "guitaramp/ZRVTNetworks.h"',
             '#include "guitaramp/ZRVTTonestacks.h"',
             '']
    for network in NETWORKS:
        print('deriving', network.cls, file=sys.stderr)
        network.derive()
        parts.append(emit(network))
        parts.append('')
    with open(target, 'w') as f:
        f.write('\n'.join(parts))
    print('wrote', target, file=sys.stderr)


if __name__ == '__main__':
    main()
