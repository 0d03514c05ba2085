/*
 * Loads a VST 2.x plug-in module with dlopen, finds its entry point and calls it with
 * hostCallback. The callback finds the HostedPlugin through effect->user, or through
 * pluginBeingLoaded while the effect is being created, and answer replies from the options,
 * recording automation, edit gestures and I/O changes under a mutex since a plug-in may call back
 * from any thread. Calls into the plug-in go through dispatch or the record's function pointers,
 * each checking aeffect first, so they do nothing once close has cleared it. resume and suspend
 * pair effMainsChanged with starting and stopping processing, guarded by resumed, and close
 * suspends first.
 */
#include "tools/vsthost/HostedPlugin.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstring>

namespace
{
// The signature of VSTPluginMain and main alike: given the host callback, it returns the new
// effect or null.
typedef AEffect* (*EntryPoint)(audioMasterCallback);

// The plug-in being created: its first calls (version query) arrive before it has a record.
thread_local HostedPlugin* pluginBeingLoaded = nullptr;

// Host answers to the plug-in's identity queries.
const char* const kHostVendor = "AnalogueSuite";
const char* const kHostProduct = "vsthost";

// Copies at most kVstMaxVendorStrLen - 1 characters and always terminates, so a longer text is
// cut; a null buffer is left alone.
void copyHostString(void* ptr, const char* text)
{
    if (ptr == nullptr)
        return;
    std::strncpy(static_cast<char*>(ptr), text, kVstMaxVendorStrLen - 1);
    static_cast<char*>(ptr)[kVstMaxVendorStrLen - 1] = '\0';
}
}

std::unique_ptr<HostedPlugin> HostedPlugin::load(const std::string& path, std::string& error)
{
    return load(path, Options(), error);
}

std::unique_ptr<HostedPlugin> HostedPlugin::load(const std::string& path, const Options& options, std::string& error)
{
    // dlopen searches the library path for a bare name; a plug-in is always a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here; RTLD_LOCAL keeps
    // the plug-in's symbols from serving modules loaded later.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }
    // VST 2.4 modules export VSTPluginMain; older Linux builds export only main.
    void* symbol = dlsym(module, "VSTPluginMain");
    if (symbol == nullptr)
        symbol = dlsym(module, "main");
    if (symbol == nullptr)
    {
        dlclose(module);
        error = "no VST entry point (VSTPluginMain or main) in " + path;
        return nullptr;
    }
    // The object exists before the entry point runs so that callbacks during creation have options
    // to answer from.
    std::unique_ptr<HostedPlugin> plugin(new HostedPlugin(module, options));
    // effect->user is not set while the entry point runs; hostCallback falls back to this
    // thread-local pointer, cleared straight after.
    pluginBeingLoaded = plugin.get();
    AEffect* effect = reinterpret_cast<EntryPoint>(symbol)(&HostedPlugin::hostCallback);
    pluginBeingLoaded = nullptr;
    // On a null or wrong-magic effect the object is dropped with aeffect still null, so its
    // destructor skips close and only unloads the module.
    if (effect == nullptr)
    {
        error = "the plug-in in " + path + " returned no effect";
        return nullptr;
    }
    if (effect->magic != kEffectMagic)
    {
        error = "the plug-in in " + path + " returned a record that is not a VST effect";
        return nullptr;
    }
    plugin->aeffect = effect;
    // From here on each callback finds this object through effect->user.
    effect->user = plugin.get();
    return plugin;
}

HostedPlugin::HostedPlugin(void* module, const Options& options) : module(module), hostOptions(options) {}

HostedPlugin::~HostedPlugin()
{
    // The effect's code lives in the module, so it is closed before dlclose.
    close();
    if (module != nullptr)
        dlclose(module);
}

VstIntPtr HostedPlugin::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt)
{
    HostedPlugin* host = effect != nullptr ? static_cast<HostedPlugin*>(effect->user) : nullptr;
    // A callback with neither a user pointer nor a load in progress gets kVstVersion for the
    // version query and 0 for anything else.
    if (host == nullptr)
        host = pluginBeingLoaded;
    if (host == nullptr)
        return opcode == audioMasterVersion ? kVstVersion : 0;
    return host->answer(opcode, index, value, ptr, opt);
}

VstIntPtr HostedPlugin::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    (void)value;
    switch (opcode)
    {
    case audioMasterVersion:
        return hostOptions.hostVersion;
    case audioMasterGetSampleRate:
        // The rate is answered as a whole number: 48000.5 gives 48000.
        return hostOptions.answerZeroForSetup ? 0 : static_cast<VstIntPtr>(hostOptions.sampleRate);
    case audioMasterGetBlockSize:
        return hostOptions.answerZeroForSetup ? 0 : hostOptions.blockSize;
    case audioMasterAutomate:
        // Automation keeps its value from opt and answers 0; edit gestures and I/O changes carry 0
        // and answer 1.
        record({opcode, index, opt});
        return 0;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterIOChanged:
        record({opcode, index, 0.0f});
        return 1;
    case audioMasterGetVendorString:
        copyHostString(ptr, kHostVendor);
        return 1;
    case audioMasterGetProductString:
        copyHostString(ptr, kHostProduct);
        return 1;
    case audioMasterGetVendorVersion:
        return 1000;
    case audioMasterGetLanguage:
        return 1;  // English
    case audioMasterCanDo:
        // Only acceptIOChanges and startStopProcess are claimed; any other feature, or a null
        // string, gets 0.
        if (ptr != nullptr)
        {
            const char* feature = static_cast<const char*>(ptr);
            if (std::strcmp(feature, "acceptIOChanges") == 0 || std::strcmp(feature, "startStopProcess") == 0)
                return 1;
        }
        return 0;
    case audioMasterUpdateDisplay:
        return 1;
    default:
        return 0;
    }
}

void HostedPlugin::record(const HostEvent& event)
{
    // With recordEvents off this returns before taking the lock or allocating.
    if (!hostOptions.recordEvents)
        return;
    std::lock_guard<std::mutex> guard(eventsLock);
    hostEvents.push_back(event);
}

std::vector<HostedPlugin::HostEvent> HostedPlugin::events() const
{
    std::lock_guard<std::mutex> guard(eventsLock);
    // Copied under the lock, so callers never see the vector while a plug-in thread appends.
    return hostEvents;
}

void HostedPlugin::clearEvents()
{
    std::lock_guard<std::mutex> guard(eventsLock);
    hostEvents.clear();
}

VstIntPtr HostedPlugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Before an effect exists or after close, every call gives 0 without reaching the plug-in.
    if (aeffect == nullptr)
        return 0;
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

void HostedPlugin::open()
{
    dispatch(effOpen);
}

void HostedPlugin::setSampleRate(float rate)
{
    // The stored rate is what audioMasterGetSampleRate answers from then on, so it is updated
    // before the plug-in is told and may ask back.
    hostOptions.sampleRate = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void HostedPlugin::setBlockSize(VstInt32 frames)
{
    hostOptions.blockSize = frames;
    dispatch(effSetBlockSize, 0, frames);
}

bool HostedPlugin::setDoublePrecision(bool on)
{
    // Any nonzero answer counts as acceptance; the plug-in is asked even when on is false.
    return dispatch(effSetProcessPrecision, 0, on ? kVstProcessPrecision64 : kVstProcessPrecision32) != 0;
}

void HostedPlugin::resume()
{
    // Repeated calls do nothing until suspend; mains on precedes starting processing, and suspend
    // undoes them in reverse order.
    if (resumed)
        return;
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    resumed = true;
}

void HostedPlugin::suspend()
{
    if (!resumed)
        return;
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    resumed = false;
}

void HostedPlugin::close()
{
    if (aeffect == nullptr)
        return;
    // Suspending first stops processing before effClose; aeffect is null afterwards, so a second
    // close does nothing.
    suspend();
    dispatch(effClose);
    aeffect = nullptr;
}

std::string HostedPlugin::textQuery(VstInt32 opcode, VstInt32 index)
{
    // Larger than any limit: plug-ins are known to overrun the nominal 8-byte fields.
    char text[512] = {};
    dispatch(opcode, index, 0, text);
    // The last byte is forced to 0, so a plug-in filling the whole buffer still yields at most 511
    // characters.
    text[sizeof(text) - 1] = '\0';
    return text;
}

std::string HostedPlugin::effectName()
{
    return textQuery(effGetEffectName, 0);
}

std::string HostedPlugin::vendorString()
{
    return textQuery(effGetVendorString, 0);
}

std::string HostedPlugin::productString()
{
    return textQuery(effGetProductString, 0);
}

VstInt32 HostedPlugin::vendorVersion()
{
    return static_cast<VstInt32>(dispatch(effGetVendorVersion));
}

VstInt32 HostedPlugin::vstVersion()
{
    return static_cast<VstInt32>(dispatch(effGetVstVersion));
}

VstInt32 HostedPlugin::category()
{
    return static_cast<VstInt32>(dispatch(effGetPlugCategory));
}

float HostedPlugin::getParameter(VstInt32 index)
{
    return aeffect != nullptr ? aeffect->getParameter(aeffect, index) : 0.0f;
}

void HostedPlugin::setParameter(VstInt32 index, float value)
{
    if (aeffect != nullptr)
        aeffect->setParameter(aeffect, index, value);
}

std::string HostedPlugin::parameterName(VstInt32 index)
{
    return textQuery(effGetParamName, index);
}

std::string HostedPlugin::parameterLabel(VstInt32 index)
{
    return textQuery(effGetParamLabel, index);
}

std::string HostedPlugin::parameterDisplay(VstInt32 index)
{
    return textQuery(effGetParamDisplay, index);
}

VstInt32 HostedPlugin::findParameter(const std::string& name)
{
    // Each candidate costs one name query; the first exact match returns at once, else the first
    // caseless one. Asked for Gain among GAIN, gain, Gain it returns 2; among GAIN and gain it
    // returns 0.
    VstInt32 caseless = -1;
    for (VstInt32 index = 0; index < numParams(); ++index)
    {
        const std::string candidate = parameterName(index);
        if (candidate == name)
            return index;
        if (caseless < 0 && strcasecmp(candidate.c_str(), name.c_str()) == 0)
            caseless = index;
    }
    return caseless;
}

VstInt32 HostedPlugin::currentProgram()
{
    return static_cast<VstInt32>(dispatch(effGetProgram));
}

std::string HostedPlugin::programName()
{
    return textQuery(effGetProgramName, 0);
}

std::vector<char> HostedPlugin::getChunk(bool program)
{
    void* data = nullptr;
    // The plug-in sets data to its bytes; a size of 0 or less, or a null pointer, gives an empty
    // vector, otherwise the bytes are copied at once.
    const VstIntPtr size = dispatch(effGetChunk, program ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    const char* bytes = static_cast<const char*>(data);
    return std::vector<char>(bytes, bytes + size);
}

VstIntPtr HostedPlugin::setChunk(std::vector<char> data, bool program)
{
    // Keeping the bytes in chunkToPlugin leaves the pointer valid after the call, until the next
    // setChunk; an empty chunk is handed as null with size 0.
    chunkToPlugin = std::move(data);
    return dispatch(effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(chunkToPlugin.size()),
                    chunkToPlugin.empty() ? nullptr : chunkToPlugin.data());
}

void HostedPlugin::process(float** inputs, float** outputs, VstInt32 frames)
{
    // Without processReplacing the output buffers are left untouched; the double version below
    // does the same.
    if (aeffect != nullptr && aeffect->processReplacing != nullptr)
        aeffect->processReplacing(aeffect, inputs, outputs, frames);
}

void HostedPlugin::process(double** inputs, double** outputs, VstInt32 frames)
{
    if (aeffect != nullptr && aeffect->processDoubleReplacing != nullptr)
        aeffect->processDoubleReplacing(aeffect, inputs, outputs, frames);
}
