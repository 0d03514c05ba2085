// The three sections through a long script of control moves, as a host automating every record would drive
// them (pots, selectors, status), with blocks of uneven lengths and runs through the per-sample form, long enough
// for several of the mid-range section's slow fades to end. Over the whole script the audio side (every process
// call, the rebuilds after the moves included) allocates nothing, and the output is the recorded one, bit for
// bit. The hashes were recorded from the sections as they stood before their rebuild was made allocation-free;
// a change of the numbers that is meant has to record them anew (a failure prints the hash it found).
#include "equaliser/EqualiserSections.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"
#include "tests/support/SampleHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using testsupport::Sequence;

struct Outcome
{
    std::uint64_t hash;
    std::size_t audioAllocations;
    int rebuilds;
};

template <class Section>
Outcome runScript(std::uint32_t seed)
{
    std::srand(1); // the root finder's restarts draw from rand()
    Section section(44100.0f);
    const int records = section.parameters.items.getSize();
    Sequence random(seed);
    const std::vector<double> input = testsupport::noise(160000, seed);
    std::vector<double> block(1024);
    testsupport::SampleHash hash;
    Outcome outcome{0, 0, 0};
    std::size_t position = 0;
    for (int step = 0; step < 150; ++step)
    {
        // Mostly the controls; now and then the status, off for a while and back on.
        const int index = step % 23 == 11 ? 0 : 1 + random.below(records - 1);
        section.applyParameter(index, index == 0 ? 0.0f : static_cast<float>(random.next()));
        if (step % 23 == 14)
            section.applyParameter(0, 1.0f);
        if (step == 90)
            section.setSampleRate(48000.0f);

        const int n = 1 + random.below(static_cast<int>(block.size()));
        const bool perSample = step % 7 == 5;
        const TBaseFilter<double>* running = section.model.filters.getSize() > 0 ? section.model.filters[0] : nullptr;
        {
            testsupport::AllocationScope audio;
            if (perSample)
                for (int i = 0; i < n; ++i)
                    block[static_cast<std::size_t>(i)] = section.process(input[position + static_cast<std::size_t>(i)]);
            else
                section.process(input.data() + position, block.data(), n);
            outcome.audioAllocations += audio.allocations();
        }
        outcome.rebuilds += section.model.filters.getSize() > 0 && section.model.filters[0] != running;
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

const Case kCases[] = {
    {"RAD-5", [] { return runScript<RAD5>(11); }, 0x61bf720e85b4efdu},
    {"VOR-1E", [] { return runScript<VOR1E>(12); }, 0xde6abaadb82a52c4u},
    {"DIV-3U", [] { return runScript<DIV3U>(13); }, 0x9ac0356ef1d110ceu},
};

} // namespace

TEST(SectionRebuildScript, TheAudioSideNeverAllocates)
{
    for (const Case& c : kCases)
    {
        const Outcome o = c.run();
        EXPECT_EQ(o.audioAllocations, 0u) << c.name;
        EXPECT_GT(o.rebuilds, 5) << c.name;
    }
}

TEST(SectionRebuildScript, TheOutputIsTheRecordedOne)
{
    const std::string elsewhere = testsupport::recordedElsewhere();
    if (!elsewhere.empty())
        GTEST_SKIP() << elsewhere;
    for (const Case& c : kCases)
    {
        const Outcome o = c.run();
        EXPECT_EQ(o.hash, c.recorded) << c.name << ": 0x" << std::hex << o.hash << "u, " << std::dec << o.rebuilds
                                      << " rebuilds";
    }
}
