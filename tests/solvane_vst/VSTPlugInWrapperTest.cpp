// The VST wrapper in process, around the application core whose audio chain and parameter application are
// recorded (tests/application): what the host is told and what it is not, the editor bridge, program
// names and selection, and the chunks' framing, refusals and restores. Everything goes through the effect
// record's dispatcher, as a host calls it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "application/SolvaneApplication.h"
#include "application/VSTPlugInWrapper.h"
#include "foundation/JSON.h"
#include "tests/application/ApplicationTesting.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/HangLimit.h"

namespace {

// What the host was told through its callback.
struct HostCall
{
    VstInt32 opcode;
    VstInt32 index;
    float value;
    bool operator==(const HostCall& other) const
    {
        return opcode == other.opcode && index == other.index && value == other.value;
    }
};

std::vector<HostCall>& hostCalls()
{
    static std::vector<HostCall> calls;
    return calls;
}

VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterIOChanged:
        hostCalls().push_back({opcode, index, opt});
        return 1;
    default:
        return 0;
    }
}

// An editor that records what the bridge hands it, in one log with its own destruction.
class BridgeEditor : public SpyEditor
{
public:
    explicit BridgeEditor(std::vector<std::string>& log) : log(log) {}
    ~BridgeEditor() override { log.push_back("destroyed"); }

    int32_t getWindowWidth() const override { return 892; }
    int32_t getWindowHeight() const override { return 537; }
    bool open(void* window) override
    {
        log.push_back(window == nullptr ? "open null" : "open");
        return true;
    }
    void close() override { log.push_back("close"); }
    void idle() override { log.push_back("idle"); }
    bool onKeyDown(VstKeyCode& key) override
    {
        log.push_back("down " + std::to_string(key.character) + " " + std::to_string(key.virt) + " " +
                      std::to_string(key.modifier));
        return true;
    }
    bool onKeyUp(VstKeyCode& key) override
    {
        log.push_back("up " + std::to_string(key.character));
        return false;
    }
    bool onWheel(float distance) override
    {
        log.push_back("wheel " + std::to_string(static_cast<int>(distance)));
        return true;
    }
    bool setKnobMode(int mode) override
    {
        log.push_back("knob " + std::to_string(mode));
        return true;
    }

    std::vector<std::string>& log;
};

// The wrapper around the recording application, with or without an editor, wired as the product wires
// them: the editor is the application's first observer and the application observes it.
class Wrapped
{
public:
    explicit Wrapped(bool withEditor)
    {
        hostCalls().clear();
        app = new CoreApplication(false, false);
        if (withEditor)
        {
            editor = new BridgeEditor(log);
            app->editor = editor;
            app->addObserver(editor);
            editor->addObserver(app);
        }
        app->setCurrentProgram(0);
        wrapper = new VSTPlugInWrapper(&recordingHost, app);
        effect = wrapper->getAeffect();
        dispatch(effOpen);
        app->applied.clear();
        if (editor != nullptr)
            editor->moved.clear();
    }
    ~Wrapped()
    {
        if (effect != nullptr)
            dispatch(effClose);
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    std::string text(VstInt32 opcode, VstInt32 index = 0)
    {
        char buffer[256];
        std::memset(buffer, 'x', sizeof(buffer));
        buffer[sizeof(buffer) - 1] = 0;
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }

    std::string chunk(bool program)
    {
        void* data = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, program ? 1 : 0, 0, &data);
        if (size <= 0 || data == nullptr)
            return std::string();
        // Exactly one zero byte, at the end.
        const char* bytes = static_cast<const char*>(data);
        EXPECT_EQ(bytes[size - 1], '\0');
        EXPECT_EQ(std::strlen(bytes), static_cast<size_t>(size - 1));
        return std::string(bytes, static_cast<size_t>(size - 1));
    }

    VstIntPtr setChunk(const std::string& bytes, bool program, VstIntPtr size = -1)
    {
        std::vector<char> copy(bytes.begin(), bytes.end());
        return dispatch(effSetChunk, program ? 1 : 0, size < 0 ? static_cast<VstIntPtr>(copy.size()) : size,
                        copy.empty() ? nullptr : copy.data());
    }

    // Adds a program to the bank: the template with one value changed.
    void addProgram(const char* name, int index, float value)
    {
        Program program(app->programBank.templateProgram);
        program.name = name;
        program.setParameter(index, value);
        app->programBank.programs.insertLast(program);
    }

    std::vector<std::string> log;
    CoreApplication* app = nullptr;
    BridgeEditor* editor = nullptr;
    VSTPlugInWrapper* wrapper = nullptr;
    AEffect* effect = nullptr;
};

std::vector<std::pair<int, float>> appliedProgram(const Program& program)
{
    std::vector<std::pair<int, float>> out;
    for (int i = 0; i < program.parameters.items.getSize(); ++i)
        out.push_back({i, program.parameters.items[i].value});
    return out;
}

} // namespace

TEST(VSTPlugInWrapper, DeclaresTheApplicationToTheHost)
{
    Wrapped plain(false);
    EXPECT_EQ(plain.effect->numParams, 25);
    EXPECT_EQ(plain.effect->numPrograms, 1);
    EXPECT_EQ(plain.effect->numInputs, 2);
    EXPECT_EQ(plain.effect->numOutputs, 2);
    EXPECT_EQ(plain.effect->uniqueID, 0x534c564e);
    EXPECT_EQ(plain.effect->initialDelay, 0);
    EXPECT_EQ(plain.effect->flags,
              effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsProgramChunks | effFlagsNoSoundInStop);
    EXPECT_EQ(plain.text(effGetEffectName), "Solvane");
    EXPECT_EQ(plain.text(effGetVendorString), "Vorlan");
    EXPECT_EQ(plain.text(effGetProductString), "Solvane v1.0.2 x64");
    EXPECT_EQ(plain.dispatch(effGetVendorVersion), 1020);
    EXPECT_EQ(plain.dispatch(effGetTailSize), 0);
    EXPECT_EQ(plain.dispatch(effGetPlugCategory), kPlugCategEffect);
    // No editor: nothing to open and no rectangle.
    ERect* rect = reinterpret_cast<ERect*>(1);
    EXPECT_EQ(plain.dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(plain.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x1234)), 0);

    Wrapped withEditor(true);
    EXPECT_TRUE(withEditor.effect->flags & effFlagsHasEditor);
    EXPECT_EQ(withEditor.effect->flags & ~effFlagsHasEditor, plain.effect->flags);
    EXPECT_TRUE(hostCalls().empty());
}

// The host's editor calls reach the application's editor through the bridge, each with its answer.
TEST(VSTPlugInWrapper, EditorBridgeHandsTheHostsCallsToTheEditor)
{
    Wrapped w(true);
    ERect* rect = nullptr;
    ASSERT_EQ(w.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 537);
    EXPECT_EQ(rect->right, 892);

    EXPECT_EQ(w.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x1234)), 1);
    w.dispatch(effEditIdle);
    EXPECT_EQ(w.dispatch(effEditKeyDown, 'a', VKEY_RETURN, nullptr, 2.0f), 1);
    EXPECT_EQ(w.dispatch(effEditKeyUp, 'a'), 0);
    EXPECT_EQ(w.dispatch(effSetEditKnobMode, 0, 2), 1);
    w.dispatch(effEditClose);
    // The deprecated requests do not reach it.
    w.dispatch(effEditDraw);
    w.dispatch(effEditTop);
    w.dispatch(effEditSleep);
    EXPECT_EQ(w.dispatch(effEditMouse, 1, 2), 0);
    EXPECT_EQ(w.log, (std::vector<std::string>{"open", "idle", "down 97 " + std::to_string(VKEY_RETURN) + " 2", "up 97",
                                              "knob 2", "close"}));

    VSTPlugInWrapper::VSTEditor* bridge = static_cast<VSTPlugInWrapper::VSTEditor*>(w.wrapper->getEditor());
    EXPECT_FALSE(bridge->isOpen());
    EXPECT_EQ(bridge->getEffect(), w.wrapper);
    EXPECT_TRUE(bridge->onWheel(3.0f));
    EXPECT_EQ(w.log.back(), "wheel 3");
}

// Deleting the effect with its editor open closes the editor before the application deletes it, both
// when the host closes the effect and when the effect is deleted directly.
TEST(VSTPlugInWrapper, DeletingTheEffectClosesAnOpenEditorFirst)
{
    for (const bool throughHost : {true, false})
    {
        Wrapped w(true);
        w.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x1234));
        if (throughHost)
            w.dispatch(effClose);
        else
            delete w.wrapper;
        w.effect = nullptr;
        EXPECT_EQ(w.log, (std::vector<std::string>{"open", "close", "destroyed"})) << throughHost;
    }
}

// An edit on the editor reaches the host as one automation report per value, between the begin and end
// of the gesture; the application applied the value already and the editor does not get it back.
TEST(VSTPlugInWrapper, EditorEditsAreReportedToTheHost)
{
    Wrapped w(true);
    w.editor->post(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kBeginEdit, 13));
    w.editor->post(AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterChanged, 13, 0.25f));
    w.editor->post(AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterChanged, 13, 0.75f));
    w.editor->post(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kEndEdit, 13));
    EXPECT_EQ(hostCalls(), (std::vector<HostCall>{{audioMasterBeginEdit, 13, 0.0f},
                                                  {audioMasterAutomate, 13, 0.25f},
                                                  {audioMasterAutomate, 13, 0.75f},
                                                  {audioMasterEndEdit, 13, 0.0f}}));
    EXPECT_EQ(w.app->applied, (std::vector<std::pair<int, float>>{{13, 0.25f}, {13, 0.75f}}));
    EXPECT_TRUE(w.editor->moved.empty());
    EXPECT_EQ(w.effect->getParameter(w.effect, 13), 0.75f);

    // Indices of no parameter are reported to the host by nothing.
    hostCalls().clear();
    w.editor->post(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kBeginEdit, 25));
    w.editor->post(AudioApplicationEvent::parameterEvent(AudioApplicationEvent::kParameterChanged, -1, 0.5f));
    w.editor->post(AudioApplicationEvent::integerEvent(AudioApplicationEvent::kEndEdit, -7));
    EXPECT_TRUE(hostCalls().empty());
}

// A change from the host reaches the parameter, the current program, the audio chain and the editor's
// control, and is not reported back to the host.
TEST(VSTPlugInWrapper, HostChangesAreAppliedButNotEchoed)
{
    Wrapped w(true);
    w.effect->setParameter(w.effect, 7, 0.6f);
    EXPECT_EQ(w.effect->getParameter(w.effect, 7), 0.6f);
    EXPECT_EQ(w.app->programBank.programs.items[0].parameters.items[7].value, 0.6f);
    EXPECT_TRUE(w.app->programBank.programs.items[0].modified);
    EXPECT_EQ(w.app->applied, (std::vector<std::pair<int, float>>{{7, 0.6f}}));
    // A host's setParameter may come on its audio thread, which must not wait for the editor: the control
    // follows at the editor's next idle (or the next other call of the host), once.
    EXPECT_TRUE(w.editor->moved.empty());
    w.dispatch(effEditIdle);
    w.dispatch(effEditIdle);
    EXPECT_EQ(w.editor->moved, (std::vector<std::pair<int, float>>{{7, 0.6f}}));
    w.effect->setParameter(w.effect, 7, 0.2f);
    w.effect->setParameter(w.effect, 8, 0.3f);
    w.dispatch(effGetProgram);
    EXPECT_EQ(w.editor->moved, (std::vector<std::pair<int, float>>{{7, 0.6f}, {7, 0.2f}, {8, 0.3f}}));
    EXPECT_TRUE(hostCalls().empty());
    EXPECT_EQ(w.text(effGetParamLabel, 7), "");
    EXPECT_EQ(w.text(effGetParamName, 7), "VOR Lo Boost");
    EXPECT_EQ(w.text(effGetParamDisplay, 7), "0.20");
}

// Program selection from the host, names of every program of the bank, and renames.
TEST(VSTPlugInWrapper, ProgramsOfTheBank)
{
    Wrapped w(true);
    w.addProgram("Bright", 13, 0.8f);
    w.addProgram("Warm", 11, 0.4f);

    EXPECT_EQ(w.text(effGetProgramNameIndexed, 2), "Warm");
    EXPECT_EQ(w.dispatch(effGetProgramNameIndexed, 2, -1, nullptr), 0);
    char name[kVstMaxProgNameLen] = {};
    EXPECT_EQ(w.dispatch(effGetProgramNameIndexed, 1, 0, name), 1);
    EXPECT_STREQ(name, "Bright");
    EXPECT_EQ(w.dispatch(effGetProgramNameIndexed, 3, 0, name), 0);

    // The host knows one program; selecting it again changes nothing.
    w.dispatch(effSetProgram, 0, 0);
    EXPECT_TRUE(w.app->applied.empty());
    // The bank's other programs are selected through the wrapper (a bank chunk does it); one the bank
    // does not hold changes nothing.
    w.wrapper->setProgram(2);
    EXPECT_EQ(w.dispatch(effGetProgram), 2);
    EXPECT_EQ(w.app->applied, appliedProgram(w.app->programBank.programs.items[2]));
    EXPECT_EQ(w.editor->moved, w.app->applied);
    w.app->applied.clear();
    w.wrapper->setProgram(3);
    w.wrapper->setProgram(-1);
    EXPECT_EQ(w.dispatch(effGetProgram), 2);
    EXPECT_TRUE(w.app->applied.empty());
    EXPECT_TRUE(hostCalls().empty());

    // A long name is kept whole, and handed to the host cut to its buffer on a character boundary.
    std::string longName = "Programme d'été ";
    while (longName.size() < 200)
        longName += "é";
    w.dispatch(effSetProgramName, 0, 0, const_cast<char*>(longName.c_str()));
    EXPECT_EQ(textOf(w.app->programBank.programs.items[2].name), longName);
    const std::string shown = w.text(effGetProgramName);
    // 23 bytes would end inside an "é".
    EXPECT_EQ(shown, longName.substr(0, 22));
    EXPECT_EQ(w.text(effGetProgramNameIndexed, 2), shown);
    EXPECT_TRUE(w.app->applied.empty());
}

// getChunk: the current program's object or the bank document (its "Default Program" the current
// program, the application's bank unchanged), one zero byte, one buffer reused.
TEST(VSTPlugInWrapper, ChunksCarryTheProgramOrTheBank)
{
    Wrapped w(true);
    w.addProgram("Bright", 13, 0.8f);
    w.addProgram("Warm", 11, 0.4f);
    w.addProgram("Dark", 3, 0.9f);
    w.wrapper->setProgram(3);

    const std::string program = w.chunk(true);
    Variant expected = newJSONObject();
    w.app->programBank.programs.items[3].toJSON(expected);
    EXPECT_EQ(program, textOf(JSON::toString(expected)));

    const std::string bank = w.chunk(false);
    EXPECT_EQ(w.app->programBank.defaultProgramIndex, 0);
    ProgramBank written(w.app->programBank);
    Variant document;
    ASSERT_TRUE(JSON::parse(String(bank.c_str()), document).ok);
    ASSERT_TRUE(written.fromJSON(document).ok);
    EXPECT_EQ(written.defaultProgramIndex, 3);
    ASSERT_EQ(written.programs.items.getSize(), 4);
    EXPECT_EQ(textOf(written.programs.items[2].name), "Warm");
    EXPECT_EQ(written.programs.items[2].parameters.items[11].value, 0.4f);

    // The buffer holds the latest chunk only.
    void* first = nullptr;
    const VstIntPtr firstSize = w.dispatch(effGetChunk, 0, 0, &first);
    void* second = nullptr;
    const VstIntPtr secondSize = w.dispatch(effGetChunk, 1, 0, &second);
    EXPECT_EQ(second, w.wrapper->chunkData.data);
    EXPECT_EQ(w.wrapper->chunkData.capacity, secondSize);
    EXPECT_LT(secondSize, firstSize);
    EXPECT_EQ(std::string(static_cast<char*>(second)), program);
}

// A bank chunk restores the programs, makes its "Default Program" current and applies it (once); a
// program chunk changes the current program's name and values and applies them, keeping the index.
// Nothing is reported to the host.
TEST(VSTPlugInWrapper, ChunksRestoreAndApply)
{
    std::string bank, program;
    {
        Wrapped source(false);
        source.addProgram("Bright", 13, 0.8f);
        source.addProgram("Warm", 11, 0.4f);
        source.wrapper->setProgram(2);
        source.effect->setParameter(source.effect, 5, 0.3f);
        bank = source.chunk(false);
        source.dispatch(effSetProgramName, 0, 0, const_cast<char*>("Warmer"));
        source.effect->setParameter(source.effect, 6, 0.9f);
        program = source.chunk(true);
    }

    Wrapped w(true);
    EXPECT_EQ(w.setChunk(bank, false), static_cast<VstIntPtr>(bank.size()));
    ASSERT_EQ(w.app->programBank.programs.items.getSize(), 3);
    EXPECT_EQ(w.dispatch(effGetProgram), 2);
    const Program* warm = &w.app->programBank.programs.items[2];
    EXPECT_EQ(textOf(warm->name), "Warm");
    EXPECT_EQ(warm->parameters.items[5].value, 0.3f);
    EXPECT_EQ(w.app->applied, appliedProgram(*warm));
    EXPECT_EQ(w.editor->moved, w.app->applied);
    EXPECT_EQ(w.effect->getParameter(w.effect, 11), 0.4f);
    EXPECT_EQ(w.chunk(false), bank);

    // The same bank again: program 2 is current already and is applied all the same.
    w.app->applied.clear();
    w.effect->setParameter(w.effect, 11, 0.1f);
    w.app->applied.clear();
    EXPECT_EQ(w.setChunk(bank, false), static_cast<VstIntPtr>(bank.size()));
    warm = &w.app->programBank.programs.items[2];
    EXPECT_EQ(w.app->applied, appliedProgram(*warm));
    EXPECT_EQ(w.effect->getParameter(w.effect, 11), 0.4f);

    w.app->applied.clear();
    EXPECT_EQ(w.setChunk(program, true), static_cast<VstIntPtr>(program.size()));
    EXPECT_EQ(w.dispatch(effGetProgram), 2);
    EXPECT_EQ(textOf(warm->name), "Warmer");
    EXPECT_EQ(warm->parameters.items[6].value, 0.9f);
    EXPECT_EQ(w.app->applied, appliedProgram(*warm));
    EXPECT_EQ(w.effect->getParameter(w.effect, 6), 0.9f);
    EXPECT_EQ(w.chunk(true), program);
    EXPECT_TRUE(hostCalls().empty());
}

// A chunk that does not read whole, or that the program or bank refuses, changes nothing and answers 0;
// an empty or blank text changes nothing and answers its size; a null pointer answers 0.
TEST(VSTPlugInWrapper, BrokenChunksChangeNothing)
{
    Wrapped w(true);
    w.addProgram("Bright", 13, 0.8f);
    w.wrapper->setProgram(1);
    w.effect->setParameter(w.effect, 2, 0.7f);
    const std::string bank = w.chunk(false);
    const std::string program = w.chunk(true);
    std::string otherApplication = bank;
    otherApplication.replace(otherApplication.find("\"Solvane\""), 9, "\"Zorvat\"");
    std::string noProgramKeys = program;
    noProgramKeys.replace(noProgramKeys.find("\"Parameters\""), 12, "\"Parameterz\"");

    const struct
    {
        const char* what;
        std::string bytes;
        bool isPreset;
        VstIntPtr size; // -1: the bytes' length
        VstIntPtr answer;
    } cases[] = {
        {"bank cut short", bank.substr(0, bank.size() / 2), false, -1, 0},
        {"bank cut by its size", bank, false, static_cast<VstIntPtr>(bank.size() - 2), 0},
        {"program cut short", program.substr(0, program.size() - 1), true, -1, 0},
        {"bank missing its last brace", bank.substr(0, bank.size() - 1), false, -1, 0},
        {"garbage", "hello, world", false, -1, 0},
        {"garbage as program", "\x01\x02\xff\xfe{", true, -1, 0},
        {"a number", "42", false, -1, 0},
        {"bank of another product", otherApplication, false, -1, 0},
        {"program chunk as bank", program, false, -1, 0},
        {"bank chunk as program", bank, true, -1, 0},
        {"program without values", noProgramKeys, true, -1, 0},
        {"empty array", "[]", false, -1, 0},
        {"empty object as program", "{}", true, -1, 0},
        {"empty", std::string(1, '\0'), false, -1, 1},
        {"blank", "   \t ", true, -1, 5},
        {"zero first", std::string("\0{\"Name\":1}", 11), false, -1, 11},
    };
    for (const auto& c : cases)
    {
        w.app->applied.clear();
        w.editor->moved.clear();
        EXPECT_EQ(w.setChunk(c.bytes, c.isPreset, c.size), c.answer) << c.what;
        EXPECT_EQ(w.chunk(false), bank) << c.what;
        EXPECT_EQ(w.chunk(true), program) << c.what;
        EXPECT_TRUE(w.app->applied.empty()) << c.what;
        EXPECT_TRUE(w.editor->moved.empty()) << c.what;
        EXPECT_EQ(w.effect->getParameter(w.effect, 2), 0.7f) << c.what;
    }
    EXPECT_EQ(w.dispatch(effSetChunk, 0, 10, nullptr), 0);
    EXPECT_EQ(w.wrapper->setChunk(nullptr, 10, false), 0);
    EXPECT_TRUE(hostCalls().empty());
}

// The text ends at its first zero byte and is never read past the size the host gives.
TEST(VSTPlugInWrapper, ChunkTextEndsAtItsZeroOrItsSize)
{
    Wrapped source(false);
    source.effect->setParameter(source.effect, 9, 0.5f);
    const std::string program = source.chunk(true);

    Wrapped w(false);
    // No zero byte within the size: the bytes after it are not part of the text.
    std::string unterminated = program + "trailing";
    EXPECT_EQ(w.setChunk(unterminated, true, static_cast<VstIntPtr>(program.size())),
              static_cast<VstIntPtr>(program.size()));
    EXPECT_EQ(w.effect->getParameter(w.effect, 9), 0.5f);
    // A zero byte ends the text; what follows is not read.
    w.effect->setParameter(w.effect, 9, 0.0f);
    std::string padded = program + std::string(1, '\0') + "{garbage";
    EXPECT_EQ(w.setChunk(padded, true), static_cast<VstIntPtr>(padded.size()));
    EXPECT_EQ(w.effect->getParameter(w.effect, 9), 0.5f);
    // A size beyond what any bank needs is refused unread.
    EXPECT_EQ(w.wrapper->setChunk(const_cast<char*>(program.c_str()), VSTPlugInWrapper::largestChunk + 1, true), 0);
}

// Stored bank documents, each loaded from a bank file and handed over as a bank chunk: what each
// loads to. Programs A, B and C hold the input levels 0.25, 0.5 and 0.75, so the value applied
// shows which program was selected. A file selects its first program whatever it names; a chunk
// selects its "Default Program" when that names one of the programs read, else the first. A
// document that leaves no program, or that is no bank of this product, is refused and changes
// nothing.
TEST(VSTPlugInWrapper, StoredBankDocumentsLoadToTheirPrograms)
{
    const std::map<std::string, float> inputLevels{{"A", 0.25f}, {"B", 0.5f}, {"C", 0.75f}};
    const auto program = [](const std::string& name, const char* inputLevel) {
        return "{ \"Name\" : \"" + name + "\", \"Parameters\" : [ { \"Input Level\" : " + inputLevel + " } ] }";
    };
    const std::string a = program("A", "0.25"), b = program("B", "0.5"), c = program("C", "0.75");
    const std::string abc = a + ", " + b + ", " + c;
    const std::string application = "\"Application\" : { \"Name\" : \"Solvane\", \"Vendor\" : \"Vorlan\", "
                                    "\"Version\" : \"1.0.2\" }";
    const auto bank = [&](const std::string& programs, const std::string& rest) {
        return "{ \"Name\" : \"Stored\", " + application + ", \"Programs\" : [ " + programs + " ]" + rest + " }";
    };
    // Elements that do not read (not an object, no name) and a second A are dropped: A and B remain.
    const std::string withDropped = "3, { \"Parameters\" : [ ] }, " + a + ", " + program("A", "0.9") + ", " + b;

    const struct
    {
        const char* what;
        std::string text;
        std::vector<std::string> programs; // none: refused
        int chunkSelects;
    } cases[] = {
        {"as a file is saved", bank(abc, ", \"Default Program\" : 0"), {"A", "B", "C"}, 0},
        {"as a chunk is saved, C current", bank(abc, ", \"Default Program\" : 2"), {"A", "B", "C"}, 2},
        {"one past the programs", bank(abc, ", \"Default Program\" : 3"), {"A", "B", "C"}, 0},
        {"far past the programs", bank(abc, ", \"Default Program\" : 40"), {"A", "B", "C"}, 0},
        {"the largest index", bank(abc, ", \"Default Program\" : 2147483647"), {"A", "B", "C"}, 0},
        {"a negative index", bank(abc, ", \"Default Program\" : -1"), {"A", "B", "C"}, 0},
        {"a real number", bank(abc, ", \"Default Program\" : 1.0"), {"A", "B", "C"}, 0},
        {"a text", bank(abc, ", \"Default Program\" : \"1\""), {"A", "B", "C"}, 0},
        {"no default program", bank(abc, ""), {"A", "B", "C"}, 0},
        {"an index among the programs read", bank(withDropped, ", \"Default Program\" : 1"), {"A", "B"}, 1},
        {"an index past the programs read", bank(withDropped, ", \"Default Program\" : 2"), {"A", "B"}, 0},
        {"no vendor or version",
         "{ \"Name\" : \"Stored\", \"Application\" : { \"Name\" : \"Solvane\" }, \"Programs\" : [ " + abc +
             " ], \"Default Program\" : 1 }",
         {"A", "B", "C"},
         1},
        {"no programs", bank("", ", \"Default Program\" : 0"), {}, 0},
        {"no program that reads", bank("3, { \"Parameters\" : [ ] }", ", \"Default Program\" : 0"), {}, 0},
        {"no program list", "{ \"Name\" : \"Stored\", " + application + ", \"Default Program\" : 0 }", {}, 0},
        {"another product",
         "{ \"Name\" : \"Stored\", \"Application\" : { \"Name\" : \"Quillon\" }, \"Programs\" : [ " + abc + " ] }",
         {},
         0},
    };

    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const bool taken = !c.programs.empty();

        // As a bank file.
        {
            Wrapped w(false);
            w.effect->setParameter(w.effect, 0, 0.1f);
            const std::string path = folder / "stored.json";
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
            const Result result = w.app->loadBank(String(path.c_str()));
            EXPECT_EQ(textOf(result.message), taken ? "OK" : "Error parsing the file.");
            EXPECT_EQ(programNames(w.app->programBank), taken ? c.programs : std::vector<std::string>{"Default"});
            EXPECT_EQ(w.dispatch(effGetProgram), 0);
            EXPECT_EQ(w.effect->getParameter(w.effect, 0), taken ? inputLevels.at(c.programs[0]) : 0.1f);
        }

        // As a bank chunk, into an effect whose second program is current.
        {
            Wrapped w(false);
            w.addProgram("Before", 0, 0.1f);
            w.wrapper->setProgram(1);
            const std::string before = w.chunk(false);
            const VstIntPtr answer = w.setChunk(c.text, false);
            EXPECT_EQ(answer, taken ? static_cast<VstIntPtr>(c.text.size()) : 0);
            if (!taken)
            {
                EXPECT_EQ(w.chunk(false), before);
                EXPECT_EQ(w.effect->getParameter(w.effect, 0), 0.1f);
                continue;
            }
            EXPECT_EQ(programNames(w.app->programBank), c.programs);
            EXPECT_EQ(w.dispatch(effGetProgram), c.chunkSelects);
            EXPECT_EQ(w.effect->getParameter(w.effect, 0), inputLevels.at(c.programs[c.chunkSelects]));
        }
    }
}

// A program name that is not valid UTF-8 (a host writing Latin-1) still gives a chunk that reads back.
TEST(VSTPlugInWrapper, ProgramNamesOfAnyBytesReadBack)
{
    Wrapped w(false);
    char name[] = "\xe9t\xe9 \xff\xc3";
    w.dispatch(effSetProgramName, 0, 0, name);
    const std::string bank = w.chunk(false);
    const std::string program = w.chunk(true);

    Wrapped restored(false);
    EXPECT_EQ(restored.setChunk(bank, false), static_cast<VstIntPtr>(bank.size()));
    EXPECT_EQ(restored.chunk(false), bank);
    EXPECT_EQ(restored.setChunk(program, true), static_cast<VstIntPtr>(program.size()));
    EXPECT_EQ(restored.chunk(true), program);
    EXPECT_EQ(restored.text(effGetProgramName), w.text(effGetProgramName));
}

// A bank keeps one program of each name when it is read back, so a rename or a program chunk that would
// give the current program the name of another adds a number to it: every program survives the bank
// chunk's round trip.
TEST(VSTPlugInWrapper, ProgramNamesStayUniqueInTheBank)
{
    Wrapped w(false);
    w.addProgram("Bright", 13, 0.8f);
    w.addProgram("Warm", 11, 0.4f);
    w.wrapper->setProgram(1);
    const std::string bright = w.chunk(true);
    w.wrapper->setProgram(2);

    w.dispatch(effSetProgramName, 0, 0, const_cast<char*>("Bright"));
    EXPECT_EQ(w.text(effGetProgramName), "Bright 2");
    w.dispatch(effSetProgramName, 0, 0, const_cast<char*>("Bright 2"));
    EXPECT_EQ(w.text(effGetProgramName), "Bright 2") << "its own name is not another's";
    w.wrapper->setProgram(0);
    EXPECT_EQ(w.setChunk(bright, true), static_cast<VstIntPtr>(bright.size()));
    EXPECT_EQ(w.text(effGetProgramName), "Bright 3");
    EXPECT_EQ(w.effect->getParameter(w.effect, 13), 0.8f);

    const std::string bank = w.chunk(false);
    Wrapped restored(false);
    EXPECT_EQ(restored.setChunk(bank, false), static_cast<VstIntPtr>(bank.size()));
    ASSERT_EQ(restored.app->programBank.programs.items.getSize(), 3);
    EXPECT_EQ(restored.chunk(false), bank);
    for (VstInt32 i = 0; i < 3; ++i)
        EXPECT_EQ(restored.text(effGetProgramNameIndexed, i), w.text(effGetProgramNameIndexed, i));
}

namespace {

// Solvane's application with its chain's processing mutex in reach of the tests.
struct ChainApplication : SolvaneApplication
{
    using SolvaneApplication::processingMutex;
};

// The application in a wrapper, started as a host starts it (44.1 kHz, blocks of 64 frames). effClose
// deletes both, as a host's close does.
AEffect* startedEffect(AudioApplication* app)
{
    AEffect* effect = (new VSTPlugInWrapper(&recordingHost, app))->getAeffect();
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, 64, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    return effect;
}

} // namespace

// A host's audio thread sets and reads parameters and runs blocks while another thread holds what applying a
// value takes: the control side (as a chunk being saved or restored does, for a good part of a second),
// the mutex of a section's model (a setter, or a rebuild on another processing thread) or the chain's
// processing mutex (a block on another processing thread). None of its calls waits. The values it sets are
// answered at once; they reach the parameters, the current program, the chain and the next chunk as the
// other thread lets go (a control call letting go applies them itself; otherwise the next block does), so
// a value set during a chunk call is not lost.
TEST(VSTPlugInWrapper, TheAudioThreadNeverWaitsForAnotherThread)
{
    ChainApplication* app = new ChainApplication;
    AEffect* effect = startedEffect(app);
    std::vector<float> in(64, 0.1f), out(64), out2(64);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out2.data()};
    enum Held
    {
        kControlCall,
        kControlMutex,
        kSectionModels,
        kChain
    };
    const struct
    {
        Held held;
        const char* what;
        std::vector<std::pair<VstInt32, float>> settings; // the first is one that waits
        int factor;                                        // the oversampling factor they give
    } cases[] = {
        {kControlCall, "a control call", {{12, 0.4f}, {23, 1.0f}, {20, 0.0f}, {2, 0.7f}}, 1},
        {kControlMutex, "the control mutex", {{12, 0.6f}, {23, 1.0f}, {20, 1.0f}, {2, 0.3f}}, 2},
        {kSectionModels, "two section models", {{2, 0.5f}, {12, 0.5f}, {20, 0.0f}}, 1},
        {kChain, "the chain", {{20, 1.0f}, {21, 0.3f}, {12, 0.45f}}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        std::atomic<bool> gaveUp{false};
        std::thread holder([&] {
            // The limit only stops a hang: an audio call that waits for the lock held here would
            // wait for good.
            testsupport::HangLimit limit;
            auto hold = [&] {
                held.store(true);
                while (!release.load())
                    if (limit.reached())
                    {
                        gaveUp.store(true);
                        return;
                    }
            };
            switch (c.held)
            {
            case kControlCall:
            {
                AudioApplication::ControlScope control(app);
                hold();
                break;
            }
            case kControlMutex:
            {
                std::lock_guard<std::recursive_mutex> lock(app->controlMutex);
                hold();
                break;
            }
            case kSectionModels:
            {
                std::lock_guard<std::mutex> vor1e(app->vor1eRight.model.mutex);
                std::lock_guard<std::mutex> rad5(app->rad5Left.model.mutex);
                hold();
                break;
            }
            case kChain:
            {
                std::lock_guard<std::mutex> lock(app->processingMutex);
                hold();
                break;
            }
            }
        });
        while (!held.load())
            std::this_thread::yield();
        for (const auto& setting : c.settings)
        {
            effect->setParameter(effect, setting.first, setting.second);
            EXPECT_EQ(effect->getParameter(effect, setting.first), setting.second);
            effect->processReplacing(effect, ins, outs, 64);
        }
        EXPECT_FALSE(gaveUp.load()) << "a call of the audio thread waited for another thread";
        EXPECT_NE(app->parameters[c.settings[0].first]->getNormalizedValue(), c.settings[0].second)
            << "not applied yet";
        release.store(true);
        holder.join();
        if (c.held != kControlCall)
            effect->processReplacing(effect, ins, outs, 64);
        for (const auto& setting : c.settings)
        {
            EXPECT_EQ(app->parameters[setting.first]->getNormalizedValue(), setting.second) << setting.first;
            EXPECT_EQ(app->currentProgramObject()->parameters.items[setting.first].value, setting.second)
                << setting.first;
            EXPECT_EQ(effect->getParameter(effect, setting.first), setting.second);
        }
        EXPECT_EQ(app->oversamplingFactor(), c.factor);
        void* data = nullptr;
        const VstIntPtr size = effect->dispatcher(effect, effGetChunk, 1, 0, &data, 0.0f);
        Program program(PlugInProgram(String("Chunk")));
        Variant document;
        ASSERT_TRUE(JSON::parse(String(std::string(static_cast<const char*>(data), size - 1).c_str()), document).ok);
        ASSERT_TRUE(program.fromJSON(document).ok);
        for (const auto& setting : c.settings)
            EXPECT_EQ(program.parameters.items[setting.first].value, setting.second);
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

// A value of the tube stage's switch, its tube type or the oversampling that changes nothing the chain's
// processing mutex guards (one in the step the setting stands at, as hosts re-send their automation, or an
// oversampling factor while the stage is off) takes no lock of the chain: set while another thread holds
// the chain, as a block running there does, it is applied at once. (Held for such a value, the mutex
// silenced each block that started meanwhile.) A value that changes the stage waits for the chain.
TEST(VSTPlugInWrapper, AValueThatChangesNoStageTakesNoLockOfTheChain)
{
    ChainApplication* app = new ChainApplication;
    AEffect* effect = startedEffect(app);
    const struct
    {
        const char* what;
        std::vector<std::pair<VstInt32, float>> before; // set while the chain is free
        VstInt32 index;
        float value;
        bool atOnce;
    } cases[] = {
        {"the switch on again", {{20, 1.0f}}, 20, 0.7f, true},
        {"the switch off again", {{20, 0.0f}}, 20, 0.2f, true},
        {"the same tube type", {{20, 1.0f}, {21, 0.9f}}, 21, 0.95f, true},
        {"the same factor", {{20, 1.0f}, {23, 1.0f}}, 23, 0.8f, true},
        {"another factor while the stage is off", {{20, 0.0f}, {23, 1.0f}}, 23, 0.0f, true},
        {"another tube type", {{20, 1.0f}, {21, 0.9f}}, 21, 0.3f, false},
        {"another factor", {{20, 1.0f}, {23, 1.0f}}, 23, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& setting : c.before)
            effect->setParameter(effect, setting.first, setting.second);
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        std::thread block([&] {
            std::lock_guard<std::mutex> lock(app->processingMutex);
            held.store(true);
            while (!release.load())
                std::this_thread::yield();
        });
        while (!held.load())
            std::this_thread::yield();
        effect->setParameter(effect, c.index, c.value);
        const bool applied = app->parameters[c.index]->getNormalizedValue() == c.value;
        release.store(true);
        block.join();
        EXPECT_EQ(applied, c.atOnce);
        // The next call of the control side applies what waited.
        effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(app->parameters[c.index]->getNormalizedValue(), c.value);
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
