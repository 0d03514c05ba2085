/*
 * Runs the shared buffer-design check on this pedal's input and output buffer types.
 */
#include <gtest/gtest.h>

#include "pedals/ferrick/FRCKBuffers.h"
#include "tests/pedals_support/ProductBuffersCheck.h"

TEST(FRCKBuffers, AreTheSharedDesign)
{
    expectTheSharedBufferDesign<FRCKInputBuffer, FRCKOutputBuffer>();
}
