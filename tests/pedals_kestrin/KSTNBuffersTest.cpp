/*
 * Runs the shared buffer-design check on this pedal's input and output buffer types.
 */
#include <gtest/gtest.h>

#include "pedals/kestrin/KSTNBuffers.h"
#include "tests/pedals_support/ProductBuffersCheck.h"

TEST(KSTNBuffers, AreTheSharedDesign)
{
    expectTheSharedBufferDesign<KSTNInputBuffer, KSTNOutputBuffer>();
}
