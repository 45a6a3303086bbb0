/*
 * Checks the one-pole envelope follower: coefficients derived from a time in milliseconds and a
 * sample rate, the rectified step response, the choice of attack or release coefficient, and how
 * Reset and zero times treat the stored times. Coefficients are compared bit for bit against fixed
 * values. The cases 12 ms at 48000 Hz and 6 ms at 96000 Hz share one coefficient because both span
 * 576 samples, so the coefficient depends only on the time in samples.
 */
#include "EnvFollower.h"

#include <gtest/gtest.h>

namespace
{
// One time used for both attack and release, the rate, and the exact coefficient expected.
struct CoefCase
{
  double ms;
  double rate;
  double coef;
};

// What the case tried, in failure messages and test names.
void PrintTo(const CoefCase& c, std::ostream* os)
{
  *os << c.ms << " ms at " << c.rate << " Hz";
}

class EnvFollowerCoef : public ::testing::TestWithParam<CoefCase>
{
};

TEST_P(EnvFollowerCoef, AttackAndReleaseCoefficientsMatch)
{
  const CoefCase c = GetParam();
  EnvFollower f;
  f.Reset(c.rate);
  f.SetAttackSpeed(c.ms);
  f.SetReleaseSpeed(c.ms);
  EXPECT_EQ(f.mAttackCoef, c.coef);
  EXPECT_EQ(f.mReleaseCoef, c.coef);
  EXPECT_EQ(f.mAttackMs, c.ms);
  EXPECT_EQ(f.mReleaseMs, c.ms);
}

INSTANTIATE_TEST_SUITE_P(Oracle, EnvFollowerCoef,
                         ::testing::Values(CoefCase{12.0, 44100.0, 0.9981121395078009},
                                           CoefCase{6.0, 44100.0, 0.9962278430328397},
                                           CoefCase{12.0, 48000.0, 0.9982653950580322},
                                           CoefCase{6.0, 96000.0, 0.9982653950580322}));

// A fresh follower has zero coefficients, so Process just outputs the rectified input (see below).
TEST(EnvFollower, ConstructsAt44100WithEverythingZero)
{
  EnvFollower f;
  EXPECT_EQ(f.mSampleRate, 44100.0);
  EXPECT_EQ(f.mEnv, 0.0);
  EXPECT_EQ(f.mAttackMs, 0.0);
  EXPECT_EQ(f.mReleaseMs, 0.0);
  EXPECT_EQ(f.mAttackCoef, 0.0);
  EXPECT_EQ(f.mReleaseCoef, 0.0);
}

// Setters use the rate that is current when they are called. A later Reset recomputes the
// coefficients from the stored times at the new rate.
TEST(EnvFollower, SettersUseTheCurrentRate)
{
  EnvFollower f; // 44100 until Reset
  f.SetAttackSpeed(12.0);
  EXPECT_EQ(f.mAttackCoef, 0.9981121395078009);
  f.Reset(48000.0);
  EXPECT_EQ(f.mAttackCoef, 0.9982653950580322);
}

// The first sample gives 440 × (1 - 0.9981121) ≈ 0.8307, so the update is env = x + (env - x) ×
// coef. At 44100 Hz, 12 ms spans 529.2 samples, so the output crosses 1 - 1/e ≈ 63.2% of the step
// on sample 530.
TEST(EnvFollower, StepResponseAt12Ms)
{
  EnvFollower f;
  f.SetAttackSpeed(12.0);
  f.SetReleaseSpeed(12.0);
  EXPECT_EQ(f.Process(440.0), 0.8306586165676322);
  EXPECT_EQ(f.mEnv, 0.8306586165676322);
  for (int n = 2; n <= 529; ++n)
    f.Process(440.0);
  EXPECT_LT(f.mEnv, 0.632 * 440.0) << "not yet on sample 529";
  f.Process(440.0);
  EXPECT_GT(f.mEnv, 0.632 * 440.0) << "passed on sample 530";
}

TEST(EnvFollower, FreshFollowerOutputsTheRectifiedInput)
{
  EnvFollower f;
  const double in[] = {0.5, -3.0, 2.0, 0.0, -0.25, 7.5, -7.5};
  for (double x : in)
    EXPECT_EQ(f.Process(x), x < 0 ? -x : x) << x;
  EnvFollower g;
  EXPECT_EQ(g.Process(-3.0), 3.0);
}

// Starting at 10, an input of 2 falls and so moves by the release coefficient. Then -100 rectifies
// to 100, which rises and moves by the attack coefficient.
TEST(EnvFollower, FallingInputUsesTheReleaseCoefficient)
{
  EnvFollower f;
  f.SetAttackSpeed(1.0);
  f.SetReleaseSpeed(50.0);
  f.mEnv = 10.0;
  const double expected = 2.0 + (10.0 - 2.0) * f.mReleaseCoef;
  EXPECT_EQ(f.Process(2.0), expected);
  EXPECT_EQ(f.Process(-100.0), 100.0 + (expected - 100.0) * f.mAttackCoef) << "rising uses the attack";
}

TEST(EnvFollower, InputEqualToOutputLeavesTheOutputUnchanged)
{
  // Equal input takes the release branch; with either coefficient the
  // output stays where it is, which is what owners rely on.
  EnvFollower f;
  f.SetAttackSpeed(3.0);
  f.SetReleaseSpeed(40.0);
  f.mEnv = 4.0;
  EXPECT_EQ(f.Process(4.0), 4.0);
  EXPECT_EQ(f.Process(-4.0), 4.0);
}

// A time of 0 gives coefficient 0, so the output follows the input instantly, but the stored times
// are kept. Reset then rebuilds the coefficients from 12 ms and 6 ms.
TEST(EnvFollower, ZeroTimeZeroesTheCoefficientButKeepsTheStoredTime)
{
  EnvFollower f;
  f.SetAttackSpeed(12.0);
  f.SetReleaseSpeed(6.0);
  f.SetAttackSpeed(0.0);
  f.SetReleaseSpeed(0.0);
  EXPECT_EQ(f.mAttackCoef, 0.0);
  EXPECT_EQ(f.mReleaseCoef, 0.0);
  EXPECT_EQ(f.mAttackMs, 12.0);
  EXPECT_EQ(f.mReleaseMs, 6.0);
  f.Reset(44100.0);
  EXPECT_EQ(f.mAttackCoef, 0.9981121395078009);
  EXPECT_EQ(f.mReleaseCoef, 0.9962278430328397);
}

// Reset zeroes the output and takes the new rate but keeps the times. Its coefficients then equal
// those of a follower set up at 96000 Hz from the start.
TEST(EnvFollower, ResetClearsTheOutputAndKeepsTheTimes)
{
  EnvFollower f;
  f.SetAttackSpeed(12.0);
  f.SetReleaseSpeed(24.0);
  f.Process(100.0);
  ASSERT_GT(f.mEnv, 0.0);
  f.Reset(96000.0);
  EXPECT_EQ(f.mEnv, 0.0);
  EXPECT_EQ(f.mSampleRate, 96000.0);
  EXPECT_EQ(f.mAttackMs, 12.0);
  EXPECT_EQ(f.mReleaseMs, 24.0);
  EnvFollower fresh;
  fresh.Reset(96000.0);
  fresh.SetAttackSpeed(12.0);
  fresh.SetReleaseSpeed(24.0);
  EXPECT_EQ(f.mAttackCoef, fresh.mAttackCoef);
  EXPECT_EQ(f.mReleaseCoef, fresh.mReleaseCoef);
}

TEST(EnvFollower, GlideStartsFromASetOutput)
{
  // The resonator bank starts a glide at the pitch by setting mEnv.
  EnvFollower f;
  f.Reset(44100.0);
  f.SetAttackSpeed(12.0);
  f.SetReleaseSpeed(12.0);
  f.mEnv = 220.0;
  EXPECT_EQ(f.Process(220.0), 220.0);
  // From 220, an input of 440 moves the output only 220 × (1 - 0.9981121) ≈ 0.415.
  const double next = f.Process(440.0);
  EXPECT_GT(next, 220.0);
  EXPECT_LT(next, 221.0);
}

class EnvFollowerRates : public ::testing::TestWithParam<double>
{
};

TEST_P(EnvFollowerRates, CoversAbout63PercentInTheTimeConstant)
{
  const double rate = GetParam();
  EnvFollower f;
  f.Reset(rate);
  f.SetAttackSpeed(10.0);
  // The cast truncates, giving 441, 480 and 960 samples; the 0.01 tolerance absorbs the fraction
  // lost.
  const int samples = static_cast<int>(0.010 * rate);
  for (int i = 0; i < samples; ++i)
    f.Process(1.0);
  EXPECT_NEAR(f.mEnv, 1.0 - 1.0 / 2.718281828459045, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Rates, EnvFollowerRates, ::testing::Values(44100.0, 48000.0, 96000.0));
} // namespace
