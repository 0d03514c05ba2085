// The offline host's side of the VST 2.4 interface: loads a plug-in module, creates its
// effect with this host's callback, and drives it through the effect record. It records
// what the plug-in reports back (automation, edit gestures, I/O changes). Driven from one
// thread, except that the plug-in may call back from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vst/AEffect.h"

class HostedPlugin
{
public:
    struct Options
    {
        // What the host answers when the plug-in asks (audioMasterVersion, sample rate,
        // block size). Scanners answer 0 for rate and block size; answerZeroForSetup does too.
        VstIntPtr hostVersion = kVstVersion;
        double sampleRate = 44100.0;
        VstInt32 blockSize = 512;
        bool answerZeroForSetup = false;
        // Whether the plug-in's reports are kept in events(). Off, the callback never
        // allocates (a validator counting the plug-in's allocations turns it off).
        bool recordEvents = true;
    };

    // One report from the plug-in through the host callback.
    struct HostEvent
    {
        VstInt32 opcode;   // audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit, audioMasterIOChanged
        VstInt32 index;
        float value;
        bool operator==(const HostEvent& other) const
        {
            return opcode == other.opcode && index == other.index && value == other.value;
        }
    };

    // Loads the module at path and creates its effect. Null with a one-line reason in
    // error when the file cannot be loaded, has no entry point, or gives no valid effect.
    static std::unique_ptr<HostedPlugin> load(const std::string& path, std::string& error);
    static std::unique_ptr<HostedPlugin> load(const std::string& path, const Options& options, std::string& error);

    // Suspends and closes the effect if still there, then unloads the module.
    ~HostedPlugin();

    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    // The raw record and dispatcher, for callers that need every opcode.
    AEffect* effect() const { return aeffect; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // The usual start-up order: open, sample rate, block size; then resume before audio.
    void open();
    void setSampleRate(float rate);
    void setBlockSize(VstInt32 frames);
    // Asks for 64-bit processing; true when the plug-in accepts.
    bool setDoublePrecision(bool on);
    void resume();
    void suspend();
    // Closes the effect (the plug-in frees it); the record is gone afterwards.
    void close();

    std::string effectName();
    std::string vendorString();
    std::string productString();
    VstInt32 vendorVersion();
    VstInt32 vstVersion();
    VstInt32 category();
    VstInt32 uniqueId() const { return aeffect->uniqueID; }
    VstInt32 flags() const { return aeffect->flags; }
    VstInt32 numInputs() const { return aeffect->numInputs; }
    VstInt32 numOutputs() const { return aeffect->numOutputs; }
    VstInt32 numParams() const { return aeffect->numParams; }
    VstInt32 numPrograms() const { return aeffect->numPrograms; }
    VstInt32 initialDelay() const { return aeffect->initialDelay; }
    bool hasFlag(VstInt32 flag) const { return (aeffect->flags & flag) != 0; }

    float getParameter(VstInt32 index);
    void setParameter(VstInt32 index, float value);
    std::string parameterName(VstInt32 index);
    std::string parameterLabel(VstInt32 index);
    std::string parameterDisplay(VstInt32 index);
    // Index of the parameter with this name (exact, else ignoring case); -1 when none.
    VstInt32 findParameter(const std::string& name);

    VstInt32 currentProgram();
    std::string programName();

    // The plug-in's state as bytes (program chunk or bank chunk); empty when it has none.
    std::vector<char> getChunk(bool program);
    // Hands the bytes back; returns the plug-in's answer.
    VstIntPtr setChunk(std::vector<char> data, bool program);

    // One block through processReplacing / processDoubleReplacing.
    void process(float** inputs, float** outputs, VstInt32 frames);
    void process(double** inputs, double** outputs, VstInt32 frames);

    // A copy of the reports so far (any thread may add to them).
    std::vector<HostEvent> events() const;
    void clearEvents();
    const Options& options() const { return hostOptions; }

private:
    HostedPlugin(void* module, const Options& options);

    static VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    std::string textQuery(VstInt32 opcode, VstInt32 index);
    void record(const HostEvent& event);

    void* module;
    AEffect* aeffect = nullptr;
    Options hostOptions;
    bool resumed = false;
    mutable std::mutex eventsLock;
    std::vector<HostEvent> hostEvents;
    std::vector<char> chunkToPlugin;
};
