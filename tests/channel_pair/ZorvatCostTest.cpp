// Zorvat's engines in the channel pair: a block with a NaN or an infinity in its input costs no
// more than a clean one (NonFiniteInputCost.h).
#include "guitaramp/ZRVT.h"
#include "tests/channel_pair/NonFiniteInputCost.h"

TEST(ZorvatChannels, PoisonedBlocksCostNoMoreThanCleanOnes)
{
    channelcost::expectPoisonedBlocksCostNoMoreThanCleanOnes<ZRVT>(
        [] { return std::make_unique<channelcost::CountedChannels<ZRVT>>(); });
}
