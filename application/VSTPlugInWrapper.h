#pragma once

// The VST 2.4 effect a host loads: a thin translation layer between the host and the application. Every
// host call becomes a call on the application, which it owns; every change the application reports as an
// AudioApplicationEvent becomes a call on the host (automation, edit gestures, latency). Programs and the
// bank travel as JSON chunks. Its nested VSTEditor is the editor the host sees; it hands the host's editor
// calls on to the application's editor, and exists only when the application has one.
//
// Threads: the host's user-interface thread calls the control operations (parameters, programs, texts,
// chunks, rate, block size, the editor); its audio thread calls the two processing operations. A host
// may also set or read parameters from its audio or automation thread: those two never wait (the value
// is posted to the application, which applies it as soon as its control side is free, and read back as
// posted), and every other control operation holds the application's control side (ControlScope), so two
// threads never meet in the parameters, programs or bank, and the audio chain is protected as the
// application protects it.

#include "application/AudioApplication.h"
#include "foundation/HeapBlock.h"
#include "platform/vst/AEffEditor.h"
#include "platform/vst/AudioEffectX.h"

class VSTPlugInWrapper : public AudioEffectX, public Observer
{
public:
    // The editor as the host sees it: the window rectangle, open, close, idle, keys, wheel and knob mode,
    // each handed to the application's editor.
    class VSTEditor : public AEffEditor
    {
    public:
        // The bridge between effect and editor (not owned).
        VSTEditor(AudioEffect* effect, ApplicationEditorInterface* editor);
        // Frees the bridge only; the application's editor is not touched.
        ~VSTEditor() override {}

        AudioEffect* getEffect() override { return effect; }
        // The rectangle (0, 0) to (width, height) of the editor's window; always answers true.
        bool getRect(ERect** rect) override;
        // Keeps the host's window handle, then opens the editor in it; the editor's answer.
        bool open(void* window) override;
        // Closes the editor, then forgets the window handle.
        void close() override;
        // True while the bridge holds a window handle.
        bool isOpen() override { return systemWindow != nullptr; }
        void idle() override;
        // The deprecated requests do nothing.
        void draw(ERect*) override {}
        VstInt32 mouse(VstInt32, VstInt32) override { return 0; }
        VstInt32 key(VstInt32) override { return 0; }
        void top() override {}
        void sleep() override {}
        bool onKeyDown(VstKeyCode& keyCode) override;
        bool onKeyUp(VstKeyCode& keyCode) override;
        bool onWheel(float distance) override;
        bool setKnobMode(VstInt32 mode) override;

        // The application's editor; not owned.
        ApplicationEditorInterface* editor;
        // Filled by getRect.
        ERect rect;
    };

    // Largest chunk read back: a bank of a few thousand programs is a few megabytes.
    static constexpr VstInt32 largestChunk = 64 << 20;

    // Takes ownership of application and declares the effect from its product record: one program
    // (the bank holds only the default program at creation), its parameters, ID, channels, replacing
    // and double-replacing processing, no tail, its latency, programs as chunks, and the editor bridge
    // when the application has an editor. Registers itself as the application's observer.
    VSTPlugInWrapper(audioMasterCallback audioMaster, AudioApplication* application);
    // Closes an editor that is still open, then deletes the application and the chunk buffer; the
    // base deletes the editor bridge.
    ~VSTPlugInWrapper() override;

    // Sets or clears the has-editor flag by whether the application has an editor.
    void open() override;
    void close() override {}
    void suspend() override;
    void resume() override;
    // Hertz; the application follows (the base's own stored rate is not used).
    void setSampleRate(float newSampleRate) override;
    // Frames; the application resizes its buffers (the base's own stored size is not used).
    void setBlockSize(VstInt32 newBlockSize) override;

    // Audio thread: one host block through the application.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) override;

    // A host's change, from any thread without waiting: parameter object, current program, audio chain and
    // the editor's control, at once when the application's control side is free, else as soon as it is.
    // Nothing is reported back to the host.
    void setParameter(VstInt32 index, float value) override;
    // The value the host set last (0 for an index of no parameter), from any thread without waiting.
    float getParameter(VstInt32 index) override;

    VstInt32 getProgram() override;
    // Makes the bank's program current and applies it; the current index, or one of no program of
    // the bank, changes nothing.
    void setProgram(VstInt32 program) override;
    // Renames the current program; nothing else changes and nothing is reported. A name another program
    // of the bank has gets " 2" (" 3", ...) added, so that the bank still writes a document that reads
    // back whole.
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;

    // The value text of the parameter (a step name, or the number in its format); no unit label.
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;

    // The current program (isPreset) or the whole bank, its "Default Program" the current program, as
    // UTF-8 JSON and one zero byte in a buffer the wrapper keeps until the next call; the size counts
    // the zero byte.
    VstInt32 getChunk(void** data, bool isPreset) override;
    // Reads such a chunk (the text up to its first zero byte, never past byteSize) into the current
    // program or the bank, and applies the current program (for a bank, its "Default Program" becomes
    // current; a program's name is made unique in the bank as setProgramName does). An empty or blank text changes nothing and answers byteSize. A text that is no whole
    // JSON document (garbage, or a document cut short), a document the program or bank refuses, or a
    // chunk beyond largestChunk changes nothing and answers 0; so does a null pointer. Otherwise answers
    // byteSize. Reports nothing to the host.
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    // Names of every program of the bank, also beyond the one program declared at creation; false
    // beyond the bank's programs. The category is not looked at.
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 getGetTailSize() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;

    // The application's events, on the thread that posted them: a value change (codes 0, 1) becomes an
    // automation report to the host, a gesture (2, 3) the host's begin and end of an edit, a latency (6)
    // or tail (7) change a new initial delay or tail flag followed by an I/O change report.
    void notify(Observable* sender, Event event) override;

    // The application; owned.
    AudioApplication* application;
    // The last chunk handed to the host; empty until the first getChunk.
    HeapBlock<char, StandardAllocator> chunkData;
};
