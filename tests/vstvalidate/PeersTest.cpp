// The validator is fair: on third-party plug-ins that hosts load every day (Debian's ZamTube and
// LSP builds) it passes every test where they behave soundly, and fails only where they have a
// real fault, for that fault:
//   ZamTube: one NaN sample leaves it silent (its tube stage keeps the NaN; no recovery); a single
//     sample of 1e30 gives output that is not finite, and of -1e6 a lasting change.
//   All four take the values set and re-sent as they should (the limiter's output varies from
//   instance to instance; the comparisons allow for that).
//   LSP's three: a truncated chunk is read past its end. Chunks are handed over in memory that
//     ends at an unreadable page, so the read crashes every time (in a host, whenever the bytes
//     after the chunk are not mapped).
//   LSP Parametric Equalizer x16 Stereo (the equaliser peer): also, a damaged chunk is taken
//     without checking its values, and getParameter then answers numbers like 1e29 (not 0..1);
//     the crash on a truncated chunk now ends the chunks test first.
//   LSP Limiter Stereo (latency, an oversampling choice): an infinite sample rate is used, and
//     one sample of 1e30 leaves its gain reduction at about -284 dB for good; from 1e7 on, a single
//     sample holds its gain down for more than half a second (its release must decay from the
//     spike). On some runs its processing with automation never ends while another thread sets
//     parameters (a hang of its own, seen once in several runs): its threads test may pass or
//     fail, and the peers run with a short time limit per test so that such a hang costs two
//     minutes, not ten.
//   LSP Graphic Equalizer x16 Stereo: at 384 kHz and above its filters are unstable (outputs of
//     1e4 to 1e11 within a fraction of a second at default settings), the fault the pedals had
//     from 480 kHz with 8x. Its input is not bounded: a single huge sample rings in its lowest
//     bands for more than half a second, or for good.
// Where a huge sample's fault starts, and the peaks of the unstable filters, depend on the code
// LSP's DSP library picks for the CPU by its maker and features, so the verdicts are judged by the
// fault's kind, not by the value it starts at. Seen on Intel CPUs with AVX2 (qemu-x86_64's Haswell
// model; a Xeon with AVX-512): the equaliser rings from 1e8 on and never comes back from 1e30. On
// AMD's (qemu's EPYC model; an EPYC with AVX-512) and on older CPUs (qemu's Nehalem model): it
// rings from 1e24 on and is back 0.65 s after 1e30. The limiter's and ZamTube's verdicts are the
// same on all of them.
// Their editors pass the editor test (on a private X server), and so do LSP's editors of other
// kinds, in the editor test alone: one whose size follows its parameters and one whose picture
// moves by itself. How fast a peer's editor draws on a loaded machine is not what it is judged on
// here: a failed editor test is run again, three tries in all (a real fault, a blank editor or a
// blank second opening, fails every try).
// A plug-in that is not installed is skipped.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <regex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Expected
{
    const char* test;
    const char* because;    // what the FAIL line says, as a regular expression (ECMAScript) it contains
    bool sometimes = false; // a fault that shows on some runs only: a PASS is taken too
};

// A single huge sample that rings past the longest recovery or never comes back, from whichever
// value it starts at: where a peer's fault starts and how long it rings depend on the code its
// DSP library picks for the CPU.
const char* const kHugeSampleRings =
    "after one sample of -?1e\\+?[0-9]+: the output (returns to a fresh instance's only after|never returns to a "
    "fresh instance's)";
// A truncated chunk read past its end.
const char* const kTruncatedChunkCrash = "crashed \\(Segmentation fault\\) while handing a truncated chunk of";

struct Peer
{
    const char* name;
    const char* path;
    std::vector<Expected> failures;
};

std::map<std::string, std::pair<std::string, std::string>> verdicts(const std::string& path, std::string& output,
                                                                    const std::string& options = "")
{
    // Editors are shown on a private X server, never on the desktop of whoever runs the tests.
    const std::string command =
        "env -u DISPLAY " + std::string(VSTVALIDATE_EXE) + " " + path + " --strictness 5 --timeout 120 " + options +
        " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::map<std::string, std::pair<std::string, std::string>> tests;
    if (pipe == nullptr)
        return tests;
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string verdict, name, rest;
        words >> verdict >> name;
        std::getline(words, rest);
        if (verdict == "PASS" || verdict == "FAIL" || verdict == "SKIP")
            tests[name] = {verdict, rest};
    }
    return tests;
}

// The editor test's verdict after up to three tries (the outputs of all of them added to output).
std::pair<std::string, std::string> editorVerdict(const std::string& path, std::string& output)
{
    constexpr int kTries = 3;
    std::pair<std::string, std::string> verdict("none", "");
    for (int attempt = 0; attempt < kTries && (attempt == 0 || verdict.first == "FAIL"); ++attempt)
    {
        std::string run;
        const auto tests = verdicts(path, run, "--only editor");
        output += run;
        const auto found = tests.find("editor");
        if (found != tests.end())
            verdict = found->second;
    }
    return verdict;
}

class ThirdParty : public ::testing::TestWithParam<Peer>
{
};

const Peer kPeers[] = {
    {"ZamTube", "/usr/lib/vst/ZamTube-vst.so", {{"bad-input", "after a NaN sample: the next block is silent"}}},
    {"LspParametricEqualizer",
     "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so",
     {{"chunks", kTruncatedChunkCrash}}},
    {"LspLimiter",
     "/usr/lib/vst/lsp-plugins/limiter-stereo.so",
     {{"lifecycle", "the sample rate inf after 44100 Hz is used"},
      {"bad-input", kHugeSampleRings},
      {"threads", "did not finish within", true},
      {"chunks", kTruncatedChunkCrash}}},
    {"LspGraphicEqualizer",
     "/usr/lib/vst/lsp-plugins/graph-equalizer-x16-stereo.so",
     {{"lifecycle", "e\\+05 Hz with default settings: output peak \\S+ beyond the bound"},
      {"bad-input", kHugeSampleRings},
      {"chunks", kTruncatedChunkCrash}}},
};

void PrintTo(const Peer& peer, std::ostream* os)
{
    *os << peer.name;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Peers, ThirdParty, ::testing::ValuesIn(kPeers),
                         [](const ::testing::TestParamInfo<Peer>& info) { return std::string(info.param.name); });

TEST_P(ThirdParty, PassesWhereSoundAndFailsOnlyForItsRealFaults)
{
    const Peer& peer = GetParam();
    if (access(peer.path, R_OK) != 0)
        GTEST_SKIP() << peer.path << " is not installed";
    std::string output;
    auto tests = verdicts(peer.path, output);
    ASSERT_EQ(tests.size(), 12u) << output;
    if (tests.at("editor").first == "FAIL")
        tests["editor"] = editorVerdict(peer.path, output);
    for (const auto& test : tests)
    {
        const std::string& name = test.first;
        const std::string& verdict = test.second.first;
        const Expected* expected = nullptr;
        for (const Expected& failure : peer.failures)
            if (name == failure.test)
                expected = &failure;
        if (expected != nullptr && expected->sometimes && verdict == "PASS")
            continue;
        if (expected != nullptr)
        {
            EXPECT_EQ(verdict, "FAIL") << name << "\n" << output;
            EXPECT_TRUE(std::regex_search(test.second.second, std::regex(expected->because)))
                << expected->because << "\n" << test.second.second;
        }
        else if (name == "editor" && verdict == "SKIP" && std::getenv("CI") == nullptr)
            EXPECT_NE(test.second.second.find("not run: "), std::string::npos) << "no X server: " << output;
        else
            EXPECT_EQ(verdict, "PASS") << name << "\n" << output;
    }
}

TEST(ThirdPartyEditors, PassTheEditorTest)
{
    const char* const editors[] = {
        "/usr/lib/vst/lsp-plugins/impulse-responses-mono.so", // its size follows its parameters
        "/usr/lib/vst/lsp-plugins/surge-filter-mono.so",      // its graphs move by themselves
    };
    // The runs mostly wait for the editors' idle calls: they run at once.
    std::vector<std::future<std::pair<std::string, std::string>>> runs;
    for (const char* path : editors)
        runs.push_back(std::async(std::launch::async, [path] {
            std::string output;
            if (access(path, R_OK) != 0)
                return std::make_pair(std::string("not installed"), output);
            return std::make_pair(editorVerdict(path, output).first, output);
        }));
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        const auto run = runs[i].get();
        if (run.first == "not installed")
            continue;
        if (run.first == "SKIP" && std::getenv("CI") == nullptr)
            continue; // no X server here
        EXPECT_EQ(run.first, "PASS") << editors[i] << "\n" << run.second;
    }
}
