// Kestrin's engines in the channel pair: a block with a NaN or an infinity in its input costs no
// more than a clean one (NonFiniteInputCost.h).
#include "pedals/kestrin/KSTN.h"
#include "tests/channel_pair/NonFiniteInputCost.h"

TEST(KestrinChannels, PoisonedBlocksCostNoMoreThanCleanOnes)
{
    channelcost::expectPoisonedBlocksCostNoMoreThanCleanOnes<KSTN>(
        [] { return std::make_unique<channelcost::CountedChannels<KSTN>>(); });
}
