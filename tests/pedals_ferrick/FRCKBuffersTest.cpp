#include <vector>

#include <gtest/gtest.h>

#include "pedals/ferrick/FRCKBuffers.h"
#include "tests/pedals_support/TestSignals.h"

// Ferrick's buffers are the shared emitter-follower design under Ferrick's names.
TEST(FRCKBuffers, AreTheSharedDesign)
{
    const std::vector<double> x = PedalTestSignals::guitarNotes(1.0, 88200.0, 4000);
    FRCKInputBuffer in(88200.0);
    EmitterFollowerInputBuffer sharedIn(88200.0);
    FRCKOutputBuffer out(88200.0);
    EmitterFollowerOutputBuffer sharedOut(88200.0);
    for (double v : x)
    {
        ASSERT_EQ(in.process(v), sharedIn.process(v));
        ASSERT_EQ(out.process(v + 4.5), sharedOut.process(v + 4.5));
    }
    EmitterFollowerInputBuffer* base = new FRCKInputBuffer(44100.0);
    delete base; // through the base's virtual destructor
}
