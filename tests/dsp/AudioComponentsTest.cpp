/*
 * Tests for ParametricComponent parameter records and for ParametricAudioProcessor through a
 * subclass that doubles every sample and logs its overridden setter. Records start numbered
 * "Parameter i", with value and storedValue both set to the given default. store copies values
 * into storedValue. revert copies them back, and only revert(true) routes them through the virtual
 * setter. Other tests cover name lookups, duplicate names under add, in-place redefinition, and
 * the sample rate.
 */
#include "dsp/AudioComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string text(const String& s)
{
    // A null text yields an empty std::string, so unnamed components compare against "" instead of
    // reading through a null pointer.
    return s.text == nullptr ? std::string() : std::string(s.text->data);
}

// A processor that records the calls of its overridden setter.
class RecordingProcessor : public ParametricAudioProcessor<double>
{
public:
    // Rate 44100, three records with default 0.5.
    RecordingProcessor() : ParametricAudioProcessor<double>(44100.0f, 3, 0.5f) { name = "Recorder"; }

    void process(const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = 2.0 * in[i];
    }
    double process(double x) override { return 2.0 * x; }
    void setParameter(int index, float value) override
    {
        calls.emplace_back(index, value);
        // Forwarding keeps the stored value in step with the log; the using line below keeps the
        // base's other setParameter overloads visible, which this override would otherwise hide.
        ParametricComponent::setParameter(index, value);
    }
    using ParametricComponent::setParameter;

    std::vector<std::pair<int, float>> calls;
};

} // namespace

TEST(AudioComponents, DefaultRecordsAreNumberedAndShareTheDefault)
{
    ParametricComponent c(3, 0.5f);
    ASSERT_EQ(c.parameters.items.getSize(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(text(c.parameters.items[i].name), "Parameter " + std::to_string(i));
        EXPECT_EQ(c.parameters.items[i].value, 0.5f);
        EXPECT_EQ(c.parameters.items[i].storedValue, 0.5f);
    }
    EXPECT_EQ(c.tagA, -1);
    EXPECT_EQ(c.tagB, -1);
    EXPECT_TRUE(c.name.isNull() || c.name.length == 0);

    ParametricComponent empty(0, 0.7f);
    EXPECT_EQ(empty.parameters.items.getSize(), 0);
    // Store and revert on zero records must be no-ops that leave the record list empty.
    empty.store();
    empty.revert(true);
    EXPECT_EQ(empty.parameters.items.getSize(), 0);
}

TEST(AudioComponents, StoreAndSilentRevert)
{
    RecordingProcessor p;
    // Calling the base setter directly bypasses the override, so any entry in calls can only come
    // from revert.
    p.ParametricComponent::setParameter(1, 0.8f);
    p.store();
    p.ParametricComponent::setParameter(1, 0.2f);
    p.revert(false);
    EXPECT_EQ(p.parameters.items[1].value, 0.8f);
    EXPECT_EQ(p.parameters.items[1].storedValue, 0.8f);
    EXPECT_TRUE(p.calls.empty());
}

TEST(AudioComponents, RevertWithApplyCallsTheOverrideInIndexOrder)
{
    RecordingProcessor p;
    p.parameters.items[0].storedValue = 0.1f;
    p.parameters.items[1].storedValue = 0.2f;
    p.parameters.items[2].storedValue = 0.3f;
    // With apply, each stored value goes through the override in index order: 0.1 to 0, then 0.2
    // to 1, then 0.3 to 2.
    p.revert(true);
    const std::vector<std::pair<int, float>> expected{{0, 0.1f}, {1, 0.2f}, {2, 0.3f}};
    EXPECT_EQ(p.calls, expected);
    // Through the ParametricComponent part, as an editor holding a ParametricComponent pointer would call it.
    ParametricComponent& asParametric = p;
    asParametric.setParameter(2, 0.9f);
    EXPECT_EQ(p.calls.back(), std::make_pair(2, 0.9f));
}

TEST(AudioComponents, NamedSetterMatchesWholeNamesOnly)
{
    ParametricComponent c(3, 0.5f);
    c.setParameter(String("Parameter 2"), 0.25f);
    EXPECT_EQ(c.parameters.items[2].value, 0.25f);
    // An unknown name, a mere prefix of "Parameter 2" and a null name must each match no record,
    // so none reaches 0.75.
    c.setParameter(String("Parameter 7"), 0.75f);
    c.setParameter(String("Parameter"), 0.75f);
    c.setParameter(String(), 0.75f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(c.parameters.items[i].value, 0.75f);
}

TEST(AudioComponents, RecordsAreKeyedByName)
{
    ParametricComponent c(2, 0.5f);
    // add refuses a name already present, and a refused add leaves the count unchanged.
    EXPECT_FALSE(c.parameters.add({String("Parameter 1"), 0.9f, 0.9f}));
    EXPECT_TRUE(c.parameters.add({String("Gain"), 0.9f, 0.9f}));
    EXPECT_EQ(c.parameters.items.getSize(), 3);
    const ParametricComponent::Parameter unnamed{String(), 0.0f, 0.0f};
    // A record with a null name never equals even itself.
    EXPECT_FALSE(unnamed == unnamed);
}

TEST(AudioComponents, SampleRateAndProcessing)
{
    RecordingProcessor p;
    EXPECT_EQ(text(p.name), "Recorder");
    EXPECT_EQ(p.getSampleRate(), 44100.0);
    // 44100.5 is exactly representable as a float, so the widened double compares equal.
    p.setSampleRate(44100.5f);
    EXPECT_EQ(p.getSampleRate(), 44100.5);
    p.emptyHook();
    AudioProcessor<double>& processor = p;
    double buffer[3] = {1.0, 2.0, 3.0};
    processor.process(buffer, buffer, 3);
    EXPECT_EQ(buffer[2], 6.0);
    EXPECT_EQ(processor.process(0.25), 0.5);
    // Both parts share one BaseComponent.
    ParametricComponent& parametric = p;
    // Equal addresses mean the processor and parametric bases share a single BaseComponent
    // subobject.
    EXPECT_EQ(&static_cast<BaseComponent&>(processor), &static_cast<BaseComponent&>(parametric));
}

TEST(AudioComponents, DefineParameterReplacesOneRecordInPlace)
{
    const auto names = [](const ParametricComponent& c) {
        std::vector<std::string> out;
        for (int i = 0; i < c.parameters.items.getSize(); ++i)
            out.push_back(text(c.parameters.items[i].name));
        return out;
    };

    ParametricComponent c(4, 0.5f);
    c.defineParameter(1, String("Gain"), 0.25f);
    c.defineParameter(3, String("Tone"), 0.75f);
    EXPECT_EQ(names(c), (std::vector<std::string>{"Parameter 0", "Gain", "Parameter 2", "Tone"}));
    EXPECT_EQ(c.parameters.items[1].value, 0.25f);
    EXPECT_EQ(c.parameters.items[1].storedValue, 0.25f);
    EXPECT_EQ(c.parameters.items[3].storedValue, 0.75f);
    EXPECT_EQ(c.parameters.items[0].value, 0.5f);

    // Indices outside the records change nothing.
    for (int index : {-1, 4, 1000})
        c.defineParameter(index, String("Other"), 0.1f);
    EXPECT_EQ(names(c), (std::vector<std::string>{"Parameter 0", "Gain", "Parameter 2", "Tone"}));

    // Redefining a record under its own name keeps it; under another record's name drops it.
    c.defineParameter(1, String("Gain"), 0.3f);
    EXPECT_EQ(c.parameters.items[1].value, 0.3f);
    // Index 3 already holds "Tone", so record 2 is removed and the old Tone record slides into
    // index 2, keeping its 0.75 instead of taking 0.9.
    c.defineParameter(2, String("Tone"), 0.9f);
    EXPECT_EQ(names(c), (std::vector<std::string>{"Parameter 0", "Gain", "Tone"}));
    EXPECT_EQ(c.parameters.items[2].value, 0.75f);
}
