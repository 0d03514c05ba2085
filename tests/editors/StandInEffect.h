// An effect for editor tests of products whose effect is not part of the test program: it
// holds N normalised values, hands the editor its values, and forwards every change to the
// editor as the products' effects do. The host callback is the recording one.
#pragma once

#include <cstring>
#include <vector>

#include "platform/gui/Editors.h"
#include "platform/vst/AudioEffectX.h"
#include "tests/editors/PanelEditorTesting.h"

namespace editortest
{
class StandInEffect : public AudioEffectX
{
public:
    // numParams values, all initial; the editor made by create, handed over with setEditor.
    StandInEffect(VstInt32 numParams, const std::vector<float>& initial, AEffGUIEditor* (*create)(AudioEffectX*))
        : AudioEffectX(recordingHost, 1, numParams), values(initial)
    {
        values.resize(static_cast<size_t>(numParams), 0.0f);
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing();
        setEditor(create(this));
    }
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        for (int channel = 0; channel < 2; ++channel)
            std::memcpy(outputs[channel], inputs[channel], sizeof(float) * static_cast<size_t>(frames));
    }
    void setParameter(VstInt32 index, float value) override
    {
        if (index >= 0 && index < numParams)
            values[static_cast<size_t>(index)] = value;
        if (editor != nullptr)
            static_cast<AEffGUIEditor*>(editor)->setParameter(index, value);
    }
    float getParameter(VstInt32 index) override
    {
        return index >= 0 && index < numParams ? values[static_cast<size_t>(index)] : 0.0f;
    }
    VstIntPtr dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr)
    {
        return cEffect.dispatcher(&cEffect, opcode, 0, value, ptr, 0.0f);
    }

private:
    std::vector<float> values;
};
}  // namespace editortest
