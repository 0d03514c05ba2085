// The power amplifier's factorizer through a long script of control moves, as a host automating the amplifier
// would drive a circuit model: damping resistors move pole pairs between real and complex (sections split and
// merge, their number changes), jumps and new pairings fade over their block (both curves and every state
// mode), dewarping on and off, blocks of uneven lengths including single samples and empty blocks, and one rate
// change. Over the whole script:
// - the audio side (every processAsCascade call, the rebuilds included) allocates nothing;
// - the output is the recorded one, bit for bit. The hashes were recorded from the factorizer as it stood before
//   its rebuild was made allocation-free, so that the change could not move a number; a change of the numbers
//   that is meant has to record them anew (a failure prints the hash it found).
#include "poweramp/filters/FilterFactorizer.h"
#include "src/filters/FilterWrapper.h"
#include "tests/eg2/support/Expansion.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"
#include "tests/support/SampleHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using eg2test::multiply;
using testsupport::Sequence;

// An order-5 circuit of three buffered stages: a high-pass (series C1, shunt R1), a notch (series R2, then L2
// and C2 in series to ground) and a resonant low-pass (series R3 and L3, shunt C3). R2 and R3 cross critical
// damping within their ranges, so the section structure follows the settings.
class Circuit : public FilterWrapper<5, 3>, public FilterFactorizer<Circuit>
{
public:
    Circuit(double fs, int association, int state, int crossfade, double threshold, bool dewarpSections)
        : FilterWrapper<5, 3>(fs),
          FilterFactorizer<Circuit>(association, 0, state, crossfade, threshold, dewarpSections)
    {
        updateCoefficients();
        factorize();
    }

    // The setter (user-interface side): new coefficients, then the request.
    void setSettings(const double* s)
    {
        for (int k = 0; k < 3; ++k)
            settings[k] = s[k];
        updateCoefficients();
        changed = true;
    }

    void setSampleRate(double fs) override
    {
        sampleRate = fs;
        changed = true;
    }

    void updateCoefficients() override
    {
        const double R1 = 2e3 + 20e3 * settings[0], C1 = 330e-9;
        const double R2 = 50.0 + 2000.0 * settings[1], L2 = 0.1, C2 = 253.3e-9;
        const double R3 = 50.0 + 2000.0 * settings[2], L3 = 10e-3, C3 = 100e-9;
        const std::vector<double> n = multiply({0.0, 1.5 * R1 * C1}, {1.0, 0.0, L2 * C2});
        const std::vector<double> d =
            multiply(multiply({1.0, R1 * C1}, {1.0, R2 * C2, L2 * C2}), {1.0, R3 * C3, L3 * C3});
        for (int k = 0; k <= 5; ++k)
        {
            analogNum[k] = k < static_cast<int>(n.size()) ? n[k] : 0.0;
            analogDen[k] = d[k];
        }
    }
};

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

Outcome runScript(int association, int sort, int state, int crossfade, double threshold, bool dewarp,
                  std::uint32_t seed)
{
    std::srand(1); // the root finder's restarts draw from rand()
    Circuit circuit(48000.0, association, state, crossfade, threshold, dewarp);
    circuit.sortMode = sort;
    Sequence random(seed);
    const std::vector<double> input = testsupport::noise(40000, seed);
    std::vector<double> block(300);
    double settings[3] = {0.5, 0.5, 0.5};
    testsupport::SampleHash hash;
    Outcome outcome;
    std::size_t position = 0;
    for (int step = 0; step < 150; ++step)
    {
        for (int moves = 1 + random.below(2); moves > 0; --moves)
            settings[random.below(3)] = random.next();
        circuit.setSettings(settings);
        if (step == 100)
            circuit.setSampleRate(96000.0);

        // Now and then an empty block or a single sample.
        const int n = step % 13 == 7 ? 0 : (step % 11 == 4 ? 1 : 1 + random.below(static_cast<int>(block.size())));
        const long structure = structureOf(circuit.filters, circuit.filterCount);
        const BaseFilter* const* running = circuit.filters;
        {
            testsupport::AllocationScope audio;
            circuit.processAsCascade(input.data() + position, block.data(), n);
            outcome.audioAllocations += audio.allocations();
        }
        outcome.rebuilds += circuit.filters != running;
        outcome.structureChanges += structureOf(circuit.filters, circuit.filterCount) != structure;
        hash.add(block.data(), static_cast<std::size_t>(n));
        position += static_cast<std::size_t>(n);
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

// Association FF (1) or EC (0); roots ascending (0), descending (1) or as found (2); state carried (0), cleared
// (2) or cleared when faded in (3); fade none (0), linear (1), curved (2); jump threshold in rad/s.
const Case kCases[] = {
    {"FF, carried state, linear fades",
     [] { return runScript(1, 0, 0, 1, 1000.0, false, 1); },
     0x611ff1c3e3f2b98eu},
    {"FF, dewarped, curved fades, cleared when faded in",
     [] { return runScript(1, 0, 3, 2, 300.0, true, 2); },
     0xe7bdbee1048754f4u},
    {"EC, cleared state, no fades",
     [] { return runScript(0, 0, 2, 0, 1000.0, false, 3); },
     0x5e025077845f2facu},
    {"EC, descending roots, dewarped",
     [] { return runScript(0, 1, 0, 1, 50.0, true, 4); },
     0x2ffb7136b4bb221du},
    {"FF, roots as found, curved fades",
     [] { return runScript(1, 2, 0, 2, 1000.0, false, 5); },
     0x7f314a98e0f81ab5u},
};
} // namespace

TEST(RevisedFactorizerRebuildScript, TheAudioSideNeverAllocates)
{
    for (const Case& c : kCases)
    {
        const Outcome o = c.run();
        EXPECT_EQ(o.audioAllocations, 0u) << c.name;
        // The script does what it is for: a rebuild after every move, many of them changing the structure.
        EXPECT_GT(o.rebuilds, 140) << c.name;
        EXPECT_GT(o.structureChanges, 15) << c.name;
    }
}

TEST(RevisedFactorizerRebuildScript, TheOutputIsTheRecordedOne)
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
