/*
 * Checks BrickwallLimit, a per-sample odd curve: it is the identity up to magnitude 0.5, bends
 * through a smooth knee, and from magnitude 2 upward sits at kCeiling. It also checks
 * ApplyBrickwall, which limits the first n samples of a buffer in place. ApplyBrickwall returns
 * the block's peak magnitude minus 0.5, capped at 1, and returns 0 for a block whose peak stays
 * below 0.5 and for a count of zero or less.
 */
#include "BrickwallLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The output for any input of magnitude 2 or more, infinities included.
constexpr double kCeiling = 0.98855309465694;

struct LimitCase
{
  double in;
  double out;
};

// What the case tried, in failure messages and test names.
void PrintTo(const LimitCase& c, std::ostream* os)
{
  *os << "in " << c.in;
}

class BrickwallOracle : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(BrickwallOracle, GivesTheExactValue)
{
  EXPECT_EQ(BrickwallLimit(GetParam().in), GetParam().out) << GetParam().in;
}

// These cases cover identity up to 0.5, the knee at 0.75, 1 and 1.5, and the ceiling from 2 up to
// 1e300, for both signs.
INSTANTIATE_TEST_SUITE_P(Oracle, BrickwallOracle,
                         ::testing::Values(LimitCase{0.5, 0.5}, LimitCase{-0.5, -0.5}, LimitCase{0.25, 0.25},
                                           LimitCase{0.0, 0.0}, LimitCase{0.75, 0.6974066473513693},
                                           LimitCase{1.0, 0.8231518639675617},
                                           LimitCase{1.5, 0.954147467462229}, LimitCase{2.0, kCeiling},
                                           LimitCase{3.0, kCeiling}, LimitCase{1e300, kCeiling},
                                           LimitCase{-1.0, -0.8231518639675617}, LimitCase{-2.5, -kCeiling},
                                           LimitCase{-2.0, -kCeiling}));

TEST(BrickwallLimit, NaNPassesUnchanged)
{
  EXPECT_TRUE(std::isnan(BrickwallLimit(std::numeric_limits<double>::quiet_NaN())));
}

TEST(BrickwallLimit, InfinitiesHitTheCeiling)
{
  EXPECT_EQ(BrickwallLimit(std::numeric_limits<double>::infinity()), kCeiling);
  EXPECT_EQ(BrickwallLimit(-std::numeric_limits<double>::infinity()), -kCeiling);
}

TEST(BrickwallLimit, IsOddAndMonotonicThroughTheKnee)
{
  double prev = BrickwallLimit(0.5);
  // Steps of 0.0007 across the knee check oddness, no decrease, the ceiling as an upper bound, and
  // that no output ever exceeds its input.
  for (double x = 0.5001; x < 2.0; x += 0.0007)
  {
    const double y = BrickwallLimit(x);
    ASSERT_EQ(BrickwallLimit(-x), -y) << x;
    ASSERT_GE(y, prev) << x;
    ASSERT_LE(y, kCeiling) << x;
    ASSERT_LE(y, x) << x;
    prev = y;
  }
}

TEST(BrickwallLimit, KneeJoinsItsNeighboursSmoothly)
{
  // The slopes are found by finite differences with step 1e-6, taken just inside each end of the
  // knee.
  const double h = 1e-6;
  // Slope 1 leaving the identity line just above 0.5.
  EXPECT_NEAR((BrickwallLimit(0.5 + 2 * h) - BrickwallLimit(0.5 + h)) / h, 1.0, 1e-4);
  EXPECT_NEAR(BrickwallLimit(0.5 + h), 0.5 + h, 1e-9);
  // Flat and at the ceiling just below 2.
  EXPECT_NEAR((BrickwallLimit(2.0 - h) - BrickwallLimit(2.0 - 2 * h)) / h, 0.0, 1e-4);
  EXPECT_NEAR(BrickwallLimit(2.0 - h), kCeiling, 1e-9);
}

TEST(ApplyBrickwall, QuietBlockIsUntouchedAndReportsZero)
{
  std::vector<double> buf = {0.1, -0.3, 0.4};
  EXPECT_EQ(ApplyBrickwall(buf.data(), 3), 0.0);
  EXPECT_EQ(buf, (std::vector<double>{0.1, -0.3, 0.4}));
}

TEST(ApplyBrickwall, LimitsInPlaceAndReportsOvershoot)
{
  std::vector<double> buf = {0.1, 1.2, -0.9};
  // The peak is 1.2, so the result is 1.2 - 0.5 = 0.7. The -0.9 sample is also limited because its
  // magnitude is above 0.5.
  EXPECT_EQ(ApplyBrickwall(buf.data(), 3), 0.7);
  EXPECT_EQ(buf[0], 0.1);
  EXPECT_EQ(buf[1], 0.8908668771622933);
  EXPECT_EQ(buf[2], -0.7792675875817529);
}

TEST(ApplyBrickwall, NegativePeakCounts)
{
  std::vector<double> buf = {0.6, -1.25, 0.2};
  // The peak is taken by magnitude, so -1.25 gives 1.25 - 0.5 = 0.75.
  EXPECT_EQ(ApplyBrickwall(buf.data(), 3), 1.25 - 0.5);
  EXPECT_EQ(buf[1], BrickwallLimit(-1.25));
}

TEST(ApplyBrickwall, OvershootClampsToOne)
{
  std::vector<double> buf = {3.0};
  // 3 - 0.5 = 2.5, which is capped at 1.
  EXPECT_EQ(ApplyBrickwall(buf.data(), 1), 1.0);
  EXPECT_EQ(buf[0], kCeiling);
}

TEST(ApplyBrickwall, EmptyOrNegativeCountReportsZeroAndTouchesNothing)
{
  double sentinel = 5.0;
  // A count of zero or a negative count writes nothing.
  EXPECT_EQ(ApplyBrickwall(&sentinel, 0), 0.0);
  EXPECT_EQ(ApplyBrickwall(&sentinel, -4), 0.0);
  EXPECT_EQ(sentinel, 5.0);
}

TEST(ApplyBrickwall, OnlyTheFirstNSamplesAreTouched)
{
  std::vector<double> buf = {1.0, 1.0, 1.0};
  // Only the first two samples count toward the peak and are limited; 1.0 - 0.5 gives 0.5.
  EXPECT_EQ(ApplyBrickwall(buf.data(), 2), 0.5);
  EXPECT_EQ(buf[0], 0.8231518639675617);
  EXPECT_EQ(buf[1], 0.8231518639675617);
  EXPECT_EQ(buf[2], 1.0);
}

TEST(ApplyBrickwall, MatchesPerSampleLimiting)
{
  std::vector<double> buf;
  for (int i = 0; i < 4096; ++i)
    buf.push_back(std::sin(i * 0.01) * (i * 0.001));
  std::vector<double> expected = buf;
  double peak = 0.0;
  for (double& x : expected)
  {
    peak = std::fmax(peak, std::fabs(x));
    x = BrickwallLimit(x);
  }
  // The peak is measured on the original values before limiting. The ramp reaches about 4 in
  // magnitude, so the cap at 1 applies.
  EXPECT_EQ(ApplyBrickwall(buf.data(), static_cast<int>(buf.size())), std::fmin(peak - 0.5, 1.0));
  EXPECT_EQ(buf, expected);
}
} // namespace
