/*
 * Tests the four-stage MoogLadder filter. It covers the coefficients that setters and Reset
 * derive, the cap on the normalised cutoff, and setters that skip recalculation for an unchanged
 * value. It runs Process against a linear reference, at saturation, when ringing, and across plain
 * byte copies. Many checks compare two filters fed the same TestInput with EXPECT_EQ, so a change
 * in the order of operations inside MoogLadder fails here even when the sound is unchanged.
 * FilterMeasure supplies the sine gain and ring frequency measurements, and AllocationGuard counts
 * heap allocations during Process.
 */
#include "MoogLadder.h"

#include "FilterMeasure.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{
// NaN checks that setters always treat NaN as a change, and it also exercises the cap when
// resonance is NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kRates[] = {44100.0, 48000.0, 96000.0};

// A test signal with some of everything: a decaying burst, then a sine.
double TestInput(int i)
{
  return (i < 64 ? std::exp(-i / 16.0) * ((i % 3) - 1.0) : 0.3 * std::sin(0.05 * i));
}

// Compares only the memory; coefficients are checked separately where they matter.
void ExpectSameMemory(const MoogLadder& a, const MoogLadder& b)
{
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(a.mStage[i], b.mStage[i]) << "stage " << i;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(a.mStageTanh[i], b.mStageTanh[i]) << "stage tanh " << i;
  EXPECT_EQ(a.mLastStage, b.mLastStage);
  EXPECT_EQ(a.mOutput, b.mOutput);
}

// A default-constructed ladder has all its memory at zero, as the constructor test shows.
void ExpectSilentMemory(const MoogLadder& f)
{
  ExpectSameMemory(f, MoogLadder());
}

// Reset comes last, so the coefficients are those for the given rate and the memory starts clear.
MoogLadder Made(double hz, double resonance, double rate)
{
  MoogLadder f;
  f.SetFreq(hz);
  f.SetResonance(resonance);
  f.Reset(rate);
  return f;
}
} // namespace

// The memcpy and memcmp tests below rely on this.
static_assert(std::is_trivially_copyable<MoogLadder>::value, "the bank moves ladders by plain copy");
static_assert(!std::is_polymorphic<MoogLadder>::value, "no virtual calls per sample");

TEST(MoogLadder, ConstructsWithTheCoefficientsFor1HzResonance1At44100)
{
  MoogLadder f;
  EXPECT_EQ(f.mCutoff, 1.0);
  EXPECT_EQ(f.mResonance, 1.0);
  EXPECT_EQ(f.mSampleRate, 44100.0);
  // mFc is 1 / 44100 = 2.2676e-05, and mFc2 is twice that.
  EXPECT_EQ(f.mFc2, 4.5351473922902495e-05);
  EXPECT_EQ(f.mFc, 2.2675736961451248e-05);
  EXPECT_EQ(f.mFcr, 0.9987705679127215);
  EXPECT_EQ(f.mResQuad, 3.9875339177285185);
  EXPECT_EQ(f.mTune, 5.691622746066827);
  for (double s : f.mStage)
    EXPECT_EQ(s, 0.0);
  for (double t : f.mStageTanh)
    EXPECT_EQ(t, 0.0);
  EXPECT_EQ(f.mLastStage, 0.0);
  EXPECT_EQ(f.mOutput, 0.0);
}

// A fresh filter must process exactly like one set back to the defaults, so the constructor and
// the setters derive identical coefficients.
TEST(MoogLadder, FreshFilterProcessesLikeOneSetTo1HzResonance1At44100)
{
  MoogLadder fresh;
  MoogLadder set = Made(2.0, 0.5, 48000.0);
  set.SetFreq(1.0);
  set.SetResonance(1.0);
  set.Reset(44100.0);
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(fresh.Process(TestInput(i)), set.Process(TestInput(i))) << "sample " << i;
}

TEST(MoogLadder, CoefficientsAt440HzResonance1)
{
  MoogLadder f = Made(440.0, 1.0, 44100.0);
  // 440 / 44100 = 0.009977.
  EXPECT_EQ(f.mFc, 0.009977324263038548);
  EXPECT_EQ(f.mFc2, 2.0 * 0.009977324263038548);
  EXPECT_EQ(f.mFcr, 0.9860616175584763);
  EXPECT_EQ(f.mResQuad, 4.127868340948473);
  EXPECT_EQ(f.mTune, 2397.7508880497476);
}

// Settings and the exact normalised cutoff expected after any cap.
struct CapCase
{
  double resonance;
  double cutoff;
  double rate;
  double fc; // normalised cutoff after the cap
};

// What the case tried, in failure messages and test names.
void PrintTo(const CapCase& c, std::ostream* os)
{
  *os << "resonance " << c.resonance << ", cutoff " << c.cutoff << " Hz at " << c.rate << " Hz";
}

class MoogLadderCap : public ::testing::TestWithParam<CapCase>
{
};

TEST_P(MoogLadderCap, NormalisedCutoff)
{
  const CapCase& c = GetParam();
  MoogLadder f = Made(c.cutoff, c.resonance, c.rate);
  EXPECT_DOUBLE_EQ(f.mFc, c.fc);
  EXPECT_EQ(f.mFc2, f.mFc + f.mFc);
}

// The cap is 0.5 - resonance where that is below a quarter. At resonance 0.1 it is 0.4, so 20000 /
// 44100 ≈ 0.4535 is cut to 0.4 while 15000 / 44100 ≈ 0.340 passes.
INSTANTIATE_TEST_SUITE_P(Cases, MoogLadderCap,
                         ::testing::Values(CapCase{1.0, 20000.0, 44100.0, 0.25},  // capped at a quarter
                                           CapCase{0.25, 30000.0, 96000.0, 0.25}, // from 0.25 upward
                                           CapCase{0.3, 11000.0, 48000.0, 11000.0 / 48000.0}, // below the cap
                                           CapCase{0.1, 20000.0, 44100.0, 0.4}, // 0.5 - resonance
                                           CapCase{0.1, 15000.0, 44100.0, 15000.0 / 44100.0},
                                           CapCase{0.0, 30000.0, 44100.0, 30000.0 / 44100.0}, // no cap at all
                                           CapCase{kNaN, 30000.0, 44100.0, 0.25}, // NaN: a quarter
                                           CapCase{1.0, 1000.0, 44100.0, 1000.0 / 44100.0}));

// For resonances of 0.25 and above, a cutoff at 0.4 of the rate must give output bit-identical to
// a cutoff at exactly a quarter.
TEST(MoogLadder, AnyCutoffAboveAQuarterOfTheRateActsAsExactlyAQuarter)
{
  for (double rate : kRates)
  {
    for (double resonance : {0.25, 0.6, 1.0})
    {
      MoogLadder above = Made(0.4 * rate, resonance, rate);
      MoogLadder quarter = Made(0.25 * rate, resonance, rate);
      for (int i = 0; i < 500; ++i)
        ASSERT_EQ(above.Process(TestInput(i)), quarter.Process(TestInput(i)))
            << "rate " << rate << " resonance " << resonance << " sample " << i;
    }
  }
}

// Both +0.0 and -0.0 are processed exactly as 1e-10, so the memory matches and the output is never
// exactly zero.
TEST(MoogLadder, ZeroInputIsProcessedAs1e10)
{
  for (double zero : {0.0, -0.0})
  {
    MoogLadder a = Made(1000.0, 0.7, 44100.0);
    MoogLadder b = a;
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(a.Process(zero), b.Process(1e-10)) << "sample " << i;
    ExpectSameMemory(a, b);
    EXPECT_NE(a.mOutput, 0.0);
  }
}

// Even at resonance 0.95, a full second of zero input must stay below 1e-8.
TEST(MoogLadder, SilenceStaysNearSilent)
{
  for (double rate : kRates)
  {
    MoogLadder f = Made(2000.0, 0.95, rate);
    double peak = 0.0;
    for (int i = 0; i < int(rate); ++i)
      peak = std::fmax(peak, std::fabs(f.Process(0.0)));
    EXPECT_LT(peak, 1e-8) << rate;
  }
}

TEST(MoogLadder, SetFreqAndSetResonanceWithTheCurrentValueDoNoWork)
{
  MoogLadder f = Made(440.0, 0.5, 44100.0);
  // mTune serves as a marker: a skipped recalculation leaves it at 123, while any recalculation
  // replaces it. The checks below show that SetResonance recomputes mTune as well as mResQuad.
  f.mTune = 123.0; // a marker that any recalculation would overwrite
  f.SetFreq(440.0);
  f.SetResonance(0.5);
  EXPECT_EQ(f.mTune, 123.0);

  f.SetFreq(441.0);
  EXPECT_EQ(f.mTune, Made(441.0, 0.5, 44100.0).mTune);
  f.mTune = 123.0;
  f.SetResonance(0.6);
  EXPECT_EQ(f.mResQuad, Made(441.0, 0.6, 44100.0).mResQuad);
  EXPECT_EQ(f.mTune, Made(441.0, 0.6, 44100.0).mTune);
}

// NaN never equals itself, so the unchanged-value check never skips. After a NaN frequency mTune
// is NaN, and setting 440 restores it exactly.
TEST(MoogLadder, NaNAlwaysCountsAsAChange)
{
  MoogLadder f = Made(440.0, 0.5, 44100.0);
  f.SetFreq(kNaN);
  EXPECT_TRUE(std::isnan(f.mTune));
  f.mTune = 123.0;
  f.SetFreq(kNaN);
  EXPECT_TRUE(std::isnan(f.mTune));
  f.SetFreq(440.0);
  EXPECT_EQ(f.mTune, Made(440.0, 0.5, 44100.0).mTune);

  f.mTune = 123.0;
  f.SetResonance(kNaN);
  EXPECT_NE(f.mTune, 123.0);
  f.mTune = 123.0;
  f.SetResonance(kNaN);
  EXPECT_NE(f.mTune, 123.0);
}

// Changing coefficients must not touch the memory, so a filter sweep continues from its current
// state.
TEST(MoogLadder, SettersKeepTheMemory)
{
  MoogLadder f = Made(440.0, 0.5, 44100.0);
  for (int i = 0; i < 100; ++i)
    f.Process(TestInput(i));
  const MoogLadder before = f;
  f.SetFreq(880.0);
  f.SetResonance(0.9);
  f.CalcCoeffs();
  ExpectSameMemory(f, before);
}

TEST(MoogLadder, ResetClearsTheMemoryAndEqualsAFreshFilter)
{
  for (double rate : kRates)
  {
    // The filter is used at 44100 Hz, then reset to each rate, where it must match a filter made
    // at that rate.
    MoogLadder used = Made(440.0, 0.8, 44100.0);
    for (int i = 0; i < 300; ++i)
      used.Process(TestInput(i));
    used.Reset(rate);
    ExpectSilentMemory(used);
    EXPECT_EQ(used.mSampleRate, rate);

    MoogLadder fresh = Made(440.0, 0.8, rate);
    EXPECT_EQ(used.mTune, fresh.mTune);
    EXPECT_EQ(used.mResQuad, fresh.mResQuad);
    for (int i = 0; i < 1000; ++i)
      ASSERT_EQ(used.Process(TestInput(i)), fresh.Process(TestInput(i))) << rate << " sample " << i;
  }
}

// Clear zeroes the memory but keeps the coefficients, unlike Reset, which also takes a rate.
TEST(MoogLadder, ClearSilencesTheMemoryAndKeepsTheCoefficients)
{
  MoogLadder f = Made(3000.0, 0.8, 48000.0);
  for (int i = 0; i < 300; ++i)
    f.Process(TestInput(i));
  f.Clear();
  ExpectSilentMemory(f);
  MoogLadder fresh = Made(3000.0, 0.8, 48000.0);
  EXPECT_EQ(f.mTune, fresh.mTune);
  EXPECT_EQ(f.mResQuad, fresh.mResQuad);
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(f.Process(TestInput(i)), fresh.Process(TestInput(i))) << "sample " << i;
}

// The two process paths must agree bit for bit in output and in memory.
TEST(MoogLadder, ProcessCPUSaveMatchesProcessExactly)
{
  MoogLadder a = Made(1500.0, 0.9, 44100.0);
  MoogLadder b = a;
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(a.Process(TestInput(i)), b.ProcessCPUSave(TestInput(i))) << "sample " << i;
  ExpectSameMemory(a, b);
}

// A plain byte copy made mid-stream must continue with identical output, which is what trivial
// copyability promises.
TEST(MoogLadder, BytewiseCopyContinuesIdentically)
{
  MoogLadder a = Made(700.0, 0.9, 48000.0);
  for (int i = 0; i < 200; ++i)
    a.Process(TestInput(i));
  MoogLadder b;
  std::memcpy(static_cast<void*>(&b), &a, sizeof(MoogLadder));
  for (int i = 200; i < 1200; ++i)
    ASSERT_EQ(a.Process(TestInput(i)), b.Process(TestInput(i))) << "sample " << i;
}

TEST(MoogLadder, IsALowPass)
{
  for (double rate : kRates)
  {
    // With resonance 0 the DC gain is 1.
    MoogLadder dc = Made(1000.0, 0.0, rate);
    double y = 0.0;
    for (int i = 0; i < int(rate / 10); ++i)
      y = dc.Process(0.5);
    EXPECT_NEAR(y, 0.5, 1e-6) << rate; // without resonance a constant passes unchanged

    MoogLadder f = Made(1000.0, 0.0, rate);
    auto process = [&f](double x) { return f.Process(x); };
    const double low = filter_measure::SineGain(process, 20.0, rate, 4000, 8000);
    // Clears the memory so that the 8000 Hz measurement does not start from the 20 Hz tone's
    // state.
    f.Clear();
    const double high = filter_measure::SineGain(process, 8000.0, rate, 4000, 8000);
    EXPECT_NEAR(low, 1.0, 0.002) << rate; // 1/1.0002 per pole, 50 times below the cutoff
    EXPECT_LT(high, 1.5e-3) << rate;      // four poles: about -24 dB per octave, three octaves up
  }
}

// At small levels the saturation is linear (T(v) is close to v x 2.5e-05 and
// 40000 x 2.5e-05 = 1): four one-poles with coefficient 1 - e^(-2 pi mFcr mFc),
// each driven by the stage before at this sample and relaxing from its own
// value at the last, feedback mResQuad from the previous output, and the
// output averaged over the last two samples of stage 4.
class LinearLadder
{
public:
  explicit LinearLadder(const MoogLadder& f)
      : mG(1.0 - std::exp(-filter_measure::kTwoPi * f.mFcr * f.mFc)), mK(f.mResQuad)
  {
  }
  double Process(double x)
  {
    double drive = x - mK * mOut;
    // Saved before the loop overwrites mS[3], so the output averages the previous and current
    // values of stage 4.
    const double last = mS[3];
    for (double& s : mS)
    {
      s += mG * (drive - s);
      drive = s;
    }
    mOut = 0.5 * (last + mS[3]);
    return mOut;
  }

private:
  double mG;
  double mK;
  double mS[4] = {0.0, 0.0, 0.0, 0.0};
  double mOut = 0.0;
};

struct LinearCase
{
  double cutoff;
  double resonance;
  double rate;
};

// What the case tried, in failure messages and test names.
void PrintTo(const LinearCase& c, std::ostream* os)
{
  *os << "cutoff " << c.cutoff << " Hz, resonance " << c.resonance << " at " << c.rate << " Hz";
}

class MoogLadderLinear : public ::testing::TestWithParam<LinearCase>
{
};

TEST_P(MoogLadderLinear, FollowsTheLinearLadderAtSmallLevels)
{
  const LinearCase& c = GetParam();
  MoogLadder f = Made(c.cutoff, c.resonance, c.rate);
  LinearLadder ideal(f);
  double peak = 0.0;
  for (int i = 0; i < 4000; ++i)
  {
    // At 0.01 scale the saturation stays linear. The offset keeps the input off zero, since the
    // filter replaces zero with 1e-10 and the reference does not. The tolerance grows with the
    // largest expected output so far.
    const double x = 0.01 * TestInput(i) + 1e-3; // never exactly 0
    const double expected = ideal.Process(x);
    peak = std::fmax(peak, std::fabs(expected));
    ASSERT_NEAR(f.Process(x), expected, 1e-9 * (1.0 + peak)) << "sample " << i;
  }
}

// The last case, 40000 Hz at 96000 Hz, lies above a quarter of the rate. The reference reads mFc
// from the filter, so it uses the capped value.
INSTANTIATE_TEST_SUITE_P(Cases, MoogLadderLinear,
                         ::testing::Values(LinearCase{200.0, 0.0, 44100.0}, LinearCase{1000.0, 0.5, 48000.0},
                                           LinearCase{3000.0, 0.9, 96000.0},
                                           LinearCase{15000.0, 0.3, 44100.0},
                                           LinearCase{40000.0, 0.95, 96000.0}));

// The saturation scale: an input of 40000 gives w = 2 in the rational
// saturation, u = ((2 + 3) x 2 + 6) x 2 = 32 and T = 32 / 44 = 8/11 of the
// linear step (the cubic stand-in for tanh(1) is coarse this far out).
TEST(MoogLadder, SaturatesAtTheDesignedScale)
{
  for (double rate : kRates)
  {
    MoogLadder f = Made(1000.0, 0.0, rate);
    // The first step of stage 1 from zero memory, if it were linear, for an input of 40000.
    const double linearStep = (1.0 - std::exp(-filter_measure::kTwoPi * f.mFcr * f.mFc)) * 40000.0;
    f.Process(40000.0);
    EXPECT_NEAR(f.mStage[0] / linearStep, 8.0 / 11.0, 1e-12) << rate;

    MoogLadder quiet = Made(1000.0, 0.0, rate);
    quiet.Process(0.4);
    // 0.4 is 1e-5 of 40000, small enough that the step is linear to within 1e-9.
    EXPECT_NEAR(quiet.mStage[0] / (linearStep * 1e-5), 1.0, 1e-9) << rate;
  }
}

class MoogLadderRing : public ::testing::TestWithParam<double>
{
};

// An impulse at resonance 0.99 must ring within 1% of the cutoff. At every rate each listed cutoff
// lies below a quarter of the rate, so no cap applies.
TEST_P(MoogLadderRing, RingsAtItsCutoff)
{
  const double rate = GetParam();
  for (double cutoff : {100.0, 440.0, 1000.0, 3000.0, 8000.0})
  {
    MoogLadder f = Made(cutoff, 0.99, rate);
    std::vector<double> y;
    for (int i = 0; i < int(rate); ++i)
      y.push_back(f.Process(i == 0 ? 1.0 : 0.0));
    const double ring = filter_measure::RingFrequency(y, rate, 100);
    EXPECT_NEAR(ring / cutoff, 1.0, 0.01) << "cutoff " << cutoff << " rate " << rate << " rings at " << ring;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, MoogLadderRing, ::testing::ValuesIn(kRates));

TEST(MoogLadder, ProcessAllocatesNothing)
{
  MoogLadder f = Made(1000.0, 0.9, 48000.0);
  double sum = 0.0;
  AllocationGuard guard;
  for (int i = 0; i < 4096; ++i)
  {
    // The frequency varies between 1000 and 1007 Hz, so a recalculation happens on most samples
    // inside the guard.
    f.SetFreq(1000.0 + (i & 7));
    sum += f.Process(TestInput(i)) + f.ProcessCPUSave(TestInput(i));
  }
  EXPECT_EQ(guard.Count(), 0);
  EXPECT_TRUE(std::isfinite(sum));
}

// SetFreqBoth must leave both filters exactly as SetFreq on each would,
// whether it computes once (twins) or twice (the filters differ).
struct PairCase
{
  double leftHz, leftResonance, leftRate;    // left filter before the call
  double rightHz, rightResonance, rightRate; // right filter before the call
  double hz;                                 // the frequency set on both
};

void PrintTo(const PairCase& c, std::ostream* os)
{
  *os << c.leftHz << " Hz/" << c.leftResonance << "/" << c.leftRate << " and " << c.rightHz << " Hz/"
      << c.rightResonance << "/" << c.rightRate << " set to " << c.hz;
}

class MoogLadderPair : public ::testing::TestWithParam<PairCase>
{
};

TEST_P(MoogLadderPair, SetFreqBothEqualsSetFreqOnEach)
{
  const PairCase& c = GetParam();
  MoogLadder left = Made(c.leftHz, c.leftResonance, c.leftRate);
  MoogLadder right = Made(c.rightHz, c.rightResonance, c.rightRate);
  // Feeding negated input gives each side different memory, so a result copied from one side to
  // the other would fail the byte compare.
  for (int i = 0; i < 100; ++i) // some memory, different per side
  {
    left.Process(TestInput(i));
    right.Process(-TestInput(i));
  }
  MoogLadder expectLeft = left, expectRight = right;
  expectLeft.SetFreq(c.hz);
  expectRight.SetFreq(c.hz);

  MoogLadder::SetFreqBoth(left, right, c.hz);
  // memcmp compares whole objects bytewise, so even a sign of zero or a NaN bit pattern must match
  // what SetFreq gives.
  EXPECT_EQ(std::memcmp(&left, &expectLeft, sizeof(MoogLadder)), 0);
  EXPECT_EQ(std::memcmp(&right, &expectRight, sizeof(MoogLadder)), 0);
}

// The signed-zero case matters because 0.0 == -0.0 while the bytes differ, so treating the pair as
// twins would copy the wrong bits. The NaN cases cover a NaN current frequency and a NaN target.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoogLadderPair,
    ::testing::Values(PairCase{440.0, 0.9, 48000.0, 440.0, 0.9, 48000.0, 452.5},   // twins
                      PairCase{440.0, 0.9, 48000.0, 440.0, 0.9, 48000.0, 440.0},   // no change
                      PairCase{440.0, 0.9, 48000.0, 440.0, 0.9, 48000.0, 30000.0}, // capped
                      PairCase{440.0, 0.9, 48000.0, 440.0, 0.9, 44100.0, 452.5},   // rates differ
                      PairCase{440.0, 0.9, 48000.0, 440.0, 0.8, 48000.0, 452.5},   // resonances
                      PairCase{440.0, 0.0, 48000.0, 440.0, -0.0, 48000.0, 452.5},  // signs of 0
                      PairCase{440.0, 0.9, 48000.0, 452.5, 0.9, 48000.0, 452.5},   // one at hz
                      PairCase{kNaN, 0.9, 48000.0, kNaN, 0.9, 48000.0, 452.5},
                      PairCase{440.0, 0.9, 48000.0, 440.0, 0.9, 48000.0, kNaN}));
