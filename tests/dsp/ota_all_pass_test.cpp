/*
 * Checks OTAAllPass, a first-order all-pass with a saturating accumulated state and a feedback
 * path, against exact field values, hand-worked samples and an ideal linear model. Filters are
 * built through Made, which calls Reset before SetFreq, and feedback is set by writing mFeedback
 * directly. LinearAllPass is the small-signal reference, and LoopFrequency gives the frequency the
 * feedback loop should ring at. Most checks use exact EXPECT_EQ, so the filter's order of
 * arithmetic matters as well as its values.
 */
#include "OTAAllPass.h"

#include "FilterMeasure.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{
// Used to check that SetFreq's change test recomputes when the old or new frequency is NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kRates[] = {44100.0, 48000.0, 96000.0};

double TestInput(int i)
{
  // For i < 64 this is a decaying burst whose factor cycles -1, 0, 1, so i = 0 gives -1 and i = 1
  // gives exactly 0, which exercises the zero-input substitution. From i = 64 on it is a 0.3 sine
  // of about 126 samples per cycle.
  return (i < 64 ? std::exp(-i / 16.0) * ((i % 3) - 1.0) : 0.3 * std::sin(0.05 * i));
}

// Reset must come first, because SetFreq on a filter with no rate leaves mTune at 0. Feedback
// keeps its default of 0.
OTAAllPass Made(double hz, double rate)
{
  OTAAllPass f;
  f.Reset(rate);
  f.SetFreq(hz);
  return f;
}

// EXPECT_EQ is exact, so a difference in the last bit of any of the eight fields fails, and a NaN
// field never matches.
void ExpectSameFields(const OTAAllPass& a, const OTAAllPass& b)
{
  EXPECT_EQ(a.mFreq, b.mFreq);
  EXPECT_EQ(a.mFeedback, b.mFeedback);
  EXPECT_EQ(a.mSampleRate, b.mSampleRate);
  EXPECT_EQ(a.mExpPerHz, b.mExpPerHz);
  EXPECT_EQ(a.mState, b.mState);
  EXPECT_EQ(a.mOutput, b.mOutput);
  EXPECT_EQ(a.mExpArg, b.mExpArg);
  EXPECT_EQ(a.mTune, b.mTune);
}

// The ideal first-order all-pass (a - z^-1) / (1 - a z^-1), a = e^(-2 pi f / rate),
// applied to x + k x previous output: the small-signal model of the filter.
class LinearAllPass
{
public:
  // For example, 1000 Hz at 44100 gives a = e^-0.1425 ≈ 0.867.
  LinearAllPass(double hz, double rate, double k) : mA(std::exp(-filter_measure::kTwoPi * hz / rate)), mK(k)
  {
  }
  double Process(double x)
  {
    const double u = x + mK * mY;
    // This uses mU and mY before they are overwritten; updating mU first would drop the one-sample
    // delay of the z^-1 terms.
    mY = mA * u - mU + mA * mY;
    mU = u;
    return mY;
  }

private:
  double mA;
  double mK;
  double mU = 0.0; // previous all-pass input
  double mY = 0.0; // previous output
};

// Frequency where the feedback loop's phase closes: arg H(w) = w.
double LoopFrequency(double hz, double rate)
{
  // The loop is k times H times a one-sample delay, whose phase is -w, so the loop phase closes
  // where arg H(w) - w crosses zero. excess falls from about π near w = 0 to about -π near w = π.
  const double a = std::exp(-filter_measure::kTwoPi * hz / rate);
  auto excess = [a](double w)
  {
    const std::complex<double> z1 = std::polar(1.0, -w);
    return std::arg((a - z1) / (1.0 - a * z1)) - w;
  };
  // The bracket stays off w = 0, where the quotient is real and negative and its arg sits on the
  // ±π cut.
  double lo = 1e-9, hi = 3.141592653589793 - 1e-9;
  // Each step halves a bracket of width π, so after about 60 steps lo and hi stop changing and the
  // rest change nothing.
  for (int i = 0; i < 200; ++i)
  {
    const double mid = 0.5 * (lo + hi);
    (excess(mid) > 0.0 ? lo : hi) = mid;
  }
  // Converts radians per sample to Hz.
  return lo * rate / filter_measure::kTwoPi;
}
} // namespace

// BytewiseCopyContinuesIdentically and the memcmp checks in SetFreqBothEqualsSetFreqOnEach rely on
// this.
static_assert(std::is_trivially_copyable<OTAAllPass>::value, "the bank moves all-passes by plain copy");
static_assert(!std::is_polymorphic<OTAAllPass>::value, "no virtual calls per sample");

// The rate already reads 44100, but the derived values stay 0 until Reset runs.
TEST(OTAAllPass, ConstructsWithDerivedValuesAtZero)
{
  OTAAllPass f;
  EXPECT_EQ(f.mFreq, 5000.0);
  EXPECT_EQ(f.mFeedback, 0.0);
  EXPECT_EQ(f.mSampleRate, 44100.0);
  EXPECT_EQ(f.mExpPerHz, 0.0);
  EXPECT_EQ(f.mState, 0.0);
  EXPECT_EQ(f.mOutput, 0.0);
  EXPECT_EQ(f.mExpArg, 0.0);
  EXPECT_EQ(f.mTune, 0.0);
}

TEST(OTAAllPass, CoefficientsAt5000HzAnd44100)
{
  OTAAllPass f;
  f.Reset(44100.0);
  // mExpArg is the per-Hz exponent times the 5000 Hz default: -2π·5000/44100 ≈ -0.7124.
  EXPECT_EQ(f.mExpPerHz, -6.283185307179586 / 44100.0);
  EXPECT_EQ(f.mExpArg, -0.7123792865282977);
  EXPECT_EQ(f.mTune, 57321.46962650323);
}

TEST(OTAAllPass, WithoutResetOnlyTheFeedbackPathActs)
{
  OTAAllPass f;
  f.SetFreq(1234.0); // no rate yet: still no integration gain
  EXPECT_EQ(f.mTune, 0.0);
  f.mFeedback = 0.5;
  const double inputs[] = {1.0, 0.0, 0.25, -0.0, -2.0, 0.0, 0.0, 3.0};
  double previous = 0.0;
  for (double x : inputs)
  {
    // With mTune at 0 the state adds nothing, so y = 0.5·previous + x. For example, 1.0 gives 1.0,
    // then 0.0 gives 0.5 + 1e-10. -0.0 compares equal to 0.0, so it is substituted too.
    const double expected = 0.5 * previous + (x == 0.0 ? 1e-10 : x);
    const double y = f.Process(x);
    EXPECT_EQ(y, expected) << "input " << x;
    previous = y;
  }
}

// Two samples worked through by hand from the filter's steps, with the
// decimal constant -1.77777778e-05 as tuned.
TEST(OTAAllPass, WorkedSamplesAt5000HzAnd44100)
{
  OTAAllPass f;
  f.Reset(44100.0);
  f.mFeedback = 0.25;
  const double tune = 57321.46962650323;
  auto saturate = [](double v)
  {
    // u = v³ + 3v² + 6v, so for tiny v, T(v) ≈ 6v/12 = v/2.
    const double u = ((3.0 + v) * v + 6.0) * v;
    return u / (12.0 + u);
  };

  // x = 0.5 from rest: in = 0.5, v = 0.5 x c, s = T(v) x tune, y = s + in.
  const double s1 = saturate(0.5 * -1.77777778e-05) * tune;
  const double y1 = s1 + 0.5;
  EXPECT_EQ(f.Process(0.5), y1);
  EXPECT_EQ(f.mState, s1);

  // x = 0 counts as 1e-10; in = 0.25 y1 + 1e-10; v = (y1 + in) x c.
  const double in2 = 0.25 * y1 + 1e-10;
  // The state accumulates: s2 adds this sample's step to s1.
  const double s2 = saturate((y1 + in2) * -1.77777778e-05) * tune + s1;
  EXPECT_EQ(f.Process(0.0), s2 + in2);
}

// Rate 0 is ignored, both on a running filter and on a default one.
TEST(OTAAllPass, ResetWithZeroRateChangesNothing)
{
  OTAAllPass f = Made(800.0, 48000.0);
  f.mFeedback = 0.3;
  for (int i = 0; i < 50; ++i)
    f.Process(TestInput(i));
  const OTAAllPass before = f;
  f.Reset(0.0);
  ExpectSameFields(f, before);

  OTAAllPass fresh;
  fresh.Reset(0.0);
  ExpectSameFields(fresh, OTAAllPass());
}

TEST(OTAAllPass, ResetWithAnotherRateKeepsTheMemory)
{
  OTAAllPass f = Made(800.0, 44100.0);
  for (int i = 0; i < 50; ++i)
    f.Process(TestInput(i));
  // Only the derived coefficients follow the new rate; the memory is carried over unchanged.
  const double state = f.mState;
  const double output = f.mOutput;
  f.Reset(96000.0);
  EXPECT_EQ(f.mState, state);
  EXPECT_EQ(f.mOutput, output);
  EXPECT_EQ(f.mSampleRate, 96000.0);
  EXPECT_EQ(f.mExpArg, Made(800.0, 96000.0).mExpArg);
  EXPECT_EQ(f.mTune, Made(800.0, 96000.0).mTune);
}

TEST(OTAAllPass, SetFreqRecomputesOnlyOnAChange)
{
  OTAAllPass f = Made(440.0, 44100.0);
  // 123 is only a marker; no computation yields it.
  f.mTune = 123.0; // a marker that any recalculation would overwrite
  f.SetFreq(440.0);
  EXPECT_EQ(f.mTune, 123.0);
  f.SetFreq(441.0);
  EXPECT_EQ(f.mTune, Made(441.0, 44100.0).mTune);
  EXPECT_EQ(f.mExpArg, Made(441.0, 44100.0).mExpArg);

  // From 441 this does recompute, storing NaN as the frequency and NaN into mTune.
  f.SetFreq(kNaN);
  f.mTune = 123.0;
  f.SetFreq(kNaN); // NaN never equals the stored NaN
  EXPECT_TRUE(std::isnan(f.mTune));
}

TEST(OTAAllPass, ZeroInputIsProcessedAs1e10)
{
  for (double zero : {0.0, -0.0})
  {
    OTAAllPass a = Made(1000.0, 44100.0);
    a.mFeedback = 0.7;
    OTAAllPass b = a;
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(a.Process(zero), b.Process(1e-10)) << "sample " << i;
    ExpectSameFields(a, b);
    EXPECT_NE(a.mOutput, 0.0); // a silent input still leaves a tiny output
    EXPECT_LT(std::fabs(a.mOutput), 1e-8);
  }
}

TEST(OTAAllPass, ClearSilencesTheMemoryOnly)
{
  OTAAllPass f = Made(3000.0, 48000.0);
  f.mFeedback = 0.9;
  for (int i = 0; i < 100; ++i)
    f.Process(TestInput(i));
  // Frequency, rate and feedback survive; only mState and mOutput are zeroed.
  f.Clear();
  EXPECT_EQ(f.mState, 0.0);
  EXPECT_EQ(f.mOutput, 0.0);
  EXPECT_EQ(f.mFeedback, 0.9);
  EXPECT_EQ(f.mTune, Made(3000.0, 48000.0).mTune);
}

TEST(OTAAllPass, ProcessScaledWithScale1IsProcess)
{
  OTAAllPass a = Made(2500.0, 44100.0);
  a.mFeedback = 0.8;
  OTAAllPass b = a;
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(a.Process(TestInput(i)), b.ProcessScaled(1.0, TestInput(i))) << "sample " << i;
  ExpectSameFields(a, b);
}

TEST(OTAAllPass, ProcessScaledActsAsTheScaledFrequencyForOneSample)
{
  for (double rate : kRates)
  {
    // Halving and doubling move 1000 Hz to 500 and 2000 Hz. The tolerance is 1e-9 rather than
    // exact because the scaled path computes its coefficient differently.
    for (double scale : {0.5, 2.0, 1.0594630943592953})
    {
      OTAAllPass scaled = Made(1000.0, rate);
      OTAAllPass tuned = Made(1000.0 * scale, rate);
      scaled.mFeedback = tuned.mFeedback = 0.6;
      const double tune = scaled.mTune;
      const double expArg = scaled.mExpArg;
      for (int i = 0; i < 500; ++i)
      {
        const double y = scaled.ProcessScaled(scale, TestInput(i));
        ASSERT_NEAR(y, tuned.Process(TestInput(i)), 1e-9) << rate << " scale " << scale << " sample " << i;
      }
      // The scale applies only within the call; the stored tuning is untouched.
      EXPECT_EQ(scaled.mTune, tune);
      EXPECT_EQ(scaled.mExpArg, expArg);
    }
  }
}

TEST(OTAAllPass, BytewiseCopyContinuesIdentically)
{
  OTAAllPass a = Made(700.0, 48000.0);
  a.mFeedback = 0.95;
  for (int i = 0; i < 200; ++i)
    a.Process(TestInput(i));
  OTAAllPass b;
  // A raw byte copy made mid-signal must then run identically for 1000 more samples.
  std::memcpy(static_cast<void*>(&b), &a, sizeof(OTAAllPass));
  for (int i = 200; i < 1200; ++i)
    ASSERT_EQ(a.Process(TestInput(i)), b.Process(TestInput(i))) << "sample " << i;
}

struct LinearCase
{
  double hz;
  double rate;
  double feedback;
};

// What the case tried, in failure messages and test names.
void PrintTo(const LinearCase& c, std::ostream* os)
{
  *os << c.hz << " Hz at " << c.rate << " Hz, feedback " << c.feedback;
}

class OTAAllPassLinear : public ::testing::TestWithParam<LinearCase>
{
};

// At audio levels the saturation is negligible: the filter is the ideal
// all-pass on input + feedback x previous output.
TEST_P(OTAAllPassLinear, FollowsTheIdealAllPass)
{
  const LinearCase& c = GetParam();
  OTAAllPass f = Made(c.hz, c.rate);
  f.mFeedback = c.feedback;
  LinearAllPass ideal(c.hz, c.rate, c.feedback);
  for (int i = 0; i < 4000; ++i)
  {
    const double x = TestInput(i);
    const double expected = ideal.Process(x);
    // The tolerance is relative plus absolute, so outputs near zero still get 1e-7.
    ASSERT_NEAR(f.Process(x), expected, 1e-7 * (1.0 + std::fabs(expected))) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OTAAllPassLinear,
                         ::testing::Values(LinearCase{100.0, 44100.0, 0.0}, LinearCase{5000.0, 44100.0, 0.0},
                                           LinearCase{440.0, 48000.0, 0.5}, LinearCase{3000.0, 96000.0, 0.9},
                                           LinearCase{15000.0, 48000.0, -0.5}));

TEST(OTAAllPass, PassesEveryFrequencyAtUnitGain)
{
  for (double rate : kRates)
  {
    for (double hz : {50.0, 500.0, 5000.0, 15000.0})
    {
      // Feedback stays 0 here, so every tone should pass at unit gain.
      OTAAllPass f = Made(1000.0, rate);
      const double gain =
          filter_measure::SineGain([&f](double x) { return f.Process(x); }, hz, rate, 2000, int(rate / 4));
      EXPECT_NEAR(gain, 1.0, 1e-3) << "rate " << rate << " tone " << hz;
    }
  }
}

TEST(OTAAllPass, FeedbackRingsWhereTheLoopPhaseCloses)
{
  for (double rate : kRates)
  {
    for (double hz : {100.0, 440.0, 1000.0, 3000.0})
    {
      OTAAllPass f = Made(hz, rate);
      // At 0.99 the impulse keeps ringing long enough to measure its frequency over rate/4
      // samples.
      f.mFeedback = 0.99;
      std::vector<double> y;
      for (int i = 0; i < int(rate / 4); ++i)
        y.push_back(f.Process(i == 0 ? 1.0 : 0.0));
      const double expected = LoopFrequency(hz, rate);
      // The measured ring must be within 0.5% of the bisected loop frequency.
      EXPECT_NEAR(filter_measure::RingFrequency(y, rate, 10) / expected, 1.0, 0.005)
          << "rate " << rate << " pole " << hz << " loop " << expected;
    }
  }
}

TEST(OTAAllPass, ProcessAndProcessScaledAllocateNothing)
{
  OTAAllPass f = Made(1000.0, 48000.0);
  f.mFeedback = 0.9;
  double sum = 0.0;
  AllocationGuard guard;
  for (int i = 0; i < 4096; ++i)
  {
    // i & 7 changes the frequency on every call, so each sample recomputes the coefficients inside
    // the guard.
    f.SetFreq(1000.0 + (i & 7));
    sum += f.Process(TestInput(i)) + f.ProcessScaled(1.5, TestInput(i));
  }
  EXPECT_EQ(guard.Count(), 0);
  // This also keeps the results in use.
  EXPECT_TRUE(std::isfinite(sum));
}

// SetFreqBoth must leave both filters exactly as SetFreq on each would,
// whether it computes once (twins) or twice (the filters differ).
struct AllPassPairCase
{
  double leftHz, leftRate;   // left filter before the call
  double rightHz, rightRate; // right filter before the call
  double hz;                 // the frequency set on both
};

void PrintTo(const AllPassPairCase& c, std::ostream* os)
{
  *os << c.leftHz << " Hz/" << c.leftRate << " and " << c.rightHz << " Hz/" << c.rightRate << " set to " << c.hz;
}

class OTAAllPassPair : public ::testing::TestWithParam<AllPassPairCase>
{
};

TEST_P(OTAAllPassPair, SetFreqBothEqualsSetFreqOnEach)
{
  const AllPassPairCase& c = GetParam();
  OTAAllPass left = Made(c.leftHz, c.leftRate);
  OTAAllPass right = Made(c.rightHz, c.rightRate);
  left.mFeedback = 0.9;
  right.mFeedback = 0.8; // the feedback is the owner's, never copied
  for (int i = 0; i < 100; ++i)
  {
    // Opposite inputs leave the two filters in different states, so SetFreqBoth cannot pass by
    // copying one filter into the other.
    left.Process(TestInput(i));
    right.Process(-TestInput(i));
  }
  OTAAllPass expectLeft = left, expectRight = right;
  expectLeft.SetFreq(c.hz);
  expectRight.SetFreq(c.hz);

  OTAAllPass::SetFreqBoth(left, right, c.hz);
  // memcmp compares bits, so the NaN cases can pass where a floating-point == would fail.
  EXPECT_EQ(std::memcmp(&left, &expectLeft, sizeof(OTAAllPass)), 0);
  EXPECT_EQ(std::memcmp(&right, &expectRight, sizeof(OTAAllPass)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OTAAllPassPair,
    ::testing::Values(AllPassPairCase{440.0, 48000.0, 440.0, 48000.0, 452.5}, // twins
                      AllPassPairCase{440.0, 48000.0, 440.0, 48000.0, 440.0}, // no change
                      AllPassPairCase{440.0, 48000.0, 440.0, 44100.0, 452.5}, // rates differ
                      AllPassPairCase{440.0, 48000.0, 452.5, 48000.0, 452.5}, // one at hz
                      AllPassPairCase{kNaN, 48000.0, kNaN, 48000.0, 452.5},
                      AllPassPairCase{440.0, 48000.0, 440.0, 48000.0, kNaN}));
