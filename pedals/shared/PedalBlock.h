#pragma once

#include <cmath>
#include <initializer_list>

// One host block through a pedal effect's two oversampled channel engines, shared by the
// pedals' audio callbacks (float and double alike). Each input sample is converted to double,
// multiplied by the input gain and passed through the oversampler; the result is converted
// back to the host's precision. There is no output gain.
//
// Oversampler is the pedals' HBOversampler<Engine>: processOversampled(x, factor, 0), factor,
// reset() and processor, whose engine has resetFilters().

// The plug-in modes of the mode word.
enum PedalMode : unsigned
{
    pedalBypass = 0, // inputs copied to the outputs unchanged
    pedalMono = 1,   // left input through the left engine, the result on both outputs
    pedalStereo = 2  // each channel through its own engine
};

// Processes n frames by mode (any other mode writes nothing). In mono and stereo every output
// sample that is not finite (NaN or infinite) is replaced by 0 and, when there was one, both
// engines and every half-band filter of both oversamplers are returned to rest, so that the
// next block starts clean. Returns true when that happened. Bypass copies exactly, NaN
// included, and resets nothing. Audio thread; allocates nothing.
template <typename Sample, class Oversampler>
bool processPedalBlock(unsigned mode, double inputGain, Oversampler& left, Oversampler& right, Sample** inputs,
                       Sample** outputs, int n)
{
    if (n <= 0)
        return false;
    // Sum of every sample written: finite exactly when every sample is.
    double sum = 0.0;
    switch (mode)
    {
    case pedalBypass:
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                outputs[channel][i] = inputs[channel][i];
        return false;
    case pedalMono:
    {
        const unsigned factor = left.factor;
        for (int i = 0; i < n; ++i)
        {
            const Sample y = static_cast<Sample>(
                left.processOversampled(static_cast<double>(inputs[0][i]) * inputGain, factor, 0));
            outputs[0][i] = y;
            outputs[1][i] = y;
            sum += static_cast<double>(y);
        }
        break;
    }
    case pedalStereo:
    {
        const unsigned leftFactor = left.factor;
        const unsigned rightFactor = right.factor;
        for (int i = 0; i < n; ++i)
        {
            const Sample yLeft = static_cast<Sample>(
                left.processOversampled(static_cast<double>(inputs[0][i]) * inputGain, leftFactor, 0));
            const Sample yRight = static_cast<Sample>(
                right.processOversampled(static_cast<double>(inputs[1][i]) * inputGain, rightFactor, 0));
            outputs[0][i] = yLeft;
            outputs[1][i] = yRight;
            sum += static_cast<double>(yLeft) + static_cast<double>(yRight);
        }
        break;
    }
    default:
        return false;
    }
    if (std::isfinite(sum))
        return false;
    for (Oversampler* oversampler : {&left, &right})
    {
        oversampler->processor->resetFilters();
        oversampler->reset();
    }
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(outputs[channel][i]))
                outputs[channel][i] = 0;
    return true;
}
