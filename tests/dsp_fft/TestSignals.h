#pragma once

#include <cmath>
#include <vector>

#include "tests/support/Noise.h"

// Signals and naive references shared by the tests of the FFT, the convolver and the oversampler.
namespace testsignals
{

constexpr double pi = 3.14159265358979323846;

using testsupport::noise;

inline std::vector<double> sine(size_t n, double cyclesPerSample, double amplitude = 1.0)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2.0 * pi * cyclesPerSample * double(i));
    return x;
}

// y[t] = sum_j h[j] * x[t - j] for t < x.size(), inputs before 0 being 0.
inline std::vector<double> directConvolution(const std::vector<double>& x, const std::vector<double>& h)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t t = 0; t < x.size(); ++t)
    {
        double sum = 0.0;
        for (size_t j = 0; j < h.size() && j <= t; ++j)
            sum += h[j] * x[t - j];
        y[t] = sum;
    }
    return y;
}

inline double maxAbsDifference(const std::vector<double>& a, const std::vector<double>& b, size_t from = 0)
{
    double worst = 0.0;
    for (size_t i = from; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// Amplitude of the component at `cyclesPerSample` in x[from .. from + count), measured through a
// four-term Blackman-Harris window (side lobes below -92 dB).
inline double toneAmplitude(const std::vector<double>& x, size_t from, size_t count, double cyclesPerSample)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double a = 2.0 * pi * double(i) / double(count - 1);
        const double w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
        const double phase = 2.0 * pi * cyclesPerSample * double(i);
        re += w * x[from + i] * std::cos(phase);
        im += w * x[from + i] * std::sin(phase);
        windowSum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

}  // namespace testsignals
