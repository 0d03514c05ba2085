// The effect shell driven the way a product and a host use it: a small test
// product with four parameters, built in-process, called directly and
// through its effect record.
#include "shell/VSTWrapper.h"

#include "platform/vst/AEffEditor.h"

#include "tests/eg1/support/HostBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Used as the identity's parameter count, the number of parameter slots filled and the program's
// size.
constexpr int parameterCount = 4;
// Incremented by the destructors below; tests reset them right before the step they measure.
int programsDestroyed = 0;
int editorsDestroyed = 0;

// A program with more to it than its base, so that deleting it as anything
// but itself would show under the sanitizers.
class PlugInProgram : public VSTProgram
{
public:
    // The initial values are what setProgram(0) applies during construction, in index order.
    PlugInProgram() : VSTProgram(parameterCount), notes("initial values of the test product")
    {
        const float initial[parameterCount] = {0.25f, 0.75f, 1.0f, 0.0f};
        for (int k = 0; k < parameterCount; ++k)
            values[k] = initial[k];
        // Shown to the host as "Init 1" by getProgramName.
        std::strcpy(name, "Init");
    }
    ~PlugInProgram() override { ++programsDestroyed; }

    // These members make the program larger than its base.
    std::string notes;
    double padding[16] = {};
};

class CountingEditor : public AEffEditor
{
public:
    explicit CountingEditor(AudioEffect* effect) : AEffEditor(effect) {}
    // Counts destructions, so tests can check the editor is deleted exactly once.
    ~CountingEditor() override { ++editorsDestroyed; }
};

// Parameter count, unique ID, effect name, product string, vendor string and vendor version 2000.
const PlugInIdentity testIdentity = {parameterCount, fourCharCode('E', 'g', 'S', 't'), "Shell Test", "Shell Test Product",
                                     "Vorlan", 2000};

class TestProduct : public VSTWrapper
{
public:
    // master defaults to null; one test passes hostVersion instead.
    explicit TestProduct(audioMasterCallback master = nullptr, const PlugInIdentity& identity = testIdentity)
        : VSTWrapper(master, identity)
    {
        // Snapshots taken before any program is applied, so they show what the shell's own
        // constructor set.
        freshMode = mode;
        freshSavedMode = savedMode;
        freshInputGain = inputGain;
        freshOutputGain = outputGain;
        const char* channels[] = {"Clean", "Rhythm", "Lead"};
        // Only an identity with four parameters fills the slots; the zero-parameter identity
        // leaves them untouched.
        if (identity.numParameters == parameterCount)
        {
            parameters[0] = new VSTParameterSlider("Input Level", "dB", 0.5, {-20.0, 20.0}, ScaleLinear);
            // The switch copies its items, so channels may go out of scope after this line.
            parameters[1] = new VSTParameterSwitch("Channel", "", channels, 3, 0.0);
            parameters[2] = new VSTParameter("Plugin Mode", "", 0.0);
            parameters[3] = new VSTParameter("Bypass", "", 0.0);
        }
        // Programs are made as PlugInProgram, so deleting them exercises the derived destructor.
        createPrograms<PlugInProgram>();
        // Applies program 0 through setParameter, one call per index; calls records each of them.
        setProgram(0);
        setEditor(new CountingEditor(this));
    }

    // Audio is not processed by this test product.
    void processReplacing(float**, float**, VstInt32) override {}

    void remakePrograms() { createPrograms<PlugInProgram>(); }

    void setParameter(VstInt32 index, float value) override
    {
        // Recorded before any check, so calls also shows indices that are then ignored.
        calls.emplace_back(index, value);
        // Out-of-range indices and empty slots stop here, leaving the program and parameters
        // unchanged.
        if (!isParameterIndex(index) || parameters[index] == nullptr)
            return;
        // Storing into the current program lets a later setProgram reapply what the host set.
        if (VSTProgram* program = currentProgram())
            program->values[index] = value;
        parameters[index]->setValue(value);
        // Index 2 feeds the shell's mode setter, index 3 its bypass setter.
        if (index == 2)
            setPluginMode(value);
        else if (index == 3)
            setPluginBypass(value);
    }

    std::uint16_t freshMode = 0, freshSavedMode = 0;
    double freshInputGain = 0.0, freshOutputGain = 0.0;
    std::vector<std::pair<VstInt32, float>> calls;
};

using eg1test::HostBuffer;

// Answers only the version query, with 2400; every other opcode gets 0.
VstIntPtr hostVersion(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}
} // namespace

TEST(EarlierShell, FreshEffectIsMonoWithUnitGains)
{
    TestProduct effect;
    EXPECT_EQ(effect.freshMode, PluginModeMono);
    EXPECT_EQ(effect.freshSavedMode, PluginModeMono);
    EXPECT_EQ(effect.freshInputGain, 1.0);
    EXPECT_EQ(effect.freshOutputGain, 1.0);
}

TEST(EarlierShell, EffectRecordCarriesTheIdentity)
{
    TestProduct effect;
    const AEffect& record = *effect.getAeffect();
    EXPECT_EQ(record.numInputs, 2);
    EXPECT_EQ(record.numOutputs, 2);
    EXPECT_EQ(record.numPrograms, 1);
    EXPECT_EQ(record.numParams, parameterCount);
    EXPECT_EQ(record.uniqueID, fourCharCode('E', 'g', 'S', 't'));
    // Single, double-precision replacing and editor flags must all be set.
    EXPECT_NE(record.flags & effFlagsCanReplacing, 0);
    EXPECT_NE(record.flags & effFlagsCanDoubleReplacing, 0);
    EXPECT_NE(record.flags & effFlagsHasEditor, 0);
    EXPECT_NE(record.processDoubleReplacing, nullptr);
    EXPECT_EQ(effect.getVendorVersion(), 2000);
}

TEST(EarlierShell, ModeAndBypassStateMachine)
{
    struct Step
    {
        bool bypass; // which setter
        float value;
        std::uint16_t mode, savedMode;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Traced from the cases: a mode value of at least 0.5 gives stereo (2), below or NaN mono (1),
    // and sets both fields outside bypass; bypass at 0.5 or above sets mode 0 and keeps savedMode;
    // below 0.5 restores mode from savedMode; a mode change while bypassed only updates savedMode.
    const Case cases[] = {
        {"mode change in bypass takes effect when bypass ends",
         {{true, 1.0f, 0, 1}, {false, 1.0f, 0, 2}, {true, 0.0f, 2, 2}}},
        {"0.5 is stereo, below is mono", {{false, 0.5f, 2, 2}, {false, 0.49f, 1, 1}, {false, 1.0f, 2, 2}}},
        {"NaN counts as below 0.5", {{false, 1.0f, 2, 2}, {false, nan, 1, 1}, {true, nan, 1, 1}}},
        {"leaving bypass when not bypassed keeps the mode", {{false, 1.0f, 2, 2}, {true, 0.0f, 2, 2}}},
        {"bypass keeps the saved mode", {{false, 1.0f, 2, 2}, {true, 0.5f, 0, 2}, {true, 1.0f, 0, 2},
                                         {false, 0.0f, 0, 1}, {true, 0.2f, 1, 1}}},
    };
    for (const Case& c : cases)
    {
        TestProduct effect;
        // Start where a fresh shell starts, before its product applied a program.
        effect.mode = PluginModeMono;
        effect.savedMode = PluginModeMono;
        int n = 0;
        for (const Step& s : c.steps)
        {
            if (s.bypass)
                effect.setPluginBypass(s.value);
            else
                effect.setPluginMode(s.value);
            EXPECT_EQ(effect.mode, s.mode) << c.what << ", step " << n;
            EXPECT_EQ(effect.savedMode, s.savedMode) << c.what << ", step " << n;
            ++n;
        }
    }
}

TEST(EarlierShell, SetProgramAppliesEveryValueInIndexOrder)
{
    TestProduct effect;
    // These are PlugInProgram's initial values, applied in index order.
    const std::vector<std::pair<VstInt32, float>> expected = {{0, 0.25f}, {1, 0.75f}, {2, 1.0f}, {3, 0.0f}};
    EXPECT_EQ(effect.calls, expected) << "the product applies its program while it is built";
    effect.calls.clear();
    // A changed stored value reaching setParameter shows that setProgram reads the program, not
    // the parameter objects.
    effect.currentProgram()->values[1] = 0.4f;
    effect.setProgram(0);
    const std::vector<std::pair<VstInt32, float>> again = {{0, 0.25f}, {1, 0.4f}, {2, 1.0f}, {3, 0.0f}};
    EXPECT_EQ(effect.calls, again);
    EXPECT_EQ(effect.getProgram(), 0);
    // Plugin Mode applied as 1.0 switches to stereo.
    EXPECT_EQ(effect.mode, PluginModeStereo);

    // Unknown programs change nothing.
    effect.calls.clear();
    // Only program 0 exists, so 1 and -1 are outside the range and trigger no setParameter call.
    effect.setProgram(1);
    effect.setProgram(-1);
    EXPECT_TRUE(effect.calls.empty());
}

TEST(EarlierShell, ParametersAnswerThroughTheirObjects)
{
    TestProduct effect;
    EXPECT_EQ(effect.getParameter(0), 0.25f);
    EXPECT_EQ(effect.getParameter(1), 0.75f);
    effect.setParameter(0, 0.3f);
    EXPECT_EQ(effect.getParameter(0), 0.3f);

    struct Text
    {
        VstInt32 index;
        const char* name;
        const char* label;
        const char* display;
    };
    // Input Level at 0.3 on -20..20 gives -20 + 40 * 0.3 = -8; Channel at 0.75 passes 2/3 and
    // selects Lead; Plugin Mode prints its plain 1.0.
    const Text texts[] = {
        {0, "Input Level", "dB", "-8.000000"},
        {1, "Channel", "", "Lead"},
        {2, "Plugin Mode", "", "1.000000"},
    };
    for (const Text& t : texts)
    {
        HostBuffer name, label, display;
        effect.getParameterName(t.index, name.bytes);
        effect.getParameterLabel(t.index, label.bytes);
        effect.getParameterDisplay(t.index, display.bytes);
        EXPECT_EQ(name.text(), t.name);
        EXPECT_EQ(label.text(), t.label);
        EXPECT_EQ(display.text(), t.display) << t.name;
    }
}

TEST(EarlierShell, ParameterIndicesOutsideTheRangeAreAnsweredSafely)
{
    TestProduct effect;
    // Includes both extremes of VstInt32, so the range check must hold where index arithmetic
    // could overflow.
    for (VstInt32 index : {-1, parameterCount, parameterCount + 100, std::numeric_limits<VstInt32>::min(),
                           std::numeric_limits<VstInt32>::max()})
    {
        EXPECT_EQ(effect.getParameter(index), 0.0f) << index;
        HostBuffer name, label, display;
        effect.getParameterName(index, name.bytes);
        effect.getParameterLabel(index, label.bytes);
        effect.getParameterDisplay(index, display.bytes);
        EXPECT_EQ(name.text(), "");
        EXPECT_EQ(label.text(), "");
        EXPECT_EQ(display.text(), "");
        // A guard intact from byte 1 means nothing past the first byte was written.
        EXPECT_TRUE(name.guardIntact(1) && label.guardIntact(1) && display.guardIntact(1));
    }
    // An empty slot (a product that has not made that object) answers like an unknown index.
    delete effect.parameters[3];
    effect.parameters[3] = nullptr;
    HostBuffer name;
    effect.getParameterName(3, name.bytes);
    EXPECT_EQ(name.text(), "");
    EXPECT_EQ(effect.getParameter(3), 0.0f);
    // Reapplying the program with slot 3 empty is stopped by setParameter's null check for that
    // index.
    effect.setProgram(0);
}

TEST(EarlierShell, InitProgramIsShownWithItsNumber)
{
    TestProduct effect;
    HostBuffer shown;
    effect.getProgramName(shown.bytes);
    // A program named "Init" is shown with the number 1 added.
    EXPECT_EQ(shown.text(), "Init 1");
    EXPECT_TRUE(shown.guardIntact(kVstMaxProgNameLen));

    char renamed[] = "Crunch";
    effect.setProgramName(renamed);
    HostBuffer after;
    effect.getProgramName(after.bytes);
    EXPECT_EQ(after.text(), "Crunch");

    char init[] = "Init";
    // Setting the name back to "Init" brings back the numbered form.
    effect.setProgramName(init);
    HostBuffer back;
    effect.getProgramName(back.bytes);
    EXPECT_EQ(back.text(), "Init 1");
}

TEST(EarlierShell, ProgramNamesAreCutToTheirField)
{
    TestProduct effect;
    std::string forty(40, 'n');
    effect.setProgramName(&forty[0]);
    // The stored name keeps 23 characters, the rest of the field holds the terminator.
    EXPECT_EQ(std::string(effect.currentProgram()->name), std::string(23, 'n'));
    HostBuffer shown;
    effect.getProgramName(shown.bytes);
    EXPECT_EQ(shown.text(), std::string(23, 'n'));
    EXPECT_TRUE(shown.guardIntact(kVstMaxProgNameLen));

    // 22 bytes and a two-byte character: the character does not fit and goes whole.
    std::string accented = std::string(22, 'a') + "\xc3\xa9";
    effect.setProgramName(&accented[0]);
    EXPECT_EQ(std::string(effect.currentProgram()->name), std::string(22, 'a'));
}

TEST(EarlierShell, IdentityTextsStayInsideTheirFields)
{
    struct Case
    {
        const char* vendor;
        const char* product;
        const char* effectName;
    };
    const std::string long100(100, 'p');
    const Case cases[] = {
        {"Vorlan", "Shell Test Product", "Shell Test"},
        {long100.c_str(), long100.c_str(), long100.c_str()},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        // Each case copies the test identity and replaces only its three strings.
        PlugInIdentity identity = testIdentity;
        identity.vendorString = c.vendor;
        identity.productString = c.product;
        identity.effectName = c.effectName;
        TestProduct effect(nullptr, identity);
        // Vendor and product texts share a 64-byte field: at most 63 characters, zero-filled to
        // byte 63, nothing written beyond.
        const std::pair<bool (VSTWrapper::*)(char*), std::string> sixtyFour[] = {
            {&VSTWrapper::getVendorString, c.vendor}, {&VSTWrapper::getProductString, c.product}};
        for (const auto& [query, source] : sixtyFour)
        {
            HostBuffer b;
            EXPECT_TRUE((effect.*query)(b.bytes));
            const std::string expected = source.substr(0, 63);
            EXPECT_EQ(b.text(), expected);
            for (std::size_t i = expected.size(); i < 64; ++i)
                ASSERT_EQ(b.bytes[i], '\0') << "zero-filled up to position 63, at " << i;
            EXPECT_TRUE(b.guardIntact(64)) << "nothing is written at position 64 or beyond";
        }
        HostBuffer name;
        EXPECT_TRUE(effect.getEffectName(name.bytes));
        // The effect name field is 32 bytes, so at most 31 characters.
        EXPECT_EQ(name.text(), std::string(c.effectName).substr(0, 31));
        EXPECT_TRUE(name.guardIntact(32));
    }
}

TEST(EarlierShell, HostQueriesThroughTheEffectRecord)
{
    // Made with new and not deleted here: the test ends its life through effClose.
    TestProduct* effect = new TestProduct(&hostVersion);
    AEffect* record = effect->getAeffect();
    char text[256];
    // Filled with 'X' so a missing terminator would show in the string checks.
    std::memset(text, 'X', sizeof text);
    EXPECT_EQ(record->dispatcher(record, effGetVendorString, 0, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, "Vorlan");
    EXPECT_EQ(record->dispatcher(record, effGetProductString, 0, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, "Shell Test Product");
    EXPECT_EQ(record->dispatcher(record, effGetEffectName, 0, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, "Shell Test");
    EXPECT_EQ(record->dispatcher(record, effGetVendorVersion, 0, 0, nullptr, 0.0f), 2000);
    record->dispatcher(record, effGetProgramName, 0, 0, text, 0.0f);
    EXPECT_STREQ(text, "Init 1");
    record->dispatcher(record, effGetParamDisplay, 1, 0, text, 0.0f);
    EXPECT_STREQ(text, "Lead");
    // 0.2 lies below 1/3, so the display changes to Clean.
    record->setParameter(record, 1, 0.2f);
    EXPECT_EQ(record->getParameter(record, 1), 0.2f);
    record->dispatcher(record, effGetParamDisplay, 1, 0, text, 0.0f);
    EXPECT_STREQ(text, "Clean");
    // setParameter stored 0.2 in the program, so reapplying program 0 keeps it.
    record->dispatcher(record, effSetProgram, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(record->getParameter(record, 1), 0.2f) << "the program holds what the host set";

    // Reset just before effClose, so only the destructions close causes are counted.
    programsDestroyed = 0;
    editorsDestroyed = 0;
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(programsDestroyed, 1);
    EXPECT_EQ(editorsDestroyed, 1);
}

TEST(EarlierShell, DestructionDeletesProgramsAsTheirOwnType)
{
    programsDestroyed = 0;
    editorsDestroyed = 0;
    TestProduct* product = new TestProduct();
    // Programs made again: the first set is deleted when replaced.
    product->remakePrograms();
    // Replacing the programs deleted the one program of the first set.
    EXPECT_EQ(programsDestroyed, 1);
    VSTWrapper* effect = product;
    // Deleting through the base pointer still runs PlugInProgram's destructor for the second set
    // and deletes the editor once.
    delete effect;
    EXPECT_EQ(programsDestroyed, 2);
    EXPECT_EQ(editorsDestroyed, 1);
}

TEST(EarlierShell, ProductWithoutParametersOrProgramsIsSafe)
{
    PlugInIdentity none = testIdentity;
    // With no parameters the slots stay unfilled and index 0 answers like an unknown index.
    none.numParameters = 0;
    TestProduct effect(nullptr, none);
    EXPECT_EQ(effect.getAeffect()->numParams, 0);
    EXPECT_EQ(effect.getParameter(0), 0.0f);
    HostBuffer b;
    effect.getParameterName(0, b.bytes);
    EXPECT_EQ(b.text(), "");
}
