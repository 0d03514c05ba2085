#ifndef SRC_FILTERS_FILTERPARAMETERSMOOTHING_H
#define SRC_FILTERS_FILTERPARAMETERSMOOTHING_H

#include <atomic>
#include <cstdint>

// Second base of a circuit class T (itself a FilterProcessor) whose settings glide toward
// targets: T's setter writes `targets` and, when one of them changed, raises `smoothing`; the
// owner calls stepSmoothing() once per sample, before the sample goes through the filter. Every
// `period` samples each current setting moves 1 % of the way to its target and T recomputes its
// coefficients, until every setting is within 0.001 of its target. The settings stop there:
// a glide started again toward the targets it has would move them once more, so targets set
// again unchanged leave it as it is (hosts send every value again with each block).
// The setter runs on the host's user-interface thread and the step on its audio thread: each
// target is an atomic double (relaxed loads and stores, plain moves on x86-64), and the
// smoothing flag, raised with release after the targets are written and lowered with acquire
// before they are read, hands a whole set of targets over.
template <class T>
class FilterParameterSmoothing
{
public:
    // True while the settings glide. T's setter raises it after writing the targets.
    std::atomic<bool> smoothing{false};
    // Samples processed while gliding; never reset.
    std::uint64_t counter = 0;
    // Samples between two glide steps: trunc(sampleRate / 44100), at least 1.
    int period;
    // One per setting; the setter stores them (setTarget), the step loads them.
    std::atomic<double>* targets;

    // sampleRate is T's rate (Hz) at construction.
    explicit FilterParameterSmoothing(double sampleRate)
        : period(periodFor(sampleRate)), targets(new std::atomic<double>[T::settingsCount > 0 ? T::settingsCount : 1])
    {
        for (int j = 0; j < T::settingsCount; ++j)
            targets[j].store(0.5, std::memory_order_relaxed);
    }

    FilterParameterSmoothing(const FilterParameterSmoothing&) = delete;
    FilterParameterSmoothing& operator=(const FilterParameterSmoothing&) = delete;

    // Target j becomes v (user-interface thread); true when it was another value. T's setter
    // raises `smoothing` after the last one when any was. The old value and the new one are
    // exchanged at once: of two threads storing, the second sees the first one's value, so the
    // last change of a target always raises the flag after it.
    bool setTarget(int j, double v) { return targets[j].exchange(v, std::memory_order_relaxed) != v; }

    // One sample's smoothing step (audio thread).
    void stepSmoothing()
    {
        if (!smoothing.load(std::memory_order_relaxed))
            return;
        T& model = static_cast<T&>(*this);
        period = periodFor(model.sampleRate);
        if (counter % static_cast<std::uint64_t>(period) == 0)
        {
            // Lowered before the targets are read: a setter that writes new targets during
            // this step raises it again, and the glide goes on toward them.
            smoothing.exchange(false, std::memory_order_acquire);
            bool arrived = true;
            for (int j = 0; j < T::settingsCount; ++j)
            {
                const double target = targets[j].load(std::memory_order_relaxed);
                model.settings[j] = 0.01 * target + 0.99 * model.settings[j];
                const double distance = model.settings[j] - target;
                if (!(distance <= 0.001 && distance >= -0.001))
                    arrived = false;
            }
            model.updateCoefficients();
            if (!arrived)
                smoothing.store(true, std::memory_order_relaxed);
        }
        ++counter;
    }

protected:
    ~FilterParameterSmoothing() { delete[] targets; }

private:
    // Below 44.1 kHz the truncated ratio is 0, which would divide by zero: step every sample.
    static int periodFor(double sampleRate)
    {
        const double ratio = sampleRate / 44100.0;
        if (!(ratio >= 1.0))
            return 1;
        if (ratio > 1.0e9)
            return 1000000000;
        return static_cast<int>(ratio);
    }
};

#endif
