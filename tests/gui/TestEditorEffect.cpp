/*
 * A pass-through stereo effect with four parameters, and an editor whose four controls mirror them
 * over a panel bitmap. The effect stores each value and forwards it to the editor's setParameter,
 * which moves the matching control only while a frame is open. A user's change on a control goes
 * back by tag through setParameterAutomated. open builds the bitmaps, the frame and the controls,
 * seeds each control from the effect's current value, then drops its own bitmap references; close
 * clears the control pointers before releasing the frame.
 */
#include "tests/gui/TestEditorEffect.h"

#include <cstdio>
#include <cstring>

using namespace VSTGUI;

TestEditorGui::TestEditorGui(void* effect) : AEffGUIEditor(effect)
{
    rect.left = 0;
    rect.top = 0;
    rect.right = kWidth;
    rect.bottom = kHeight;
}

bool TestEditorGui::open(void* parent)
{
    CBitmap* panel = new CBitmap(CResourceDescription("FrontPanel.bmp"));
    CBitmap* knobImage = new CBitmap(CResourceDescription("PlasticKnob.png"));
    CBitmap* switchImage = new CBitmap(CResourceDescription("MetalSwitch.png"));
    CBitmap* selectorImage = new CBitmap(CResourceDescription("PlasticSwitch3Pos.png"));
    CBitmap* faderBody = new CBitmap(CResourceDescription("FaderBody.png"));
    CBitmap* faderHead = new CBitmap(CResourceDescription("FaderHead.png"));

    CFrame* newFrame = new CFrame(CRect(0, 0, kWidth, kHeight), parent, this);
    newFrame->setBackground(panel);

    // Each image stacks its pictures vertically, so a control is one picture tall: a 3-picture
    // image of height H gives a box H/3 tall at (x, y).
    auto placed = [](CCoord x, CCoord y, CBitmap* image, int frames) {
        return CRect(x, y, x + image->getWidth(), y + image->getHeight() / frames);
    };
    // Tag 0 is the Drive parameter; the knob steps through 99 pictures, each a 99th of the image's
    // height.
    CAnimKnob* knob = new CAnimKnob(placed(3, 0, knobImage, 99), this, 0, 99, knobImage->getHeight() / 99, knobImage);
    knob->setMouseableArea(CRect(28, 25, 78, 75));
    COnOffButton* button = new COnOffButton(placed(78, 97, switchImage, 2), this, 1, switchImage);
    CHorizontalSwitch* selector =
        new CHorizontalSwitch(placed(111, 212, selectorImage, 3), this, 2, 3, selectorImage->getHeight() / 3, 3,
                              selectorImage);
    // The rightmost handle position keeps the head inside the body: a 120-pixel body with a
    // 20-pixel head gives 65 + 120 - 20 - 1 = 164.
    const int fader = static_cast<int>(65 + faderBody->getWidth() - faderHead->getWidth() - 1);
    CHorizontalSlider* slider = new CHorizontalSlider(placed(65, 283, faderBody, 1), this, 3, 65, fader, faderHead,
                                                      faderBody, CPoint(0, 0), CHorizontalSlider::kLeft);
    slider->setOffsetHandle(CPoint(0, 1));
    slider->setFreeClick(false);
    // Spans the full editor width; the transparent back and frame colours let the panel show
    // behind the text.
    CTextLabel* label = new CTextLabel(CRect(0, 107, kWidth, 122), "VERSION 1.0");
    label->setFont(kNormalFontSmaller);
    label->setBackColor(kTransparentCColor);
    label->setFrameColor(kTransparentCColor);

    controls[0] = knob;
    controls[1] = button;
    controls[2] = selector;
    controls[3] = slider;
    // The label is added before the controls, so the controls draw over it.
    newFrame->addView(label);
    for (CControl* each : controls)
    {
        // Seeding from the effect makes a reopened editor show values changed while it was closed.
        each->setValue(effect->getParameter(each->getTag()));
        newFrame->addView(each);
    }
    setKnobMode(2);
    // The frame and controls hold their own references by now, so dropping the ones from new
    // leaves the bitmaps alive.
    for (CBitmap* image : {panel, knobImage, switchImage, selectorImage, faderBody, faderHead})
        image->forget();
    frame = newFrame;
    return AEffGUIEditor::open(parent);
}

void TestEditorGui::close()
{
    // Cleared first, so a host setParameter arriving after close finds no control to touch.
    for (CControl*& each : controls)
        each = nullptr;
    CFrame* leaving = frame;
    frame = nullptr;
    // close may be called without an open frame.
    if (leaving != nullptr)
        leaving->forget();
    AEffGUIEditor::close();
}

void TestEditorGui::setParameter(VstInt32 index, float value)
{
    // Indices outside 0 to 3 and calls while closed are ignored.
    if (frame != nullptr && index >= 0 && index < 4 && controls[index] != nullptr)
        controls[index]->setValue(value);
}

void TestEditorGui::valueChanged(CControl* changed)
{
    // Tags equal parameter indices, so the tag names the parameter to automate.
    effect->setParameterAutomated(changed->getTag(), changed->getValue());
}

TestEditorEffect::TestEditorEffect(audioMasterCallback host) : AudioEffectX(host, 1, kNumParams)
{
    setUniqueID(fourCharCode('T', 's', 'E', 'd'));
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing();
    setEditor(new TestEditorGui(this));
}

// Copies both input channels to the outputs unchanged; frames must not be negative.
void TestEditorEffect::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    for (int channel = 0; channel < 2; ++channel)
        std::memcpy(outputs[channel], inputs[channel], sizeof(float) * static_cast<size_t>(frames));
}

void TestEditorEffect::setParameter(VstInt32 index, float value)
{
    // Out-of-range indices are dropped before they can index values.
    if (index < 0 || index >= kNumParams)
        return;
    values[index] = value;
    if (editor != nullptr)
        static_cast<TestEditorGui*>(editor)->setParameter(index, value);
}

float TestEditorEffect::getParameter(VstInt32 index)
{
    return index >= 0 && index < kNumParams ? values[index] : 0.0f;
}

void TestEditorEffect::getParameterName(VstInt32 index, char* text)
{
    // The output is bounded at 32 bytes, including the terminator.
    static const char* const names[kNumParams] = {"Drive", "Fat", "Oversampling", "Input"};
    if (index >= 0 && index < kNumParams)
        std::snprintf(text, 32, "%s", names[index]);
}

bool TestEditorEffect::getEffectName(char* name)
{
    std::snprintf(name, 32, "Test Editor");
    return true;
}

bool TestEditorEffect::getVendorString(char* text)
{
    std::snprintf(text, 64, "AnalogueSuite Tests");
    return true;
}

bool TestEditorEffect::getProductString(char* text)
{
    std::snprintf(text, 64, "Test Editor");
    return true;
}
