// A private X server for tests and headless runs: starts Xvfb on a free display number,
// points $DISPLAY at it, and stops it again (only the server it started). The server also
// ends when the thread that started it ends.
#pragma once

#include <string>
#include <sys/types.h>

class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    // Stops the server and restores $DISPLAY.
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // True when an Xvfb program is on the PATH.
    static bool available();
    // Starts a width x height x 24 screen; false with a reason when it does not come up
    // within 10 seconds.
    bool start(std::string& error, int width = 1280, int height = 1024);
    void stop();
    // ":N" while running.
    const std::string& name() const { return displayName; }

private:
    pid_t server = -1;
    std::string displayName;
    std::string previousDisplay;
    bool hadDisplay = false;
};
