// A small VST 2.4 effect written straight on the effect record (no platform layer, which would
// guard the host boundary for it): stereo gain followed by a one-pole low-pass, in single and
// double precision, with an "Oversampling" switch (1x, 2x; it answers 0 or 1) that only retunes
// the low-pass, one program, its state as a chunk. Built once sound and once for each rule it can
// break, so that the validator's tests can be shown to fail for the right reason:
//   BROKEN_TEXT_OVERRUN  the parameter display text runs past the host's 64 bytes
//   BROKEN_ALLOCATES     every block allocates a scratch buffer on the audio thread
//   BROKEN_ALLOCATES_IN_SETTER  every setParameter allocates a scratch buffer (blocks do not)
//   BROKEN_THREAD_STORAGE  setParameter counts its calls in thread-local storage, which the module's
//                          loader allocates at each thread's first use: the thread that builds the
//                          effect uses it first, any other allocates in its first setParameter
//   BROKEN_NAN_OUTPUT    an output soft clipper y sqrt(1 - y^2) that gives NaN beyond full scale
//   BROKEN_LOSES_STATE   the chunk keeps the gain only; the tone is lost on restore
//   BROKEN_INDEX_CRASH   parameter names looked up without checking the index (a crash far out)
//   BROKEN_LASTING_CHANGE  an input sample beyond 100 halves the gain for good (a latched state)
//   BROKEN_UNSTABLE_HIGH_RATE  with 2x oversampling above 1 MHz the low-pass overshoots (unstable)
//   BROKEN_CHUNK_CORRUPTS  a chunk of the wrong size is refused, but only after its first value
//                          was taken
//   BROKEN_LONG_BLOCKS   a block longer than the announced size is processed only that far
//   BROKEN_CHUNK_OVERREAD  a chunk's values are copied out before its size is checked: a
//                          truncated chunk is read past its end (and then refused)
//   BROKEN_FLOAT_OVERFLOW  the low-pass runs in double on the circuit's volts (16 to full scale)
//                          and comes back through float unbounded: in the float path one sample
//                          of 1e38 gives infinite output
//   BROKEN_SLOW_DETECTOR  a level detector (3 ms release) turns the output down by the level
//                         above full scale: it must decay from a spike, 2 s from 1e300 in the
//                         double path (0.26 s from the largest float)
//   BROKEN_RESEND_CLEARS  every setParameter of the tone clears the low-pass, the same value too
//   BROKEN_IGNORES_SET    setParameter does nothing: every value set is lost
//   BROKEN_VALUES_UNUSED  the values are taken and answered, but the sound uses the defaults
//   BROKEN_SETTER_WAITS_ON_CHUNK  setParameter locks the mutex that effGetChunk and effSetChunk
//                                 hold while they write or read the chunk: on the audio thread,
//                                 where hosts automate, it waits while the state is saved
// Built with GLIDE_STOPS_SHORT it is sound but remembers where its settings came from, as a
// circuit model with smoothed controls may: the gain glides to its value by 1 % per sample and
// stops within 0.01 of it, never snapped, so after a move and back it settles up to 1 % of its
// value away from a fresh instance's (on the side it came from).
// With WITH_EDITOR (or any BROKEN_EDITOR_*) it has an editor: a child window of the host's with
// a track and a bar per parameter, drawn with plain Xlib from the editor's idle. Its faults:
//   BROKEN_EDITOR_CLOSE  effEditClose assumes the editor was opened: a close before any open
//                        frees what is not there (a crash)
//   BROKEN_EDITOR_BLANK_REOPEN  the editor's timer is started at the first opening only, so a
//                               re-opened editor never handles its events or paints: blank
//   BROKEN_EDITOR_LEAVES_WINDOW  the display connection lives as long as the effect, and
//                                effEditClose forgets the window instead of destroying it
//   BROKEN_EDITOR_STALE_VALUES  the editor keeps its own copy of the values, updated only while
//                               it is open, and shows that copy when it opens
//   BROKEN_EDITOR_DOUBLE_OPEN  effEditOpen on an open editor opens a second one and forgets
//                              the first (its window and connection stay)
//   BROKEN_EDITOR_PARTIAL_REOPEN  the editor draws its frame when it opens, but a parameter's
//                                 track and bar only when the value changed since last drawn
//                                 (and never on exposure), and the values drawn last outlive a
//                                 close: opened again, it shows its frame and nothing more
// Built with EDITOR_DRAWS_LATE its editor is sound but slow: at every opening it draws its first
// picture only at its 50th idle call (1 s at a host's 50 Hz; its window shows the ground colour
// until then).
#if defined(BROKEN_EDITOR_CLOSE) || defined(BROKEN_EDITOR_BLANK_REOPEN) || defined(BROKEN_EDITOR_LEAVES_WINDOW) || \
    defined(BROKEN_EDITOR_STALE_VALUES) || defined(BROKEN_EDITOR_DOUBLE_OPEN) || \
    defined(BROKEN_EDITOR_PARTIAL_REOPEN)
#define WITH_EDITOR 1
#endif
#ifdef EDITOR_DRAWS_LATE
#define WITH_EDITOR 1
#endif
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>

#include "platform/vst/AEffect.h"

#ifdef WITH_EDITOR
#include <X11/Xlib.h>
#endif

namespace
{
enum Parameter
{
    kGain = 0,
    kTone,
    kOversampling,
    kNumParams
};

struct Effect
{
    AEffect record;
    std::atomic<float> values[kNumParams];
    std::atomic<float> sampleRate{44100.0f};
    std::atomic<VstInt32> blockSize{1024};
    double lowPass[2] = {0.0, 0.0};  // audio thread only (held in float by the float path)
    double level[2] = {0.0, 0.0};    // the level detector's, audio thread only
    std::atomic<bool> clearLowPass{false};
    float latch = 1.0f;              // audio thread only
    float glide[2] = {0.5f, 0.5f};   // the gliding gain value of each channel, audio thread only
    float chunk[kNumParams];         // the state handed to the host
#ifdef BROKEN_SETTER_WAITS_ON_CHUNK
    std::mutex chunkLock; // held while the chunk is written or read
#endif
#ifdef WITH_EDITOR
    struct Editor
    {
        ::Display* display = nullptr;
        Window window = 0;
        GC gc = nullptr;
        unsigned long ground = 0, track = 0, bar = 0;
        bool running = false;      // its timer: idle handles events and paints while set
        bool timerStarted = false;
        bool fullPaint = false;
        float shown[kNumParams] = {-1.0f, -1.0f, -1.0f}; // the values drawn last
        int idles = 0;                  // idle calls since it opened
        ::Display* forgotten = nullptr; // a connection left behind (closed with the effect)
        GC forgottenGc = nullptr;
        ERect rect{};
    } editor;
    std::atomic<bool> editorOpen{false};
    std::atomic<float> editorCopy[kNumParams]; // the editor's own values (stale-values fault)
#endif
};

#ifdef BROKEN_THREAD_STORAGE
// setParameter's calls on each thread (volatile: every call really touches it).
thread_local volatile int setsOnThisThread = 0;
#endif

Effect* effectOf(AEffect* record)
{
    return record != nullptr ? static_cast<Effect*>(record->object) : nullptr;
}

void copyText(void* ptr, const char* text, std::size_t capacity)
{
    if (ptr == nullptr)
        return;
    std::strncpy(static_cast<char*>(ptr), text, capacity - 1);
    static_cast<char*>(ptr)[capacity - 1] = '\0';
}

float limited(float v)
{
    return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; // NaN gives 0
}

#ifdef BROKEN_VALUES_UNUSED
float valueOf(const Effect&, int index)
{
    const float defaults[kNumParams] = {0.5f, 0.5f, 0.0f};
    return defaults[index];
}
#else
float valueOf(const Effect& effect, int index)
{
    return effect.values[index].load(std::memory_order_relaxed);
}
#endif

// One channel of a block in either precision; the float path computes in float throughout.
template <typename Sample>
void processOne(Effect& effect, const Sample* in, Sample* out, int channel, VstInt32 n)
{
#ifdef GLIDE_STOPS_SHORT
    const float target = valueOf(effect, kGain);
    float& glide = effect.glide[channel];
#else
    const Sample gain = 2.0f * valueOf(effect, kGain);
#endif
    Sample a = 0.05f + 0.9f * valueOf(effect, kTone);
    const bool twice = valueOf(effect, kOversampling) >= 0.5f;
#ifdef BROKEN_UNSTABLE_HIGH_RATE
    if (twice && effect.sampleRate.load(std::memory_order_relaxed) > 500000.0f)
        a = 2.001f; // a pole at -1.001: a slowly growing oscillation
#else
    if (twice)
        a *= 0.5f;
#endif
#ifdef BROKEN_FLOAT_OVERFLOW
    constexpr double volts = 16.0;
    double y = effect.lowPass[channel] * volts;
#else
    Sample y = static_cast<Sample>(effect.lowPass[channel]);
#endif
#ifdef BROKEN_SLOW_DETECTOR
    // The level's fall per sample: a 3 ms release.
    const double release = std::exp(-1.0 / (0.003 * effect.sampleRate.load(std::memory_order_relaxed)));
    double& level = effect.level[channel];
#endif
    for (VstInt32 i = 0; i < n; ++i)
    {
        const Sample x = std::isfinite(in[i]) ? in[i] : 0.0f;
#ifdef GLIDE_STOPS_SHORT
        if (std::fabs(glide - target) >= 0.01f)
            glide += 0.01f * (target - glide);
        const Sample gain = 2.0f * glide;
#endif
#ifdef BROKEN_LASTING_CHANGE
        if (std::fabs(x) > 100.0f)
            effect.latch = 0.5f;
        y += a * (effect.latch * gain * x - y);
#elif defined(BROKEN_FLOAT_OVERFLOW)
        y += a * (volts * gain * x - y);
#else
        y += a * (gain * x - y);
#endif
        if (!std::isfinite(y))
            y = 0.0f;
#ifdef BROKEN_NAN_OUTPUT
        out[i] = y * std::sqrt(1.0f - y * y);
#elif defined(BROKEN_FLOAT_OVERFLOW)
        out[i] = static_cast<Sample>(y) / static_cast<Sample>(volts);
#elif defined(BROKEN_SLOW_DETECTOR)
        level = std::max(std::fabs(static_cast<double>(y)), level * release);
        out[i] = level > 1.0 ? static_cast<Sample>(y / level) : y;
#else
        out[i] = y;
#endif
    }
#ifdef BROKEN_FLOAT_OVERFLOW
    effect.lowPass[channel] = y / volts;
#else
    effect.lowPass[channel] = y;
#endif
}

template <typename Sample>
void processBlock(AEffect* record, Sample** inputs, Sample** outputs, VstInt32 n)
{
    Effect* effect = effectOf(record);
    if (effect == nullptr || n <= 0)
        return;
#ifdef BROKEN_RESEND_CLEARS
    if (effect->clearLowPass.exchange(false))
        effect->lowPass[0] = effect->lowPass[1] = 0.0;
#endif
#ifdef BROKEN_LONG_BLOCKS
    if (n > effect->blockSize.load())
        n = effect->blockSize.load();
#endif
#ifdef BROKEN_ALLOCATES
    Sample* scratch = new Sample[static_cast<std::size_t>(n)];
    for (int channel = 0; channel < 2; ++channel)
    {
        processOne(*effect, inputs[channel], scratch, channel, n);
        std::memcpy(outputs[channel], scratch, sizeof(Sample) * static_cast<std::size_t>(n));
    }
    delete[] scratch;
#else
    for (int channel = 0; channel < 2; ++channel)
        processOne(*effect, inputs[channel], outputs[channel], channel, n);
#endif
}

void processReplacing(AEffect* record, float** inputs, float** outputs, VstInt32 n)
{
    processBlock(record, inputs, outputs, n);
}

void processDoubleReplacing(AEffect* record, double** inputs, double** outputs, VstInt32 n)
{
    processBlock(record, inputs, outputs, n);
}

void setParameter(AEffect* record, VstInt32 index, float value)
{
    Effect* effect = effectOf(record);
#ifdef BROKEN_ALLOCATES_IN_SETTER
    // Through a volatile pointer, so that the allocation cannot be left out.
    float* volatile scratch = new float[64];
    scratch[0] = value;
    value = scratch[0];
    delete[] scratch;
#endif
#ifdef BROKEN_IGNORES_SET
    effect = nullptr;
#endif
#ifdef BROKEN_THREAD_STORAGE
    setsOnThisThread = setsOnThisThread + 1;
#endif
    if (effect != nullptr && index >= 0 && index < kNumParams)
    {
#ifdef BROKEN_SETTER_WAITS_ON_CHUNK
        const std::lock_guard<std::mutex> serialising(effect->chunkLock);
#endif
        // The switch keeps its step: 0 for 1x, 1 for 2x.
        const float taken = index == kOversampling ? (limited(value) >= 0.5f ? 1.0f : 0.0f) : limited(value);
        effect->values[index].store(taken, std::memory_order_relaxed);
#ifdef BROKEN_RESEND_CLEARS
        if (index == kTone)
            effect->clearLowPass.store(true);
#endif
#ifdef WITH_EDITOR
        // What a host's change tells the open editor.
        if (effect->editorOpen.load())
            effect->editorCopy[index].store(taken, std::memory_order_relaxed);
#endif
    }
}

float getParameter(AEffect* record, VstInt32 index)
{
    Effect* effect = effectOf(record);
    if (effect == nullptr || index < 0 || index >= kNumParams)
        return 0.0f;
    return effect->values[index].load(std::memory_order_relaxed);
}

#ifdef WITH_EDITOR
constexpr int kEditorWidth = 240;
#ifdef EDITOR_DRAWS_LATE
// The idle call after each opening from which the late editor draws.
constexpr int kLateDrawIdle = 50;
#endif
constexpr int kEditorHeight = 20 + 40 * kNumParams;

unsigned long colour(::Display* display, unsigned short red, unsigned short green, unsigned short blue)
{
    XColor wanted{};
    wanted.red = red;
    wanted.green = green;
    wanted.blue = blue;
    const int screen = DefaultScreen(display);
    if (XAllocColor(display, DefaultColormap(display, screen), &wanted) == 0)
        return WhitePixel(display, screen);
    return wanted.pixel;
}

void closeEditor(Effect& effect)
{
    Effect::Editor& editor = effect.editor;
#ifndef BROKEN_EDITOR_CLOSE
    if (editor.window == 0)
        return;
#endif
    effect.editorOpen.store(false);
    editor.running = false;
    XFreeGC(editor.display, editor.gc);
#ifdef BROKEN_EDITOR_LEAVES_WINDOW
    // The connection stays for the next opening; the window is only forgotten.
    XFlush(editor.display);
#else
    XDestroyWindow(editor.display, editor.window);
    XCloseDisplay(editor.display);
    editor.display = nullptr;
#endif
    editor.window = 0;
}

bool openEditor(Effect& effect, void* parent)
{
    Effect::Editor& editor = effect.editor;
    if (parent == nullptr)
        return false;
    if (editor.window != 0)
    {
#ifdef BROKEN_EDITOR_DOUBLE_OPEN
        // The open editor is forgotten, window and all.
        XFlush(editor.display);
        editor.forgotten = editor.display;
        editor.forgottenGc = editor.gc;
        editor.display = nullptr;
        editor.window = 0;
#else
        closeEditor(effect);
#endif
    }
    if (editor.display == nullptr)
        editor.display = XOpenDisplay(nullptr);
    if (editor.display == nullptr)
        return false;
    ::Display* display = editor.display;
    editor.ground = colour(display, 0x2000, 0x2800, 0x3000);
    editor.track = colour(display, 0x4000, 0x4800, 0x5000);
    editor.bar = colour(display, 0xe000, 0xa000, 0x3000);
    editor.window = XCreateSimpleWindow(display, reinterpret_cast<Window>(parent), 0, 0, kEditorWidth, kEditorHeight,
                                        0, editor.ground, editor.ground);
#ifndef BROKEN_EDITOR_PARTIAL_REOPEN
    XSelectInput(display, editor.window, ExposureMask);
#endif
    editor.gc = XCreateGC(display, editor.window, 0, nullptr);
    XMapWindow(display, editor.window);
    XFlush(display);
#ifdef BROKEN_EDITOR_BLANK_REOPEN
    if (!editor.timerStarted)
    {
        editor.timerStarted = true;
        editor.running = true;
    }
#else
    editor.running = true;
#endif
#ifndef BROKEN_EDITOR_STALE_VALUES
    for (int k = 0; k < kNumParams; ++k)
        effect.editorCopy[k].store(effect.values[k].load());
#endif
    effect.editorOpen.store(true);
    editor.fullPaint = true;
    editor.idles = 0;
    return true;
}

void idleEditor(Effect& effect)
{
    Effect::Editor& editor = effect.editor;
    if (editor.window == 0 || !editor.running)
        return;
    while (XPending(editor.display) > 0)
    {
        XEvent event;
        XNextEvent(editor.display, &event);
        if (event.type == Expose)
            editor.fullPaint = true;
    }
#ifdef EDITOR_DRAWS_LATE
    if (++editor.idles < kLateDrawIdle)
        return;
#endif
    // The ground and a frame on a full paint, then each parameter's track and bar where needed.
    if (editor.fullPaint)
    {
        XSetForeground(editor.display, editor.gc, editor.ground);
        XFillRectangle(editor.display, editor.window, editor.gc, 0, 0, kEditorWidth, kEditorHeight);
        XSetForeground(editor.display, editor.gc, editor.track);
        XDrawRectangle(editor.display, editor.window, editor.gc, 2, 2, kEditorWidth - 5, kEditorHeight - 5);
    }
    for (int k = 0; k < kNumParams; ++k)
    {
        const float value = effect.editorCopy[k].load();
#ifdef BROKEN_EDITOR_PARTIAL_REOPEN
        if (value == editor.shown[k])
            continue;
#else
        if (value == editor.shown[k] && !editor.fullPaint)
            continue;
#endif
        XSetForeground(editor.display, editor.gc, editor.track);
        XFillRectangle(editor.display, editor.window, editor.gc, 20, 16 + 40 * k, 200, 32);
        XSetForeground(editor.display, editor.gc, editor.bar);
        XFillRectangle(editor.display, editor.window, editor.gc, 20, 20 + 40 * k, static_cast<unsigned>(4 + 196 * value),
                       24);
        editor.shown[k] = value;
    }
    editor.fullPaint = false;
    // Drawn on the server before the idle call returns: the host's next picture has it.
    XSync(editor.display, False);
}

void endEditor(Effect& effect)
{
    if (effect.editor.window != 0)
        closeEditor(effect);
    if (effect.editor.forgottenGc != nullptr)
        XFreeGC(effect.editor.forgotten, effect.editor.forgottenGc);
    for (::Display* display : {effect.editor.display, effect.editor.forgotten})
        if (display != nullptr)
            XCloseDisplay(display);
}
#endif

// The bytes of the saved state: the gain and the tone (only the gain when it loses state).
#ifdef BROKEN_LOSES_STATE
constexpr int kSaved = 1;
#else
constexpr int kSaved = kNumParams;
#endif

VstIntPtr dispatcher(AEffect* record, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    Effect* effect = effectOf(record);
    if (effect == nullptr)
        return 0;
    const bool validIndex = index >= 0 && index < kNumParams;
    switch (opcode)
    {
    case effClose:
#ifdef WITH_EDITOR
        endEditor(*effect);
#endif
        delete effect;
        return 1;
#ifdef WITH_EDITOR
    case effEditGetRect:
        if (ptr == nullptr)
            return 0;
        effect->editor.rect = ERect{0, 0, static_cast<int16_t>(kEditorHeight), static_cast<int16_t>(kEditorWidth)};
        *static_cast<ERect**>(ptr) = &effect->editor.rect;
        return 1;
    case effEditOpen:
        return openEditor(*effect, ptr) ? 1 : 0;
    case effEditClose:
        closeEditor(*effect);
        return 0;
    case effEditIdle:
        idleEditor(*effect);
        return 0;
#endif
    case effGetParamName:
    {
        static const char* const names[kNumParams] = {"Gain", "Tone", "Oversampling"};
#ifdef BROKEN_INDEX_CRASH
        copyText(ptr, names[index], 64);
#else
        if (validIndex)
            copyText(ptr, names[index], 64);
#endif
        return 0;
    }
    case effGetParamLabel:
        if (validIndex)
            copyText(ptr, "", 64);
        return 0;
    case effGetParamDisplay:
        if (validIndex && ptr != nullptr)
        {
            char text[64];
            const float v = effect->values[index].load();
            if (index == kOversampling)
                std::snprintf(text, sizeof text, "%s", v >= 0.5f ? "2x" : "1x");
            else
                std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
#ifdef BROKEN_TEXT_OVERRUN
            // The value and a long text copied whole: 78 bytes into the host's 64 for "0.500".
            std::strcpy(static_cast<char*>(ptr), text);
            std::strcat(static_cast<char*>(ptr), " shown in a parameter display text far longer than any host has room for");
#else
            copyText(ptr, text, 64);
#endif
        }
        return 0;
    case effGetProgramName:
        copyText(ptr, "Default", kVstMaxProgNameLen);
        return 0;
    case effGetProgramNameIndexed:
        if (value != 0)
            return 0;
        copyText(ptr, "Default", kVstMaxProgNameLen);
        return 1;
    case effGetEffectName:
        copyText(ptr, "Validator Test Effect", kVstMaxEffectNameLen);
        return 1;
    case effGetVendorString:
        copyText(ptr, "AnalogueSuite Tests", kVstMaxVendorStrLen);
        return 1;
    case effGetProductString:
        copyText(ptr, "Validator Test Effect", kVstMaxProductStrLen);
        return 1;
    case effGetVendorVersion:
        return 1000;
    case effGetVstVersion:
        return kVstVersion;
    case effGetPlugCategory:
        return 1; // effect
    case effSetBlockSize:
        if (value > 0 && value <= 65536)
            effect->blockSize.store(static_cast<VstInt32>(value));
        return 0;
    case effSetSampleRate:
        if (opt >= 1000.0f && opt <= 1.0e7f)
            effect->sampleRate.store(opt);
        return 0;
    case effMainsChanged:
        if (value != 0)
            for (int channel = 0; channel < 2; ++channel)
                effect->lowPass[channel] = effect->level[channel] = 0.0;
        return 0;
    case effGetChunk:
    {
        if (ptr == nullptr)
            return 0;
#ifdef BROKEN_SETTER_WAITS_ON_CHUNK
        const std::lock_guard<std::mutex> serialising(effect->chunkLock);
#endif
        for (int k = 0; k < kNumParams; ++k)
            effect->chunk[k] = effect->values[k].load();
        *static_cast<void**>(ptr) = effect->chunk;
        return static_cast<VstIntPtr>(sizeof(float) * kSaved);
    }
    case effSetChunk:
    {
#ifdef BROKEN_SETTER_WAITS_ON_CHUNK
        const std::lock_guard<std::mutex> serialising(effect->chunkLock);
#endif
#ifdef BROKEN_CHUNK_CORRUPTS
        if (ptr != nullptr && value >= static_cast<VstIntPtr>(sizeof(float)))
        {
            float first;
            std::memcpy(&first, ptr, sizeof first);
            effect->values[0].store(limited(first));
        }
#endif
        float saved[kNumParams];
#ifdef BROKEN_CHUNK_OVERREAD
        // Into the effect's own buffer, so that the read is not left out as unused.
        if (ptr != nullptr && value > 0)
            std::memcpy(effect->chunk, ptr, sizeof(float) * kSaved);
#endif
        if (ptr == nullptr || value != static_cast<VstIntPtr>(sizeof(float) * kSaved))
            return 0;
        std::memcpy(saved, ptr, sizeof(float) * kSaved);
        for (int k = 0; k < kSaved; ++k)
            effect->values[k].store(limited(saved[k]));
        return 1;
    }
    default:
        return 0;
    }
}
} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    Effect* effect = new (std::nothrow) Effect;
    if (effect == nullptr)
        return nullptr;
    std::memset(&effect->record, 0, sizeof effect->record);
    effect->values[kGain].store(0.5f);
    effect->values[kTone].store(0.5f);
    effect->values[kOversampling].store(0.0f);
#ifdef BROKEN_THREAD_STORAGE
    setsOnThisThread = 0;
#endif
#ifdef WITH_EDITOR
    for (int k = 0; k < kNumParams; ++k)
        effect->editorCopy[k].store(effect->values[k].load());
#endif
    AEffect& record = effect->record;
    record.magic = kEffectMagic;
    record.dispatcher = &dispatcher;
    record.setParameter = &setParameter;
    record.getParameter = &getParameter;
    record.processReplacing = &processReplacing;
    record.processDoubleReplacing = &processDoubleReplacing;
    record.numPrograms = 1;
    record.numParams = kNumParams;
    record.numInputs = 2;
    record.numOutputs = 2;
    record.flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsProgramChunks;
#ifdef WITH_EDITOR
    record.flags |= effFlagsHasEditor;
#endif
    record.ioRatio = 1.0f;
    record.object = effect;
    record.uniqueID = 0x56616c54; // "ValT"
    record.version = 1;
    return &record;
}
