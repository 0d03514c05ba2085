#include <X11/Xlib.h>
#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/VirtualDisplay.h"
#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
namespace
{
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
} // namespace

// The editor's turn, as a Linux host drives it: a top-level X11 window of the size the editor
// reports, the editor opened into it, idled, closed and opened again, while another thread
// sets parameters; a close before any open. Without $DISPLAY it runs on a private Xvfb.
void testEditor(Context& context, Outcome& outcome)
{
    setPhase("loading the plug-in");
    Instance instance(context.settings);
    if (!instance->hasFlag(effFlagsHasEditor))
    {
        outcome.skip("the plug-in has no editor");
        return;
    }
    instance.start();
    HostedPlugin& plugin = instance.plugin();

    setPhase("finding an X display");
    VirtualDisplay privateDisplay;
    if (!displayReachable())
    {
        if (!VirtualDisplay::available())
        {
            outcome.skip("not run: no X display, and no Xvfb to start one");
            return;
        }
        std::string error;
        if (!privateDisplay.start(error))
        {
            outcome.fail("cannot start a private X server: " + error);
            return;
        }
    }

    setPhase("closing an editor that was never opened");
    plugin.dispatch(effEditClose);
    plugin.dispatch(effEditIdle);

    // A host automating from its own thread the whole time.
    AEffect* effect = plugin.effect();
    const VstInt32 count = plugin.numParams();
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    const std::uint64_t seed = context.random();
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

    const int rounds = context.scaled(4);
    const double seconds = context.scaled(0.1);
    int opened = 0;
    for (int round = 1; round <= rounds && outcome.failures.empty(); ++round)
    {
        setPhase("opening the editor (round " + std::to_string(round) + ")");
        std::string error;
        std::unique_ptr<EditorHost> host = EditorHost::open(plugin, error);
        if (!outcome.expect(host != nullptr, "round " + std::to_string(round) + ": " + error))
            break;
        ++opened;
        setPhase("idling the editor (round " + std::to_string(round) + ")");
        host->run(seconds);
        if (round == 1)
            outcome.expect(coloursShown(*host) > 1, "the editor's window shows a single colour: it drew nothing");
        setPhase("closing the editor (round " + std::to_string(round) + ")");
        host.reset();
        plugin.dispatch(effEditIdle);
    }
    stop.store(true);
    automation.join();
    outcome.note("opened and closed " + std::to_string(opened) + " times in a " +
                 (privateDisplay.name().empty() ? std::string("window on $DISPLAY") : "private X server's window") +
                 ", " + std::to_string(changes.load()) + " parameter changes from another thread meanwhile");
}
} // namespace vstvalidate
