/*
 * Tests the stereo Driver stage: its static shaping curve, its defaults and setters, Reset at
 * three rates, its response to silence and constants with the filter off, and the per-channel
 * ladders when the filter is on. Most tests call Process one sample at a time on a shared
 * burst-then-sine input and then read the Driver's fields directly, so they depend on mLevel,
 * mLastOut, mLadderL, mLadderR and the rest. Many expected values are exact doubles compared with
 * EXPECT_EQ, so any change in the order of arithmetic inside Driver fails here even when the sound
 * barely changes.
 */
#include "Driver.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The rates the filter comparison loops over.
const double kRates[] = {44100.0, 48000.0, 96000.0};

// The first 64 samples are a decaying burst whose sign pattern (i % 3) - 1 cycles through -1, 0,
// 1. For example, i = 0 gives -1, i = 1 gives 0 and i = 2 gives exp(-0.125) ≈ 0.8825. After that
// the signal is a 0.3 amplitude sine at 0.05 radians per sample.
double TestInput(int i)
{
  return (i < 64 ? std::exp(-i / 16.0) * ((i % 3) - 1.0) : 0.3 * std::sin(0.05 * i));
}

// Compares the ladder's settings, tuning, feedback amount and all of its memory exactly; mFc, mFc2
// and mFcr are not compared here.
void ExpectSameLadder(const MoogLadder& a, const MoogLadder& b)
{
  EXPECT_EQ(a.mCutoff, b.mCutoff);
  EXPECT_EQ(a.mResonance, b.mResonance);
  EXPECT_EQ(a.mSampleRate, b.mSampleRate);
  EXPECT_EQ(a.mTune, b.mTune);
  EXPECT_EQ(a.mResQuad, b.mResQuad);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(a.mStage[i], b.mStage[i]);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(a.mStageTanh[i], b.mStageTanh[i]);
  EXPECT_EQ(a.mLastStage, b.mLastStage);
  EXPECT_EQ(a.mOutput, b.mOutput);
}

// The ladder a Driver is expected to hold is 7800 Hz at resonance 0.3, reset at the given rate so
// that its memory is zero.
MoogLadder DriverLadder(double rate)
{
  MoogLadder f;
  f.SetFreq(7800.0);
  f.SetResonance(0.3);
  f.Reset(rate);
  return f;
}
} // namespace

// A compile-time check that Driver has no virtual functions.
static_assert(!std::is_polymorphic<Driver>::value, "no virtual calls per sample");

// One input v to the curve and the exact output s it must give.
struct ShapeCase
{
  double v;
  double s;
};

// What the case tried, in failure messages and test names.
void PrintTo(const ShapeCase& c, std::ostream* os)
{
  *os << "v " << c.v;
}

class DriverShape : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(DriverShape, CurveValue)
{
  EXPECT_EQ(Driver::Shape(GetParam().v), GetParam().s) << GetParam().v;
}

// The curve is not odd: 0.5 gives 0.742 but -0.5 gives -0.839. Past ±1 it runs on as straight
// lines. For example, -3 gives -1 - 2/24 = -1.0833, and 2 gives 0.875 + 0.03125 / 0.78225806451613
// ≈ 0.9149.
INSTANTIATE_TEST_SUITE_P(Values, DriverShape,
                         ::testing::Values(ShapeCase{0.0, 0.0}, ShapeCase{0.5, 0.7415611076204617},
                                           ShapeCase{0.75, 0.8408081060961122}, ShapeCase{1.0, 0.875},
                                           ShapeCase{2.0, 0.9149484536082474},
                                           ShapeCase{-0.5, -0.8393477176559478}, ShapeCase{-1.0, -1.0},
                                           ShapeCase{-3.0, -1.0833333333333333}));

// Shape(h) / h estimates the slope from each side of zero. The last check only needs -0.0 to
// compare equal to 0.0, which +0.0 and -0.0 both do.
TEST(Driver, CurveHasSlope3875AtTheOriginOnBothSides)
{
  const double h = 1e-7;
  EXPECT_NEAR(Driver::Shape(h) / h, 3.875, 1e-4);
  EXPECT_NEAR(Driver::Shape(-h) / -h, 3.875, 1e-4);
  EXPECT_EQ(Driver::Shape(-0.0), 0.0);
}

TEST(Driver, CurveIsContinuousAndRisingAcrossItsSegments)
{
  double previous = Driver::Shape(-4.0);
  // Steps from -4 to 4 in 80000 steps of 1e-4.
  for (int i = 1; i <= 80000; ++i)
  {
    const double v = -4.0 + i * 1e-4;
    const double s = Driver::Shape(v);
    ASSERT_GT(s, previous) << v;
    // The origin is the steepest point at 3.875, so any step rising more than 3.875 × 1e-4 (with
    // 0.1% margin) would mean a jump between segments.
    ASSERT_LT(s - previous, 3.875 * 1e-4 * 1.001) << v; // no jumps: never steeper than at the origin
    previous = s;
  }
  // The lines continue the Bezier ends with the same slope.
  const double h = 1e-6;
  // The one-sided slope just inside +1 must match the line beyond it, 0.03125 / 0.78225806451613 ≈
  // 0.0400. The slope just inside -1 must match 1/24 ≈ 0.0417.
  EXPECT_NEAR((Driver::Shape(1.0) - Driver::Shape(1.0 - h)) / h, 0.03125 / 0.78225806451613, 1e-4);
  EXPECT_NEAR((Driver::Shape(-1.0 + h) - Driver::Shape(-1.0)) / h, 1.0 / 24.0, 1e-4);
}

TEST(Driver, ConstructsWithItsDefaults)
{
  Driver d;
  EXPECT_EQ(d.mDrive, 0.5);
  EXPECT_EQ(d.mGain, 1.5);
  EXPECT_EQ(d.mLevel, 0.0);
  // The same coefficient that Reset(44100) gives in the rate cases below.
  EXPECT_EQ(d.mLevelCoef, 0.9556615326900152);
  EXPECT_EQ(d.mLastOut, 0.0);
  EXPECT_EQ(d.mSampleRate, 44100.0);
  EXPECT_TRUE(d.mFilterOn);
  EXPECT_FALSE(d.mFeedback);
  ExpectSameLadder(d.mLadderL, DriverLadder(44100.0));
  ExpectSameLadder(d.mLadderR, DriverLadder(44100.0));
}

// The gain is always the drive plus one: 2.25 gives 3.25, and 0 gives 1.
TEST(Driver, SetDriveKeepsTheGainOneAbove)
{
  Driver d;
  d.SetDrive(2.25);
  EXPECT_EQ(d.mDrive, 2.25);
  EXPECT_EQ(d.mGain, 3.25);
  d.SetDrive(0.0);
  EXPECT_EQ(d.mGain, 1.0);
}

struct RateCase
{
  double rate;
  double coef;
};

// What the case tried, in failure messages and test names.
void PrintTo(const RateCase& c, std::ostream* os)
{
  *os << c.rate << " Hz";
}

class DriverRate : public ::testing::TestWithParam<RateCase>
{
};

// Feedback and 100 samples of input fill every piece of state first, so the checks prove that
// Reset zeroes the level, the last output and both ladders' memory, as well as setting the rate
// and the smoothing coefficient.
TEST_P(DriverRate, ResetSetsTheSmoothingAndClearsTheState)
{
  Driver d;
  d.SetFeedback(true);
  for (int i = 0; i < 100; ++i)
  {
    double l = TestInput(i), r = -TestInput(i);
    d.Process(&l, &r);
  }
  d.Reset(GetParam().rate);
  EXPECT_EQ(d.mLevelCoef, GetParam().coef);
  EXPECT_EQ(d.mSampleRate, GetParam().rate);
  EXPECT_EQ(d.mLevel, 0.0);
  EXPECT_EQ(d.mLastOut, 0.0);
  ExpectSameLadder(d.mLadderL, DriverLadder(GetParam().rate));
  ExpectSameLadder(d.mLadderR, DriverLadder(GetParam().rate));
}

// The smoothing coefficient rises toward 1 as the rate rises, from 0.9557 at 44100 Hz to 0.9794 at
// 96000 Hz.
INSTANTIATE_TEST_SUITE_P(Rates, DriverRate,
                         ::testing::Values(RateCase{44100.0, 0.9556615326900152},
                                           RateCase{48000.0, 0.9591894571091382},
                                           RateCase{96000.0, 0.9793821813312401}));

// The filter is off because the ladder processes a zero input as 1e-10, so its output would not
// stay exactly zero.
TEST(Driver, SilenceStaysSilentWithTheFilterOff)
{
  for (bool feedback : {false, true})
  {
    Driver d;
    d.SetFilter(false);
    d.SetFeedback(feedback);
    for (int i = 0; i < 5000; ++i)
    {
      double l = 0.0, r = 0.0;
      d.Process(&l, &r);
      ASSERT_EQ(l, 0.0);
      ASSERT_EQ(r, 0.0);
    }
  }
}

struct ConstantCase
{
  bool feedback;
  double input;
  double first;       // exact output of the first sample
  double settled;     // output after 2000 samples
  double tolerance;   // of the settled output, from the digits known
  double settledLast; // mLastOut after 2000 samples
};

// What the case tried, in failure messages and test names.
void PrintTo(const ConstantCase& c, std::ostream* os)
{
  *os << (c.feedback ? "feedback" : "no feedback") << ", input " << c.input;
}

class DriverConstant : public ::testing::TestWithParam<ConstantCase>
{
};

// The same constant goes to both channels. The first output must match bit for bit. After 2000
// samples the output is checked against the settled value, and mLastOut must have reached the
// clamp at +1.
TEST_P(DriverConstant, FilterOffResponse)
{
  const ConstantCase& c = GetParam();
  Driver d;
  d.SetFilter(false);
  d.SetFeedback(c.feedback);
  double l = c.input, r = c.input;
  d.Process(&l, &r);
  EXPECT_EQ(l, c.first);
  EXPECT_EQ(r, c.first);
  for (int i = 1; i < 2000; ++i)
  {
    l = r = c.input;
    d.Process(&l, &r);
  }
  EXPECT_NEAR(l, c.settled, c.tolerance);
  EXPECT_EQ(l, r);
  EXPECT_EQ(d.mLastOut, c.settledLast);
}

// With the same input of 0.5, feedback raises the settled output from 0.9204 to 1.417.
INSTANTIATE_TEST_SUITE_P(Cases, DriverConstant,
                         ::testing::Values(ConstantCase{false, 0.5, 0.5186400713630563, 0.92040405, 1e-8,
                                                        1.0},
                                           ConstantCase{true, 0.5, 0.5313454462005356, 1.41716, 1e-5, 1.0}));

// A negative constant drives the processed sum below -1, where the clamp holds;
// the level then settles where level = 2 S(gain x input) + 0.5 x (-1).
TEST(Driver, FeedbackClampsTheLastOutputAtMinusOne)
{
  Driver d;
  d.SetFilter(false);
  d.SetFeedback(true);
  double l = 0.0, r = 0.0;
  for (int i = 0; i < 2000; ++i)
  {
    l = r = -0.5;
    d.Process(&l, &r);
  }
  // The shaped input, S(gain × input) = S(1.5 × -0.5) = S(-0.75).
  const double a = Driver::Shape(-0.75);
  const double level = 2.0 * a - 0.5;
  EXPECT_EQ(d.mLastOut, -1.0);
  EXPECT_NEAR(d.mLevel, level, 1e-9);
  // The settled output is the input -0.5 plus half of |level| × a.
  EXPECT_NEAR(l, std::fabs(level) * a * 0.5 - 0.5, 1e-9);
  EXPECT_EQ(l, r);
}

TEST(Driver, SettledLevelIsTwiceTheShapedInput)
{
  Driver d;
  d.SetFilter(false);
  for (int i = 0; i < 2000; ++i)
  {
    double l = 0.5, r = 0.5;
    d.Process(&l, &r);
  }
  // Without feedback, the level settles to 2 S(1.5 × 0.5) = 2 × 0.8408 = 1.6816.
  EXPECT_NEAR(d.mLevel, 2.0 * Driver::Shape(0.75), 1e-9);
  EXPECT_NEAR(d.mLevel, 1.6816, 1e-4);
}

// At drive 0 each output equals its input bit for bit. Yet the level, the last output and both
// ladders still move, so the state keeps running while the effect is silent.
TEST(Driver, ZeroDrivePassesTheInputWhileTheStateRuns)
{
  Driver d;
  d.SetDrive(0.0);
  for (int i = 0; i < 500; ++i)
  {
    const double inL = TestInput(i), inR = 0.5 * TestInput(i + 7);
    double l = inL, r = inR;
    d.Process(&l, &r);
    ASSERT_EQ(l, inL) << i;
    ASSERT_EQ(r, inR) << i;
  }
  EXPECT_NE(d.mLevel, 0.0);
  EXPECT_NE(d.mLastOut, 0.0);
  EXPECT_NE(d.mLadderL.mStage[0], 0.0);
  EXPECT_NE(d.mLadderR.mStage[0], 0.0);
}

// Without feedback the level does not depend on the filters, so the filtered
// stage equals the unfiltered one with each channel's processed part run
// through its own ladder.
TEST(Driver, FilterRunsAPerChannelLadderOnTheProcessedSignal)
{
  for (double rate : kRates)
  {
    Driver on, off;
    on.Reset(rate);
    off.Reset(rate);
    off.SetFilter(false);
    on.SetDrive(1.0);
    off.SetDrive(1.0);
    // Reference ladders, fed the filter-off Driver's processed part (output minus input), must
    // reproduce the filter-on Driver's processed part to within 1e-12.
    MoogLadder ladderL = DriverLadder(rate), ladderR = DriverLadder(rate);
    for (int i = 0; i < 2000; ++i)
    {
      const double inL = TestInput(i), inR = -0.7 * TestInput(i + 3);
      double lOn = inL, rOn = inR, lOff = inL, rOff = inR;
      on.Process(&lOn, &rOn);
      off.Process(&lOff, &rOff);
      ASSERT_NEAR(lOn - inL, ladderL.Process(lOff - inL), 1e-12) << rate << " sample " << i;
      ASSERT_NEAR(rOn - inR, ladderR.Process(rOff - inR), 1e-12) << rate << " sample " << i;
    }
  }
}

TEST(Driver, SwitchingTheFilterOffClearsTheLadders)
{
  Driver d;
  d.Reset(48000.0);
  for (int i = 0; i < 100; ++i)
  {
    double l = TestInput(i), r = TestInput(i);
    d.Process(&l, &r);
  }
  ASSERT_NE(d.mLadderL.mOutput, 0.0);
  // Calling SetFilter(true) while already on clears nothing. Switching off resets both ladders to
  // their 48000 Hz defaults with zero memory, and switching on again only sets the flag.
  d.SetFilter(true); // on stays on: nothing cleared
  EXPECT_NE(d.mLadderL.mOutput, 0.0);
  d.SetFilter(false);
  EXPECT_FALSE(d.mFilterOn);
  ExpectSameLadder(d.mLadderL, DriverLadder(48000.0));
  ExpectSameLadder(d.mLadderR, DriverLadder(48000.0));
  d.SetFilter(true);
  EXPECT_TRUE(d.mFilterOn);
}

TEST(Driver, LastOutputIsTheClampedSumOfTheProcessedChannels)
{
  for (bool filter : {false, true})
  {
    Driver d;
    d.SetFilter(filter);
    d.SetFeedback(true);
    d.SetDrive(1.0);
    for (int i = 0; i < 3000; ++i)
    {
      // Inputs scaled by 3 and 2 push the processed sum past ±1, so the clamp is exercised both
      // ways.
      const double inL = 3.0 * TestInput(i), inR = 2.0 * TestInput(i + 11);
      double l = inL, r = inR;
      d.Process(&l, &r);
      const double sum = (l - inL) + (r - inR); // drive 1: the processed parts
      ASSERT_NEAR(d.mLastOut, std::fmax(-1.0, std::fmin(1.0, sum)), 1e-12) << "filter " << filter << " " << i;
    }
  }
}

TEST(Driver, ProcessAllocatesNothing)
{
  Driver d;
  d.Reset(48000.0);
  d.SetFeedback(true);
  double sum = 0.0;
  // The guard counts heap allocations made while it lives, so Reset and construction happen before
  // it. The finite sum also shows that the output never became NaN or infinite.
  AllocationGuard guard;
  for (int i = 0; i < 4096; ++i)
  {
    double l = TestInput(i), r = TestInput(i + 1);
    d.Process(&l, &r);
    sum += l + r;
  }
  EXPECT_EQ(guard.Count(), 0);
  EXPECT_TRUE(std::isfinite(sum));
}
