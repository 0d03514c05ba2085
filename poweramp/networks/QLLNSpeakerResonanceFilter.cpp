/*
 * Supplies the loudspeaker load's fixed fourth-order analogue response; the constructor writes the
 * coefficients, raising the changed flag, and then factorises them.
 */
#include "poweramp/networks/QLLNSpeakerResonanceFilter.h"

namespace
{
// Ascending powers of s.
const double speakerDenominator[5] = {-450228.51000000007, -2426.2594050000007, -5.113368525000001, -0.008161523899999999,
                               -3.2965550000000004e-07};
const double speakerNumerator[5] = {-380933.8767, -3345.4419637500005, -8.1271639305, -0.008201245612500001,
                             -6.54632685e-07};
} // namespace

QLLNSpeakerResonanceFilter::QLLNSpeakerResonanceFilter(double rate)
    : FilterWrapper<4, 0>(rate), FilterFactorizer<QLLNSpeakerResonanceFilter>(1, 0, 0, 1, 1000.0, false)
{
    updateCoefficients();
    factorize();
}

QLLNSpeakerResonanceFilter::~QLLNSpeakerResonanceFilter() = default;

void QLLNSpeakerResonanceFilter::setSampleRate(double fs)
{
    // Only the stored rate changes here; the fixed coefficients stay as written.
    FilterWrapper<4, 0>::setSampleRate(fs);
}

void QLLNSpeakerResonanceFilter::updateCoefficients()
{
    // The tables are copied unchanged each time, then the release store publishes them complete
    // before the factorizer re-factorises.
    for (int k = 0; k <= 4; ++k)
    {
        analogDen[k] = speakerDenominator[k];
        analogNum[k] = speakerNumerator[k];
    }
    changed.store(true, std::memory_order_release);
}
