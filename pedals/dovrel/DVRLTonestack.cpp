/*
 * Models a passive tone and volume network as a fourth-order filter whose coefficients follow six
 * settings. setSettings stores clamped or tapered values as atomic targets and raises `changed`.
 * While that flag is up, each process call goes through smoothParameters, which every
 * smoothingPeriod-th sample glides the settings toward the targets and calls init. init turns the
 * settings into component values through analogCoefficients, discretises them at sampleRate and
 * hands them to the TDFII. The direct setters and setSampleRate skip the targets and recompute at
 * once.
 */
#include "pedals/dovrel/DVRLTonestack.h"

#include "pedals/dovrel/DVRLTonestackCoefficients.h"
#include "src/filters/BilinearTransform.h"
#include "src/utils/MathUtils.h"

namespace
{
// The input is clamped to 0..1 before the curve, so Lows and Volume stay tapered values wherever
// they are stored.
double logTaper(double v)
{
    return MathUtils::Curves::scaleToLog(MathUtils::Clipping::clampNormalised(v), 5.5);
}
} // namespace

// Settings and targets start equal and `changed` false, so no glide runs until setSettings moves a
// target. The targets copy `settings`, which works because `settings` is declared first. init is
// not called here.
DVRLTonestack::DVRLTonestack(double fs)
    : settings{0.0, 0.0, logTaper(0.5), 0.5, 0.5, logTaper(0.5)}, sampleRate(fs), filter(new TDFII(4)),
      changed(false), targets{{settings[0]}, {settings[1]}, {settings[2]}, {settings[3]}, {settings[4]}, {settings[5]}},
      sampleCounter(0), smoothingPeriod(DVRLSmoothing::periodFor(fs))
{
}

// The copy gets its own TDFII copied from the other's, because the destructor deletes `filter`.
// The atomics cannot be copied, so they are loaded.
DVRLTonestack::DVRLTonestack(const DVRLTonestack& other)
    : settings{other.settings[0], other.settings[1], other.settings[2],
               other.settings[3], other.settings[4], other.settings[5]},
      sampleRate(other.sampleRate), filter(new TDFII(*other.filter)),
      changed(other.changed.load(std::memory_order_acquire)),
      targets{{other.targets[0].load(std::memory_order_relaxed)}, {other.targets[1].load(std::memory_order_relaxed)},
              {other.targets[2].load(std::memory_order_relaxed)}, {other.targets[3].load(std::memory_order_relaxed)},
              {other.targets[4].load(std::memory_order_relaxed)}, {other.targets[5].load(std::memory_order_relaxed)}},
      sampleCounter(other.sampleCounter), smoothingPeriod(other.smoothingPeriod)
{
}

DVRLTonestack::~DVRLTonestack()
{
    delete filter;
}

void DVRLTonestack::setSettings(double newBalance, double newShape, double newLows, double newMids, double newTreble,
                                double newVolume)
{
    using MathUtils::Clipping;
    using DVRLSmoothing::setTarget;
    bool moved = setTarget(targets[balance], Clipping::clampNormalised(newBalance));
    // setTarget is written before `|| moved` so that it always runs; with `moved` first,
    // short-circuiting would skip the later targets once one had moved.
    moved = setTarget(targets[shape], Clipping::clampNormalised(newShape)) || moved;
    moved = setTarget(targets[lows], logTaper(newLows)) || moved;
    moved = setTarget(targets[mids], Clipping::clampNormalised(newMids)) || moved;
    moved = setTarget(targets[treble], Clipping::clampNormalised(newTreble)) || moved;
    moved = setTarget(targets[volume], logTaper(newVolume)) || moved;
    // When no target moved, nothing is stored.
    if (moved)
        changed.store(true, std::memory_order_release);
}

void DVRLTonestack::smoothParameters()
{
    // This runs only while `changed` is set, so the counter advances only during a glide. With a
    // period of 4 and a counter of 10, nothing happens until the call at 12.
    if (sampleCounter % smoothingPeriod == 0)
    {
        DVRLSmoothing::glide<settingCount>(changed, settings, targets);
        // Recomputing after each glide step, not every sample, limits the coefficient work to once
        // per period.
        init();
    }
    ++sampleCounter;
}

void DVRLTonestack::analogCoefficients(double balanceValue, double shapeValue, double lowsValue, double midsValue,
                                       double trebleValue, double volumeValue, double* analogDen, double* analogNum)
{
    // Treble 0.5 splits the 250 kOhm pot into 125 kOhm above and 125 kOhm below the wiper.
    const double Rtu = (1.0 - trebleValue) * 250000.0; // treble pot, upper part
    const double Rtl = trebleValue * 250000.0;         // treble pot, lower part
    // Balance 0 gives 50 kOhm and 1 gives 150 kOhm.
    const double Rsl = 50000.0 + balanceValue * 100000.0;
    // Mids shifts 10 kOhm between Rbx and Rxg, so their sum is always Lows x 1 MOhm + 10 kOhm.
    const double Rbx = lowsValue * 1000000.0 + (1.0 - midsValue) * 10000.0;
    const double Rxg = midsValue * 10000.0;
    const double Rvu = (1.0 - volumeValue) * 250000.0; // volume pot, upper part
    const double Rvl = volumeValue * 250000.0;         // volume pot, lower part
    // Shape 0 gives 470 pF and 1 gives 590 pF.
    const double C1 = 4.7e-10 + shapeValue * 1.2e-10;
    dovrelTonestackCoefficients(Rtu, Rtl, Rsl, Rbx, Rxg, Rvu, Rvl, C1, analogDen, analogNum);
}

void DVRLTonestack::init()
{
    // Five coefficients each, for powers s^0 .. s^4.
    double analogDen[5];
    double analogNum[5];
    analogCoefficients(settings[balance], settings[shape], settings[lows], settings[mids], settings[treble],
                       settings[volume], analogDen, analogNum);
    double a[5];
    double b[5];
    // Unnormalised: setCoefficients divides both by a[0].
    bilinearTransform(analogDen, analogNum, a, b, 4, false, sampleRate);
    filter->setCoefficients(a, b);
}

void DVRLTonestack::setSampleRate(double fs)
{
    // Stored before init, because init discretises at sampleRate.
    sampleRate = fs;
    init();
}

void DVRLTonestack::setShape(double v)
{
    // Only the setting is written; its target is left as it was.
    settings[shape] = MathUtils::Clipping::clampNormalised(v);
    init();
}

void DVRLTonestack::setMids(double v)
{
    settings[mids] = MathUtils::Clipping::clampNormalised(v);
    init();
}

void DVRLTonestack::setTreble(double v)
{
    settings[treble] = MathUtils::Clipping::clampNormalised(v);
    init();
}

void DVRLTonestack::setLows(double v)
{
    settings[lows] = logTaper(v);
    init();
}

void DVRLTonestack::setVolume(double v)
{
    settings[volume] = logTaper(v);
    init();
}

DVRLTonestack::State DVRLTonestack::saveState() const
{
    // Five filter state values are copied, the fourth-order filter's count.
    State state{};
    const double* s = filter->getState();
    for (int i = 0; i < 5; ++i)
        state.filter[i] = s[i];
    for (int i = 0; i < settingCount; ++i)
        state.settings[i] = settings[i];
    state.sampleCounter = sampleCounter;
    state.gliding = changed.load(std::memory_order_relaxed);
    return state;
}

void DVRLTonestack::restoreState(const State& state)
{
    // The coefficients are not recomputed and the targets are not restored. init brings the filter
    // in line with restored settings.
    filter->setState(state.filter);
    for (int i = 0; i < settingCount; ++i)
        settings[i] = state.settings[i];
    sampleCounter = state.sampleCounter;
    changed.store(state.gliding, std::memory_order_release);
}
