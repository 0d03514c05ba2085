// vstvalidate-editor: the validator's editor test, as a program of its own, so that the editor
// host's X11 and drawing libraries are loaded only where an editor is tested (loaded into the
// validator, they would change the memory layout that every other test sees).
//
//   vstvalidate-editor PLUGIN STRICTNESS SEED
//
// The editor as a Linux host shows it (see runEditorTest below), on $DISPLAY or, without one, on
// a private Xvfb; counts scale with STRICTNESS, random draws come from SEED as in the validator's
// other tests. Every wait for the editor is counted in its idle calls (paced at the rate a
// host's user-interface timer makes them), never judged by the clock. It reports on standard
// output, one item a line: "PHASE what it does now", "FAIL what went wrong", "NOTE what it did",
// "SKIP why it did not run"; exit 0 once done.
#include <X11/Xlib.h>
#include <cairo.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/VirtualDisplay.h"
#include "tools/vstvalidate/Validation.h"

namespace vstvalidate
{
namespace
{
void report(const char* kind, const std::string& text)
{
    std::printf("%s %s\n", kind, text.c_str());
    std::fflush(stdout);
}

// Where the test is: the validator names it when this program crashes or hangs there.
void phase(const std::string& text)
{
    report("PHASE", text);
}

// effEditIdle calls a second, as a host's user-interface timer makes them: the pace of every
// idle call (a pause of 1 / kIdleRate after each), while the waits count the calls.
constexpr double kIdleRate = 50.0;
// Idle calls an editor gets after it opens (or its parameters change) when its picture is not
// judged: 0.2 s at kIdleRate, for a first paint, also from an editor that paints in its idle.
constexpr int kSettleIdles = 10;
// Where its picture is judged, the editor is idled until it has drawn: until its picture shows
// (not one colour) and, where it is compared with another, has stopped changing over two
// intervals; the picture is taken every interval, kPictureIdles idle calls (0.1 s at kIdleRate).
// An editor that has not drawn after kLongestDrawIdles idle calls (3 s at kIdleRate; a slow
// editor on a loaded machine gets as many calls, only later) is judged as it is then: blank is
// blank.
constexpr int kPictureIdles = 5;
constexpr int kLongestDrawIdles = 150;
// A picture has stopped changing when it differs from the one an interval before in at most
// this share of its pixels (a meter may move).
constexpr double kSteadyShare = 0.005;
// A closed editor's windows must have left the host's by the last of kWindowGoneChecks looks
// with a pause of kWindowCheckPause seconds between two (about 0.5 s, more when the looks are
// slow): the X server removes them once it has read the editor's requests, and an editor that
// does not wait for that leaves it to the server's own time.
constexpr int kWindowGoneChecks = 50;
constexpr double kWindowCheckPause = 0.01;
// The largest side an editor may report, in pixels.
constexpr int kLargestSide = 8192;
// A picture counts as blank when fewer than this share of its pixels differ from its most
// common colour.
constexpr double kBlankShare = 0.001;
// A colour channel must move by more than this (of 255) for a pixel to count as changed.
constexpr int kChannelTolerance = 8;
// The largest share of pixels in which the picture after a re-opening may differ from the
// first opening's (same parameters): meters, clocks and graphs of the sound move (LSP's surge
// filter changes up to about 15% while the audio plays), the rest stays.
constexpr double kReopenShare = 0.3;
// Below this share the parameters set while closed do not show in the picture.
constexpr double kVisibleShare = 0.001;

// --- Where the editors are shown ---------------------------------------------------------

// True when $DISPLAY answers. The connection stays open to the end of the process: an X
// server started without -noreset (as xvfb-run starts one) resets, refusing connections for a
// moment, whenever its last client leaves, which it would between two openings otherwise.
bool displayAnswers()
{
    static ::Display* keeper = nullptr;
    if (keeper == nullptr)
        keeper = XOpenDisplay(nullptr);
    return keeper != nullptr;
}

// Finds an X server: $DISPLAY when set and answering, else a private Xvfb that lives as long
// as this process (an editor's libraries may hold their connections to its end). Empty, with
// where set, when there is one; else why there is none.
std::string findDisplay(std::string& where)
{
    static VirtualDisplay* server = nullptr;
    if (server != nullptr)
    {
        where = "a private X server (Xvfb " + server->name() + ")";
        return std::string();
    }
    const char* name = std::getenv("DISPLAY");
    if (name != nullptr && *name != '\0' && displayAnswers())
    {
        where = std::string("$DISPLAY ") + name;
        return std::string();
    }
    const std::string noDisplay = name != nullptr && *name != '\0'
                                      ? std::string("the X display ") + name + " does not answer"
                                      : std::string("no X display ($DISPLAY is not set)");
    if (!VirtualDisplay::available())
        return noDisplay + " and Xvfb is not installed to start one";
    server = new VirtualDisplay();
    std::string error;
    if (!server->start(error))
    {
        delete server;
        server = nullptr;
        return noDisplay + " and " + error;
    }
    where = "a private X server (Xvfb " + server->name() + ")";
    return std::string();
}

// X errors caused by the editor's requests. Xlib's default ends the process at the first;
// a host's toolkit notes them and carries on, and so does this test, which reports them.
class XErrors
{
public:
    static void watch()
    {
        static bool watching = false;
        if (!watching)
            XSetErrorHandler(&XErrors::handle);
        watching = true;
    }
    static int count() { return errors.load(); }
    // Reports, as it goes (also when the test ends early), the errors since it was made.
    class Report
    {
    public:
        explicit Report(Outcome& outcome) : outcome(outcome), before(count()) {}
        ~Report()
        {
            if (const int errors = count() - before)
                outcome.fail("the editor's X requests failed " + std::to_string(errors) + " time(s) (the first: " +
                             first() + ")");
        }

    private:
        Outcome& outcome;
        int before;
    };
    // The first error: its name and the request that failed.
    static std::string first() { return std::string(firstText); }

private:
    static int handle(::Display* display, XErrorEvent* event)
    {
        if (errors.fetch_add(1) == 0)
        {
            char name[160] = "";
            XGetErrorText(display, event->error_code, name, sizeof name);
            std::snprintf(firstText, sizeof firstText, "%s, request %d.%d", name, event->request_code,
                          event->minor_code);
        }
        return 0;
    }
    static std::atomic<int> errors;
    static char firstText[256];
};
std::atomic<int> XErrors::errors{0};
char XErrors::firstText[256] = "";

// --- Pictures ----------------------------------------------------------------------------

using Picture = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

Picture capture(EditorHost& host)
{
    return Picture(host.capture(), &cairo_surface_destroy);
}

std::uint32_t pixelAt(cairo_surface_t* image, int x, int y)
{
    const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffffu;
}

bool sameColour(std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int ca = static_cast<int>((a >> shift) & 0xffu);
        const int cb = static_cast<int>((b >> shift) & 0xffu);
        if (std::abs(ca - cb) > kChannelTolerance)
            return false;
    }
    return true;
}

std::string colourText(std::uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(colour));
    return text;
}

// A picture's most common colour and the share of pixels of other colours.
struct Look
{
    std::uint32_t colour = 0;
    double otherShare = 0.0;
    bool blank() const { return otherShare < kBlankShare; }
};

Look lookOf(cairo_surface_t* image)
{
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    Look look;
    if (width <= 0 || height <= 0)
        return look;
    // The most common colour of a grid of about 4096 pixels: a picture that is one colour but
    // for a few pixels has that colour there too. Then the others are counted over every pixel.
    const int step = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(width) * height / 4096.0)));
    std::vector<std::uint32_t> samples;
    for (int y = step / 2; y < height; y += step)
        for (int x = step / 2; x < width; x += step)
            samples.push_back(pixelAt(image, x, y));
    std::sort(samples.begin(), samples.end());
    std::size_t best = 0;
    for (std::size_t i = 0; i < samples.size();)
    {
        std::size_t j = i;
        while (j < samples.size() && samples[j] == samples[i])
            ++j;
        if (j - i > best)
        {
            best = j - i;
            look.colour = samples[i];
        }
        i = j;
    }
    std::size_t others = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            others += !sameColour(pixelAt(image, x, y), look.colour);
    look.otherShare = static_cast<double>(others) / (static_cast<double>(width) * static_cast<double>(height));
    return look;
}

// The share of pixels in which two pictures differ, over the area they share from their top
// left corner (editors whose size follows their parameters give pictures of other sizes).
double differingShare(cairo_surface_t* a, cairo_surface_t* b)
{
    const int width = std::min(cairo_image_surface_get_width(a), cairo_image_surface_get_width(b));
    const int height = std::min(cairo_image_surface_get_height(a), cairo_image_surface_get_height(b));
    if (width <= 0 || height <= 0)
        return 1.0;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    std::size_t differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += !sameColour(pixelAt(a, x, y), pixelAt(b, x, y));
    return static_cast<double>(differing) / (static_cast<double>(width) * static_cast<double>(height));
}

std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, share < 0.01 && share > 0.0 ? "%.2f%%" : "%.1f%%", 100.0 * share);
    return text;
}

// A picture once the editor has drawn it, and the idle calls it took (since the call).
struct Drawn
{
    Picture picture;
    int idles;
};

// Idles the editor until it has drawn (its picture shows and, when `steady`, has stopped
// changing), taking its picture every kPictureIdles idle calls, at most kLongestDrawIdles; the
// picture then (null when the window's picture cannot be read).
Drawn waitForPicture(EditorHost& host, bool steady)
{
    Drawn drawn{Picture(nullptr, &cairo_surface_destroy), 0};
    int unchanged = 0;
    for (;;)
    {
        host.runIdles(kPictureIdles, kIdleRate);
        drawn.idles += kPictureIdles;
        Picture picture = capture(host);
        if (!picture)
        {
            drawn.picture = std::move(picture);
            return drawn;
        }
        const bool shows = !lookOf(picture.get()).blank();
        unchanged = shows && drawn.picture && differingShare(drawn.picture.get(), picture.get()) <= kSteadyShare
                        ? unchanged + 1
                        : 0;
        drawn.picture = std::move(picture);
        if ((shows && (!steady || unchanged >= 2)) || drawn.idles >= kLongestDrawIdles)
            return drawn;
    }
}

// --- The editor's size and windows -------------------------------------------------------

struct Size
{
    bool reported = false;
    int width = 0;
    int height = 0;
    bool sane() const { return reported && width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide; }
    bool operator==(const Size& other) const
    {
        return reported == other.reported && width == other.width && height == other.height;
    }
    bool operator!=(const Size& other) const { return !(*this == other); }
    std::string text() const
    {
        return reported ? std::to_string(width) + "x" + std::to_string(height) : std::string("none");
    }
};

Size editorSize(HostedPlugin& plugin)
{
    Size size;
    size.reported = EditorHost::reportedSize(plugin, size.width, size.height);
    return size;
}

// Looks up to kWindowGoneChecks times for a closed editor's windows in the host's windows, until
// they have left; what is still there at the last look.
std::size_t windowsLeft(const std::vector<EditorHost*>& hosts)
{
    for (int look = 1;; ++look)
    {
        std::size_t left = 0;
        for (EditorHost* host : hosts)
            left += host->childWindows().size();
        if (left == 0 || look >= kWindowGoneChecks)
            return left;
        std::this_thread::sleep_for(std::chrono::duration<double>(kWindowCheckPause));
    }
}

// --- The host's other threads ------------------------------------------------------------

// A host's audio thread, paced at real time, for as long as the editor session lasts: silence,
// or a musical signal while `music` is set. Remembers the first output that is not finite.
class AudioThread
{
public:
    explicit AudioThread(Instance& instance) : instance(instance), thread([this] { run(); }) {}
    ~AudioThread() { stop(); }

    void stop()
    {
        halt.store(true);
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> music{false};
    std::string problem; // read after stop()
    long blocks = 0;

private:
    void run()
    {
        constexpr double rate = 44100.0;
        constexpr VstInt32 block = 512;
        const std::size_t numInputs = static_cast<std::size_t>(instance.inputs());
        const std::size_t numOutputs = static_cast<std::size_t>(instance.outputs());
        const std::vector<float> signal = musicSignal(rate, 44100);
        std::vector<std::vector<float>> in(numInputs, std::vector<float>(block));
        Audio out(numOutputs, std::vector<float>(block));
        std::vector<float*> inPointers(numInputs + 1), outPointers(numOutputs + 1);
        for (std::size_t c = 0; c < numInputs; ++c)
            inPointers[c] = in[c].data();
        for (std::size_t c = 0; c < numOutputs; ++c)
            outPointers[c] = out[c].data();
        const auto period = std::chrono::duration<double>(block / rate);
        const auto start = std::chrono::steady_clock::now();
        std::size_t position = 0;
        while (!halt.load())
        {
            const bool playing = music.load();
            for (std::size_t c = 0; c < numInputs; ++c)
                for (VstInt32 i = 0; i < block; ++i)
                    in[c][static_cast<std::size_t>(i)] =
                        playing ? signal[(position + static_cast<std::size_t>(i)) % signal.size()] : 0.0f;
            position += block;
            instance->process(inPointers.data(), outPointers.data(), block);
            ++blocks;
            if (problem.empty())
            {
                // Parameters are random part of the time: loud is allowed, not finite is not.
                const std::string bad = describeBadOutput(out, std::numeric_limits<double>::infinity(), rate);
                if (!bad.empty())
                    problem = "block " + std::to_string(blocks) + ": " + bad;
            }
            std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      period * static_cast<double>(blocks)));
        }
    }

    Instance& instance;
    std::atomic<bool> halt{false};
    std::thread thread;
};

// Another thread of the host setting parameters to random values (automation read from a
// track, a control surface), until stopped.
class ParameterThread
{
public:
    ParameterThread(HostedPlugin& plugin, std::uint64_t seed)
        : plugin(plugin), random(seed), thread([this] { run(); })
    {
    }
    ~ParameterThread() { stop(); }

    void stop()
    {
        halt.store(true);
        if (thread.joinable())
            thread.join();
    }

    long changes = 0; // read after stop()

private:
    void run()
    {
        const VstInt32 numParams = plugin.numParams();
        while (numParams > 0 && !halt.load())
        {
            const VstInt32 index = static_cast<VstInt32>(random() % static_cast<unsigned>(numParams));
            plugin.setParameter(index, std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
            ++changes;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    HostedPlugin& plugin;
    std::mt19937_64 random;
    std::atomic<bool> halt{false};
    std::thread thread;
};

void setParameters(HostedPlugin& plugin, const std::vector<float>& values)
{
    for (std::size_t index = 0; index < values.size(); ++index)
        plugin.setParameter(static_cast<VstInt32>(index), values[index]);
}

// Faults that can show at several openings of the editor, each reported once with the
// openings it showed at (1 is the first).
class ByOpening
{
public:
    void add(const std::string& fault, int opening)
    {
        for (Entry& entry : entries)
            if (entry.fault == fault)
            {
                entry.openings.push_back(opening);
                return;
            }
        entries.push_back(Entry{fault, {opening}});
    }
    // A fault as a failure, in the words given (the fault's own when none), the openings
    // named: "... at openings 2, 3 and 4", then `after`.
    void report(Outcome& outcome, const std::string& fault, const std::string& words = std::string(),
                const std::string& after = std::string()) const
    {
        for (const Entry& entry : entries)
        {
            if (entry.fault != fault)
                continue;
            std::vector<std::string> openings;
            for (const int opening : entry.openings)
                openings.push_back(std::to_string(opening));
            outcome.fail((words.empty() ? fault : words) + " at opening" + (entry.openings.size() > 1 ? "s " : " ") +
                         listed(openings) + after);
        }
    }

private:
    struct Entry
    {
        std::string fault;
        std::vector<int> openings;
    };
    std::vector<Entry> entries;
};

// Runs a function as it goes out of scope, also when the test ends early.
class AtExit
{
public:
    explicit AtExit(std::function<void()> run) : run(std::move(run)) {}
    ~AtExit() { run(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    std::function<void()> run;
};

// Opens the editor; a failure (saying which opening) that ends the test when it does not.
std::unique_ptr<EditorHost> openEditor(HostedPlugin& plugin, const std::string& which)
{
    std::string error;
    std::unique_ptr<EditorHost> host = EditorHost::open(plugin, error);
    if (!host)
        throw Stop("the editor did not open at " + which + ": " + error);
    return host;
}

std::string openingText(int opening)
{
    return "opening " + std::to_string(opening);
}
} // namespace

// The editor as a Linux host shows it: closed and idled before any open, its size asked before
// and after it opens, opened into a window of the host's, idled while the audio thread runs and
// another thread moves parameters, closed and opened again while they move, its picture taken,
// closed (idled once more after), closed twice, opened again several times (the picture must
// come back each time), opened twice without a close, and opened after its parameters were set
// while it was closed (it must show them).
void runEditorTest(Context& context, Outcome& outcome)
{
    phase("loading the plug-in");
    // The module stays mapped to the end of the process: an editor's font and drawing libraries
    // keep threads and caches that outlive the plug-in.
    dlopen(context.settings.plugin.c_str(), RTLD_NOW | RTLD_NODELETE);
    Instance instance(context.settings);
    if (!instance->hasFlag(effFlagsHasEditor))
    {
        outcome.skip("the plug-in has no editor");
        return;
    }
    phase("finding an X display");
    std::string where;
    const std::string problem = findDisplay(where);
    if (!problem.empty())
    {
        // CI installs Xvfb: a missing X server there is a fault of the set-up, not a reason to skip.
        if (std::getenv("CI") != nullptr)
            outcome.fail(problem);
        else
            outcome.skip("not run: " + problem);
        return;
    }
    XErrors::watch();
    const XErrors::Report errors(outcome);
    instance.start();
    HostedPlugin& plugin = instance.plugin();
    const std::vector<float> firstValues = instance.parameterValues();

    // As a host's window code may: a close and its timer's idle before any open.
    phase("closing an editor that was never opened");
    plugin.dispatch(effEditClose);
    plugin.dispatch(effEditIdle);

    phase("asking for the editor's size before it opens");
    const Size before = editorSize(plugin);
    if (before.reported)
    {
        outcome.expect(before.sane(), "the editor's size before opening is " + before.text());
        const Size again = editorSize(plugin);
        outcome.expect(again == before, "the editor's size before opening changes from " + before.text() + " to " +
                                            again.text() + " between two asks");
    }

    // The host's audio thread runs through the whole session, as it does while a user opens
    // and closes editors.
    AudioThread audio(instance);
    ByOpening faults;
    const std::string blank = "the editor shows one colour only";
    const std::string noWindow = "the editor put no window into the host's window";
    const std::string windowLeft = "effEditClose left a window in the host's window";
    const std::string otherSize = "the editor's size differs from the first opening's";
    const std::string otherPicture = "the picture differs from the first opening's in more than " +
                                     percent(kReopenShare) + " of its pixels";
    std::string blankColour;
    auto checkPicture = [&](cairo_surface_t* picture, int opening) {
        const Look look = lookOf(picture);
        if (look.blank())
        {
            faults.add(blank, opening);
            if (blankColour.empty())
                blankColour = colourText(look.colour);
        }
        return !look.blank();
    };
    auto closeAndCheck = [&](EditorHost& host, int opening) {
        phase("closing the editor after " + openingText(opening));
        host.close();
        // The host's timer can fire once more before it learns of the close.
        plugin.dispatch(effEditIdle);
        if (windowsLeft({&host}) > 0)
            faults.add(windowLeft, opening);
    };
    // Each picture judged is taken once the editor has drawn it; the slowest is reported.
    int slowestDraw = 0;
    std::string slowestAt;
    auto drawnPicture = [&](EditorHost& shown, const std::string& which, bool steady) {
        Drawn drawn = waitForPicture(shown, steady);
        if (drawn.idles > slowestDraw)
        {
            slowestDraw = drawn.idles;
            slowestAt = which;
        }
        return std::move(drawn.picture);
    };
    bool firstShows = false;
    double largestChange = 0.0;
    const AtExit report([&] {
        audio.stop();
        // The classic fault of editors on Linux: a picture at the first opening, none after.
        faults.report(outcome, blank, blank + " (" + blankColour + ")",
                      firstShows ? " (the first showed a picture)" : std::string());
        faults.report(outcome, noWindow);
        faults.report(outcome, windowLeft);
        faults.report(outcome, otherSize);
        faults.report(outcome, otherPicture, "", " (up to " + percent(largestChange) + ")");
        if (!audio.problem.empty())
            outcome.fail("while the editor was used, " + audio.problem);
        if (!slowestAt.empty())
            outcome.note("pictures judged once drawn: the slowest after " + std::to_string(slowestDraw) +
                         " idle calls (" + number(slowestDraw / kIdleRate) + " s at " + number(kIdleRate) +
                         " Hz, at " + slowestAt + ")");
    });
    int opening = 1;

    // The first opening: the size once open, a window of the editor's in the host's, a picture.
    phase("opening the editor");
    std::unique_ptr<EditorHost> host = openEditor(plugin, openingText(opening));
    const Size opened = editorSize(plugin);
    if (!outcome.expect(opened.sane(), "the editor's size once open is " + opened.text()))
        return;
    std::string sizes = "editor " + opened.text();
    if (!before.reported)
        sizes += " (known once open)";
    else if (before != opened)
        sizes += " (" + before.text() + " before opening)";
    phase("idling the editor after it opened until it has drawn");
    Picture first = drawnPicture(*host, openingText(opening), true);
    const std::vector<unsigned long> children = host->childWindows();
    if (children.empty())
        faults.add(noWindow, opening);
    std::size_t withXEmbed = 0;
    for (const unsigned long child : children)
        withXEmbed += host->hasXEmbedInfo(child);
    outcome.note(sizes + " on " + where + ", " + std::to_string(children.size()) + " window(s) in the host's, " +
                 (withXEmbed > 0 ? "with" : "without") + " XEmbed information");
    // A window on a real screen can be partly off it: no pictures to check then.
    if (!first)
        outcome.note("the window's picture could not be read: pictures not checked");
    firstShows = first && checkPicture(first.get(), opening);

    // A while as in a session: the audio thread playing, parameters moving on another thread;
    // closed and opened again while they go on moving; then the parameters as they were, for
    // the pictures that follow.
    phase("idling the editor while blocks are processed and another thread sets parameters");
    const int sessionIdles = context.scaled(50);
    const int movingReopenings = context.scaled(2);
    audio.music.store(true);
    {
        ParameterThread parameters(plugin, context.random());
        host->runIdles(sessionIdles, kIdleRate);
        for (int round = 0; round < movingReopenings; ++round)
        {
            closeAndCheck(*host, opening);
            host.reset();
            ++opening;
            phase("opening the editor again while another thread sets parameters (" + openingText(opening) + ")");
            host = openEditor(plugin, openingText(opening));
            // Moving parameters keep it changing: a picture is all it must show.
            Picture moving = drawnPicture(*host, openingText(opening), false);
            if (host->childWindows().empty())
                faults.add(noWindow, opening);
            if (moving)
                checkPicture(moving.get(), opening);
        }
        parameters.stop();
        audio.music.store(false);
        setParameters(plugin, firstValues);
        host->runIdles(kSettleIdles, kIdleRate);
        outcome.note(std::to_string(sessionIdles) + " idle calls at " + number(kIdleRate) +
                     " Hz with blocks processed and " + std::to_string(parameters.changes) +
                     " parameter changes from another thread, closed and opened again " +
                     std::to_string(movingReopenings) + " times meanwhile");
    }
    // Its size may follow its parameters (a section shown or hidden), but not change by itself.
    const Size idled = editorSize(plugin);
    const Size idledAgain = editorSize(plugin);
    outcome.expect(idledAgain == idled, "the editor's size changes from " + idled.text() + " to " +
                                            idledAgain.text() + " between two asks while it is open");
    if (idled != opened)
        outcome.note("its size went from " + opened.text() + " to " + idled.text() + " while parameters moved");
    closeAndCheck(*host, opening);
    phase("closing the editor a second time");
    plugin.dispatch(effEditClose);
    host.reset();

    // Opened again, into a new window each time: the picture comes back.
    const int reopenings = context.scaled(3);
    int compared = 0;
    for (int round = 0; round < reopenings; ++round)
    {
        ++opening;
        phase("opening the editor again (" + openingText(opening) + ")");
        host = openEditor(plugin, openingText(opening));
        if (editorSize(plugin) != opened)
            faults.add(otherSize, opening);
        Picture again = drawnPicture(*host, openingText(opening), true);
        if (host->childWindows().empty())
            faults.add(noWindow, opening);
        if (first && again && checkPicture(again.get(), opening) && firstShows)
        {
            const double change = differingShare(first.get(), again.get());
            largestChange = std::max(largestChange, change);
            ++compared;
            if (change > kReopenShare)
                faults.add(otherPicture, opening);
        }
        closeAndCheck(*host, opening);
        host.reset();
    }
    outcome.note(std::to_string(reopenings) + " re-openings" +
                 (compared > 0 ? " (pictures within " + percent(largestChange) + " of the first)" : std::string()));

    // effEditOpen into a second window without effEditClose: no crash, and nothing left in
    // either window once closed.
    opening += 2;
    phase("opening the editor into a second window without closing it");
    {
        std::unique_ptr<EditorHost> firstWindow = openEditor(plugin, openingText(opening - 1));
        firstWindow->runIdles(kSettleIdles / 2, kIdleRate);
        std::string error;
        std::unique_ptr<EditorHost> secondWindow = EditorHost::open(plugin, error);
        firstWindow->runIdles(kSettleIdles / 2, kIdleRate);
        phase("closing the editor opened twice");
        (secondWindow ? secondWindow : firstWindow)->close();
        std::vector<EditorHost*> windows = {firstWindow.get()};
        if (secondWindow)
            windows.push_back(secondWindow.get());
        if (const std::size_t left = windowsLeft(windows))
            outcome.fail("after effEditOpen twice without a close (openings " + std::to_string(opening - 1) +
                         " and " + std::to_string(opening) + "), effEditClose left " + std::to_string(left) +
                         " window(s) in the host's windows");
        outcome.note(secondWindow ? "a second effEditOpen without a close taken"
                                  : "a second effEditOpen without a close refused");
        // The first window's host closes the editor once more as it goes.
        phase("closing the editor again after the double opening");
        secondWindow.reset();
        firstWindow.reset();
    }

    // Parameters set while the editor is closed: the next opening shows them.
    ++opening;
    phase("setting parameters while the editor is closed");
    std::vector<float> newValues = firstValues;
    for (float& value : newValues)
        value = value < 0.5f ? 0.9f : 0.1f;
    setParameters(plugin, newValues);
    phase("opening the editor after parameters were set while it was closed");
    host = openEditor(plugin, openingText(opening));
    Picture changed = drawnPicture(*host, openingText(opening), true);
    const bool changedShows = changed && checkPicture(changed.get(), opening);
    closeAndCheck(*host, opening);
    host.reset();
    audio.stop();
    if (!firstShows || !changedShows)
        return;

    // Its picture is set against the first one (the old values) and one of the new values
    // reached another way as well: a fresh instance given them before its editor opens and
    // again while it is open.
    phase("opening the editor of a fresh instance with the new parameters");
    Instance fresh(context.settings);
    fresh.start();
    setParameters(fresh.plugin(), newValues);
    std::unique_ptr<EditorHost> reference = openEditor(fresh.plugin(), "the opening in a fresh instance");
    reference->runIdles(kSettleIdles, kIdleRate);
    phase("setting parameters while the editor of a fresh instance is open");
    setParameters(fresh.plugin(), newValues);
    Picture expected = drawnPicture(*reference, "the opening in a fresh instance", true);
    reference.reset();
    if (!expected)
        return;
    const double toNew = differingShare(changed.get(), expected.get());
    const double toOld = differingShare(changed.get(), first.get());
    const double shown = differingShare(first.get(), expected.get());
    if (shown < kVisibleShare)
        outcome.note("the parameters do not show in the editor's picture");
    else if (toNew >= toOld)
        outcome.fail("opened after parameters were set while it was closed (" + openingText(opening) +
                     "), the editor shows the old values (its picture differs from the new values' in " +
                     percent(toNew) + " of its pixels, from the old values' in " + percent(toOld) + ")");
    else
        outcome.note("parameters set while closed shown (the picture " + percent(toNew) + " from the new values', " +
                     percent(toOld) + " from the old values')");
}
} // namespace vstvalidate

int main(int argc, char** argv)
{
    using namespace vstvalidate;
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: vstvalidate-editor PLUGIN STRICTNESS SEED\n");
        return 2;
    }
    Settings settings;
    settings.plugin = argv[1];
    settings.strictness = std::atoi(argv[2]);
    settings.seed = std::strtoull(argv[3], nullptr, 10);
    if (settings.strictness < 1 || settings.strictness > 10)
    {
        std::fprintf(stderr, "vstvalidate-editor: STRICTNESS 1..10\n");
        return 2;
    }
    // Seeded as the validator seeds its tests, so that --seed repeats a run.
    Context context(settings, "editor");
    Outcome outcome;
    try
    {
        runEditorTest(context, outcome);
    }
    catch (const Stop& stop)
    {
        outcome.fail(stop.what());
    }
    catch (const std::exception& error)
    {
        outcome.fail(std::string("exception: ") + error.what());
    }
    if (!outcome.skipped.empty())
        report("SKIP", outcome.skipped);
    for (const std::string& failure : outcome.failures)
        report("FAIL", failure);
    for (const std::string& note : outcome.notes)
        report("NOTE", note);
    return 0;
}
