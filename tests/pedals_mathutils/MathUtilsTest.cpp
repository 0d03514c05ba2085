// The checks are the subject of some of these tests: keep them compiled in every build type.
#undef NDEBUG

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "src/utils/MathUtils.h"

using MathUtils::Clipping;
using MathUtils::Curves;

namespace
{
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();
} // namespace

TEST(MathUtilsCurves, LogTaperEndsAndMidpoint)
{
    for (double a : {1.0, 1.5, 2.0, 5.5, 9.0, 100.0})
    {
        SCOPED_TRACE(a);
        EXPECT_EQ(Curves::scaleToLog(0.0, a), 0.0);
        EXPECT_DOUBLE_EQ(Curves::scaleToLog(1.0, a), 1.0);
        EXPECT_DOUBLE_EQ(Curves::scaleToLog(0.5, a), 1.0 / (a + 1.0));
    }
    EXPECT_DOUBLE_EQ(Curves::scaleToLog(0.5, 9.0), 0.1);
    EXPECT_NEAR(Curves::scaleToLog(0.5, 5.5), 0.153846153846, 1e-12);
}

TEST(MathUtilsCurves, LogTaperIsLinearForAOneAndRisesMonotonically)
{
    double previous = -1.0;
    for (int i = 0; i <= 100; ++i)
    {
        const double x = i / 100.0;
        EXPECT_DOUBLE_EQ(Curves::scaleToLog(x, 1.0), x);
        const double y = Curves::scaleToLog(x, 5.5);
        EXPECT_GT(y, previous);
        EXPECT_LE(y, x); // a slow start: below the straight line
        previous = y;
    }
}

TEST(MathUtilsCurves, SCurveEndsMidpointAndQuarters)
{
    // a = 0 is degenerate (0/0 at both ends); the callers pass 6.
    for (double a : {0.5, 1.0, 2.0, 6.0, 50.0})
    {
        SCOPED_TRACE(a);
        EXPECT_EQ(Curves::scaleToSCurve(0.0, a), 0.0);
        EXPECT_DOUBLE_EQ(Curves::scaleToSCurve(0.5, a), 0.5);
        EXPECT_DOUBLE_EQ(Curves::scaleToSCurve(1.0, a), 1.0);
    }
    EXPECT_NEAR(Curves::scaleToSCurve(0.25, 6.0), 0.0714285714285714, 1e-13);
    EXPECT_NEAR(Curves::scaleToSCurve(0.75, 6.0), 0.9285714285714286, 1e-13);
}

TEST(MathUtilsCurves, SCurveIsPointSymmetricAboutTheMidpoint)
{
    for (int i = 0; i <= 200; ++i)
    {
        const double x = i / 200.0;
        EXPECT_NEAR(Curves::scaleToSCurve(x, 6.0) + Curves::scaleToSCurve(1.0 - x, 6.0), 1.0, 1e-12) << x;
    }
}

TEST(MathUtilsCurves, UncheckedFormsMatchTheCheckedOnes)
{
    for (int i = 0; i <= 50; ++i)
    {
        const double x = i / 50.0;
        EXPECT_EQ(Curves::logTaper(x, 5.5), Curves::scaleToLog(x, 5.5));
        EXPECT_EQ(Curves::sCurveTaper(x, 6.0), Curves::scaleToSCurve(x, 6.0));
    }
}

TEST(MathUtilsClipping, ClipBetween)
{
    struct Case
    {
        double x, expected;
    };
    const Case cases[] = {{5.0, 4.5}, {-7.0, -4.5}, {1.25, 1.25}, {4.5, 4.5}, {-4.5, -4.5}, {0.0, 0.0}, {1e6, 4.5}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Clipping::clipBetween(c.x, -4.5, 4.5), c.expected) << c.x;
    EXPECT_TRUE(std::isnan(Clipping::clipBetween(notANumber, -4.5, 4.5)));
}

// Within the limit every value comes back bit for bit (the products limit their input with it and
// must not change a normal signal); beyond it, however far, the limit with its sign; NaN and the
// infinities come back as they are, for the caller's own fault handling.
TEST(MathUtilsClipping, LimitMagnitudeKeepsWhatLiesWithin)
{
    const double largest = std::numeric_limits<double>::max();
    const double below = std::nextafter(112.5, 0.0);
    struct Case
    {
        double x, expected;
    };
    const Case cases[] = {{0.0, 0.0},          {-0.0, -0.0},           {0.1, 0.1},
                          {-1.0 / 3.0, -1.0 / 3.0}, {4.9e-324, 4.9e-324}, {below, below},
                          {112.5, 112.5},      {-112.5, -112.5},       {std::nextafter(112.5, 200.0), 112.5},
                          {1e300, 112.5},      {-1e300, -112.5},       {largest, 112.5},
                          {-largest, -112.5},  {infinity, infinity},   {-infinity, -infinity}};
    for (const Case& c : cases)
    {
        const double y = Clipping::limitMagnitude(c.x, 112.5);
        EXPECT_EQ(std::signbit(y), std::signbit(c.expected)) << c.x;
        EXPECT_EQ(y, c.expected) << c.x;
    }
    EXPECT_TRUE(std::isnan(Clipping::limitMagnitude(notANumber, 112.5)));
}

TEST(MathUtilsClipping, ClampNormalisedLimitsHostValues)
{
    struct Case
    {
        double x, expected;
    };
    const Case cases[] = {{0.0, 0.0}, {0.25, 0.25}, {1.0, 1.0},   {-0.5, 0.0}, {1.5, 1.0},
                          {notANumber, 0.0}, {infinity, 1.0},   {-infinity, 0.0}, {-0.0, 0.0}};
    for (const Case& c : cases)
        EXPECT_EQ(Clipping::clampNormalised(c.x), c.expected) << c.x;
}

// Each failed check names its expression, the function and the logical header, never a path
// of the build machine.
TEST(MathUtilsDeathTest, ChecksNameTheirExpressionFunctionAndHeader)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Curves::scaleToLog(0.5, 0.5), "src/utils/MathUtils:[0-9]+: .*scaleToLog.*Assertion `a>=1\\.0' failed");
    EXPECT_DEATH(Curves::scaleToLog(-0.1, 5.5), "src/utils/MathUtils:[0-9]+: .*scaleToLog.*Assertion `x>=0\\.0' failed");
    EXPECT_DEATH(Curves::scaleToLog(1.1, 5.5), "src/utils/MathUtils:[0-9]+: .*scaleToLog.*Assertion `x<=1\\.0' failed");
    EXPECT_DEATH(Curves::scaleToSCurve(0.5, -1.0),
                 "src/utils/MathUtils:[0-9]+: .*scaleToSCurve.*Assertion `a>=0\\.0' failed");
    EXPECT_DEATH(Curves::scaleToSCurve(-1.0, 6.0),
                 "src/utils/MathUtils:[0-9]+: .*scaleToSCurve.*Assertion `x>=0\\.0' failed");
    EXPECT_DEATH(Curves::scaleToSCurve(2.0, 6.0),
                 "src/utils/MathUtils:[0-9]+: .*scaleToSCurve.*Assertion `x<=1\\.0' failed");
    EXPECT_DEATH(Clipping::clipBetween(0.0, 1.0, -1.0), "src/utils/MathUtils:[0-9]+: .*clipBetween.*Assertion `min<max' failed");
}

TEST(MathUtilsDeathTest, ChecksRunInTheirStatedOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // a is checked before x, and x>=0.0 before x<=1.0; NaN fails the first check on x.
    EXPECT_DEATH(Curves::scaleToLog(2.0, 0.0), "Assertion `a>=1\\.0' failed");
    EXPECT_DEATH(Curves::scaleToSCurve(notANumber, 6.0), "Assertion `x>=0\\.0' failed");
    EXPECT_DEATH(Curves::scaleToLog(notANumber, 5.5), "Assertion `x>=0\\.0' failed");
}
