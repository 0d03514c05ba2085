#pragma once

#include <cmath>
#include <complex>
#include <vector>

// Deterministic test signals and measurements shared by the pedal tests and benchmarks.
namespace PedalTestSignals
{

constexpr double pi = 3.14159265358979323846;

// amplitude sin(2 pi f n / fs), n = 0 .. count - 1.
inline std::vector<double> sine(double amplitude, double frequency, double fs, std::size_t count)
{
    std::vector<double> out(count);
    for (std::size_t n = 0; n < count; ++n)
        out[n] = amplitude * std::sin(2.0 * pi * frequency * double(n) / fs);
    return out;
}

// A guitar-like note: a plucked 110 Hz string (harmonics falling as 1/k, higher ones decaying
// faster) re-plucked every half second, peaking near the given amplitude.
inline std::vector<double> guitarNotes(double amplitude, double fs, std::size_t count)
{
    std::vector<double> out(count);
    const double f0 = 110.0;
    const std::size_t notePeriod = std::size_t(fs * 0.5);
    for (std::size_t n = 0; n < count; ++n)
    {
        const double t = double(n % notePeriod) / fs;
        const double attack = 1.0 - std::exp(-t * 2000.0);
        double v = 0.0;
        for (int k = 1; k <= 12; ++k)
            v += std::exp(-t * (2.0 + 0.8 * k)) * std::sin(2.0 * pi * f0 * k * t + 0.3 * k) / k;
        out[n] = amplitude * 0.55 * attack * v;
    }
    return out;
}

// Least-squares fit y ~ re sin(w n) + im cos(w n) + dc over y[first .. end): the complex
// amplitude re + j im of the component at w = 2 pi f / fs, i.e. for a unit-amplitude sine
// input, the gain H(e^jw) as a complex number.
inline std::complex<double> fitSine(const std::vector<double>& y, double frequency, double fs, std::size_t first)
{
    const double w = 2.0 * pi * frequency / fs;
    double m[3][4] = {};
    for (std::size_t n = first; n < y.size(); ++n)
    {
        const double basis[3] = {std::sin(w * double(n)), std::cos(w * double(n)), 1.0};
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
                m[i][j] += basis[i] * basis[j];
            m[i][3] += basis[i] * y[n];
        }
    }
    for (int col = 0; col < 3; ++col)
    {
        for (int row = col + 1; row < 3; ++row)
        {
            const double f = m[row][col] / m[col][col];
            for (int j = col; j < 4; ++j)
                m[row][j] -= f * m[col][j];
        }
    }
    double c[3];
    for (int i = 2; i >= 0; --i)
    {
        double v = m[i][3];
        for (int j = i + 1; j < 3; ++j)
            v -= m[i][j] * c[j];
        c[i] = v / m[i][i];
    }
    return {c[0], c[1]};
}

// Steady-state complex gain of a per-sample process at frequency f: drives it with a sine of
// the given amplitude and fits the output after the first settle samples.
template <typename Process>
std::complex<double> measureGain(Process&& process, double amplitude, double frequency, double fs,
                                 std::size_t settle, std::size_t measure)
{
    const std::vector<double> x = sine(amplitude, frequency, fs, settle + measure);
    std::vector<double> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
        y[n] = process(x[n]);
    return fitSine(y, frequency, fs, settle) / amplitude;
}

// c[0] + c[1] s + ... + c[degree] s^degree at a complex s (an analogue polynomial evaluated directly).
inline std::complex<double> polynomialAt(const double* c, int degree, std::complex<double> s)
{
    std::complex<double> v = 0.0;
    for (int i = degree; i >= 0; --i)
        v = v * s + c[i];
    return v;
}

// The analogue frequency that a trapezoidal (bilinear, K = 2 fs) model maps onto the digital
// frequency f: 2 fs tan(pi f / fs), in rad/s.
inline double warpedOmega(double frequency, double fs)
{
    return 2.0 * fs * std::tan(pi * frequency / fs);
}

} // namespace PedalTestSignals
