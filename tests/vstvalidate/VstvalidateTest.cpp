// The validator run as a user runs it, on test plug-ins: the sound one passes every test; each
// broken one (the sound one with one fault built in) fails the test for the rule it breaks, saying
// what failed; the same with an editor, whose broken versions fail the editor test for their fault
// alone; and the command line behaves (usage errors, a module that does not load, test selection).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Report
{
    int exitCode = -1;
    std::string output;
    // Verdict ("PASS", "FAIL", "SKIP") and the rest of the line, by test name.
    std::map<std::string, std::pair<std::string, std::string>> tests;
};

// Runs the validator with the given arguments, and changes to its environment when given (as
// env takes them: -u NAME, NAME=value).
Report validate(const std::string& arguments, const std::string& environment = "")
{
    Report run;
    // Editors are shown on a private X server, never on the desktop of whoever runs the tests.
    const std::string command =
        "env -u DISPLAY " + environment + " " + std::string(VSTVALIDATE_EXE) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.output += buffer;
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string verdict, name;
        words >> verdict >> name;
        if (verdict == "PASS" || verdict == "FAIL" || verdict == "SKIP")
        {
            std::string rest;
            std::getline(words, rest);
            run.tests[name] = {verdict, rest};
        }
    }
    return run;
}

// Runs the validator once for each of `arguments`, as many runs at once as the machine has cores
// (each run is a process of its own); the reports in the order of the arguments.
std::vector<Report> validateEach(const std::vector<std::string>& arguments)
{
    std::vector<Report> reports(arguments.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    for (std::size_t k = 0; k < std::min(cores, arguments.size()); ++k)
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < arguments.size(); i = next++)
                reports[i] = validate(arguments[i]);
        });
    for (std::thread& worker : workers)
        worker.join();
    return reports;
}

const std::vector<std::string> kTests = {"identity", "lifecycle", "blocks", "state",  "parameters", "resend",
                                         "bad-input", "threads", "allocation", "chunks", "editor", "speed"};

// A plug-in and what the validator must say of it: the one test that fails (none for the sound
// plug-in) and words its line must hold. (The crash is a segmentation fault, or in a sanitizer
// build the sanitizer's report and exit; either way the test names where it happened.)
struct Case
{
    const char* name;
    const char* path;
    const char* failing;
    const char* because;
};
} // namespace

TEST(Vstvalidate, EachBrokenPluginFailsForItsReasonAlone)
{
    const Case cases[] = {
        {"sound", SOUND_PLUGIN, "", ""},
        // Sound too: after the threads and back at its defaults, its gain settles up to 1 % of
        // its value away from a fresh instance's, only because it came from elsewhere.
        {"sound, its gain gliding to within 0.01 of its value", GLIDE_STOPS_SHORT_PLUGIN, "", ""},
        {"text overrun", TEXT_OVERRUN_PLUGIN, "identity", "parameter display of index 0 wrote 78 bytes, past the 64"},
        {"allocation in process", ALLOCATES_PLUGIN, "allocation", "allocations on the processing thread"},
        {"allocation in setParameter", ALLOCATES_IN_SETTER_PLUGIN, "allocation",
         "in setParameter on the processing thread"},
        // Its thread-local storage is allocated at a thread's first call: a host's processing
        // thread is not the one that built the effect.
        {"thread-local storage first used in setParameter", THREAD_STORAGE_PLUGIN, "allocation",
         "1 in setParameter on the processing thread"},
        {"NaN output", NAN_OUTPUT_PLUGIN, "bad-input", "output not finite"},
        {"state lost", LOSES_STATE_PLUGIN, "state", "parameter 1 (Tone) is"},
        {"index crash", INDEX_CRASH_PLUGIN, "identity", "while asking for out-of-range indices"},
        {"setParameter waits on the chunk's lock", SETTER_WAITS_ON_CHUNK_PLUGIN, "threads",
         "and the chunk thread (in effGetChunk and effSetChunk): in setParameter "},
        {"lasting change", LASTING_CHANGE_PLUGIN, "bad-input",
         "after one sample of 1e3: the output never returns to a fresh instance's"},
        {"unstable at high rates", UNSTABLE_HIGH_RATE_PLUGIN, "lifecycle", "7.056e+05 Hz with Oversampling 2x: output"},
        {"chunk corrupts", CHUNK_CORRUPTS_PLUGIN, "chunks", "was refused but changed parameter 0"},
        {"long blocks cut short", LONG_BLOCKS_PLUGIN, "blocks", "(512 announced): output left unwritten"},
        {"truncated chunk read past its end", CHUNK_OVERREAD_PLUGIN, "chunks", "while handing a truncated chunk of"},
        {"editor closed before it was opened", EDITOR_CLOSE_PLUGIN, "editor",
         "while closing an editor that was never opened"},
        {"float path overflowing its conversion", FLOAT_OVERFLOW_PLUGIN, "bad-input",
         "after one sample of 1e+38: output not finite"},
        // The first spike it is slow after: 1e80 (0.55 s) where every decade is tried, else 1e105.
        {"level detector slow to decay", SLOW_DETECTOR_PLUGIN, "bad-input",
         CASE_STRICTNESS[0] == '5' ? "after one sample of 1e+80 (double path): the output returns to a fresh "
                                     "instance's only after 550"
                                   : "after one sample of -1e+105 (double path): the output returns to a fresh "
                                     "instance's only after 72"},
        {"re-sent value clears a filter", RESEND_CLEARS_PLUGIN, "resend", "re-sent alone, parameter 1 (Tone) changes it"},
        {"values set are ignored", IGNORES_SET_PLUGIN, "parameters", "after setParameter(0, 0), parameter 0 (Gain) answers 0.5"},
        {"values taken but unused", VALUES_UNUSED_PLUGIN, "parameters", "no parameter changes the sound"},
    };
    // The sound plug-ins are validated by every test. A broken one is the sound one with one fault
    // built in: validated by the test its fault must fail, which fails naming the fault, and by
    // every other test at the lowest strictness (cheap), which it passes: its fault alone fails
    // it, and only the test meant for it. (That second run is a matter of the validator's logic,
    // made in the Release build only: the sanitizer build would pay a process start-up for every
    // test of every plug-in.)
    const bool everyOtherTest = CASE_STRICTNESS[0] == '5';
    std::vector<std::string> arguments;
    for (const Case& c : cases)
    {
        arguments.push_back(std::string(c.path) + " --strictness " CASE_STRICTNESS +
                            (*c.failing != '\0' ? std::string(" --only ") + c.failing : std::string()));
        if (*c.failing == '\0' || !everyOtherTest)
            continue;
        std::string others;
        for (const std::string& test : kTests)
            if (test != c.failing)
                others += (others.empty() ? "" : ",") + test;
        arguments.push_back(std::string(c.path) + " --strictness 1 --only " + others);
    }
    const std::vector<Report> runs = validateEach(arguments);
    std::size_t next = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool broken = *c.failing != '\0';
        for (int part = 0; part < (broken && everyOtherTest ? 2 : 1); ++part)
        {
            const Report& run = runs[next++];
            // The run of the fault's own test, or (part 1) of every other test.
            std::vector<std::string> validated;
            for (const std::string& test : kTests)
                if (!broken || (part == 0) == (test == c.failing))
                    validated.push_back(test);
            ASSERT_EQ(run.tests.size(), validated.size()) << run.output;
            // A sanitizer build cannot count allocations: that test is not run there.
            const auto allocation = run.tests.find("allocation");
            const bool countsAllocations = allocation == run.tests.end() || allocation->second.first != "SKIP";
            const bool expectFailure =
                broken && part == 0 && (countsAllocations || std::string(c.failing) != "allocation");
            for (const std::string& test : validated)
            {
                const auto& verdict = run.tests.at(test);
                if (expectFailure && test == c.failing)
                {
                    EXPECT_EQ(verdict.first, "FAIL") << test << "\n" << run.output;
                    EXPECT_NE(verdict.second.find(c.because), std::string::npos) << verdict.second;
                }
                else if (test == "editor" || (test == "allocation" && !countsAllocations))
                    EXPECT_EQ(verdict.first, "SKIP") << test << "\n" << run.output;
                else
                    EXPECT_EQ(verdict.first, "PASS") << test << "\n" << run.output;
            }
            EXPECT_EQ(run.exitCode, expectFailure ? 1 : 0) << run.output;
        }
    }
}

// The bad-input test sends single samples up to the ends of both ranges, with both signs, through
// the float path and the double path of a plug-in that offers one: the sound plug-in is back from
// each of them.
TEST(Vstvalidate, SpikesReachBothEndsInBothPaths)
{
    const Report run =
        validate(std::string(SOUND_PLUGIN) + " --only bad-input --verbose --strictness " CASE_STRICTNESS);
    ASSERT_EQ(run.tests.count("bad-input"), 1u) << run.output;
    EXPECT_EQ(run.tests.at("bad-input").first, "PASS") << run.output;
    // (-1e10 and 1e17 come at strictness 2 too, where the signs take turns between the ends; every
    // decade has both from strictness 5 on.)
    const char* const bothSigns = CASE_STRICTNESS[0] == '5' ? "-1e+05" : "-1e+24";
    for (const char* spike : {"1000", "-1000", "-1e+10", "1e+17", bothSigns, "1e+38", "-1e+38", "1000 (double path)",
                              "-1000 (double path)", "-1e+10 (double path)", "1e+38 (double path)",
                              "1e+40 (double path)", "1e+300 (double path)", "-1e+300 (double path)"})
        EXPECT_NE(run.output.find(std::string("after one sample of ") + spike + ": back within"), std::string::npos)
            << spike << "\n" << run.output;
}

// A disturbance that leaves a lasting change fails alone: the next one goes through a fresh
// instance, so a full-scale square wave after a huge sample that latched the plug-in passes.
TEST(Vstvalidate, ALastingChangeDoesNotCarryOver)
{
    const Report run = validate(std::string(LASTING_CHANGE_PLUGIN) + " --only bad-input --strictness " CASE_STRICTNESS);
    ASSERT_EQ(run.tests.count("bad-input"), 1u) << run.output;
    const std::string& line = run.tests.at("bad-input").second;
    EXPECT_NE(line.find("after one sample of 1e3: the output never returns"), std::string::npos) << line;
    EXPECT_EQ(line.find("full-scale square wave"), std::string::npos) << line;
    EXPECT_EQ(line.find("DC at full scale"), std::string::npos) << line;
}

// The editor's faults, each in the editor of the sound plug-in: the editor test fails with
// exactly the findings given (every "failed:" line holds one of them, and each is there). A sound
// editor that draws its first picture only at its 50th idle call after each opening passes:
// pictures are judged once drawn. The runs mostly wait for the editors' idle calls: they run at
// once.
TEST(Vstvalidate, EachBrokenEditorFailsForItsFaultAlone)
{
    const struct
    {
        const char* name;
        const char* path;
        std::vector<std::string> findings;
    } cases[] = {
        {"blank when opened again", EDITOR_BLANK_REOPEN_PLUGIN,
         {"the editor shows one colour only (#202830) at openings 2, 3, 4, 5, 6 and 9 (the first showed a picture)"}},
        {"window left after close", EDITOR_LEAVES_WINDOW_PLUGIN,
         {"effEditClose left a window in the host's window at openings 1, 2, 3, 4, 5, 6 and 9",
          "after effEditOpen twice without a close (openings 7 and 8), effEditClose left 2 window(s)"}},
        {"old values shown", EDITOR_STALE_VALUES_PLUGIN,
         {"opened after parameters were set while it was closed (opening 9), the editor shows the old values"}},
        {"window left by a second open", EDITOR_DOUBLE_OPEN_PLUGIN,
         {"after effEditOpen twice without a close (openings 7 and 8), effEditClose left 1 window(s)"}},
        {"only the ground when opened again", EDITOR_PARTIAL_REOPEN_PLUGIN,
         {"the picture differs from the first opening's in more than 30.0% of its pixels at openings 4, 5 and 6"}},
    };
    std::future<Report> soundRun =
        std::async(std::launch::async, validate, std::string(EDITOR_SOUND_PLUGIN) + " --strictness 5", "");
    std::future<Report> lateRun = std::async(std::launch::async, validate,
                                             std::string(EDITOR_DRAWS_LATE_PLUGIN) + " --only editor --verbose", "");
    std::vector<std::future<Report>> runs;
    for (const auto& c : cases)
        runs.push_back(std::async(std::launch::async, validate,
                                  std::string(c.path) + " --strictness 5 --only identity,editor --verbose", ""));

    const Report sound = soundRun.get();
    ASSERT_EQ(sound.tests.size(), kTests.size()) << sound.output;
    const auto& editor = sound.tests.at("editor");
    if (editor.first == "SKIP" && std::getenv("CI") == nullptr)
    {
        for (std::future<Report>& run : runs)
            run.wait();
        lateRun.wait();
        GTEST_SKIP() << editor.second;
    }
    // (A sanitizer build cannot count allocations: that test is not run there.)
    for (const std::string& test : kTests)
    {
        if (test != "allocation" || sound.tests.at(test).first != "SKIP")
        {
            EXPECT_EQ(sound.tests.at(test).first, "PASS") << test << "\n" << sound.output;
        }
    }
    EXPECT_EQ(sound.exitCode, 0) << sound.output;
    const Report late = lateRun.get();
    ASSERT_EQ(late.tests.count("editor"), 1u) << late.output;
    EXPECT_EQ(late.tests.at("editor").first, "PASS") << late.output;
    // Its slowest picture was judged once drawn, well before the longest wait of 150 idle calls.
    // The host idles an editor once as it opens it, so the editor's 50th idle call is the wait's
    // 49th; the picture is taken every 5 idle calls, first shows after the 50th and has stood
    // still over two more intervals after the 60th (an editor that draws in its idle call and
    // waits for the X server, as this one does, gives the same count on any machine).
    const std::string slowest = "pictures judged once drawn: the slowest after ";
    const std::size_t at = late.output.find(slowest);
    ASSERT_NE(at, std::string::npos) << late.output;
    const std::string count = "60 idle calls (1.2 s at 50 Hz, at opening 1)";
    EXPECT_EQ(late.output.compare(at + slowest.size(), count.size(), count), 0) << late.output;

    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const Report run = runs[i].get();
        ASSERT_EQ(run.tests.size(), 2u) << run.output;
        EXPECT_EQ(run.tests.at("identity").first, "PASS") << run.output;
        EXPECT_EQ(run.tests.at("editor").first, "FAIL") << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        std::vector<bool> found(c.findings.size(), false);
        std::istringstream lines(run.output);
        std::string line;
        while (std::getline(lines, line))
        {
            const std::size_t at = line.find("failed: ");
            if (at == std::string::npos)
                continue;
            bool known = false;
            for (std::size_t k = 0; k < c.findings.size(); ++k)
                if (line.find(c.findings[k]) != std::string::npos)
                    known = found[k] = true;
            EXPECT_TRUE(known) << "another finding: " << line;
        }
        for (std::size_t k = 0; k < c.findings.size(); ++k)
            EXPECT_TRUE(found[k]) << c.findings[k] << "\n" << run.output;
    }
}

// Without an X server to show it on, the editor test is not run; in CI that is a failure.
TEST(Vstvalidate, AnEditorWithoutAnXServer)
{
    const std::string arguments = std::string(EDITOR_SOUND_PLUGIN) + " --only editor";
    const struct
    {
        std::string environment;
        const char* reason;
    } cases[] = {
        {"PATH=/nonexistent", "no X display ($DISPLAY is not set) and Xvfb is not installed to start one"},
        {"DISPLAY=:987 PATH=/nonexistent", "the X display :987 does not answer and Xvfb is not installed to start one"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.environment);
        const Report here = validate(arguments, "-u CI " + c.environment);
        ASSERT_EQ(here.tests.count("editor"), 1u) << here.output;
        EXPECT_EQ(here.tests.at("editor").first, "SKIP") << here.output;
        EXPECT_NE(here.tests.at("editor").second.find(std::string("not run: ") + c.reason), std::string::npos)
            << here.output;
        EXPECT_EQ(here.exitCode, 0) << here.output;

        const Report ci = validate(arguments, c.environment + " CI=1");
        ASSERT_EQ(ci.tests.count("editor"), 1u) << ci.output;
        EXPECT_EQ(ci.tests.at("editor").first, "FAIL") << ci.output;
        EXPECT_NE(ci.tests.at("editor").second.find(c.reason), std::string::npos) << ci.output;
        EXPECT_EQ(ci.exitCode, 1) << ci.output;
    }
}

// --allow-setparameter-allocation lets allocations inside setParameter pass (a plug-in that
// rebuilds filters in its setter), and only those: a block that allocates still fails.
TEST(Vstvalidate, SetterAllocationsCanBeAllowedBlockOnesCannot)
{
    const Report strict = validate(std::string(ALLOCATES_IN_SETTER_PLUGIN) + " --only allocation");
    if (strict.tests.at("allocation").first == "SKIP")
        GTEST_SKIP() << "allocations are not counted in this build";
    EXPECT_EQ(strict.tests.at("allocation").first, "FAIL") << strict.output;
    const Report allowed =
        validate(std::string(ALLOCATES_IN_SETTER_PLUGIN) + " --only allocation --allow-setparameter-allocation");
    EXPECT_EQ(allowed.exitCode, 0) << allowed.output;
    EXPECT_EQ(allowed.tests.at("allocation").first, "PASS") << allowed.output;
    EXPECT_NE(allowed.tests.at("allocation").second.find("in setParameter on the processing thread (allowed)"),
              std::string::npos)
        << allowed.output;
    const Report inBlocks =
        validate(std::string(ALLOCATES_PLUGIN) + " --only allocation --allow-setparameter-allocation");
    EXPECT_EQ(inBlocks.tests.at("allocation").first, "FAIL") << inBlocks.output;
}

TEST(Vstvalidate, CommandLine)
{
    EXPECT_EQ(validate("").exitCode, 2);
    EXPECT_EQ(validate(std::string(SOUND_PLUGIN) + " --strictness 11").exitCode, 2);
    EXPECT_EQ(validate(std::string(SOUND_PLUGIN) + " --only nosuchtest").exitCode, 2);
    EXPECT_EQ(validate(std::string(SOUND_PLUGIN) + " --frobnicate").exitCode, 2);

    // A module that does not load fails every test selected, with the loader's reason.
    const Report missing = validate("/nonexistent/plugin.so --only identity,speed");
    EXPECT_EQ(missing.exitCode, 1);
    ASSERT_EQ(missing.tests.size(), 2u) << missing.output;
    EXPECT_EQ(missing.tests.at("identity").first, "FAIL");
    EXPECT_NE(missing.tests.at("identity").second.find("cannot load"), std::string::npos);

    // --only and --skip choose the tests; the seed and strictness are reported.
    const Report some = validate(std::string(SOUND_PLUGIN) + " --only identity,state,chunks --skip state --seed 7");
    EXPECT_EQ(some.exitCode, 0) << some.output;
    EXPECT_EQ(some.tests.size(), 2u) << some.output;
    EXPECT_EQ(some.tests.count("identity"), 1u);
    EXPECT_EQ(some.tests.count("chunks"), 1u);
    EXPECT_NE(some.output.find("strictness 5, seed 7"), std::string::npos) << some.output;
}
