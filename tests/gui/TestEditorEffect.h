// A small effect with an editor built the way the earlier editors are: an AEffGUIEditor
// whose controls carry parameter indices as tags and report through
// setParameterAutomated. Used as a real plug-in (TestEditor.so) under a virtual X server
// and in-process for offscreen pictures of the same editor.
#pragma once

#include "platform/gui/vstgui.h"
#include "platform/vst/AudioEffectX.h"

class TestEditorEffect;

class TestEditorGui : public AEffGUIEditor, public VSTGUI::CControlListener
{
public:
    static constexpr int kWidth = 263;
    static constexpr int kHeight = 350;

    explicit TestEditorGui(void* effect);
    bool open(void* parent) override;
    void close() override;
    void setParameter(VstInt32 index, float value) override;
    void valueChanged(VSTGUI::CControl* control) override;

    VSTGUI::CControl* control(int index) const { return index >= 0 && index < 4 ? controls[index] : nullptr; }
    VSTGUI::CFrame* getOpenFrame() const { return frame; }

private:
    VSTGUI::CControl* controls[4] = {};
};

class TestEditorEffect : public AudioEffectX
{
public:
    // Parameters: 0 "Drive" (knob), 1 "Fat" (button), 2 "Oversampling" (3-way switch),
    // 3 "Input" (fader).
    static constexpr VstInt32 kNumParams = 4;

    explicit TestEditorEffect(audioMasterCallback host);
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;

private:
    float values[kNumParams] = {0.5f, 0.0f, 0.0f, 0.75f};
};
