// Dovrel's engines in the channel pair, copies of the charged engines as the effect takes them: a
// block with a NaN or an infinity in its input costs no more than a clean one
// (NonFiniteInputCost.h).
#include "pedals/dovrel/DVRL.h"
#include "tests/channel_pair/NonFiniteInputCost.h"

TEST(DovrelChannels, PoisonedBlocksCostNoMoreThanCleanOnes)
{
    using channelcost::CountingEngine;
    channelcost::expectPoisonedBlocksCostNoMoreThanCleanOnes<DVRL>([] {
        return std::make_unique<channelcost::CountedChannels<DVRL>>(new CountingEngine<DVRL>(DVRL::chargedLeft()),
                                                                     new CountingEngine<DVRL>(DVRL::chargedRight()));
    });
}
