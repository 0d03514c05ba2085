// The factorizer through a long script of control moves, as a host automating the knobs would drive a circuit
// model: the toy circuits' damping resistors move pole pairs between real and complex (sections split and
// merge, their number changes), the gain control sweeps, the rate changes once, and the owner serves every
// request before the next sample as the models do. Over the whole script:
// - the audio side (applyPendingUpdate and the cascade, the rebuilds included) allocates nothing;
// - the output is the recorded one, bit for bit. The hashes were recorded from the factorizer as it stood before
//   its rebuild was made allocation-free, so that the change could not move a number; a change of the numbers
//   that is meant has to record them anew (a failure prints the hash it found).
#include "src/filters/FilterFactorizer.h"
#include "tests/eg2/support/ToyCircuits.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"
#include "tests/support/SampleHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using eg2test::runCascade;
using eg2test::ToyFive;
using eg2test::ToySix;
using testsupport::Sequence;

struct Outcome
{
    std::uint64_t hash = 0;
    std::size_t audioAllocations = 0;
    int rebuilds = 0;
    int structureChanges = 0;
};

// The orders of a cascade's sections as digits, first section last.
long structureOf(BaseFilter* const* sections, int count)
{
    long digits = 0;
    for (int s = 0; s < count; ++s)
        digits = 10 * digits + sections[s]->order;
    return digits;
}

// Runs the script on a model built by make(); Model has setSettings(s0, s1, s2) and setSampleRate.
template <class Model, class Make>
Outcome runScript(Make make, int sortMode, std::uint32_t seed)
{
    std::srand(1); // the root finder's restarts draw from rand()
    Model model = make();
    model.sortMode = sortMode;
    Sequence random(seed);
    const std::vector<double> input = testsupport::noise(40000, seed);
    double settings[3] = {0.5, 0.5, 0.5};
    testsupport::SampleHash hash;
    Outcome outcome;
    std::size_t position = 0;
    for (int step = 0; step < 150; ++step)
    {
        // One or two settings move; the damping resistors (1 and 2) often across critical damping.
        for (int moves = 1 + random.below(2); moves > 0; --moves)
            settings[random.below(3)] = random.next();
        model.setSettings(settings[0], settings[1], settings[2]);
        if (step == 100)
            model.setSampleRate(48000.0);

        const int n = 1 + random.below(200);
        const long structure = structureOf(model.filters, model.filterCount);
        {
            testsupport::AllocationScope audio;
            for (int i = 0; i < n; ++i, ++position)
            {
                outcome.rebuilds += model.applyPendingUpdate();
                hash.add(runCascade(model.filters, model.filterCount, input[position]));
            }
            outcome.audioAllocations += audio.allocations();
        }
        outcome.structureChanges += structureOf(model.filters, model.filterCount) != structure;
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

// Association FF (1) or EC (0); state carried (0) or cleared (2); roots ascending (0), descending (1) or as
// found (2).
const Case kCases[] = {
    {"order 5, FF, carried state",
     [] { return runScript<ToyFive>([] { return ToyFive(96000.0, 2.0, 0.5, 0.5, 0.5, 1, 0); }, 0, 1); },
     0x4b70c2f92ede504u},
    {"order 5, EC, cleared state",
     [] { return runScript<ToyFive>([] { return ToyFive(44100.0, 0.7, 0.5, 0.5, 0.5, 0, 2); }, 0, 2); },
     0xc849b9dc1a8bba15u},
    {"order 5, FF, descending roots",
     [] { return runScript<ToyFive>([] { return ToyFive(44100.0, 1.0, 0.2, 0.8, 0.1, 1, 0); }, 1, 3); },
     0x5a31e1df9a141adu},
    {"order 5, EC, roots as found",
     [] { return runScript<ToyFive>([] { return ToyFive(48000.0, 1.0, 0.5, 0.5, 0.5, 0, 0); }, 2, 4); },
     0xd9456564151fff24u},
    {"order 6", [] { return runScript<ToySix>([] { return ToySix(44100.0, 0.5, 0.5, 0.5); }, 0, 5); },
     0x6a853f9ec2a690abu},
};
} // namespace

TEST(RebuildScript, TheAudioSideNeverAllocates)
{
    for (const Case& c : kCases)
    {
        const Outcome o = c.run();
        EXPECT_EQ(o.audioAllocations, 0u) << c.name;
        // The script does what it is for: a rebuild after every move, many of them changing the structure.
        EXPECT_EQ(o.rebuilds, 150) << c.name;
        EXPECT_GT(o.structureChanges, 15) << c.name;
    }
}

TEST(RebuildScript, TheOutputIsTheRecordedOne)
{
    const std::string elsewhere = testsupport::recordedElsewhere();
    if (!elsewhere.empty())
        GTEST_SKIP() << elsewhere;
    for (const Case& c : kCases)
    {
        const Outcome o = c.run();
        EXPECT_EQ(o.hash, c.recorded) << c.name << ": 0x" << std::hex << o.hash << "u, " << std::dec << o.rebuilds
                                      << " rebuilds, " << o.structureChanges << " structure changes";
    }
}
