/*
 * The default editor reports no rectangle; opening only records the host's window.
 */
#include "platform/vst/AEffEditor.h"

bool AEffEditor::getRect(ERect** rect)
{
    if (rect != nullptr)
        *rect = nullptr;
    return false;
}

bool AEffEditor::open(void* ptr)
{
    systemWindow = ptr;
    return true;
}
