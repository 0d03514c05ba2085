#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace eg1test
{
constexpr double pi = 3.14159265358979323846;

// Bin k of the length-n discrete Fourier transform of x.
inline std::complex<double> dftBin(const double* x, int n, int k)
{
    std::complex<double> acc = 0.0;
    for (int i = 0; i < n; ++i)
        acc += x[i] * std::polar(1.0, -2.0 * pi * k * i / n);
    return acc;
}

// Amplitude of the component at bin k (0 < k < n / 2) of a length-n window:
// the peak amplitude of a sinusoid that fits the window exactly.
inline double binAmplitude(const double* x, int n, int k)
{
    return 2.0 * std::abs(dftBin(x, n, k)) / n;
}

inline double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Product over sections of (c + z^-1) / (1 + c z^-1) at z^-1 = e^-jw.
inline std::complex<double> allPassChain(const std::vector<double>& c, double w)
{
    const std::complex<double> zi = std::polar(1.0, -w);
    std::complex<double> r = 1.0;
    for (double v : c)
        r *= (v + zi) / (1.0 + v * zi);
    return r;
}

// |0.5 (A(z^2) + z^-1 B(z^2))| at angular frequency w of the doubled rate.
inline double halfBandMagnitude(const std::vector<double>& a, const std::vector<double>& b, double w)
{
    return std::abs(0.5 * (allPassChain(a, 2.0 * w) + std::polar(1.0, -w) * allPassChain(b, 2.0 * w)));
}
} // namespace eg1test
