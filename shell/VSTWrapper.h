#pragma once

#include "shell/VSTEffectShell.h"

// The earlier generation's effect shell in its first form: the shared shell as it stands. The
// product implements processReplacing and processDoubleReplacing itself.
//
// Quillon carries a revision of this class under the same name (poweramp/shell/VSTWrapper.h): a
// program carries one of the two.
class VSTWrapper : public VSTEffectShell
{
public:
    using VSTEffectShell::VSTEffectShell;
};
