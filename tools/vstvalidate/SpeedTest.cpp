#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
double seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}
} // namespace

void testSpeed(Context& context, Outcome& outcome)
{
    // Instantiation as a scanning host pays it: the effect created and opened. The first one
    // loads the module too.
    setPhase("timing instantiation");
    double start = seconds(CLOCK_MONOTONIC);
    std::unique_ptr<Instance> first(new Instance(context.settings));
    first->plugin().open();
    const double firstTime = seconds(CLOCK_MONOTONIC) - start;
    std::vector<double> times;
    for (int k = 0; k < 5; ++k)
    {
        start = seconds(CLOCK_MONOTONIC);
        Instance instance(context.settings);
        instance->open();
        times.push_back(seconds(CLOCK_MONOTONIC) - start);
    }
    std::sort(times.begin(), times.end());

    // Real-time factor: CPU time of the processing thread per second of audio, stereo at
    // 44.1 kHz in blocks of 512 frames, default settings.
    setPhase("timing processing at default settings");
    first.reset(new Instance(context.settings));
    first->start();
    const double audioSeconds = std::max(0.5, context.scaled(2.0));
    const std::vector<float> signal = musicSignal(44100.0, static_cast<std::size_t>(audioSeconds * 44100.0));
    first->render(std::vector<float>(signal.begin(), signal.begin() + 4096), {512});
    start = seconds(CLOCK_THREAD_CPUTIME_ID);
    const Audio output = first->render(signal, {512});
    const double factor = (seconds(CLOCK_THREAD_CPUTIME_ID) - start) / audioSeconds;
    const std::string bad = describeBadOutput(output, outputBound(0.5), 44100.0);
    outcome.expect(bad.empty(), "at default settings: " + bad);
    outcome.note("instantiation " + milliseconds(times[times.size() / 2]) + " (the first, with the module load, " +
                 milliseconds(firstTime) + "); real-time factor " + number(factor) +
                 " at default settings (44.1 kHz, 512-frame blocks)");
}
} // namespace vstvalidate
