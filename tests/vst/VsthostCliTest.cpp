// The vsthost tool as a user runs it: what it prints, what it writes, and one clear line
// on stderr with a non-zero exit for every kind of bad input. Also renders through
// third-party plug-ins from Debian when they are installed.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vst/TestGainEffect.h"
#include "tools/vsthost/AudioFile.h"

// The inherited environment is copied from here after any extra entries, so those extra entries
// come first in the child's environment.
extern char** environ;

namespace
{
// The tool and plug-in paths come from build definitions; kVsthost is both the file that is
// spawned and the child's argv[0].
const char* const kVsthost = VSTHOST_EXE;
const char* const kTestGainPath = TEST_GAIN_PLUGIN;
const char* const kNullEffectPath = NULL_EFFECT_PLUGIN;

// exitCode stays -1 only when posix_spawn itself fails; a child killed by a signal reports 128
// plus the signal number.
struct Outcome
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, so a missing output file compares as empty
// text.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The process id in the name keeps test processes that run at once from sharing scratch files; the
// same name within one process is reused by each call.
std::string scratchPath(const std::string& name)
{
    return ::testing::TempDir() + "vsthost_cli_" + std::to_string(getpid()) + "_" + name;
}

// Runs vsthost with the arguments; extra environment entries come first.
Outcome runVsthost(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {})
{
    // stdout and stderr go to files rather than pipes, so a child that writes a lot never blocks
    // on a full pipe; with fixed names, two calls must not overlap.
    const std::string outPath = scratchPath("stdout.txt");
    const std::string errPath = scratchPath("stderr.txt");
    std::vector<std::string> argvStrings = {kVsthost};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    // These pointers point into argvStrings, which must not grow after this loop, or they would
    // dangle.
    std::vector<char*> argv;
    for (std::string& argument : argvStrings)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    std::vector<std::string> environmentStrings = extraEnvironment;
    // Extra entries first, then the whole inherited environment, so the child still finds
    // everything the test process had.
    for (char** entry = environ; *entry != nullptr; ++entry)
        environmentStrings.emplace_back(*entry);
    std::vector<char*> environment;
    for (std::string& entry : environmentStrings)
        environment.push_back(&entry[0]);
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is /dev/null, so the tool can never wait on a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    Outcome outcome;
    // If spawning fails, the output files may never be created, so out and err read back empty and
    // exitCode stays -1.
    if (posix_spawn(&child, kVsthost, &actions, nullptr, argv.data(), environment.data()) == 0)
    {
        int status = 0;
        waitpid(child, &status, 0);
        // For example, a crash by SIGSEGV (11) gives 139, which still fails every exit-code check
        // that expects 0.
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    // Removing both files means the next run cannot read stale text from this one.
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return outcome;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// With only a plug-in path, the tool prints the identity and the parameter table and renders
// nothing.
TEST(VsthostCli, PrintsIdentityAndParameters)
{
    const Outcome run = runVsthost({kTestGainPath});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* line : {"Effect:      Test Gain\n", "Vendor:      AnalogueSuite Tests\n",
                             "Unique ID:   'TsGn' (0x5473476e)\n", "VST version: 2400, category 1\n",
                             "I/O:         2 in, 2 out;", "Programs:    1 (current 0, \"Default\")\n",
                             "Parameters:  2\n", "Latency:     0 samples\n"})
        EXPECT_TRUE(contains(run.out, line)) << line << " missing in:\n" << run.out;
    // Each parameter row is checked with its exact columns: index, name, raw value and shown
    // value.
    EXPECT_TRUE(contains(run.out, "    0  Gain                       0.5000  0.0 dB\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "    1  Delay                      0.0000  0 smp\n")) << run.out;
    EXPECT_FALSE(contains(run.out, "Real-time factor")) << "nothing rendered";
}

// gain=0.25 is given by name in a different case, and 1=0.125 by index; the test expects the tool
// to report 8 samples of latency and -6.0 dB for these values.
TEST(VsthostCli, RendersTheGeneratedSignalWithParametersByNameAndIndex)
{
    const std::string output = scratchPath("generated.wav");
    const Outcome run = runVsthost({kTestGainPath, "--generate", "1", "--output", output, "-p", "gain=0.25", "-p",
                                    "1=0.125"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Real-time factor: ")) << run.out;
    EXPECT_TRUE(contains(run.out, "Latency:     8 samples\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "-6.0 dB")) << run.out;

    AudioData rendered;
    std::string error;
    ASSERT_TRUE(readAudioFile(output, rendered, error)) << error;
    const AudioData demo = makeDemoSignal(1.0, 44100.0);
    ASSERT_EQ(rendered.channels.size(), 2u);
    ASSERT_EQ(rendered.frames(), demo.frames());
    EXPECT_EQ(rendered.sampleRate, 44100.0);
    // Each rendered frame i should equal 0.5 times the generated frame i-8; the first 8 frames are
    // skipped because they precede the delayed signal.
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 8; i < demo.frames(); ++i)
            ASSERT_NEAR(rendered.channels[channel][i], 0.5 * demo.channels[channel][i - 8], 1e-6) << i;
    std::remove(output.c_str());
}

// A mono sine of 4800 frames at 48 kHz, processed in double precision in blocks of 100 (48
// blocks), should come out unchanged at the default settings.
TEST(VsthostCli, ProcessesAFileInDoublePrecision)
{
    AudioData input;
    input.sampleRate = 48000.0;
    input.channels.assign(1, std::vector<double>(4800));
    for (size_t i = 0; i < 4800; ++i)
        input.channels[0][i] = 0.5 * std::sin(0.01 * static_cast<double>(i));
    const std::string inPath = scratchPath("mono.wav");
    const std::string outPath = scratchPath("mono-out.wav");
    std::string error;
    ASSERT_TRUE(writeWavFile(inPath, input, error)) << error;
    const Outcome run = runVsthost({kTestGainPath, "-i", inPath, "-o", outPath, "--double", "-b", "100", "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // rfind at position 0 checks that stdout starts with the factor, so -q printed no table before
    // it.
    EXPECT_EQ(run.out.rfind("Real-time factor: ", 0), 0u) << "quiet prints only the factor: " << run.out;

    AudioData output;
    ASSERT_TRUE(readAudioFile(outPath, output, error)) << error;
    EXPECT_EQ(output.sampleRate, 48000.0);
    ASSERT_EQ(output.channels.size(), 2u) << "a mono file feeds both inputs";
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < 4800; ++i)
            ASSERT_NEAR(output.channels[channel][i], input.channels[0][i], 1e-7);
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
}

// The same save and load round trip is run twice: first as a bank chunk, then with --program-chunk
// as a program chunk.
TEST(VsthostCli, SavesAndRestoresChunks)
{
    for (bool program : {false, true})
    {
        const std::string chunk = scratchPath(program ? "program.chunk" : "bank.chunk");
        std::vector<std::string> save = {kTestGainPath, "-p", "Gain=0.75", "--save-chunk", chunk};
        std::vector<std::string> load = {kTestGainPath, "--load-chunk", chunk};
        if (program)
        {
            save.push_back("--program-chunk");
            load.push_back("--program-chunk");
        }
        const Outcome saved = runVsthost(save);
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        // The chunk file must begin with the plug-in's text header and the saved gain 0.75.
        EXPECT_EQ(readFile(chunk).rfind(program ? "TestGain program 0.75 " : "TestGain bank 0.75 ", 0), 0u);
        const Outcome loaded = runVsthost(load);
        ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
        // A fresh process that loads the chunk shows the saved 0.75 (3.5 dB), so the value really
        // came from the file.
        EXPECT_TRUE(contains(loaded.out, "    0  Gain                       0.7500  3.5 dB\n")) << loaded.out;
        std::remove(chunk.c_str());
    }
}

TEST(VsthostCli, BadInputGivesOneLineAndNonZeroExit)
{
    Dl_info libc{};
    // dladdr names the shared object that holds dlopen: a real library that loads but has no VST
    // entry point.
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&dlopen), &libc), 0);
    const std::string notAudio = scratchPath("not-audio.wav");
    std::ofstream(notAudio) << "this is not a WAV file\n";
    const std::string emptyChunk = scratchPath("empty.chunk");
    // The temporary stream creates the file, or truncates it to zero bytes, and closes it at once.
    std::ofstream{emptyChunk};
    struct Case
    {
        std::vector<std::string> arguments;
        const char* reason;
    };
    // Each case pairs arguments with a substring the error line must contain. 1e300 and -inf parse
    // as numbers and are out of range, while nan is expected to be looked up as a parameter name.
    const std::vector<Case> cases = {
        {{"/nonexistent/plugin.so"}, "cannot load /nonexistent/plugin.so"},
        {{libc.dli_fname}, "no VST entry point"},
        {{kNullEffectPath}, "returned no effect"},
        {{kTestGainPath, "-i", notAudio}, "cannot read audio file"},
        {{kTestGainPath, "-i", "/nonexistent/in.wav"}, "cannot read audio file"},
        {{kTestGainPath, "-p", "Volume=0.5"}, "no parameter named \"Volume\""},
        {{kTestGainPath, "-p", "7=0.5"}, "parameter index 7 is out of range"},
        {{kTestGainPath, "-p", "1e300=0.5"}, "parameter index 1e300 is out of range"},
        {{kTestGainPath, "-p", "-inf=0.5"}, "parameter index -inf is out of range"},
        {{kTestGainPath, "-p", "nan=0.5"}, "no parameter named \"nan\""},
        {{kTestGainPath, "-p", "Gain=1.5"}, "must be a number from 0 to 1"},
        {{kTestGainPath, "-p", "Gain"}, "--param needs ID=VALUE"},
        {{kTestGainPath, "--load-chunk", "/nonexistent/state.chunk"}, "cannot read chunk file"},
        {{kTestGainPath, "--load-chunk", emptyChunk}, "holds no state"},
        {{kTestGainPath, "--load-chunk", "/"}, "cannot read chunk file"},
        {{kTestGainPath, "--generate", "-1"}, "--generate needs"},
        {{kTestGainPath, "--bogus"}, "unknown option --bogus"},
        {{kTestGainPath, "-o", "x.wav"}, "--output needs --input or --generate"},
        {{}, "no plug-in given"},
    };
    // For every case, the run must exit non-zero and print one line on stderr that starts with
    // "vsthost: " and names the reason.
    for (const Case& c : cases)
    {
        const Outcome run = runVsthost(c.arguments);
        // The last argument is usually the offending one, so it labels any failure message.
        const std::string context = c.arguments.empty() ? "(no arguments)" : c.arguments.back();
        EXPECT_NE(run.exitCode, 0) << context;
        EXPECT_EQ(run.err.rfind("vsthost: ", 0), 0u) << context << ": " << run.err;
        EXPECT_TRUE(contains(run.err, c.reason)) << context << ": " << run.err;
        // Exactly one newline means one complete line, with no extra diagnostics or partial
        // output.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << context << ": " << run.err;
    }
    std::remove(notAudio.c_str());
    std::remove(emptyChunk.c_str());
}

// Debian's third-party VST 2.4 plug-ins: LSP (exports VSTPluginMain) and a DPF-based
// one (exports only main). Skipped where they are not installed.
TEST(VsthostCli, RendersThroughThirdPartyPlugins)
{
    // These are fixed install paths; any that are missing are passed over.
    const char* const candidates[] = {"/usr/lib/vst/lsp-plugins/compressor-stereo.so", "/usr/lib/vst/ZamEQ2-vst.so"};
    int found = 0;
    for (const char* path : candidates)
    {
        struct stat info{};
        if (stat(path, &info) != 0)
            continue;
        ++found;
        const std::string output = scratchPath("third-party.wav");
        // Their own leaks are not ours to report.
        const Outcome run = runVsthost({path, "--generate", "2", "--output", output}, {"ASAN_OPTIONS=detect_leaks=0"});
        ASSERT_EQ(run.exitCode, 0) << path << ": " << run.err;
        EXPECT_TRUE(contains(run.out, "Real-time factor: ")) << run.out;
        AudioData rendered;
        std::string error;
        ASSERT_TRUE(readAudioFile(output, rendered, error)) << error;
        ASSERT_FALSE(rendered.channels.empty());
        // Two seconds of the generated signal should give a summed square above 1; a lower total
        // means the plug-in rendered near-silence, and any non-finite sample fails at once.
        double energy = 0.0;
        for (const auto& channel : rendered.channels)
            for (double sample : channel)
            {
                ASSERT_TRUE(std::isfinite(sample)) << path;
                energy += sample * sample;
            }
        EXPECT_GT(energy, 1.0) << path << " rendered silence";
        std::remove(output.c_str());
    }
    // The test is skipped only when none of the candidates is installed; with one present, it must
    // pass.
    if (found == 0)
        GTEST_SKIP() << "no third-party VST 2.4 plug-ins installed (lsp-plugins-vst, zam-plugins)";
}
}
