#pragma once

#include "pedals/shared/TransistorBuffers.h"

// Kestrin's transistor input buffer: guitar signal in, signal on the 4.5 V bias out.
class KSTNInputBuffer : public EmitterFollowerInputBuffer
{
public:
    using EmitterFollowerInputBuffer::EmitterFollowerInputBuffer;
};

// Kestrin's transistor output buffer: signal on the 4.5 V bias in, signal around 0 V out.
class KSTNOutputBuffer : public EmitterFollowerOutputBuffer
{
public:
    using EmitterFollowerOutputBuffer::EmitterFollowerOutputBuffer;
};
