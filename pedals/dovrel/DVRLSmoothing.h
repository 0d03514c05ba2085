#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

// The glide that Dovrel's interstage network and tonestack share: every smoothing period each
// smoothed setting moves 0.1 % of the way to its target and the owner recomputes its
// coefficients, until every setting has come within 0.001 of its target. The settings are not
// snapped to their targets when the glide stops, so a glide started again toward the targets it
// has would move them once more: a setter starts it only when a target changes (hosts send every
// value again with each block, and a value sent again unchanged must change nothing).
namespace DVRLSmoothing
{

// Stores a new target (user-interface thread); true when it was another value. The old value
// and the new one are exchanged at once: of two threads storing, the second sees the first one's
// value, so the last change of a target always raises the glide flag after it.
inline bool setTarget(std::atomic<double>& target, double value)
{
    return target.exchange(value, std::memory_order_relaxed) != value;
}

// Smoothing steps come every round(fs / 44100) samples (ties to even), and at least every
// sample: below 22050 Hz the rounded period would be 0.
inline std::uint32_t periodFor(double fs)
{
    const double ratio = fs / 44100.0;
    if (!(ratio >= 1.0))
        return 1u;
    if (ratio > 4.0e9)
        return 4000000000u;
    return static_cast<std::uint32_t>(std::nearbyint(ratio));
}

// One glide step of count settings (audio thread): lowers `changed` before the targets are
// read, moves each setting, and raises `changed` again unless every setting has arrived. A
// setter that writes new targets and raises `changed` while the step runs is therefore served
// by the next step instead of being lost.
template <int count>
void glide(std::atomic<bool>& changed, double* settings, const std::atomic<double>* targets)
{
    changed.exchange(false, std::memory_order_acquire);
    bool arrived = true;
    for (int i = 0; i < count; ++i)
    {
        const double target = targets[i].load(std::memory_order_relaxed);
        settings[i] = 0.001 * target + 0.999 * settings[i];
        arrived = arrived && std::abs(settings[i] - target) < 0.001;
    }
    if (!arrived)
        changed.store(true, std::memory_order_relaxed);
}

} // namespace DVRLSmoothing
