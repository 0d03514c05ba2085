#include <vector>

#include <gtest/gtest.h>

#include "pedals/kestrin/KSTNBuffers.h"
#include "tests/pedals_support/TestSignals.h"

// Kestrin's buffers are the shared emitter-follower design under Kestrin's names.
TEST(KSTNBuffers, AreTheSharedDesign)
{
    const std::vector<double> x = PedalTestSignals::guitarNotes(1.0, 88200.0, 4000);
    KSTNInputBuffer in(88200.0);
    EmitterFollowerInputBuffer sharedIn(88200.0);
    KSTNOutputBuffer out(88200.0);
    EmitterFollowerOutputBuffer sharedOut(88200.0);
    for (double v : x)
    {
        ASSERT_EQ(in.process(v), sharedIn.process(v));
        ASSERT_EQ(out.process(v + 4.5), sharedOut.process(v + 4.5));
    }
    EmitterFollowerInputBuffer* base = new KSTNInputBuffer(44100.0);
    delete base; // through the base's virtual destructor
}
