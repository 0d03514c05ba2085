// Ferrick's engines in the channel pair: a block with a NaN or an infinity in its input costs no
// more than a clean one (NonFiniteInputCost.h).
#include "pedals/ferrick/FRCK.h"
#include "tests/channel_pair/NonFiniteInputCost.h"

TEST(FerrickChannels, PoisonedBlocksCostNoMoreThanCleanOnes)
{
    channelcost::expectPoisonedBlocksCostNoMoreThanCleanOnes<FRCK>(
        [] { return std::make_unique<channelcost::CountedChannels<FRCK>>(); });
}
