#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
// The editor test's program: vstvalidate-editor beside this executable.
std::string probePath()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "vstvalidate-editor";
    self[n] = '\0';
    std::string path(self);
    return path.substr(0, path.rfind('/') + 1) + "vstvalidate-editor";
}
} // namespace

// The editor's turn, run by vstvalidate-editor (see EditorProbe.cpp) so that only its process
// loads the editor host's X11 and drawing libraries: the editor opened into a host window,
// idled while blocks are processed and another thread sets parameters, closed and opened again
// (its picture checked each time), closed before any open, closed twice and opened twice. Its
// reports are relayed; a crash is reported with the step it happened in.
void testEditor(Context& context, Outcome& outcome)
{
    setPhase("loading the plug-in");
    {
        Instance instance(context.settings);
        if (!instance->hasFlag(effFlagsHasEditor))
        {
            outcome.skip("the plug-in has no editor");
            return;
        }
    }
    const std::string probe = probePath();
    if (access(probe.c_str(), X_OK) != 0)
    {
        outcome.fail("the editor test program " + probe + " is missing");
        return;
    }
    const std::vector<std::string> arguments = {probe, context.settings.plugin,
                                                std::to_string(context.settings.strictness),
                                                std::to_string(context.settings.seed)};
    int out[2];
    if (pipe(out) != 0)
    {
        outcome.fail(std::string("cannot run the editor test program: ") + std::strerror(errno));
        return;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        // Ends with this test process (a timeout kills that).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(probe.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    if (child < 0)
    {
        close(out[0]);
        outcome.fail(std::string("cannot run the editor test program: ") + std::strerror(errno));
        return;
    }
    std::string phase = "starting the editor test program";
    setPhase(phase);
    FILE* lines = fdopen(out[0], "r");
    char line[4096];
    while (lines != nullptr && std::fgets(line, sizeof line, lines) != nullptr)
    {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        const std::string::size_type space = text.find(' ');
        const std::string kind = text.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : text.substr(space + 1);
        if (kind == "PHASE")
        {
            phase = rest;
            setPhase(phase);
        }
        else if (kind == "FAIL")
            outcome.fail(rest);
        else if (kind == "NOTE")
            outcome.note(rest);
        else if (kind == "SKIP")
            outcome.skip(rest);
    }
    if (lines != nullptr)
        std::fclose(lines);
    else
        close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFSIGNALED(status))
        outcome.fail(std::string("crashed (") + strsignal(WTERMSIG(status)) + ") while " + phase);
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        outcome.fail("cannot run the editor test program " + probe);
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        outcome.fail("the editor test program exited with code " + std::to_string(WEXITSTATUS(status)) + " while " +
                     phase + " (a sanitizer report is above)");
}
} // namespace vstvalidate
