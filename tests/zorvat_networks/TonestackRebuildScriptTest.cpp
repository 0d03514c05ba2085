// The three tonestacks through a long script of knob moves, as a host automating them would drive the amplifier (the
// Lead channel's shape switch included, and one rate change), each move rebuilt before the next sample as the
// tonestack's owner does. Over the whole script neither the setters nor the audio side (process, the rebuilds included)
// allocate, and the output is the recorded one, bit for bit. The hashes were recorded from the tonestacks as they stood
// before the factorizer's rebuild was made allocation-free; a change of the numbers that is meant has to record them
// anew (a failure prints the hash it found).
#include "guitaramp/ZRVTTonestacks.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"
#include "tests/support/SampleHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using testsupport::Sequence;

struct Outcome
{
    std::uint64_t hash = 0;
    std::size_t audioAllocations = 0;
    std::size_t setterAllocations = 0;
};

// Runs the script; move(tonestack, knobs) hands six knob positions to the tonestack's setter.
template <class Tonestack, class Move>
Outcome runScript(Move move, std::uint32_t seed)
{
    std::srand(1); // the root finder's restarts draw from rand()
    Tonestack tonestack(1000.0, 100e-12, 88200.0);
    Sequence random(seed);
    const std::vector<double> input = testsupport::noise(40000, seed);
    double knobs[6] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.0};
    testsupport::SampleHash hash;
    Outcome outcome;
    std::size_t position = 0;
    for (int step = 0; step < 120; ++step)
    {
        for (int moves = 1 + random.below(2); moves > 0; --moves)
            knobs[random.below(6)] = random.next();
        {
            testsupport::AllocationScope setter;
            move(tonestack, knobs);
            if (step == 60)
                tonestack.setSampleRate(96000.0);
            outcome.setterAllocations += setter.allocations();
        }
        const int n = 1 + random.below(200);
        testsupport::AllocationScope audio;
        for (int i = 0; i < n; ++i, ++position)
            hash.add(tonestack.process(input[position]));
        outcome.audioAllocations += audio.allocations();
    }
    outcome.hash = hash.value;
    return outcome;
}

struct Case
{
    const char* name;
    Outcome (*run)();
    std::uint64_t recorded;
};

const Case kCases[] = {
    {"Clean",
     [] {
         return runScript<FactorizedZRVTTonestackClean>(
             [](FactorizedZRVTTonestackClean& t, const double* k) { t.setSettings(k[0], k[1], k[2], k[3]); }, 1);
     },
     0xcf4b437ad45a0c4fu},
    {"Rhythm",
     [] {
         return runScript<FactorizedZRVTTonestackRhythm>(
             [](FactorizedZRVTTonestackRhythm& t, const double* k) { t.setSettings(k[0], k[1], k[2], k[3]); }, 2);
     },
     0x1a2b7c07ccfdd808u},
    {"Lead",
     [] {
         return runScript<FactorizedZRVTTonestackLead>(
             [](FactorizedZRVTTonestackLead& t, const double* k) { t.setSettings(k[5], k[0], k[1], k[2], k[3], k[4]); },
             3);
     },
     0x926df36aef141ef4u},
};
} // namespace

TEST(ZRVTTonestackRebuildScript, NeitherSideAllocates)
{
    for (const Case& c : kCases)
    {
        const Outcome outcome = c.run();
        EXPECT_EQ(outcome.audioAllocations, 0u) << c.name;
        EXPECT_EQ(outcome.setterAllocations, 0u) << c.name;
    }
}

TEST(ZRVTTonestackRebuildScript, TheOutputIsTheRecordedOne)
{
    const std::string elsewhere = testsupport::recordedElsewhere();
    if (!elsewhere.empty())
        GTEST_SKIP() << elsewhere;
    for (const Case& c : kCases)
    {
        const std::uint64_t got = c.run().hash;
        EXPECT_EQ(got, c.recorded) << c.name << ": 0x" << std::hex << got << "u";
    }
}
