#include "src/filters/DFI.h"
#include "src/filters/DFII.h"
#include "src/filters/TDFII.h"
#include "tests/support/Noise.h"
#include "tests/eg1/support/DirectFormChecks.h"

#include <gtest/gtest.h>

namespace eg1test
{
using Forms = ::testing::Types<TDFII>;
// Runs the typed suite from the shared direct-form checks with TDFII under the prefix Earlier.
INSTANTIATE_TYPED_TEST_SUITE_P(Earlier, DirectFormTest, Forms);

TEST(EarlierTDFII, AgreesWithDirectFormsIAndII)
{
    // The same 500 noise samples feed every coefficient set and all three forms, so any difference
    // comes from the form alone.
    const std::vector<double> x = testsupport::noise(500, 17);
    for (const Coefficients& c : coefficientTable())
    {
        // The order is one less than the number of a coefficients; for example, four a values give
        // order 3.
        const int order = static_cast<int>(c.a.size()) - 1;
        TDFII t(order);
        DFI d1(order);
        DFII d2(order);
        const std::vector<double> yt = run(t, x, c.a, c.b);
        const std::vector<double> y1 = run(d1, x, c.a, c.b);
        const std::vector<double> y2 = run(d2, x, c.a, c.b);
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            // The tolerance is 1e-10 times (1 + |y|), which is absolute near zero and relative for
            // large outputs.
            ASSERT_NEAR(yt[n], y1[n], 1e-10 * (1.0 + std::fabs(y1[n]))) << c.what << " sample " << n;
            ASSERT_NEAR(yt[n], y2[n], 1e-10 * (1.0 + std::fabs(y2[n]))) << c.what << " sample " << n;
        }
    }
}

TEST(EarlierTDFII, StateIsZeroAfterConstructionAndReset)
{
    TDFII f(3);
    // The state has order + 1 entries, here indices 0 to 3.
    for (int k = 0; k <= 3; ++k)
        EXPECT_EQ(f.s[k], 0.0);
    const double a[] = {1.0, -0.5, 0.1, 0.02};
    const double b[] = {1.0, 0.3, 0.2, 0.1};
    // One sample of input makes the state nonzero, so the reset that follows has something to
    // clear.
    f.process(1.0, a, b);
    f.resetMemory();
    for (int k = 0; k <= 3; ++k)
        EXPECT_EQ(f.s[k], 0.0);
}
} // namespace eg1test
