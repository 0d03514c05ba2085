// vstvalidate: a strict validator for VST 2.4 plug-ins. It loads any VST 2.4 module and runs
// it through what hosts really do (see --help), one line per test; the exit code is 1 when a
// test fails, 2 for usage errors. Each test runs in a child process of its own, so that a
// crash or a hang in the plug-in is reported as that test's failure and the others still run.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "tools/vstvalidate/Tests.h"

using namespace vstvalidate;

namespace
{
// Printed by -h and --help. The 600 s timeout it names matches the default of Options::timeout
// below.
const char* const kUsage =
    "usage: vstvalidate PLUGIN.so [options]\n"
    "  --strictness N     1 to 10 (default 5): counts and durations grow with it; from 5 on,\n"
    "                     an allocation on the processing thread is a failure\n"
    "  --seed S           seed of every random choice (default 1); a failure repeats with its seed\n"
    "  --only A,B         run only these tests\n"
    "  --skip A,B         run every test but these\n"
    "  --timeout SECONDS  longest a test may take before it counts as hung (default 600)\n"
    "  --in-process       run the tests in this process (for a debugger), not one child each\n"
    "  --verbose          every finding on a line of its own below its test's line\n"
    "  --allow-setparameter-allocation\n"
    "                     allocations inside setParameter on the processing thread are only\n"
    "                     reported (allocations in process still fail)\n"
    "  --list             list the tests\n"
    "  -h, --help         show this text\n"
    "Each test prints one line: PASS, FAIL (with what failed) or SKIP (with why). The exit code\n"
    "is 1 when any test fails.\n";

// Everything read from the command line. settings is handed to each test, while only, skip,
// timeout and inProcess decide in this file which tests run and how.
struct Options
{
    Settings settings;
    // Each name is checked against allTests() while parsing. selected() lets skip win over only,
    // so a name given in both is not run.
    std::vector<std::string> only;
    std::vector<std::string> skip;
    // Seconds runInChild lets a child run before killing it. It is not used with inProcess, since
    // runHere has no timer.
    double timeout = 600.0;
    bool inProcess = false;
};

// Exit code 2 keeps usage errors apart from test failures (1). It is also called from inside the
// value lambda, so it must never return.
[[noreturn]] void usageError(const std::string& message)
{
    std::fprintf(stderr, "vstvalidate: %s\n", message.c_str());
    std::exit(2);
}

// Splits on commas and drops empty pieces, so "a,,b," gives {a, b} and an empty text gives no
// names at all.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

// Accepts only a whole base-10 number in [low, high]. For example, "12x" fails on end, and a value
// too large for long long sets errno. With low 1 and high 10, "5" gives 5 while "0" fails, and
// number is left untouched on any failure.
bool parseWhole(const std::string& text, long long low, long long high, long long& number)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    number = value;
    return true;
}

// Linear search by exact name through allTests(). It returns a pointer into that list, or nullptr
// when no test matches.
const Test* findTest(const std::string& name)
{
    for (const Test& test : allTests())
        if (name == test.name)
            return &test;
    return nullptr;
}

// Reads the arguments left to right in one pass. A later --only or --skip replaces an earlier one
// rather than adding to it, and a later --strictness overrides. --help and --list exit at once, so
// they take effect only if reached before an error.
Options parseArguments(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // value() consumes the next argument by advancing i, so the loop does not see it again.
        // With nothing left, it exits through usageError.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usageError("option " + arg + " needs a value");
            return argv[++i];
        };
        long long number = 0;
        // Any argument starting with '-' that matches none of these options is a usage error, so a
        // lone "-" is rejected too. Other arguments name the plug-in, and only one may be given.
        if (arg == "-h" || arg == "--help")
        {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        else if (arg == "--list")
        {
            for (const Test& test : allTests())
                std::printf("%-11s %s\n", test.name, test.summary);
            std::exit(0);
        }
        else if (arg == "--strictness")
        {
            if (!parseWhole(value(), 1, 10, number))
                usageError("--strictness needs a whole number from 1 to 10");
            options.settings.strictness = static_cast<int>(number);
        }
        else if (arg == "--seed")
        {
            // The upper bound is the largest long long, so any nonnegative seed that strtoll can
            // read converts to uint64_t unchanged.
            if (!parseWhole(value(), 0, 0x7fffffffffffffffLL, number))
                usageError("--seed needs a whole number of at least 0");
            options.settings.seed = static_cast<std::uint64_t>(number);
        }
        else if (arg == "--only" || arg == "--skip")
        {
            // Every name is checked before any is stored, so one unknown name aborts the whole run
            // with exit code 2.
            std::vector<std::string> names = splitList(value());
            for (const std::string& name : names)
                if (findTest(name) == nullptr)
                    usageError("no test named \"" + name + "\" (see --list)");
            (arg == "--only" ? options.only : options.skip) = names;
        }
        else if (arg == "--timeout")
        {
            if (!parseWhole(value(), 1, 86400, number))
                usageError("--timeout needs a whole number of seconds from 1 to 86400");
            options.timeout = static_cast<double>(number);
        }
        else if (arg == "--in-process")
            options.inProcess = true;
        else if (arg == "--verbose")
            options.settings.verbose = true;
        else if (arg == "--allow-setparameter-allocation")
            options.settings.allowSetParameterAllocation = true;
        else if (!arg.empty() && arg[0] == '-')
            usageError("unknown option " + arg + " (see --help)");
        else if (options.settings.plugin.empty())
            options.settings.plugin = arg;
        else
            usageError("more than one plug-in given: " + options.settings.plugin + " and " + arg);
    }
    if (options.settings.plugin.empty())
        usageError("no plug-in given (see --help)");
    return options;
}

// Findings travel from a test's child process to this one as lines "F text", "N text" and
// "S text" (failure, note, skipped) in a shared page, with the phase the child is in.
struct SharedReport
{
    // Holds the child's current phase, filled through the target the child passes to
    // setPhaseTarget. After a crash or timeout the parent appends it as " while <phase>".
    char phase[512];
    // The child sets this to 1 only after findings is fully written, so the parent trusts findings
    // only when it is set.
    int finished;
    // The serialised Outcome, cut to 256 KiB minus one byte so the terminating zero always fits.
    char findings[256 * 1024];
};

// Keeps each finding on one line so that a finding's own newlines cannot split the line-based
// record format.
std::string oneLine(const std::string& text)
{
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

// Writes failures first, then notes, then the skip reason. Each body follows a one-letter tag and
// a space, which deserialise removes with substr(2).
std::string serialise(const Outcome& outcome)
{
    std::string text;
    for (const std::string& failure : outcome.failures)
        text += "F " + oneLine(failure) + "\n";
    for (const std::string& note : outcome.notes)
        text += "N " + oneLine(note) + "\n";
    if (!outcome.skipped.empty())
        text += "S " + oneLine(outcome.skipped) + "\n";
    return text;
}

// Reverses serialise, so "F x" yields the failure "x". Lines with another tag, or shorter than two
// characters, are dropped.
Outcome deserialise(const std::string& text)
{
    Outcome outcome;
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
    {
        if (line.size() < 2)
            continue;
        const std::string body = line.substr(2);
        if (line[0] == 'F')
            outcome.fail(body);
        else if (line[0] == 'N')
            outcome.note(body);
        else if (line[0] == 'S')
            outcome.skip(body);
    }
    return outcome;
}

// Runs one test in the current process. Stop and other std::exception types become failures, but
// any other thrown type propagates, and a crash here ends the whole run.
Outcome runHere(const Test& test, const Settings& settings)
{
    Outcome outcome;
    try
    {
        Context context(settings, test.name);
        test.run(context, outcome);
    }
    catch (const Stop& stop)
    {
        outcome.fail(stop.what());
    }
    catch (const std::exception& exception)
    {
        outcome.fail(std::string("unexpected error: ") + exception.what());
    }
    return outcome;
}

// Uses CLOCK_MONOTONIC so that changes to the wall clock do not disturb test durations or the
// timeout.
double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

Outcome runInChild(const Test& test, const Options& options)
{
    // MAP_SHARED with MAP_ANONYMOUS keeps the page shared across fork, so what the child writes is
    // visible here after it ends.
    void* page = mmap(nullptr, sizeof(SharedReport), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
    {
        Outcome outcome;
        outcome.fail(std::string("cannot share memory with the test process: ") + std::strerror(errno));
        return outcome;
    }
    SharedReport* report = static_cast<SharedReport*>(page);
    std::memset(report, 0, sizeof *report);
    // Flushes stdio before fork so that buffered output is not written twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
    {
        munmap(page, sizeof(SharedReport));
        Outcome outcome;
        outcome.fail(std::string("cannot start the test process: ") + std::strerror(errno));
        return outcome;
    }
    if (child == 0)
    {
        // The phase target is set before the test runs, so a crash mid-test still leaves the last
        // phase in the shared page.
        setPhaseTarget(report->phase, sizeof report->phase);
        const std::string text = serialise(runHere(test, options.settings));
        // For example, a 300000-byte text against the 262144-byte buffer gives n = 262143, and the
        // zero goes into the last byte.
        const std::size_t n = std::min(text.size(), sizeof report->findings - 1);
        std::memcpy(report->findings, text.data(), n);
        report->findings[n] = '\0';
        report->finished = 1;
        std::fflush(nullptr);
        // exit, not _exit: a sanitizer's exit checks (leaks) run in the child too.
        std::exit(0);
    }

    // Polls every 2 ms instead of blocking in waitpid so that the timeout can be checked. With
    // --timeout 5, the child is killed on the first poll after 5 s.
    const double start = monotonicSeconds();
    int status = 0;
    bool timedOut = false;
    for (;;)
    {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        // EINTR just retries. Any other waitpid error leaves the loop with status still 0, and the
        // verdict then depends on finished.
        if (done < 0 && errno != EINTR)
            break;
        if (monotonicSeconds() - start > options.timeout)
        {
            // SIGKILL cannot be caught. The blocking waitpid then reaps the child before its page
            // is read.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            timedOut = true;
            break;
        }
        usleep(2000);
    }

    // Without finished, the findings may be empty or half written, so they are dropped and only
    // the verdict below is reported.
    Outcome outcome = report->finished ? deserialise(report->findings) : Outcome();
    const std::string phase = report->phase[0] != '\0' ? std::string(" while ") + report->phase : std::string();
    // The timeout is checked first, since the killed child also shows a signal; then a signal,
    // then a nonzero exit. A nonzero exit after finished means the test completed but checks run
    // at exit failed, since the child itself calls exit(0).
    if (timedOut)
        outcome.fail("did not finish within " + std::to_string(static_cast<long>(options.timeout)) + " s" + phase);
    else if (WIFSIGNALED(status))
        outcome.fail(std::string("crashed (") + strsignal(WTERMSIG(status)) + ")" + phase);
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        outcome.fail("the test process exited with code " + std::to_string(WEXITSTATUS(status)) +
                     (report->finished ? " after the test (a sanitizer report is above)" : phase));
    else if (!report->finished)
        outcome.fail("the test process ended without a result" + phase);
    munmap(page, sizeof(SharedReport));
    return outcome;
}

// Joins with "; " for the single result line, so {a, b} gives "a; b".
std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : "; ") + item;
    return text;
}

// skip is checked first so that it overrides only. An empty only selects every test that is not
// skipped.
bool selected(const Test& test, const Options& options)
{
    for (const std::string& name : options.skip)
        if (name == test.name)
            return false;
    if (options.only.empty())
        return true;
    for (const std::string& name : options.only)
        if (name == test.name)
            return true;
    return false;
}
} // namespace

// Runs tests one at a time in allTests() order. The exit code is 1 if any test fails and 0
// otherwise, even when every test was skipped.
int main(int argc, char** argv)
{
    const Options options = parseArguments(argc, argv);
    std::printf("vstvalidate %s (strictness %d, seed %llu)\n", options.settings.plugin.c_str(),
                options.settings.strictness, static_cast<unsigned long long>(options.settings.seed));
    int passed = 0, failed = 0, skipped = 0;
    for (const Test& test : allTests())
    {
        if (!selected(test, options))
            continue;
        const double start = monotonicSeconds();
        // In child mode, the time measured includes the fork and the polling wait.
        const Outcome outcome = options.inProcess ? runHere(test, options.settings) : runInChild(test, options);
        const double seconds = monotonicSeconds() - start;
        // A failure outranks a skip reason, so a test with both counts as FAIL, both here and in
        // the tally below.
        const char* verdict = !outcome.failures.empty() ? "FAIL" : (!outcome.skipped.empty() ? "SKIP" : "PASS");
        // With --verbose every finding gets a line of its own below, so the line keeps only
        // what failed or why the test did not run.
        std::string detail = !outcome.failures.empty() ? joined(outcome.failures)
                             : !outcome.skipped.empty() ? outcome.skipped
                             : options.settings.verbose ? std::string()
                                                        : joined(outcome.notes);
        std::printf("%s %-10s %s (%.1f s)\n", verdict, test.name, detail.c_str(), seconds);
        if (options.settings.verbose)
        {
            for (const std::string& failure : outcome.failures)
                std::printf("       failed: %s\n", failure.c_str());
            for (const std::string& note : outcome.notes)
                std::printf("       note:   %s\n", note.c_str());
        }
        // Flushes after each test so that every result line appears at once, even when stdout is a
        // pipe or file.
        std::fflush(stdout);
        if (!outcome.failures.empty())
            ++failed;
        else if (!outcome.skipped.empty())
            ++skipped;
        else
            ++passed;
    }
    // "not run" counts tests that reported a skip reason. Tests excluded by --only or --skip are
    // not counted anywhere.
    std::printf("vstvalidate: %d passed, %d failed, %d not run\n", passed, failed, skipped);
    return failed > 0 ? 1 : 0;
}
