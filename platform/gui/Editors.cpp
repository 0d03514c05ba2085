/*
 * Passes the host's editor calls to the frame the editor holds. Idle, key and wheel events reach
 * the frame only while one exists, and open and close defer to AEffEditor. Control gestures reach
 * the effect only when it is an AudioEffectX and the tag is one of its parameter indices. The knob
 * mode is one static value shared by every instance.
 */
#include "platform/gui/Editors.h"

#include "platform/gui/CFrame.h"
#include "platform/vst/AudioEffectX.h"

VstInt32 AEffGUIEditor::knobMode = 0;

AEffGUIEditor::AEffGUIEditor(void* effect) : AEffEditor(static_cast<AudioEffect*>(effect)), rect{0, 0, 0, 0}
{
}

AEffGUIEditor::~AEffGUIEditor()
{
    if (frame != nullptr)
    {
        VSTGUI::CFrame* leaving = frame;
        // Cleared before forget() so that anything reached during the frame's teardown sees the
        // editor as closed.
        frame = nullptr;
        leaving->forget();
    }
}

bool AEffGUIEditor::getRect(ERect** hostRect)
{
    if (hostRect == nullptr)
        return false;
    *hostRect = &rect;
    return true;
}

bool AEffGUIEditor::open(void* ptr)
{
    return AEffEditor::open(ptr);
}

void AEffGUIEditor::close()
{
    AEffEditor::close();
}

void AEffGUIEditor::idle()
{
    if (frame != nullptr)
        frame->idle();
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& keyCode)
{
    return frame != nullptr && frame->onKeyDown(keyCode) > 0;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& keyCode)
{
    return frame != nullptr && frame->onKeyUp(keyCode) > 0;
}

bool AEffGUIEditor::onWheel(float distance)
{
    if (frame == nullptr)
        return false;
    VSTGUI::CPoint where;
    frame->getCurrentMouseLocation(where);
    return frame->onWheel(where, distance, frame->getCurrentMouseButtons());
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode)
{
    knobMode = mode;
    return true;
}

AudioEffectX* AEffGUIEditor::effectX() const
{
    return dynamic_cast<AudioEffectX*>(effect);
}

void AEffGUIEditor::beginEdit(VSTGUI::int32 index)
{
    AudioEffectX* target = effectX();
    // With 8 parameters, tags 0 to 7 pass; -1 or 8 are dropped.
    if (target != nullptr && index >= 0 && index < target->getAeffect()->numParams)
        target->beginEdit(index);
}

void AEffGUIEditor::endEdit(VSTGUI::int32 index)
{
    AudioEffectX* target = effectX();
    if (target != nullptr && index >= 0 && index < target->getAeffect()->numParams)
        target->endEdit(index);
}
