#include "dsp/WindowFunctions.h"

#include <cmath>

namespace
{

constexpr double pi = 3.14159265358979323846264338327950288;

// Blackman-Harris windows as polynomials in c = -cos(2*pi*i/D), with c stepped by rotating the
// vector (cos, sin) by 2*pi/D, filled from both ends towards the centre. The centre of an odd
// length gets `centre`, the sum of the cosine-series coefficients.
template <typename Polynomial> void fillBlackmanHarris(double* out, int length, Polynomial polynomial, double centre)
{
    const int half = length / 2;
    if (half > 0)
    {
        const double step = 2.0 * pi / double(length - 1);
        const double stepCos = std::cos(step), stepSin = std::sin(step);
        double rotationCos = 1.0, rotationSin = 0.0;
        for (int i = 0; i < half; ++i)
        {
            const double value = polynomial(-rotationCos);
            out[i] = value;
            out[length - 1 - i] = value;
            const double nextCos = rotationCos * stepCos - rotationSin * stepSin;
            rotationSin = rotationSin * stepCos + rotationCos * stepSin;
            rotationCos = nextCos;
        }
    }
    if (length & 1)
        out[half] = centre;
}

// exp(-a*x^2) for x = i - D/2, from the centre outwards: the ratio of neighbouring values is
// exp(-a*(2x + 1)), and each ratio is the previous one times exp(-2a).
void fillGaussian(double* out, int length, double parameter)
{
    const double width = double(length) * parameter;
    const double a = 2.0 / (width * width);
    const int half = length / 2;
    const bool odd = (length & 1) != 0;
    const double x0 = odd ? 0.0 : 0.5;  // distance of the innermost value from the centre
    double value = std::exp(-a * x0 * x0);
    double ratio = std::exp(-a * (2.0 * x0 + 1.0));
    const double ratioStep = std::exp(-2.0 * a);
    int left = odd ? half : half - 1;
    int right = half;
    while (left >= 0)
    {
        out[left] = value;
        out[right] = value;
        value *= ratio;
        ratio *= ratioStep;
        --left;
        ++right;
    }
}

}  // namespace

double besselI0(double x)
{
    const double quarterSquare = 0.25 * x * x;
    double term = 1.0;
    double sum = 1.0;
    // Beyond about x = 713 the sum overflows; it then stays infinite and the series ends there.
    for (int k = 1; std::fabs(term) > 1e-15 && std::isfinite(sum); ++k)
    {
        term *= quarterSquare / (double(k) * double(k));
        sum += term;
    }
    return sum;
}

void generateWindow(double* out, int length, int type, double parameter)
{
    if (out == nullptr || length < 1 || type < 0 || type > 15)
        return;

    if (type == windowBlackmanHarris3)
    {
        fillBlackmanHarris(out, length, [](double c) { return 0.34401 + 0.49755 * c + 0.15844 * c * c; },
                           0.42323 + 0.49755 + 0.07922);
        return;
    }
    if (type == windowBlackmanHarris4)
    {
        fillBlackmanHarris(
            out, length, [](double c) { return 0.21747 + 0.45325 * c + 0.28256 * c * c + 0.04672 * c * c * c; },
            0.35875 + 0.48829 + 0.14128 + 0.01168);
        return;
    }
    if (type == windowGaussian)
    {
        fillGaussian(out, length, parameter);
        return;
    }

    const double d = double(length - 1);
    const double kaiserNorm = (type == windowKaiser) ? besselI0(pi * parameter) : 1.0;
    for (int i = 0; i < length; ++i)
    {
        // Position in the window, 0 .. 1; a single value sits at the centre.
        const double t = (length > 1) ? double(i) / d : 0.5;
        const double x = 2.0 * pi * t;
        double v = 1.0;
        switch (type)
        {
        case windowBartlett:
            v = 1.0 - 2.0 * std::fabs(t - 0.5);
            break;
        case windowBartlettHann:
            v = 0.62 - 0.48 * std::fabs(t - 0.5) - 0.38 * std::cos(x);
            break;
        case windowBlackman:
            v = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
            break;
        case windowSine:
            v = std::sin(pi * t);
            break;
        case windowFlatTop:
            v = 1.0 - 1.93 * std::cos(x) + 1.29 * std::cos(2.0 * x) - 0.388 * std::cos(3.0 * x)
                + 0.028 * std::cos(4.0 * x);
            break;
        case windowHamming:
            v = 0.54 - 0.46 * std::cos(x);
            break;
        case windowHammingPeriodic:
            v = (25.0 / 46.0 - 21.0 / 46.0 * std::cos(2.0 * pi * double(i) / double(length)))
                / (0.54 * double(length));
            break;
        case windowHann:
            v = 0.5 * (1.0 - std::cos(x));
            break;
        case windowKaiser:
        {
            const double r = 2.0 * t - 1.0;
            const double inside = 1.0 - r * r;
            v = besselI0(pi * parameter * std::sqrt(inside > 0.0 ? inside : 0.0)) / kaiserNorm;
            break;
        }
        case windowLanczos:
        {
            const double u = 2.0 * t - 1.0;
            v = (u == 0.0) ? 1.0 : std::sin(pi * u) / (pi * u);
            break;
        }
        case windowWelch:
        {
            const double r = (2.0 * double(i) - d) / (d + 2.0);
            v = 1.0 - r * r;
            break;
        }
        default:  // rectangular
            break;
        }
        out[i] = v;
    }
}

void designLowpassFIR(double* out, int length, int windowType, float cutoff)
{
    if (out == nullptr || length < 1)
        return;
    for (int i = 0; i < length; ++i)
        out[i] = 1.0;
    generateWindow(out, length, windowType, 3.0);

    const double middle = double(length - 1) / 2.0;
    const double centre = double(cutoff + cutoff);  // summed in single precision
    for (int i = 0; i < length; ++i)
    {
        const double x = double(i) - middle;
        const double h = (x == 0.0) ? centre : std::sin(2.0 * pi * double(cutoff) * x) / (pi * x);
        out[i] *= h;
    }
}
