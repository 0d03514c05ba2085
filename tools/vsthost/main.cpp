// vsthost: renders audio offline through one VST 2.4 plug-in and reports on it.
//
//   vsthost PLUGIN.so [--input FILE | --generate SECONDS] [--output FILE] [options]
//   vsthost PLUGIN.so --editor [--click X,Y]... [--screenshot FILE.png] [--seconds N] [--virtual-display]
//
// Without --input or --generate it only prints the plug-in's identity and parameters.
// With --editor it opens the plug-in's editor in an X11 window as a Linux host does.
// Every failure prints one line on stderr and exits non-zero (2 for usage errors).
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/vsthost/AudioFile.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/VirtualDisplay.h"

namespace
{
// The editor's idle calls a second, as a host's user-interface timer makes them.
constexpr double kEditorIdleRate = 30.0;

// Printed to standard output by -h/--help, which then exits with 0 at once, so arguments after it
// are never checked.
const char* const kUsage =
    "usage: vsthost PLUGIN.so [options]\n"
    "  -i, --input FILE        audio file to process (WAV or any format libsndfile reads)\n"
    "  -g, --generate SECONDS  process a generated demonstration signal instead\n"
    "  -o, --output FILE       write the processed audio as a 32-bit float WAV file\n"
    "  -r, --rate HZ           sample rate of the generated signal (default 44100)\n"
    "  -b, --block FRAMES      block size (default 512)\n"
    "  -d, --double            process in double precision\n"
    "  -p, --param ID=VALUE    set a parameter (ID: index or name; VALUE: normalised 0..1);\n"
    "                          may be repeated\n"
    "      --load-chunk FILE   restore the plug-in's state from a chunk file first\n"
    "      --save-chunk FILE   save the plug-in's state to a chunk file at the end\n"
    "      --program-chunk     use the program chunk instead of the bank chunk\n"
    "  -q, --quiet             print only the real-time factor\n"
    "      --editor            open the editor in a window on $DISPLAY (after any rendering)\n"
    "      --click X,Y         with --editor: click the editor at pixel (X, Y) once it is shown\n"
    "                          (before the screenshot); may be repeated\n"
    "      --screenshot FILE   with --editor: save the window's picture as PNG before closing\n"
    "      --seconds N         with --editor: keep the editor open N seconds (default: until\n"
    "                          the window is closed; 0.5 with --screenshot); with --screenshot\n"
    "                          the picture is taken after 30 N idle calls, however slow they are\n"
    "      --virtual-display   with --editor: show it on a private X server (Xvfb) instead\n"
    "                          of $DISPLAY, e.g. to take a screenshot on a machine without one\n"
    "  -h, --help              show this text\n"
    "Without --input or --generate only the plug-in's identity and parameters are printed.\n";

// The command line as parseArguments leaves it after its cross-checks; run only reads it. An empty
// string means the option was not given, and the numeric defaults are the ones kUsage names.
struct Settings
{
    std::string plugin;
    std::string input;
    std::string output;
    // 0 means no generated signal: parseArguments stores only values above 0, and run tests > 0 to
    // decide whether it renders.
    double generateSeconds = 0.0;
    // Passed to makeDemoSignal, and used as the plug-in's rate only when nothing is rendered; with
    // --input or --generate run uses the signal's own rate.
    double rate = 44100.0;
    long block = 512;
    bool doublePrecision = false;
    bool programChunk = false;
    bool quiet = false;
    bool editor = false;
    std::string screenshot;
    // Negative means --seconds was not given (the editor runs until its window is closed);
    // parseArguments turns it into 0.5 when --screenshot is given.
    double editorSeconds = -1.0;
    bool virtualDisplay = false;
    // Pixel positions in the order given, each below 8192 and truncated toward zero.
    std::vector<std::pair<int, int>> clicks;
    std::string loadChunk;
    std::string saveChunk;
    // ID and VALUE kept as text: applyParameter checks them only after the plug-in is loaded,
    // since parameter names and counts come from it.
    std::vector<std::pair<std::string, std::string>> parameters;
};

// Thrown by fail and caught first in main, which prints message on stderr and returns exitCode (2
// for usage errors, otherwise 1).
struct Failure
{
    int exitCode;
    std::string message;
};

// Throws rather than exiting so that unwinding runs destructors, e.g. a VirtualDisplay stops its
// Xvfb and restores $DISPLAY before main returns.
[[noreturn]] void fail(const std::string& message, int exitCode = 1)
{
    throw Failure{exitCode, message};
}

// Succeeds only when strtod consumes the whole text: "0.5" passes, "0.5x" and "" fail, and "1e999"
// fails through ERANGE. "nan" passes, so callers write their range checks as !(x > a) to reject
// it.
bool parseNumber(const std::string& text, double& number)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno only on error, so a stale value from earlier would otherwise fail a good
    // number.
    errno = 0;
    number = std::strtod(text.c_str(), &end);
    return errno == 0 && end != nullptr && *end == '\0';
}

// One pass over the arguments in any order; the checks between options come after the loop,
// because an option may appear before or after the one it depends on.
Settings parseArguments(int argc, char** argv)
{
    Settings settings;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // Takes the next argument whatever it is and advances i past it: "-o -q" makes "-q" the
        // output file name.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                fail("option " + arg + " needs a value", 2);
            return args[++i];
        };
        double number = 0.0;
        if (arg == "-h" || arg == "--help")
        {
            std::cout << kUsage;
            std::exit(0);
        }
        else if (arg == "-i" || arg == "--input")
            settings.input = value();
        else if (arg == "-o" || arg == "--output")
            settings.output = value();
        else if (arg == "-g" || arg == "--generate")
        {
            // !(number > 0.0) rejects NaN as well as zero and negative lengths.
            if (!parseNumber(value(), number) || !(number > 0.0) || number > 3600.0)
                fail("--generate needs a length in seconds between 0 and 3600", 2);
            settings.generateSeconds = number;
        }
        else if (arg == "-r" || arg == "--rate")
        {
            if (!parseNumber(value(), number) || !(number >= 1000.0) || number > 1536000.0)
                fail("--rate needs a sample rate in hertz between 1000 and 1536000", 2);
            settings.rate = number;
        }
        else if (arg == "-b" || arg == "--block")
        {
            // The range checks run before the cast, so it only sees values that fit a long; the
            // comparison with the cast rejects fractions such as 512.5.
            if (!parseNumber(value(), number) || !(number >= 1.0) || number > 65536.0 || number != static_cast<long>(number))
                fail("--block needs a whole number of frames between 1 and 65536", 2);
            settings.block = static_cast<long>(number);
        }
        else if (arg == "-d" || arg == "--double")
            settings.doublePrecision = true;
        else if (arg == "-p" || arg == "--param")
        {
            const std::string& assignment = value();
            // The last '=' splits, so "a=b=0.5" gives the name "a=b" and the value "0.5"; an empty
            // ID is refused here, an empty VALUE later by applyParameter.
            const std::string::size_type equals = assignment.rfind('=');
            if (equals == std::string::npos || equals == 0)
                fail("--param needs ID=VALUE, got \"" + assignment + "\"", 2);
            settings.parameters.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
        }
        else if (arg == "--load-chunk")
            settings.loadChunk = value();
        else if (arg == "--save-chunk")
            settings.saveChunk = value();
        else if (arg == "--program-chunk")
            settings.programChunk = true;
        else if (arg == "-q" || arg == "--quiet")
            settings.quiet = true;
        else if (arg == "--editor")
            settings.editor = true;
        else if (arg == "--virtual-display")
            settings.virtualDisplay = true;
        else if (arg == "--screenshot")
            settings.screenshot = value();
        else if (arg == "--click")
        {
            const std::string& where = value();
            const std::string::size_type comma = where.find(',');
            double x = 0.0, y = 0.0;
            // The first comma splits, so "10,20,30" fails because "20,30" is not a whole number.
            if (comma == std::string::npos || !parseNumber(where.substr(0, comma), x) ||
                !parseNumber(where.substr(comma + 1), y) || !(x >= 0.0 && x < 8192.0 && y >= 0.0 && y < 8192.0))
                fail("--click needs X,Y in pixels, got \"" + where + "\"", 2);
            settings.clicks.emplace_back(static_cast<int>(x), static_cast<int>(y));
        }
        else if (arg == "--seconds")
        {
            // 0 is allowed: with --screenshot it means no idle calls before the picture.
            if (!parseNumber(value(), number) || !(number >= 0.0) || number > 86400.0)
                fail("--seconds needs a time in seconds between 0 and 86400", 2);
            settings.editorSeconds = number;
        }
        else if (!arg.empty() && arg[0] == '-')
            fail("unknown option " + arg + " (see --help)", 2);
        else if (settings.plugin.empty())
            settings.plugin = arg;
        else
            fail("more than one plug-in given: " + settings.plugin + " and " + arg, 2);
    }
    if (settings.plugin.empty())
        fail("no plug-in given (see --help)", 2);
    if (!settings.input.empty() && settings.generateSeconds > 0.0)
        fail("--input and --generate exclude each other", 2);
    // Without a signal nothing is rendered, so there would be no audio to write.
    if (!settings.output.empty() && settings.input.empty() && settings.generateSeconds <= 0.0)
        fail("--output needs --input or --generate", 2);
    if ((!settings.screenshot.empty() || settings.editorSeconds >= 0.0 || settings.virtualDisplay ||
         !settings.clicks.empty()) &&
        !settings.editor)
        fail("--click, --screenshot, --seconds and --virtual-display need --editor", 2);
    // A private server's window is shown on no screen, so only a time limit can end the editor.
    if (settings.virtualDisplay && settings.editorSeconds < 0.0 && settings.screenshot.empty())
        fail("--virtual-display needs --seconds or --screenshot (nobody can close its window)", 2);
    // 0.5 seconds becomes lround(0.5 * 30) = 15 idle calls in showEditor before the picture.
    if (settings.editor && settings.editorSeconds < 0.0 && !settings.screenshot.empty())
        settings.editorSeconds = 0.5;
    return settings;
}

// Most significant byte first, bytes outside printable ASCII as '?': 0x41424344 gives "ABCD".
std::string fourCharText(VstInt32 code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        // Shifting the unsigned value keeps the extraction well defined for codes with the top bit
        // set.
        const char c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xffu);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// Names of the known set bits in table order, comma separated, e.g. "editor, replacing"; other
// bits are ignored, and "none" comes back when no known bit is set.
std::string flagNames(VstInt32 flags)
{
    const std::pair<VstInt32, const char*> names[] = {
        {effFlagsHasEditor, "editor"},         {effFlagsCanReplacing, "replacing"},
        {effFlagsCanDoubleReplacing, "double"}, {effFlagsProgramChunks, "chunks"},
        {effFlagsIsSynth, "synth"},            {effFlagsNoSoundInStop, "no-tail"}};
    std::string text;
    for (const auto& name : names)
        if ((flags & name.first) != 0)
            text += text.empty() ? name.second : std::string(", ") + name.second;
    return text.empty() ? "none" : text;
}

// CPU time of all the process's threads, so work a plug-in does on its own threads during a
// process call is counted and time spent waiting is not.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::vector<char> readBinaryFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        fail("cannot read chunk file " + path);
    std::vector<char> bytes;
    try
    {
        // Reads the whole file through the stream buffer in one assignment.
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    catch (const std::exception&)
    {
        fail("cannot read chunk file " + path);  // a folder, for one
    }
    // An empty file would reach the plug-in as no chunk at all.
    if (bytes.empty())
        fail("chunk file " + path + " holds no state");
    return bytes;
}

// A failed open leaves the stream failed, so write does nothing and the single check below reports
// both cases.
void writeBinaryFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        fail("cannot write chunk file " + path);
}

// The value is checked first, so a bad value is reported even when the ID is also wrong.
void applyParameter(HostedPlugin& plugin, const std::string& id, const std::string& valueText)
{
    double value = 0.0;
    if (!parseNumber(valueText, value) || !(value >= 0.0 && value <= 1.0))
        fail("parameter value for " + id + " must be a number from 0 to 1, got \"" + valueText + "\"", 2);
    VstInt32 index = -1;
    double number = 0.0;
    // A whole number is an index (NaN is not one; infinities and huge numbers are out of range).
    if (parseNumber(id, number) && std::floor(number) == number)
    {
        // Indexes run from 0 to numParams() - 1: with 3 parameters "3" fails. An ID such as "1.5"
        // is not whole and is looked up as a name.
        if (number < 0 || number >= plugin.numParams())
            fail("parameter index " + id + " is out of range (the plug-in has " +
                 std::to_string(plugin.numParams()) + " parameters)");
        index = static_cast<VstInt32>(number);
    }
    else
    {
        index = plugin.findParameter(id);
        if (index < 0)
            fail("the plug-in has no parameter named \"" + id + "\"");
    }
    // VST parameters are normalised floats, hence the narrowing of the checked 0..1 value.
    plugin.setParameter(index, static_cast<float>(value));
}

void printIdentity(HostedPlugin& plugin, const Settings& settings)
{
    std::printf("Plug-in:     %s\n", settings.plugin.c_str());
    std::printf("Effect:      %s\n", plugin.effectName().c_str());
    std::printf("Vendor:      %s\n", plugin.vendorString().c_str());
    std::printf("Product:     %s (vendor version %d)\n", plugin.productString().c_str(), plugin.vendorVersion());
    // The unique ID is shown both as four characters and as hexadecimal, since the characters may
    // be '?'.
    std::printf("Unique ID:   '%s' (0x%08x)\n", fourCharText(plugin.uniqueId()).c_str(),
                static_cast<unsigned>(plugin.uniqueId()));
    std::printf("VST version: %d, category %d\n", plugin.vstVersion(), plugin.category());
    std::printf("I/O:         %d in, %d out; flags 0x%x (%s)\n", plugin.numInputs(), plugin.numOutputs(),
                static_cast<unsigned>(plugin.flags()), flagNames(plugin.flags()).c_str());
    std::printf("Programs:    %d (current %d, \"%s\")\n", plugin.numPrograms(), plugin.currentProgram(),
                plugin.programName().c_str());
}

// Each row: index, name, normalised value to four decimals, display text, and the label after a
// space only when it is not empty.
void printParameters(HostedPlugin& plugin)
{
    std::printf("Parameters:  %d\n", plugin.numParams());
    for (VstInt32 index = 0; index < plugin.numParams(); ++index)
    {
        const std::string label = plugin.parameterLabel(index);
        std::printf("  %3d  %-24s %8.4f  %s%s%s\n", index, plugin.parameterName(index).c_str(),
                    static_cast<double>(plugin.getParameter(index)), plugin.parameterDisplay(index).c_str(),
                    label.empty() ? "" : " ", label.c_str());
    }
}

// Runs the whole signal through the plug-in in blocks; returns the CPU seconds spent
// inside the plug-in's process calls.
template <typename Sample>
double render(HostedPlugin& plugin, const AudioData& input, AudioData& output, VstInt32 block)
{
    const size_t frames = input.frames();
    const VstInt32 numInputs = plugin.numInputs();
    const VstInt32 numOutputs = plugin.numOutputs();
    // Buffers are sized to one block once and reused; a shorter last block uses only its first n
    // samples.
    std::vector<std::vector<Sample>> in(static_cast<size_t>(numInputs), std::vector<Sample>(static_cast<size_t>(block)));
    std::vector<std::vector<Sample>> out(static_cast<size_t>(numOutputs), std::vector<Sample>(static_cast<size_t>(block)));
    std::vector<Sample*> inPointers;
    std::vector<Sample*> outPointers;
    for (auto& channel : in)
        inPointers.push_back(channel.data());
    for (auto& channel : out)
        outPointers.push_back(channel.data());
    output.sampleRate = input.sampleRate;
    // One output channel per plug-in output, whatever the file's channel count, each zero-filled
    // to the full length.
    output.channels.assign(static_cast<size_t>(numOutputs), std::vector<double>(frames));

    double cpuSeconds = 0.0;
    // For 1000 frames and block 512 the calls take 512 frames, then 488.
    for (size_t done = 0; done < frames; done += static_cast<size_t>(block))
    {
        const VstInt32 n = static_cast<VstInt32>(std::min<size_t>(static_cast<size_t>(block), frames - done));
        // A mono file feeds every plug-in input; otherwise input k takes file channel k
        // (repeating the file's channels when the plug-in has more inputs).
        for (VstInt32 channel = 0; channel < numInputs; ++channel)
        {
            // With a stereo file and four inputs, inputs take file channels 0, 1, 0, 1. The modulo
            // relies on at least one file channel, which run checks before rendering whenever the
            // plug-in has inputs.
            const std::vector<double>& source = input.channels[static_cast<size_t>(channel) % input.channels.size()];
            for (VstInt32 i = 0; i < n; ++i)
                in[static_cast<size_t>(channel)][static_cast<size_t>(i)] = static_cast<Sample>(source[done + static_cast<size_t>(i)]);
        }
        // Only the process call is timed; copying samples in and out is left out of the figure.
        const double start = processCpuSeconds();
        plugin.process(inPointers.data(), outPointers.data(), n);
        cpuSeconds += processCpuSeconds() - start;
        for (VstInt32 channel = 0; channel < numOutputs; ++channel)
            for (VstInt32 i = 0; i < n; ++i)
                output.channels[static_cast<size_t>(channel)][done + static_cast<size_t>(i)] =
                    static_cast<double>(out[static_cast<size_t>(channel)][static_cast<size_t>(i)]);
    }
    return cpuSeconds;
}

// Opens the editor in a window, idles it for the time asked, saves the screenshot and
// closes it again. Where a picture is taken the idle calls are counted (kEditorIdleRate for
// each second asked), so that it shows what the editor drew in as many of them on any machine.
void showEditor(HostedPlugin& plugin, const Settings& settings)
{
    // An editor brings in font and drawing libraries that keep threads and caches to the
    // end of the process: the module stays mapped after the plug-in is closed.
    dlopen(settings.plugin.c_str(), RTLD_NOW | RTLD_NODELETE);
    std::string error;
    // Declared before the editor so it is destroyed after it: the window closes while its server
    // still runs, then stop ends Xvfb and restores $DISPLAY.
    VirtualDisplay display;
    // start sets $DISPLAY to the new server, which must happen before EditorHost::open for the
    // window to appear there.
    if (settings.virtualDisplay && !display.start(error))
        fail(error);
    std::unique_ptr<EditorHost> editor = EditorHost::open(plugin, error);
    if (!editor)
        fail(error);
    if (!settings.quiet)
        std::printf("Editor:      %dx%d\n", editor->width(), editor->height());
    // Standard output may be buffered when piped; flushing shows the editor line before a run that
    // may last long.
    std::fflush(stdout);
    for (const auto& where : settings.clicks)
    {
        editor->click(where.first, where.second);
        // Two idle calls after each click let the editor react before the next click or the
        // screenshot.
        editor->runIdles(2, kEditorIdleRate);
    }
    // Without a picture the run is timed (until the window closes when no time was given); with
    // one the idle calls are counted, e.g. 2 seconds gives lround(60) = 60 calls however long they
    // take.
    if (settings.screenshot.empty())
        editor->run(settings.editorSeconds, kEditorIdleRate);
    else
        editor->runIdles(static_cast<int>(std::lround(settings.editorSeconds * kEditorIdleRate)), kEditorIdleRate);
    // Taken after the idle calls and while the window is still open; the editor closes when it
    // leaves scope.
    if (!settings.screenshot.empty() && !editor->screenshot(settings.screenshot, error))
        fail(error);
}

int run(const Settings& settings)
{
    AudioData input;
    std::string error;
    // Rendering happens with either signal source; otherwise the plug-in is only loaded, described
    // and possibly shown in an editor.
    const bool rendering = !settings.input.empty() || settings.generateSeconds > 0.0;
    if (!settings.input.empty() && !readAudioFile(settings.input, input, error))
        fail(error);
    if (settings.generateSeconds > 0.0)
        input = makeDemoSignal(settings.generateSeconds, settings.rate);
    // When rendering, the plug-in runs at the signal's rate, e.g. a 48000 Hz file regardless of
    // --rate.
    const double rate = rendering ? input.sampleRate : settings.rate;
    const VstInt32 block = static_cast<VstInt32>(settings.block);

    HostedPlugin::Options options;
    options.sampleRate = rate;
    options.blockSize = block;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(settings.plugin, options, error);
    if (!plugin)
        fail(error);
    if (!plugin->hasFlag(effFlagsCanReplacing))
        fail("the plug-in cannot process in replacing mode, which VST 2.4 hosts require");
    if (settings.doublePrecision && !plugin->hasFlag(effFlagsCanDoubleReplacing))
        fail("the plug-in cannot process in double precision");
    // A signal without channels cannot feed any input; render's channel modulo needs at least one.
    if (rendering && input.channels.empty() && plugin->numInputs() > 0)
        fail("the input has no channels");

    // The plug-in is opened and given its rate and block size before any state is restored, then
    // the chunk is loaded before the parameters so --param values override the chunk's.
    plugin->open();
    plugin->setSampleRate(static_cast<float>(rate));
    plugin->setBlockSize(block);
    if (settings.doublePrecision && !plugin->setDoublePrecision(true))
        fail("the plug-in refused double precision");
    if (!settings.loadChunk.empty())
    {
        if (!plugin->hasFlag(effFlagsProgramChunks))
            fail("the plug-in keeps no chunks, so --load-chunk cannot be applied");
        plugin->setChunk(readBinaryFile(settings.loadChunk), settings.programChunk);
    }
    for (const auto& parameter : settings.parameters)
        applyParameter(*plugin, parameter.first, parameter.second);

    // Printed after the chunk and parameters, so the program name shown is the one they left.
    if (!settings.quiet)
        printIdentity(*plugin, settings);

    AudioData output;
    double cpuSeconds = 0.0;
    if (rendering)
    {
        // Processing is bracketed by resume and suspend, with the precision chosen at compile time
        // by the render instantiation.
        plugin->resume();
        cpuSeconds = settings.doublePrecision ? render<double>(*plugin, input, output, block)
                                              : render<float>(*plugin, input, output, block);
        plugin->suspend();
    }
    if (!settings.quiet)
    {
        // Printed after rendering, so values show any changes the plug-in made while processing.
        printParameters(*plugin);
        std::printf("Latency:     %d samples\n", plugin->initialDelay());
    }
    // Saved after rendering, so the chunk holds the state the plug-in reached then.
    if (!settings.saveChunk.empty())
    {
        if (!plugin->hasFlag(effFlagsProgramChunks))
            fail("the plug-in keeps no chunks, so --save-chunk has nothing to save");
        const std::vector<char> chunk = plugin->getChunk(settings.programChunk);
        if (chunk.empty())
            fail("the plug-in returned an empty chunk");
        writeBinaryFile(settings.saveChunk, chunk);
    }
    // The editor opens after rendering, as the usage text says, and before the summary lines
    // below.
    if (settings.editor)
        showEditor(*plugin, settings);
    if (rendering)
    {
        const double audioSeconds = static_cast<double>(input.frames()) / input.sampleRate;
        if (!settings.quiet)
            std::printf("Rendered:    %.3f s at %.0f Hz, %zu frames, block %d, %s precision\n", audioSeconds,
                        input.sampleRate, input.frames(), block, settings.doublePrecision ? "double" : "single");
        // 0.5 CPU seconds for 10 s of audio gives 0.05, printed as 20.0x faster than real time;
        // empty audio gives 0 and no speed figure.
        const double factor = audioSeconds > 0.0 ? cpuSeconds / audioSeconds : 0.0;
        std::printf("Real-time factor: %.5f (%.3f CPU seconds for %.3f s of audio", factor, cpuSeconds, audioSeconds);
        if (factor > 0.0)
            std::printf(", %.1fx faster than real time", 1.0 / factor);
        std::printf(")\n");
        // The WAV file is written only after the editor has closed and the summary is printed.
        if (!settings.output.empty() && !writeWavFile(settings.output, output, error))
            fail(error);
    }
    // Reached only on success; a failure leaves through fail before close is called.
    plugin->close();
    return 0;
}
}

int main(int argc, char** argv)
{
    try
    {
        return run(parseArguments(argc, argv));
    }
    catch (const Failure& failure)
    {
        // Flushing first keeps every line already printed on stdout ahead of the error line on a
        // shared terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "vsthost: %s\n", failure.message.c_str());
        return failure.exitCode;
    }
    catch (const std::exception& exception)
    {
        // Other exceptions (e.g. from the standard library) are reported in the same one-line form
        // with exit code 1.
        std::fflush(stdout);
        std::fprintf(stderr, "vsthost: %s\n", exception.what());
        return 1;
    }
}
