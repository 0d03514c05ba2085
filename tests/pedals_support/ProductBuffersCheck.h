#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "pedals/shared/TransistorBuffers.h"
#include "tests/pedals_support/TestSignals.h"

// A product's buffer classes are the shared emitter-follower design under the product's names:
// sample for sample the same output, and destroyed through the shared base.
template <typename InputBuffer, typename OutputBuffer>
void expectTheSharedBufferDesign()
{
    const std::vector<double> x = PedalTestSignals::guitarNotes(1.0, 88200.0, 4000);
    InputBuffer in(88200.0);
    EmitterFollowerInputBuffer sharedIn(88200.0);
    OutputBuffer out(88200.0);
    EmitterFollowerOutputBuffer sharedOut(88200.0);
    for (double v : x)
    {
        ASSERT_EQ(in.process(v), sharedIn.process(v));
        ASSERT_EQ(out.process(v + 4.5), sharedOut.process(v + 4.5));
    }
    EmitterFollowerInputBuffer* baseIn = new InputBuffer(44100.0);
    EmitterFollowerOutputBuffer* baseOut = new OutputBuffer(44100.0);
    delete baseIn;
    delete baseOut;
}
