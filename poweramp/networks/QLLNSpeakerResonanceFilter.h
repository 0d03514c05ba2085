#pragma once

#include "poweramp/filters/FilterFactorizer.h"
#include "src/filters/FilterWrapper.h"

// The fixed response of the loudspeaker load, of order 4 in s: 0.846 (-1.45 dB) at DC, a resonance
// peak of about +6.7 dB near 70 Hz, about 0 dB from 300 Hz to 1 kHz, and a rise to +5.5 dB at
// 10 kHz, tending to 1.986 (+5.96 dB).
//
// Threads: setSampleRate requests a re-factorisation, served by the factorizer at the start of its
// next block; call it where no block runs at the same time.
class QLLNSpeakerResonanceFilter final : public FilterWrapper<4, 0>, public FilterFactorizer<QLLNSpeakerResonanceFilter>
{
public:
    // Rate in Hz; the coefficients with the coefficients-changed flag raised, then the first cascade
    // (without dewarping).
    explicit QLLNSpeakerResonanceFilter(double sampleRate);
    ~QLLNSpeakerResonanceFilter();

    // Stores the rate (Hz); the response does not depend on it: only a re-factorisation at the new
    // rate is requested.
    void setSampleRate(double fs) override;
    // Writes the fixed coefficients and requests a re-factorisation.
    void updateCoefficients() override;
};
