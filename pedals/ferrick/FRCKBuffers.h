#pragma once

#include "pedals/shared/TransistorBuffers.h"

// Ferrick's transistor input buffer: guitar signal in, signal on the 4.5 V bias out.
class FRCKInputBuffer : public EmitterFollowerInputBuffer
{
public:
    using EmitterFollowerInputBuffer::EmitterFollowerInputBuffer;
};

// Ferrick's transistor output buffer: signal on the 4.5 V bias in, signal around 0 V out.
class FRCKOutputBuffer : public EmitterFollowerOutputBuffer
{
public:
    using EmitterFollowerOutputBuffer::EmitterFollowerOutputBuffer;
};
