#pragma once

// Arithmetic the tube stages share while they solve and tabulate their circuits at construction:
// Cramer's rule for the 3x3 and 4x4 Newton systems, the two roundings the range scans use, the
// number of knots of a table and the knots themselves.

#include <cmath>
#include <iostream>

#include "src/utils/PrecomputedResults.h"

// The stages call these as StageSolving::name; a class keeps the short names out of the global scope.
struct StageSolving
{
    // Determinant of a 3x3 matrix, expanded along its first row.
    static double determinant3(const double m[3][3])
    {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }

    // Determinant of a 4x4 matrix by cofactors along its first row.
    static double determinant4(const double m[4][4])
    {
        double sum = 0.0;
        double sign = 1.0;
        for (int column = 0; column < 4; ++column)
        {
            double minor[3][3];
            for (int row = 1; row < 4; ++row)
                for (int c = 0, k = 0; c < 4; ++c)
                    if (c != column)
                        minor[row - 1][k++] = m[row][c];
            sum += sign * m[0][column] * determinant3(minor);
            sign = -sign;
        }
        return sum;
    }

    // d = J^-1 F by Cramer's rule: each unknown is the determinant of J with its column replaced by F,
    // over the determinant of J. No pivoting and no test of the determinant: a singular J gives
    // non-finite values.
    static void solveByCramersRule(const double J[3][3], const double F[3], double d[3])
    {
        const double determinant = determinant3(J);
        for (int unknown = 0; unknown < 3; ++unknown)
        {
            double m[3][3];
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    m[row][column] = column == unknown ? F[row] : J[row][column];
            d[unknown] = determinant3(m) / determinant;
        }
    }

    static void solveByCramersRule(const double J[4][4], const double F[4], double d[4])
    {
        const double determinant = determinant4(J);
        for (int unknown = 0; unknown < 4; ++unknown)
        {
            double m[4][4];
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    m[row][column] = column == unknown ? F[row] : J[row][column];
            d[unknown] = determinant4(m) / determinant;
        }
    }

    // The whole number nearest to x, halves to the even one (the processor's default rounding).
    static double nearestWhole(double x)
    {
        return std::nearbyint(x);
    }

    // x truncated toward zero to a whole number, kept as a double.
    static double wholeTowardZero(double x)
    {
        return std::trunc(x);
    }

    // The number of steps that the interval [low, high] spans, |high - low| / step to the nearest
    // whole number (halves to even). A table over the interval has one knot more. Limits that are not
    // numbers, or a span beyond any table, count as no step at all (a table of one knot).
    static int stepsBetween(double low, double high, double step)
    {
        const double steps = nearestWhole(std::fabs(high - low) / step);
        return steps >= 0.0 && steps <= 1.0e7 ? static_cast<int>(steps) : 0;
    }

    // The knots of a sweep, n of them (new[]): `first`, then each the one before plus step, the
    // abscissa accumulated as the sweeps step it.
    static double* sweepKnots(double first, double step, int n)
    {
        double* knots = new double[n];
        double x = first;
        for (int i = 0; i < n; ++i)
        {
            knots[i] = x;
            x += step;
        }
        return knots;
    }

    // The grid-cathode range scans' limits (printed as the scans print them) and the knots of a
    // recorded result of the build (src/utils/PrecomputedResults.h) that holds them, then `tables`
    // tables over those knots (src/interpolation/PrecomputedSplines.h): false, with nothing read
    // or printed, when the result holds anything else.
    static bool readRecordedScans(const PrecomputedResult& result, PrecomputedReader& read, int tables, int& n,
                                  const double*& knots)
    {
        if (!read.has(3))
            return false;
        const double vgkMin = read.next();
        const double vgkMax = read.next();
        n = static_cast<int>(read.next());
        if (n < 2 || result.valueSize != 3 + (1 + 5 * tables) * n)
            return false;
        std::cout << "vgkMin=" << vgkMin << "    vgkMax=" << vgkMax << std::endl;
        knots = read.take(n);
        return true;
    }

    // A copy of n values (new[]).
    static double* copied(const double* values, int n)
    {
        double* copy = new double[n];
        for (int i = 0; i < n; ++i)
            copy[i] = values[i];
        return copy;
    }

    // The count of continuation steps between two table points or scan steps: step * perVolt
    // truncated toward zero (5 for 0.1 V at 50 per volt, -5 for -0.1 V).
    static int subStepsOf(double step, double perVolt)
    {
        const double count = std::trunc(step * perVolt);
        return count >= -1.0e7 && count <= 1.0e7 ? static_cast<int>(count) : 0;
    }
};
