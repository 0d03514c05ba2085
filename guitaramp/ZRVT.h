#pragma once

#include <atomic>

#include "guitaramp/ZRVTNetworks.h"
#include "guitaramp/ZRVTTonestacks.h"
#include "guitaramp/stages/BypassedCathodeTriodeStage.h"
#include "guitaramp/stages/CathodeFollowerStages.h"
#include "guitaramp/stages/UnbypassedCathodeTriodeStage.h"
#include "src/utils/Lanes.h"

// One signal path of Zorvat's preamplifier, one sample at a time at the oversampled rate (volts in,
// volts out). Three channels share the first stage, the tonestack driver and recovery and the
// two filters at the ends:
//   Clean:  input filter -> stage 1 -> Clean gain/bright network -> stage 2 (Clean/Rhythm)
//           -> Clean network 2-3 -> tonestack driver -> Clean tonestack -> tonestack recovery
//           -> output filter
//   Rhythm: as Clean with the Rhythm gain/bright network, the Rhythm network 2-3 when the boost
//           is on (else the Clean one, the very same object) and the Rhythm tonestack
//   Lead:   input filter -> stage 1 -> Lead gain/bright network -> stage 2 (Lead) -> Lead network
//           2-3 -> stage 3 (Lead, unbypassed) -> Lead network 3-4 -> tonestack driver -> Lead
//           tonestack -> tonestack recovery -> output filter
// Objects two chains share keep one state: a chain continues from what the other left. The
// stages are solved and tabulated when built, and the circuit is settled once (chargeCaps).
//
// Threads: process, processBlock, processPair and resetFilters run on the host's audio thread and
// allocate nothing. The channel, boost and update... setters run on any thread while audio runs,
// the audio thread between blocks included, one at a time (the effect sees to that): they set
// atomic fields and glide targets and publish tonestack coefficients, which the audio thread takes
// up (a tonestack is rebuilt at its next sample); they allocate nothing and never wait. setSampleRate
// clears the networks' memories, so it runs only while no sample passes the engine (the effect
// holds the audio back).
class ZRVT
{
public:
    // Builds every stage, network and tonestack at fs (Hz) and settles the circuit: Clean
    // selected, boost off.
    explicit ZRVT(double sampleRate);
    virtual ~ZRVT();

    ZRVT(const ZRVT&) = delete;
    ZRVT& operator=(const ZRVT&) = delete;

    // One sample of the selected channel's chain; any other channel value passes x unchanged.
    // Audio thread.
    double process(double x)
    {
        switch (channel.load(std::memory_order_relaxed))
        {
        case channelClean:
            return processClean(x);
        case channelRhythm:
            return processRhythm(x);
        case channelLead:
            return processLead(x);
        default:
            return x;
        }
    }
    // out[i] = process(in[i]) for i < n (out may be in). Audio thread.
    void processBlock(const double* in, double* out, int n);
    // Both channels' blocks at once, each in place (left on leftSamples, right on rightSamples):
    // the same results as each engine's processBlock. Audio thread.
    static void processPair(ZRVT& left, ZRVT& right, double* leftSamples, double* rightSamples, int n);

    // The three chains, one sample each. Audio thread.
    double processClean(double x);
    double processRhythm(double x);
    double processLead(double x);

    // fs in Hz for every stage (which keeps its state), every tonestack (rebuilt at its next
    // sample) and every network (its memory cleared). No sample may pass meanwhile.
    void setSampleRate(double sampleRate);

    // Channel from a normalised value: k = int(3 v) in single precision, 3 counting as 2;
    // 0 Clean (stage 1's cathode capacitor 23 uF), 1 Rhythm, 2 Lead (both 1 uF). Values that give
    // no k of 0, 1 or 2, NaN among them, change nothing. Any thread (see above).
    void setParameterChannel(float value);
    // Rhythm's boost on for v >= 0.5, off otherwise. Any thread.
    void setParameterBoostRhythm(float value);
    // Normalised Gain and Bright of a channel's first network (its glide targets). Any thread.
    void updateInterstage12Clean(float gain, float bright);
    void updateInterstage12Rhythm(float gain, float bright);
    void updateInterstage12Lead(float gain, float bright);
    // Normalised knob positions of a channel's tonestack, rebuilt at its next sample. Any thread.
    void updateTonestackClean(float bass, float mids, float treble, float volume);
    void updateTonestackRhythm(float bass, float mids, float treble, float volume);
    void updateTonestackLead(float shape, float bass, float mids, float treble, float presence, float volume);

    // Every state of the circuit back to where the settling left it: stage states, network and
    // tonestack memories, and the glides restarted from the built settings towards the current
    // targets, so that the next samples are those of a freshly built engine given the same
    // settings at the same rate. Audio thread, between blocks; allocates nothing.
    void resetFilters();

    // Construction steps, in this order; each reads what the one before computed.
    void initTriodes();
    void initInterstageFilters();
    void initTonestacks();
    void chargeCaps();

    // Values of `channel` and `rhythmBoost`.
    static constexpr int channelClean = 1;
    static constexpr int channelRhythm = 2;
    static constexpr int channelLead = 3;
    static constexpr int boostOff = 1;
    static constexpr int boostOn = 2;

    // Stage 1's cathode bypass capacitor for Clean and for the other two channels (F).
    static constexpr double cleanCathodeCapacitor = 2.3e-5;
    static constexpr double driveCathodeCapacitor = 1e-6;

    // The settling runs at a quarter of the engine's rate until one chain's output is this close
    // to 0 V, for at most chargePassesLimit passes of the three chains.
    static constexpr double chargeSettledLevel = 1e-9;
    static constexpr int chargePassesLimit = 100000; // some 9 s at the settling rate

    // Volts: the largest input the channel hands over, far beyond any guitar's few volts and
    // well within the stages' supplies.
    static constexpr double largestInput = 100.0;

    double sampleRate; // Hz, the oversampled rate
    std::atomic<int> channel;
    std::atomic<int> rhythmBoost;
    ZRVTInterstage12Lead* interstage12Lead;
    ZRVTInterstage23Lead* interstage23Lead;
    ZRVTInterstage34Lead* interstage34Lead;
    ZRVTInterstage12Rhythm* interstage12Rhythm;
    ZRVTInterstage23Rhythm* interstage23Rhythm;
    ZRVTInterstage12Clean* interstage12Clean;
    ZRVTInterstage23Clean* interstage23Clean;
    FactorizedZRVTTonestackLead* tonestackLead;
    FactorizedZRVTTonestackRhythm* tonestackRhythm;
    FactorizedZRVTTonestackClean* tonestackClean;
    FullyBypassedCathodeTriodeStage* stage1;
    FullyBypassedCathodeTriodeStage* stage2Lead;
    FullyBypassedCathodeTriodeStage* stage2CleanRhythm;
    UnbypassedCathodeTriodeStage* stage3Lead;
    CathodeFollowerBypassedCathodeInputStage* tonestackDriver;
    CathodeFollowerUnbypassedCathodeInputStage* tonestackRecovery;
    ZRVTInputFilter* inputFilter;
    ZRVTOutputFilter* outputFilter;

    // Passes of the three chains the settling took.
    int chargePasses;

private:
    // The memory of a stage whose cathode capacitor integrates (S: its number of slopes kept).
    template <int S>
    struct CathodeState
    {
        double voltage;
        double slopes[S];
        double dcInput, dcOutput;
    };
    // Where the settling left every stage.
    struct RestState
    {
        CathodeState<3> stage1, stage2Lead, stage2CleanRhythm;
        CathodeState<4> tonestackDriver;
        double stage3LeadDc[2];
        double tonestackRecoveryDc[2];
    };

    template <int S, class Stage>
    static CathodeState<S> saveCathode(const Stage& stage);
    template <int S, class Stage>
    static void restoreCathode(Stage& stage, const CathodeState<S>& state);

    // A network step: the sample through the network's filter with its own coefficients.
    template <class Network>
    static double filter(Network& network, double x)
    {
        return network.tdfii.process(x, network.a, network.b);
    }
    // A first network's step: its glide step, then its filter.
    template <class Network>
    static double glideAndFilter(Network& network, double x)
    {
        network.smoothParameters();
        return network.tdfii.process(x, network.a, network.b);
    }

    // run(steps...) with the steps of the channel's chain in signal order (channelClean,
    // channelRhythm or channelLead; any other value: none), each a function of an engine and a
    // sample that gives the next sample; what run returns.
    template <class Run>
    static auto withChain(int selected, Run&& run)
    {
        auto input = [](ZRVT& e, double x) { return filter(*e.inputFilter, x); };
        auto first = [](ZRVT& e, double x) { return e.stage1->process(x); };
        auto driver = [](ZRVT& e, double x) { return e.tonestackDriver->process(x); };
        auto recovery = [](ZRVT& e, double x) { return e.tonestackRecovery->process(x); };
        auto output = [](ZRVT& e, double x) { return filter(*e.outputFilter, x); };
        switch (selected)
        {
        case channelClean:
            return run(input, first, [](ZRVT& e, double x) { return glideAndFilter(*e.interstage12Clean, x); },
                       [](ZRVT& e, double x) { return e.stage2CleanRhythm->process(x); },
                       [](ZRVT& e, double x) { return filter(*e.interstage23Clean, x); }, driver,
                       [](ZRVT& e, double x) { return e.tonestackClean->process(x); }, recovery, output);
        case channelRhythm:
            return run(input, first, [](ZRVT& e, double x) { return glideAndFilter(*e.interstage12Rhythm, x); },
                       [](ZRVT& e, double x) { return e.stage2CleanRhythm->process(x); },
                       [](ZRVT& e, double x) {
                           if (e.rhythmBoost.load(std::memory_order_relaxed) == boostOn)
                               return filter(*e.interstage23Rhythm, x);
                           return filter(*e.interstage23Clean, x);
                       },
                       driver, [](ZRVT& e, double x) { return e.tonestackRhythm->process(x); }, recovery, output);
        case channelLead:
            return run(input, first, [](ZRVT& e, double x) { return glideAndFilter(*e.interstage12Lead, x); },
                       [](ZRVT& e, double x) { return e.stage2Lead->process(x); },
                       [](ZRVT& e, double x) { return filter(*e.interstage23Lead, x); },
                       [](ZRVT& e, double x) { return e.stage3Lead->process(x); },
                       [](ZRVT& e, double x) { return filter(*e.interstage34Lead, x); }, driver,
                       [](ZRVT& e, double x) { return e.tonestackLead->process(x); }, recovery, output);
        default:
            return run();
        }
    }

    RestState rest;
};
