// vstvalidate-editor: the validator's editor test, as a program of its own, so that the editor
// host's X11 and drawing libraries are loaded only where an editor is tested (loaded into the
// validator, they would change the memory layout that every other test sees).
//
//   vstvalidate-editor PLUGIN ROUNDS SECONDS SEED
//
// As a Linux host drives an editor: a top-level X11 window of the size the editor reports, the
// editor opened into it, idled for SECONDS, closed and opened again ROUNDS times, while another
// thread sets parameters (random values from SEED); a close before any open. Without $DISPLAY it
// runs on a private Xvfb. It reports on standard output, one item a line: "PHASE what it does
// now", "FAIL what went wrong", "NOTE what it did", "SKIP why it did not run"; exit 0 once done.
#include <X11/Xlib.h>
#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/VirtualDisplay.h"

namespace
{
void report(const char* kind, const std::string& text)
{
    std::printf("%s %s\n", kind, text.c_str());
    std::fflush(stdout);
}

// True when $DISPLAY names an X server that answers.
bool displayReachable()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0')
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

// Colours in the window's picture (up to a few): an editor that drew nothing shows one.
std::size_t coloursShown(const EditorHost& host)
{
    cairo_surface_t* image = host.capture();
    if (image == nullptr)
        return 0;
    cairo_surface_flush(image);
    std::set<std::uint32_t> colours;
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < height && colours.size() < 16; y += 3)
        for (int x = 0; x < width && colours.size() < 16; x += 3)
            colours.insert(reinterpret_cast<const std::uint32_t*>(data + stride * y)[x] & 0xffffffu);
    cairo_surface_destroy(image);
    return colours.size();
}

int run(const std::string& path, int rounds, double seconds, std::uint64_t seed)
{
    report("PHASE", "loading the plug-in");
    std::string error;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(path, error);
    if (!plugin)
    {
        report("FAIL", error);
        return 0;
    }
    if (!plugin->hasFlag(effFlagsHasEditor))
    {
        report("SKIP", "the plug-in has no editor");
        return 0;
    }
    plugin->open();
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(512);
    plugin->resume();

    report("PHASE", "finding an X display");
    VirtualDisplay privateDisplay;
    if (!displayReachable())
    {
        if (!VirtualDisplay::available())
        {
            report("SKIP", "not run: no X display, and no Xvfb to start one");
            return 0;
        }
        if (!privateDisplay.start(error))
        {
            report("FAIL", "cannot start a private X server: " + error);
            return 0;
        }
    }

    report("PHASE", "closing an editor that was never opened");
    plugin->dispatch(effEditClose);
    plugin->dispatch(effEditIdle);

    // A host automating from its own thread the whole time.
    AEffect* effect = plugin->effect();
    const VstInt32 count = plugin->numParams();
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread automation([&]() {
        std::mt19937_64 random(seed);
        while (count > 0 && !stop.load())
        {
            const VstInt32 index = static_cast<VstInt32>(random() % static_cast<std::uint64_t>(count));
            effect->setParameter(effect, index, static_cast<float>(random() % 1001) / 1000.0f);
            changes.fetch_add(1);
            std::this_thread::yield();
        }
    });

    int opened = 0;
    bool failed = false;
    for (int round = 1; round <= rounds && !failed; ++round)
    {
        const std::string which = " (round " + std::to_string(round) + ")";
        report("PHASE", "opening the editor" + which);
        std::unique_ptr<EditorHost> host = EditorHost::open(*plugin, error);
        if (!host)
        {
            report("FAIL", "round " + std::to_string(round) + ": " + error);
            failed = true;
            break;
        }
        ++opened;
        report("PHASE", "idling the editor" + which);
        host->run(seconds);
        if (round == 1 && coloursShown(*host) <= 1)
        {
            report("FAIL", "the editor's window shows a single colour: it drew nothing");
            failed = true;
        }
        report("PHASE", "closing the editor" + which);
        host.reset();
        plugin->dispatch(effEditIdle);
    }
    stop.store(true);
    automation.join();
    report("PHASE", "closing the plug-in");
    plugin.reset();
    report("NOTE", "opened and closed " + std::to_string(opened) + " times in a " +
                       (privateDisplay.name().empty() ? std::string("window on $DISPLAY") : "private X server's window") +
                       ", " + std::to_string(changes.load()) + " parameter changes from another thread meanwhile");
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: vstvalidate-editor PLUGIN ROUNDS SECONDS SEED\n");
        return 2;
    }
    const int rounds = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    const std::uint64_t seed = std::strtoull(argv[4], nullptr, 10);
    if (rounds < 1 || rounds > 1000 || !(seconds >= 0.0 && seconds <= 60.0))
    {
        std::fprintf(stderr, "vstvalidate-editor: ROUNDS 1..1000 and SECONDS 0..60\n");
        return 2;
    }
    return run(argv[1], rounds, seconds, seed);
}
