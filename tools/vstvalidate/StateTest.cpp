#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
// Largest normalised difference a restored parameter may show (a plug-in may keep values in
// its own units and convert back).
constexpr float kParameterTolerance = 1e-4f;

// The first parameter of `restored` that differs from the original's, as a failure text; empty
// when none. A value that differs but shows the same text is the same setting (a switch may
// keep 0.64 as "on" and give back 1).
std::string parameterDifference(HostedPlugin& original, HostedPlugin& restored)
{
    for (VstInt32 k = 0; k < original.numParams() && k < restored.numParams(); ++k)
    {
        const float expected = original.getParameter(k);
        const float actual = restored.getParameter(k);
        if (!(std::fabs(expected - actual) <= kParameterTolerance) &&
            original.parameterDisplay(k) != restored.parameterDisplay(k))
            return "parameter " + std::to_string(k) + " (" + original.parameterName(k) + ") is " + number(actual) +
                   " (\"" + restored.parameterDisplay(k) + "\") instead of " + number(expected) + " (\"" +
                   original.parameterDisplay(k) + "\")";
    }
    return std::string();
}

// Restores a saved state into a fresh instance before it resumes, as hosts load a project.
struct SavedState
{
    VstInt32 program = 0;
    std::vector<char> chunk;
    bool programChunk = false;
    std::vector<float> parameters;
};

void restore(Instance& instance, const SavedState& state)
{
    instance->open();
    instance->setSampleRate(44100.0f);
    instance->setBlockSize(512);
    instance->dispatch(effSetProgram, 0, state.program);
    if (!state.chunk.empty())
        instance->setChunk(state.chunk, state.programChunk);
    else
        for (std::size_t k = 0; k < state.parameters.size(); ++k)
            instance->setParameter(static_cast<VstInt32>(k), state.parameters[k]);
    instance->resume();
}

// Renders the same signal through the original, the restored instance and a twin of the
// original (another instance given the same settings the same way); after 3/4 of it (glides and
// transients over) the restored instance's audio must agree with the original's within 1 %
// (-40 dB) of its peak, or, for a plug-in whose output varies from instance to instance (dither,
// noise), within four times the difference between the original and its twin.
void expectSameAudio(Context& context, Outcome& outcome, Instance& original, Instance& restored, Instance& twin,
                     const std::string& what)
{
    const double rate = 44100.0;
    const std::size_t frames = static_cast<std::size_t>(context.scaled(1.0) * rate);
    const std::vector<float> signal = musicSignal(rate, frames);
    const Audio first = original.render(signal, {512});
    const Audio second = restored.render(signal, {512});
    const Audio third = twin.render(signal, {512});
    const std::size_t from = frames * 3 / 4;
    const std::string bad = describeBadOutput(second, outputBound(0.5), rate);
    if (!bad.empty())
    {
        outcome.fail(what + ": " + bad);
        return;
    }
    const Difference d = differenceOf(first, second, from);
    const double variation = differenceOf(first, third, from).value;
    const double tolerance = comparisonTolerance(1e-2, peakOf(first, from).value, variation);
    if (variation > 0.0)
        outcome.note("the output varies between instances with the same settings (up to " + number(variation) + ")");
    outcome.expect(d.value <= tolerance, what + " gives other audio than the original (" + number(d.value) +
                                             " apart at frame " + std::to_string(d.frame) + ")");
}
} // namespace

void testState(Context& context, Outcome& outcome)
{
    setPhase("randomising every parameter");
    Instance original(context.settings);
    original.start();
    HostedPlugin& plugin = original.plugin();
    const VstInt32 numParams = plugin.numParams();
    const VstInt32 numPrograms = plugin.numPrograms();
    SavedState state;
    if (numPrograms > 1)
        plugin.dispatch(effSetProgram, 0, context.between(0, numPrograms - 1));
    state.program = plugin.currentProgram();
    std::vector<float> drawn;
    for (VstInt32 index = 0; index < numParams; ++index)
    {
        drawn.push_back(static_cast<float>(context.uniform()));
        plugin.setParameter(index, drawn.back());
    }
    const std::vector<float> values = original.parameterValues();

    setPhase("saving the state");
    const bool chunks = plugin.hasFlag(effFlagsProgramChunks);
    if (chunks)
    {
        state.chunk = plugin.getChunk(false);
        if (state.chunk.empty())
        {
            state.chunk = plugin.getChunk(true);
            state.programChunk = true;
        }
        if (state.chunk.empty())
        {
            outcome.fail("the chunks flag is set, but the plug-in gives no chunk");
            return;
        }
    }
    else
        state.parameters = values;

    setPhase("restoring the state into a fresh instance");
    Instance restored(context.settings);
    restore(restored, state);
    const std::string how = chunks ? std::string(state.programChunk ? "program" : "bank") + " chunk" : "parameters";
    std::string difference = parameterDifference(plugin, restored.plugin());
    outcome.expect(difference.empty(), "after restoring the " + how + ": " + difference);
    outcome.expect(restored->currentProgram() == state.program,
                   "after restoring, the program is " + std::to_string(restored->currentProgram()) + " instead of " +
                       std::to_string(state.program));
    setPhase("comparing the audio of the original and the restored instance");
    Instance twin(context.settings);
    twin.start();
    twin->dispatch(effSetProgram, 0, state.program);
    for (VstInt32 index = 0; index < numParams; ++index)
        twin->setParameter(index, drawn[static_cast<std::size_t>(index)]);
    expectSameAudio(context, outcome, original, restored, twin, "the restored instance");

    if (chunks && !state.programChunk)
    {
        setPhase("restoring the program chunk into a fresh instance");
        SavedState programState{state.program, plugin.getChunk(true), true, {}};
        if (!programState.chunk.empty())
        {
            Instance fromProgram(context.settings);
            restore(fromProgram, programState);
            difference = parameterDifference(plugin, fromProgram.plugin());
            outcome.expect(difference.empty(), "after restoring the program chunk: " + difference);
        }
    }

    // Programs: each can be selected, reports itself and has a name within 24 bytes; a name set
    // by the host is kept (or the rename refused).
    setPhase("switching programs");
    Instance programs(context.settings);
    programs.start();
    const VstInt32 programCount = std::min<VstInt32>(numPrograms, context.scaled(64));
    for (VstInt32 p = 0; p < programCount; ++p)
    {
        programs->dispatch(effSetProgram, 0, p);
        if (!outcome.expect(programs->currentProgram() == p, "after selecting program " + std::to_string(p) +
                                                                 ", the plug-in reports program " +
                                                                 std::to_string(programs->currentProgram())))
            break;
        const GuardedText name = guardedText(programs.plugin(), effGetProgramName, 0, 0, kVstMaxProgNameLen);
        const GuardedText indexed = guardedText(programs.plugin(), effGetProgramNameIndexed, 0, p, kVstMaxProgNameLen);
        if (!outcome.expect(!name.overran && name.terminated, "program " + std::to_string(p) +
                                                                  "'s name is not a text within 24 bytes"))
            break;
        if (indexed.answer != 0 && !outcome.expect(indexed.text == name.text,
                                                   "program " + std::to_string(p) + " is named \"" + name.text +
                                                       "\" when current, \"" + indexed.text + "\" by its index"))
            break;
        const std::vector<float> current = programs.parameterValues();
        for (std::size_t k = 0; k < current.size(); ++k)
            if (!outcome.expect(current[k] >= 0.0f && current[k] <= 1.0f,
                                "program " + std::to_string(p) + " sets parameter " + std::to_string(k) + " to " +
                                    number(current[k])))
                break;
    }
    if (numPrograms > 0)
    {
        programs->dispatch(effSetProgram, 0, 0);
        const std::string before = guardedText(programs.plugin(), effGetProgramName, 0, 0, kVstMaxProgNameLen).text;
        char newName[kVstMaxProgNameLen] = "vstvalidate 1";
        programs->dispatch(effSetProgramName, 0, 0, newName);
        const std::string after = guardedText(programs.plugin(), effGetProgramName, 0, 0, kVstMaxProgNameLen).text;
        outcome.expect(after == newName || after == before,
                       "after renaming program 0 \"" + std::string(newName) + "\", it is named \"" + after + "\"");
    }
    const std::string bad = describeBadOutput(programs.render(musicSignal(44100.0, 4410), {512}), outputBound(0.5), 44100.0);
    outcome.expect(bad.empty(), "after switching programs: " + bad);
    outcome.note("state by " + how + ", " + std::to_string(numParams) + " parameters, " +
                 std::to_string(programCount) + " programs switched");
}
} // namespace vstvalidate
