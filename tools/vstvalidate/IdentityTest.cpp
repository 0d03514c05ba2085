/*
 * Loads one instance and checks its identity against what hosts rely on. First the effect record's
 * fields are checked, then the plug-in is opened and its flags are compared with what the chunk,
 * double-precision and editor queries actually answer. Next come the version and category, and
 * every name, label, display and program name, each read through guardedText into a buffer of a
 * host's size. Finally it probes out-of-range indices and program numbers, then compares a
 * snapshot of all parameter values taken before those calls with one taken after. A summary note
 * closes the test.
 */
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
// Bytes, terminator included, a plug-in may write for each text query: 64, and 24 for program
// names (what hosts pass for them).
constexpr std::size_t kTextCapacity = 64;
constexpr std::size_t kProgramNameCapacity = kVstMaxProgNameLen;

// Gives the words that name a text query in failure messages; any opcode not listed is called
// "text".
const char* opcodeName(VstInt32 opcode)
{
    switch (opcode)
    {
    case effGetParamName:
        return "parameter name";
    case effGetParamLabel:
        return "parameter label";
    case effGetParamDisplay:
        return "parameter display";
    case effGetProgramName:
        return "program name";
    case effGetProgramNameIndexed:
        return "program name (indexed)";
    case effGetEffectName:
        return "effect name";
    case effGetVendorString:
        return "vendor string";
    case effGetProductString:
        return "product string";
    default:
        return "text";
    }
}

// Checks one text answer: inside its buffer always; for a query the plug-in must answer (a
// valid index), also a terminated text in UTF-8.
void checkText(Outcome& outcome, HostedPlugin& plugin, VstInt32 opcode, VstInt32 index, VstIntPtr value,
               std::size_t capacity, bool mustAnswer, std::string* text = nullptr)
{
    // One guarded query per call, so a caller that asks twice makes the plug-in answer twice.
    const GuardedText answer = guardedText(plugin, opcode, index, value, capacity);
    // The indexed program-name query carries its program number in value, not index, so messages
    // name that number; program 3 reads "program name (indexed) of index 3".
    const std::string where = std::string(opcodeName(opcode)) + " of index " +
                              std::to_string(opcode == effGetProgramNameIndexed ? value : index);
    // An overrun is reported whatever mustAnswer says, and it hides the other two findings.
    // Termination and UTF-8 count only for queries that must answer, so out-of-range probes can
    // fail only by overrunning.
    if (answer.overran)
        outcome.fail(where + " wrote " + std::to_string(answer.lastWritten) + " bytes, past the " +
                     std::to_string(capacity) + " bytes a host provides");
    else if (mustAnswer && !answer.terminated)
        outcome.fail(where + (answer.lastWritten == 0 ? " left the host's buffer untouched"
                                                      : " is not terminated within " + std::to_string(capacity) +
                                                            " bytes"));
    else if (mustAnswer && !answer.validUtf8)
        outcome.fail(where + " is not valid UTF-8");
    // The text is handed back even after a failure, so the caller can still judge or show it.
    if (text != nullptr)
        *text = answer.text;
}
} // namespace

void testIdentity(Context& context, Outcome& outcome)
{
    setPhase("loading the plug-in");
    Instance instance(context.settings);
    HostedPlugin& plugin = instance.plugin();
    AEffect* effect = plugin.effect();

    setPhase("reading the effect record");
    // Each expect records its own failure, so every field below is checked even after one fails.
    outcome.expect(effect->magic == kEffectMagic, "the effect record's magic is not 'VstP'");
    outcome.expect(effect->dispatcher != nullptr && effect->setParameter != nullptr && effect->getParameter != nullptr,
                   "the effect record lacks a dispatcher, setParameter or getParameter function");
    outcome.expect(effect->numInputs >= 0 && effect->numOutputs >= 1, "the plug-in declares no outputs");
    outcome.expect(effect->numParams >= 0 && effect->numPrograms >= 0, "negative parameter or program count");
    outcome.expect(effect->uniqueID != 0, "the unique ID is 0 (hosts tell plug-ins apart by it)");
    outcome.expect(effect->initialDelay >= 0, "negative latency (initialDelay " + std::to_string(effect->initialDelay) + ")");

    // Flags against the opcodes answered.
    plugin.open();
    // The flags are read after open, since the chunk and editor answers compared with them come
    // from the opened plug-in.
    const bool chunks = plugin.hasFlag(effFlagsProgramChunks);
    setPhase("asking for the state chunk");
    // Both the bank chunk (false) and the program chunk (true) are asked for whatever the flag
    // says. One non-empty chunk is enough when the flag is set, and both must be empty when it is
    // clear.
    const std::vector<char> bank = plugin.getChunk(false);
    const std::vector<char> program = plugin.getChunk(true);
    if (chunks)
        outcome.expect(!bank.empty() || !program.empty(),
                       "the chunks flag is set, but effGetChunk gives no chunk");
    else
        outcome.expect(bank.empty() && program.empty(),
                       "effGetChunk gives a chunk, but the chunks flag is clear (hosts never ask for it)");
    if (plugin.hasFlag(effFlagsCanDoubleReplacing))
        outcome.expect(effect->processDoubleReplacing != nullptr,
                       "the double-replacing flag is set, but processDoubleReplacing is null");
    setPhase("asking for the editor's size");
    if (!plugin.hasFlag(effFlagsHasEditor))
    {
        ERect* rect = nullptr;
        // rect starts null, so the answer passes if the plug-in returns 0 or leaves the pointer
        // unset.
        const VstIntPtr answer = plugin.dispatch(effEditGetRect, 0, 0, &rect);
        outcome.expect(answer == 0 || rect == nullptr,
                       "effEditGetRect gives a window size, but the has-editor flag is clear");
    }
    const VstInt32 vstVersion = plugin.vstVersion();
    outcome.expect(vstVersion >= 2400, "effGetVstVersion answers " + std::to_string(vstVersion) + ", not 2400 or later");
    const VstInt32 category = plugin.category();
    // Only 0 through 11 inclusive are accepted.
    outcome.expect(category >= 0 && category <= 11, "effGetPlugCategory answers " + std::to_string(category) +
                                                        ", not a category");

    setPhase("reading the names");
    std::string effectName, vendor, product;
    checkText(outcome, plugin, effGetEffectName, 0, 0, kTextCapacity, true, &effectName);
    checkText(outcome, plugin, effGetVendorString, 0, 0, kTextCapacity, true, &vendor);
    checkText(outcome, plugin, effGetProductString, 0, 0, kTextCapacity, true, &product);
    // The name is required to be non-empty even when the query's own check already failed.
    outcome.expect(!effectName.empty(), "the effect name is empty");

    const VstInt32 numParams = plugin.numParams();
    const VstInt32 numPrograms = plugin.numPrograms();
    setPhase("reading every parameter's texts and value");
    for (VstInt32 index = 0; index < numParams; ++index)
    {
        std::string name;
        checkText(outcome, plugin, effGetParamName, index, 0, kTextCapacity, true, &name);
        checkText(outcome, plugin, effGetParamLabel, index, 0, kTextCapacity, true);
        checkText(outcome, plugin, effGetParamDisplay, index, 0, kTextCapacity, true);
        const float value = plugin.getParameter(index);
        outcome.expect(value >= 0.0f && value <= 1.0f, "parameter " + std::to_string(index) + " (" + name +
                                                           ") has the value " + number(value) + ", outside 0..1");
        // The count includes failures from the earlier checks, so the loop may stop at its first
        // parameter once more than 8 are recorded.
        if (outcome.failures.size() > 8)
            break;
    }
    setPhase("reading every program's name");
    // At most 1024 programs are read, however many the plug-in declares.
    const VstInt32 programsToRead = numPrograms < 1024 ? numPrograms : 1024;
    // The current program's name must answer only when programs exist.
    checkText(outcome, plugin, effGetProgramName, 0, 0, kProgramNameCapacity, numPrograms > 0);
    for (VstInt32 index = 0; index < programsToRead; ++index)
    {
        // This first query learns only whether the plug-in answers non-zero. That decides whether
        // the checked second query must hold a terminated UTF-8 name.
        const GuardedText answer = guardedText(plugin, effGetProgramNameIndexed, 0, index, kProgramNameCapacity);
        // The indexed query is optional: a plug-in answering 0 need not write.
        checkText(outcome, plugin, effGetProgramNameIndexed, 0, index, kProgramNameCapacity, answer.answer != 0);
        if (outcome.failures.size() > 8)
            break;
    }

    // Out-of-range indices: nothing written out of bounds, nothing crashes, nothing changes.
    setPhase("asking for out-of-range indices");
    // This snapshot, compared after every out-of-range call, catches stray writes into real
    // parameters. A program change that loads other values is caught too.
    const std::vector<float> before = instance.parameterValues();
    // numParams itself is the first index past the end. INT_MAX and INT_MIN test extremes that
    // signed arithmetic on the index could mishandle.
    const VstInt32 badIndices[] = {-1, numParams, numParams + 1, numParams + 1000, INT_MAX, INT_MIN};
    for (const VstInt32 index : badIndices)
    {
        for (const VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay})
            checkText(outcome, plugin, opcode, index, 0, kTextCapacity, false);
        const float value = plugin.getParameter(index);
        outcome.expect(std::isfinite(value), "getParameter(" + std::to_string(index) + ") is not finite");
        // Writing to an out-of-range index must not crash or change any parameter the later
        // comparison sees.
        plugin.setParameter(index, 0.75f);
        plugin.dispatch(effCanBeAutomated, index);
    }
    for (const VstInt32 index : {-1, numPrograms, numPrograms + 1, INT_MAX, INT_MIN})
        checkText(outcome, plugin, effGetProgramNameIndexed, 0, index, kProgramNameCapacity, false);
    for (const VstIntPtr program : {VstIntPtr(-1), VstIntPtr(numPrograms), VstIntPtr(INT_MAX), VstIntPtr(INT_MIN)})
    {
        // A plug-in with programs must keep a current program inside 0..numPrograms-1 whether it
        // ignores the call or clamps it.
        plugin.dispatch(effSetProgram, 0, program);
        const VstInt32 current = plugin.currentProgram();
        outcome.expect(numPrograms == 0 || (current >= 0 && current < numPrograms),
                       "after effSetProgram(" + std::to_string(program) + ") the current program is " +
                           std::to_string(current));
    }
    const std::vector<float> after = instance.parameterValues();
    for (VstInt32 index = 0; index < numParams; ++index)
        if (!(before[static_cast<std::size_t>(index)] == after[static_cast<std::size_t>(index)]))
        {
            outcome.fail("parameter " + std::to_string(index) + " changed from " +
                         number(before[static_cast<std::size_t>(index)]) + " to " +
                         number(after[static_cast<std::size_t>(index)]) +
                         " through calls with out-of-range indices");
            // Only the first changed parameter is reported.
            break;
        }

    // The note is written whatever failed, and it gives the names read above even if they were
    // empty.
    outcome.note("\"" + effectName + "\" by \"" + vendor + "\", " + std::to_string(plugin.numInputs()) + " in / " +
                 std::to_string(plugin.numOutputs()) + " out, " + std::to_string(numParams) + " parameters, " +
                 std::to_string(numPrograms) + " programs" + (chunks ? ", chunks" : "") +
                 (plugin.hasFlag(effFlagsCanDoubleReplacing) ? ", double" : "") +
                 (plugin.hasFlag(effFlagsHasEditor) ? ", editor" : ""));
}
} // namespace vstvalidate
