#include "tools/vsthost/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

bool VirtualDisplay::available()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
    {
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

bool VirtualDisplay::start(std::string& error, int width, int height)
{
    if (server > 0)
        return true;
    int channel[2];
    if (pipe(channel) != 0)
    {
        error = "cannot create a pipe for Xvfb";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(channel[1]);
    const pid_t starter = getpid();
    const pid_t child = fork();
    if (child < 0)
    {
        close(channel[0]);
        close(channel[1]);
        error = "cannot start Xvfb";
        return false;
    }
    if (child == 0)
    {
        // The server goes with the process that started it, however that ends (a crash, a
        // kill on a time-out), not only by stop().
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != starter)
            _exit(127);
        close(channel[0]);
        const int quiet = open("/dev/null", O_RDWR);
        if (quiet >= 0)
        {
            dup2(quiet, STDIN_FILENO);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        // Xvfb writes the display number it chose to the descriptor once it listens.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    server = child;
    // A server that cannot start ends and closes the pipe at once; the limit only stops one that
    // hangs. Starting takes a fraction of a second on a quiet machine and seconds on a loaded one
    // (dozens of servers starting at once beside builds): the limit is far beyond that.
    constexpr int kLongestStartMilliseconds = 60000;
    std::string number;
    pollfd wait{channel[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&wait, 1, kLongestStartMilliseconds) > 0)
    {
        char buffer[32];
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(channel[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
    {
        stop();
        error = "Xvfb did not start";
        return false;
    }
    const char* previous = std::getenv("DISPLAY");
    hadDisplay = previous != nullptr;
    previousDisplay = previous != nullptr ? previous : "";
    displayName = ":" + number;
    setenv("DISPLAY", displayName.c_str(), 1);
    return true;
}

void VirtualDisplay::stop()
{
    if (server <= 0)
        return;
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    server = -1;
    if (!displayName.empty())
    {
        if (hadDisplay)
            setenv("DISPLAY", previousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    displayName.clear();
}

VirtualDisplay::~VirtualDisplay()
{
    stop();
}
