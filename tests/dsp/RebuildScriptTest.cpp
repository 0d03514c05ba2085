// The factorizer through a long script of control moves, as a host automating the knobs would drive it: moves
// that change the cascade's structure (pole and zero pairs crossing between real and complex, the numerator
// losing a degree, sections merging and splitting), moves that start cross-fades (both curves, fades that end
// and fades that are still running when the next move comes), a rate change, blocks of uneven lengths through
// the block form and runs through the per-sample form. Over the whole script:
// - the audio side (every processAsCascade call, the rebuilds included) allocates nothing;
// - the output is the recorded one, bit for bit. The hashes were recorded from the factorizer as it stood before
//   its rebuild was made allocation-free, so that the change could not move a number; a change of the numbers
//   that is meant has to record them anew (a failure prints the hash it found).
#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"
#include "tests/support/SampleHash.h"
#include "ToyModels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace toy;

namespace {

// Sixth order whose structure follows its controls: a pole pair whose damping crosses critical (two real poles
// below Q 0.5), a resonant pole pair, two real poles, a zero pair that turns real the same way, a real zero whose
// weight is exactly 0 over the lower fifth of control 3 (the numerator loses a degree) and a real zero.
// Control 0: damping of the first pole pair and of the zero pair; 1: Q of the resonance; 2: frequency of the
// first pole pair (300 Hz .. 3.3 kHz); 3: weight of the vanishing zero.
TransferFunction movingStructure(const float* p)
{
    const double w1 = w(300.0 + 3000.0 * p[2]);
    const double q1 = 0.2 + 2.8 * p[0];
    const double w2 = w(5000.0);
    const double q2 = 0.6 + 4.0 * p[1];
    const double wz = w(1500.0);
    const double qz = 0.15 + 2.0 * p[0];
    const double k = p[3] < 0.2f ? 0.0 : (p[3] - 0.2) / 0.8;
    const TransferFunction poles{{1.0}, multiply(multiply({w1 * w1, w1 / q1, 1.0}, {w2 * w2, w2 / q2, 1.0}),
                                                 multiply({w(90.0), 1.0}, {w(14000.0), 1.0}))};
    const TransferFunction zeros{multiply(multiply({wz * wz, wz / qz, 1.0}, {w(700.0), k}), {w(40.0), 1.0}), {1.0}};
    return product(zeros, poles);
}

using testsupport::Sequence;

struct Outcome
{
    std::uint64_t hash;
    std::size_t audioAllocations;
    int rebuilds;
    int fades;
    int structureChanges;
};

// The orders of a cascade's sections as digits, first section last.
long structureOf(const SectionArray& sections)
{
    long digits = 0;
    for (int i = 0; i < sections.getSize(); ++i)
        digits = 10 * digits + sections[i]->order;
    return digits;
}

// Runs the script on a model of order ORDER over design with the given settings and fade length (samples).
template <int ORDER>
Outcome runScript(const Design& design, const typename Model<ORDER>::Settings& settings, int fadeLength,
                  std::uint32_t seed)
{
    std::srand(1); // the root finder's restarts draw from rand()
    Model<ORDER> m(44100.0f, design, settings);
    m.crossfadeLength = fadeLength;
    Sequence random(seed);
    const std::vector<double> input = testsupport::noise(40000, seed);
    std::vector<double> block(256);
    testsupport::SampleHash hash;
    Outcome outcome{0, 0, 0, 0, 0};
    std::size_t position = 0;

    for (int step = 0; step < 120; ++step)
    {
        // One or two controls move; controls 0 and 3 often into the range where the structure changes.
        for (int moves = 1 + random.below(2); moves > 0; --moves)
        {
            const int index = random.below(4);
            const double r = random.next();
            const float value = static_cast<float>((index == 0 || index == 3) && r < 0.5 ? 0.4 * r : r);
            m.setParameter(index, value);
        }
        if (step == 70)
            m.setSampleRate(48000.0f);

        const int n = 1 + random.below(static_cast<int>(block.size()));
        const bool perSample = step % 5 == 3;
        const TBaseFilter<double>* running = m.filters.getSize() > 0 ? m.filters[0] : nullptr;
        const bool wasFading = m.crossfading;
        const long structure = structureOf(m.filters);
        {
            testsupport::AllocationScope audio;
            if (perSample)
                for (int i = 0; i < n; ++i)
                    block[static_cast<std::size_t>(i)] =
                        m.processAsCascade(input[position + static_cast<std::size_t>(i)]);
            else
                m.processAsCascade(input.data() + position, block.data(), n);
            outcome.audioAllocations += audio.allocations();
        }
        outcome.rebuilds += m.filters.getSize() > 0 && m.filters[0] != running;
        outcome.fades += m.crossfading && !wasFading;
        outcome.structureChanges += structureOf(m.filters) != structure;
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
    bool changesStructure;
    std::uint64_t recorded;
};

template <int ORDER>
typename Model<ORDER>::Settings settings(int association, int sort, int state, int crossfade, bool dewarp,
                                         double threshold)
{
    typename Model<ORDER>::Settings s;
    s.associationMode = association;
    s.sortMode = sort;
    s.stateMode = state;
    s.crossfadeMode = crossfade;
    s.dewarp = dewarp;
    s.jumpThreshold = threshold;
    return s;
}

// Association FF (1), EC (0) or none (2); sort ascending (0), descending (1) or as found (2); state carried (0,
// 1) or cleared at a fade (2); fade none (0), linear (1), curved (2).
const Case kCases[] = {
    {"moving structure, FF, carried state, linear fades",
     [] { return runScript<6>(movingStructure, settings<6>(1, 0, 0, 1, false, 1000.0), 100, 1); },
     true, 0xb6f2f6f567e952du},
    {"moving structure, EC, dewarped, curved fades on every move",
     [] { return runScript<6>(movingStructure, settings<6>(0, 0, 1, 2, true, 1.0), 100, 2); },
     true, 0x7bbf46c16631e2f6u},
    {"moving structure, descending roots, cleared state, long fades",
     [] { return runScript<6>(movingStructure, settings<6>(1, 1, 2, 1, false, 1.0), 900, 3); },
     true, 0xc6e78dc4203713acu},
    {"moving structure, roots as found, no association, no fades",
     [] { return runScript<6>(movingStructure, settings<6>(2, 2, 0, 0, true, 1.0), 100, 4); },
     true, 0x4b37c899874d552cu},
    {"band-pass with notch as the mid-range section runs it",
     [] { return runScript<6>(bandPassWithNotch, settings<6>(1, 0, 2, 2, true, 1.0), 300, 5); },
     false, 0x4b0da760c2f14004u},
    {"shelf, peak and low-pass, dewarped",
     [] { return runScript<5>(shelfPeakLowPass, settings<5>(1, 0, 0, 1, true, 1000.0), 64, 6); },
     false, 0x5c56f623f7a2404au},
    {"shelves and ladder, EC",
     [] { return runScript<6>(shelvesAndLadder, settings<6>(0, 0, 0, 1, false, 200.0), 64, 7); },
     false, 0x9e41ba40af49840bu},
    {"inverting band-pass, dewarped",
     [] { return runScript<4>(invertingBandPass, settings<4>(1, 0, 0, 2, true, 1.0), 50, 8); },
     false, 0x40ea43c031b6b04bu},
};

} // namespace

TEST(RebuildScript, TheAudioSideNeverAllocates)
{
    for (const Case& c : kCases)
    {
        const Outcome o = c.run();
        EXPECT_EQ(o.audioAllocations, 0u) << c.name;
        // The script does what it is for: many rebuilds, and changes of structure where the design has them.
        EXPECT_GT(o.rebuilds, 15) << c.name;
        if (c.changesStructure)
        {
            EXPECT_GT(o.structureChanges, 10) << c.name;
        }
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
                                      << " rebuilds, " << o.fades << " fades, " << o.structureChanges
                                      << " structure changes";
    }
}
