// The lane operations the engines' pair forms are built on: each lane of a pair gives exactly
// what the same operation gives a double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "src/utils/Lanes.h"

namespace
{
std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();
} // namespace

// notAtMost(a, b) is !(a <= b): false at equality (the Newton loops' tolerance met exactly),
// true where either side is NaN; on each lane of a pair whatever the other lane holds.
TEST(Lanes, NotAtMostIsTheNegatedComparisonOnEachLane)
{
    const struct
    {
        double a, b;
        bool notAtMost;
    } cases[] = {{1.0, 1.0, false}, {1e-6, 1e-6, false}, {1.0, 2.0, false},  {2.0, 1.0, true},
                 {notANumber, 1.0, true}, {1.0, notANumber, true},    {-0.0, 0.0, false}, {infinity, infinity, false},
                 {infinity, 700.0, true}, {-infinity, 700.0, false}};
    for (const auto& c : cases)
        for (const auto& d : cases)
        {
            SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " beside " << d.a << " " << d.b);
            EXPECT_EQ(Lanes::notAtMost(c.a, c.b), c.notAtMost);
            const Lanes::PairMask m = Lanes::notAtMost(Lanes::Pair{c.a, d.a}, Lanes::Pair{c.b, d.b});
            EXPECT_EQ(Lanes::isSet(m, 0), c.notAtMost);
            EXPECT_EQ(Lanes::isSet(m, 1), d.notAtMost);
        }
}

// The square root, the truncation to whole numbers and the reading of two tables, lane by lane.
TEST(Lanes, SquareRootTruncationAndGatherAreEachLanesOwn)
{
    const double values[] = {0.0, -0.0, 2.0, 1e-300, 1e300, 0.5, 7.999999999, 1234.5, -1.0, notANumber, infinity};
    for (double v : values)
        for (double w : values)
        {
            const Lanes::Pair root = Lanes::sqrt(Lanes::Pair{v, w});
            EXPECT_EQ(bits(root[0]), bits(Lanes::sqrt(v))) << v;
            EXPECT_EQ(bits(root[1]), bits(Lanes::sqrt(w))) << w;
            if (v >= 0.0 && v < 1e9 && w >= 0.0 && w < 1e9)
            {
                int i0;
                int i1;
                Lanes::truncate(Lanes::Pair{v, w}, i0, i1);
                EXPECT_EQ(i0, static_cast<int>(v));
                EXPECT_EQ(i1, static_cast<int>(w));
            }
        }
    const double left[] = {10.0, 11.0, 12.0};
    const double right[] = {20.0, 21.0, 22.0};
    const Lanes::Pair read = Lanes::gather(left, right, 2, 0);
    EXPECT_EQ(read[0], 12.0);
    EXPECT_EQ(read[1], 20.0);
}
