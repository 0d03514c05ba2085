#pragma once

// Helpers of the stage tests: building a stage while capturing what it prints, and measuring a
// stage's small-signal response to a sine.

#include "tests/zorvat_stages/TubeReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace stagetesting
{
// Builds a T from args; what its constructor printed to standard output goes to *transcript.
template <typename T, typename... Args> std::unique_ptr<T> build(std::string* transcript, Args&&... args)
{
    testing::internal::CaptureStdout();
    std::unique_ptr<T> made(new T(std::forward<Args>(args)...));
    const std::string printed = testing::internal::GetCapturedStdout();
    if (transcript != nullptr)
        *transcript = printed;
    return made;
}

// The response of a one-sample step function to a sine of amplitude a around the level bias at
// frequency f (Hz, a whole number of periods in measureSeconds) at the rate fs: settles for
// settleSeconds, then measures output over input as a complex ratio.
inline std::complex<double> sineResponse(const std::function<double(double)>& step, double bias, double a, double f,
                                         double fs, double settleSeconds, double measureSeconds)
{
    const long settle = std::lround(settleSeconds * fs);
    const long measure = std::lround(measureSeconds * fs);
    std::vector<double> in, out;
    in.reserve(static_cast<std::size_t>(measure));
    out.reserve(static_cast<std::size_t>(measure));
    for (long n = 0; n < settle + measure; ++n)
    {
        const double x = a * std::sin(2.0 * M_PI * f * static_cast<double>(n) / fs);
        const double y = step(bias + x);
        if (n >= settle)
        {
            in.push_back(x);
            out.push_back(y);
        }
    }
    return zvref::amplitudeAt(out, f, fs) / zvref::amplitudeAt(in, f, fs);
}
} // namespace stagetesting
