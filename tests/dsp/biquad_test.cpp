/*
 * Checks the biquad low, high and band pass filters by reading their fields directly: coefficients
 * mA1, mA2, mB0, mB1, mB2, history mX1, mX2, mY1, mY2, and the stored rate, frequency and Q. Exact
 * equality is used throughout, so any change to a coefficient formula or its rounding order shows
 * up as a failure. Filters are built through MakeFilter, given a rate by Reset, then tuned with
 * SetFreq and SetQ. The frequency response is compared with the analogue prototypes through
 * FilterMeasure, and an allocation guard watches Process.
 */
#include "BPF.h"
#include "BiquadFilter.h"
#include "HPF.h"
#include "LPF.h"

#include "FilterMeasure.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <type_traits>

namespace
{
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kRates[] = {44100.0, 48000.0, 96000.0};

double TestInput(int i)
{
  // The first 64 samples are an exp(-i/16) decay weighted -1, 0, +1 in turn by i % 3; after that
  // comes a 0.3 amplitude sine. For example, i = 2 gives exp(-0.125). It depends only on i, so two
  // filters fed the same indices see identical input.
  return (i < 64 ? std::exp(-i / 16.0) * ((i % 3) - 1.0) : 0.3 * std::sin(0.05 * i));
}

std::unique_ptr<BiquadFilter> Make(EBQFilterType type)
{
  // Takes ownership of the raw pointer. MakeFilter returns null for an unknown type, so callers
  // that dereference the result assert first.
  return std::unique_ptr<BiquadFilter>(BiquadFilter::MakeFilter(type));
}

std::unique_ptr<BiquadFilter> Made(EBQFilterType type, double hz, double q, double rate)
{
  // Reset comes first so that the later SetFreq and SetQ compute coefficients at the requested
  // rate.
  auto f = Make(type);
  f->Reset(rate);
  f->SetFreq(hz);
  f->SetQ(q);
  return f;
}

void ExpectHistory(const BiquadFilter& f, double x1, double x2, double y1, double y2)
{
  EXPECT_EQ(f.mX1, x1);
  EXPECT_EQ(f.mX2, x2);
  EXPECT_EQ(f.mY1, y1);
  EXPECT_EQ(f.mY2, y2);
}

void ExpectSameCoefficients(const BiquadFilter& a, const BiquadFilter& b)
{
  EXPECT_EQ(a.mA1, b.mA1);
  EXPECT_EQ(a.mA2, b.mA2);
  EXPECT_EQ(a.mB0, b.mB0);
  EXPECT_EQ(a.mB1, b.mB1);
  EXPECT_EQ(a.mB2, b.mB2);
}
} // namespace

// Objects from MakeFilter are deleted through the base.
static_assert(std::has_virtual_destructor<BiquadFilter>::value, "deleted through BiquadFilter*");
// The three kinds differ only in behaviour; this check fails if any subclass adds a stored field.
static_assert(sizeof(LPF) == sizeof(BiquadFilter) && sizeof(HPF) == sizeof(BiquadFilter) &&
                  sizeof(BPF) == sizeof(BiquadFilter),
              "the kinds add no members");

// Holds the feedforward coefficients expected from a fresh filter of one kind. The feedback terms
// are the same for every kind and are checked in the test body.
struct FreshCase
{
  EBQFilterType type;
  double b0, b1, b2;
};

// What the case tried, in failure messages and test names.
void PrintTo(const FreshCase& c, std::ostream* os)
{
  *os << (c.type == kBQLowPass ? "low pass" : c.type == kBQHighPass ? "high pass" : "band pass");
}

class BiquadFresh : public ::testing::TestWithParam<FreshCase>
{
};

// Before any Reset, a new filter already holds rate 44100, 1 Hz, the default Q, computed
// coefficients and zero history.
TEST_P(BiquadFresh, ConstructedCoefficientsAreThoseFor1HzDefaultQAt44100)
{
  const FreshCase& c = GetParam();
  auto f = Make(c.type);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->mType, c.type);
  EXPECT_EQ(f->mSampleRate, 44100.0);
  EXPECT_EQ(f->mFreq, 1.0);
  EXPECT_EQ(f->mQ, 0.7071067811865475);
  EXPECT_EQ(f->mA1, -1.9997985087109689);
  EXPECT_EQ(f->mA2, 0.9997985290082941);
  EXPECT_EQ(f->mB0, c.b0);
  EXPECT_EQ(f->mB1, c.b1);
  EXPECT_EQ(f->mB2, c.b2);
  ExpectHistory(*f, 0.0, 0.0, 0.0, 0.0);
}

// The expected values keep the usual symmetries: low pass b1 = 2·b0 (2 × 5.0743e-09 = 1.0149e-08),
// high pass b1 = -2·b0, and band pass b1 = 0 with b2 = -b0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BiquadFresh,
    ::testing::Values(FreshCase{kBQLowPass, 5.0743312739074555e-09, 1.0148662547814911e-08,
                                5.0743312739074555e-09},
                      FreshCase{kBQHighPass, 0.9998992594298157, -1.9997985188596314, 0.9998992594298157},
                      FreshCase{kBQBandPass, 7.12307522237735e-05, 0.0, -7.12307522237735e-05}));

TEST(BiquadFilter, DefaultQIsOneUlpBelowTheNearestDoubleToOneOverRootTwo)
{
  LPF f;
  // Stepping 0.7071067811865476 one ulp towards zero gives 0.7071067811865475, the literal that
  // the fresh-filter test expects.
  EXPECT_EQ(f.mQ, std::nextafter(0.7071067811865476, 0.0));
}

TEST(BiquadFilter, MakeFilterMakesTheKindForEachType)
{
  auto lp = Make(kBQLowPass);
  auto hp = Make(kBQHighPass);
  auto bp = Make(kBQBandPass);
  ASSERT_NE(lp, nullptr);
  ASSERT_NE(hp, nullptr);
  ASSERT_NE(bp, nullptr);
  EXPECT_NE(dynamic_cast<LPF*>(lp.get()), nullptr);
  EXPECT_NE(dynamic_cast<HPF*>(hp.get()), nullptr);
  EXPECT_NE(dynamic_cast<BPF*>(bp.get()), nullptr);
  // The raw enumerator values are 0 for low pass, 1 for high pass and 2 for band pass.
  EXPECT_EQ(lp->mType, 0);
  EXPECT_EQ(hp->mType, 1);
  EXPECT_EQ(bp->mType, 2);
  EXPECT_EQ(LPF().mType, kBQLowPass);
  EXPECT_EQ(HPF().mType, kBQHighPass);
  EXPECT_EQ(BPF().mType, kBQBandPass);
}

TEST(BiquadFilter, MakeFilterRejectsOtherValues)
{
  // Out-of-range values, negative ones included, give null rather than some default kind.
  EXPECT_EQ(BiquadFilter::MakeFilter(static_cast<EBQFilterType>(3)), nullptr);
  EXPECT_EQ(BiquadFilter::MakeFilter(static_cast<EBQFilterType>(-1)), nullptr);
  EXPECT_EQ(BiquadFilter::MakeFilter(static_cast<EBQFilterType>(1000)), nullptr);
}

TEST(BiquadFilter, SetFreqHoldsOneHertzAndSkipsTheSameValue)
{
  auto f = Made(kBQLowPass, 500.0, 1.0, 48000.0);
  // Values under 1 Hz, and negative values, are clamped to 1 Hz, and the coefficients match a
  // filter set to exactly 1 Hz.
  f->SetFreq(0.5);
  EXPECT_EQ(f->mFreq, 1.0);
  EXPECT_EQ(f->mA1, Made(kBQLowPass, 1.0, 1.0, 48000.0)->mA1);
  f->SetFreq(-20.0);
  EXPECT_EQ(f->mFreq, 1.0);

  f->SetFreq(700.0);
  f->mA1 = 123.0; // a marker that any recalculation would overwrite
  // Setting the frequency already stored skips the recalculation, so the marker survives.
  f->SetFreq(700.0);
  EXPECT_EQ(f->mA1, 123.0);
  f->SetFreq(701.0);
  ExpectSameCoefficients(*f, *Made(kBQLowPass, 701.0, 1.0, 48000.0));

  f->SetFreq(kNaN);
  f->mA1 = 123.0;
  f->SetFreq(kNaN); // NaN never equals the stored NaN
  // The marker is gone, so with NaN the equality test fails and the coefficients are recomputed
  // from NaN.
  EXPECT_TRUE(std::isnan(f->mA1));
}

TEST(BiquadFilter, SetQHoldsAMinimumAndAlwaysRecomputes)
{
  auto f = Made(kBQBandPass, 1000.0, 2.0, 44100.0);
  f->SetQ(0.0);
  EXPECT_EQ(f->mQ, 0.001);
  f->SetQ(-3.0);
  EXPECT_EQ(f->mQ, 0.001);
  ExpectSameCoefficients(*f, *Made(kBQBandPass, 1000.0, 0.001, 44100.0));

  f->SetQ(4.0);
  f->mA1 = 123.0;
  f->mB0 = 123.0;
  f->SetQ(4.0);
  ExpectSameCoefficients(*f, *Made(kBQBandPass, 1000.0, 4.0, 44100.0));
}

TEST(BiquadFilter, SettersKeepTheHistoryResetAndClearDropIt)
{
  for (EBQFilterType type : {kBQLowPass, kBQHighPass, kBQBandPass})
  {
    auto f = Made(type, 1000.0, 0.7, 44100.0);
    for (int i = 0; i < 10; ++i)
      f->Process(TestInput(i));
    const double x1 = f->mX1, x2 = f->mX2, y1 = f->mY1, y2 = f->mY2;
    // Retuning leaves the history alone. Clear zeroes it but keeps the tuning, and Reset zeroes it
    // again after Process has dirtied it.
    f->SetFreq(2000.0);
    f->SetQ(3.0);
    ExpectHistory(*f, x1, x2, y1, y2);
    f->Clear();
    ExpectHistory(*f, 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(f->mFreq, 2000.0);
    f->Process(0.5);
    f->Reset(96000.0);
    ExpectHistory(*f, 0.0, 0.0, 0.0, 0.0);
  }
}

TEST(BiquadFilter, ResetEqualsAFreshlySetFilter)
{
  for (EBQFilterType type : {kBQLowPass, kBQHighPass, kBQBandPass})
  {
    for (double rate : kRates)
    {
      auto used = Made(type, 1200.0, 2.0, 44100.0);
      for (int i = 0; i < 300; ++i)
        used->Process(TestInput(i));
      used->Reset(rate);

      auto fresh = Make(type);
      // The rate field is written directly so that this side never calls Reset. Matching 1000
      // outputs exactly shows that Reset left no stale history.
      fresh->mSampleRate = rate;
      fresh->SetFreq(1200.0);
      fresh->SetQ(2.0);
      ExpectSameCoefficients(*used, *fresh);
      for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(used->Process(TestInput(i)), fresh->Process(TestInput(i))) << "sample " << i;
    }
  }
}

TEST(BiquadFilter, CopyContinuesIdentically)
{
  HPF a;
  a.Reset(48000.0);
  a.SetFreq(300.0);
  for (int i = 0; i < 100; ++i)
    a.Process(TestInput(i));
  // The copy takes the history as well as the coefficients, so both copies go on giving
  // bit-identical outputs.
  HPF b = a;
  for (int i = 100; i < 1100; ++i)
    ASSERT_EQ(a.Process(TestInput(i)), b.Process(TestInput(i))) << "sample " << i;
}

class BiquadGuard : public ::testing::TestWithParam<double>
{
};

// A pass-through filter (b0 = 1, the rest 0) shows the output guard alone.
TEST_P(BiquadGuard, TinyOutputsBecomePositive1e10)
{
  const double x = GetParam();
  LPF f;
  f.mB0 = 1.0;
  f.mB1 = f.mB2 = f.mA1 = f.mA2 = 0.0;
  const double y = f.Process(x);
  // The comparison is strict: magnitudes under 1e-10, including -0.0 and the smallest subnormal,
  // become +1e-10, while exactly ±1e-10 pass through unchanged.
  if (std::fabs(x) < 1e-10)
    EXPECT_EQ(y, 1e-10) << x;
  else
    EXPECT_EQ(y, x);
  // The guarded output is stored as y1, but x1 keeps the raw input.
  EXPECT_EQ(f.mY1, y);
  EXPECT_EQ(f.mX1, x);
}

INSTANTIATE_TEST_SUITE_P(Values, BiquadGuard,
                         ::testing::Values(0.0, -0.0, -1e-12, 1e-12, 9.99e-11, -9.99e-11, 1e-10, -1e-10, 0.5,
                                           -0.25, std::numeric_limits<double>::denorm_min()));

TEST(BiquadFilter, SilenceSettlesOnThePositiveGuardValue)
{
  for (EBQFilterType type : {kBQLowPass, kBQHighPass, kBQBandPass})
  {
    for (double rate : kRates)
    {
      auto f = Made(type, 1000.0, 2.0, rate);
      for (int i = 0; i < 200; ++i)
        f->Process(TestInput(i));
      // The tail rings down through the guard; it never lands on an exact 0.
      for (int i = 0; i < int(rate); ++i)
        ASSERT_NE(f->Process(0.0), 0.0) << "type " << type << " rate " << rate << " sample " << i;
      // After a second of zeros the recursion has settled. Each guarded 1e-10 fed back gives an
      // output below the threshold, which is replaced by 1e-10 again.
      for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(f->Process(0.0), 1e-10) << "type " << type << " rate " << rate << " sample " << i;
    }
  }
}

struct GainCase
{
  EBQFilterType type;
  double q;
  // Also holds the Q used for the filter under test.
  double tone; // Hz; the filter is tuned to 1000 Hz
};

// What the case tried, in failure messages and test names.
void PrintTo(const GainCase& c, std::ostream* os)
{
  *os << (c.type == kBQLowPass    ? "low pass"
          : c.type == kBQHighPass ? "high pass"
                                  : "band pass")
      << ", Q " << c.q << ", tone " << c.tone << " Hz";
}

// The cookbook filters are the bilinear transforms of the analogue prototypes
// 1 / D, s^2 / D and s / D with D = s^2 + s / Q + 1, prewarped at the tuned
// frequency: at a tone the gain is the prototype's at tan(pi f / rate) / tan(pi f0 / rate).
double PrototypeGain(EBQFilterType type, double q, double tone, double tuned, double rate)
{
  const double pi = 3.141592653589793;
  // s is purely imaginary. When tone equals tuned, s = j and D = j/Q, so all three prototypes give
  // gain Q at the tuned frequency.
  const std::complex<double> s(0.0, std::tan(pi * tone / rate) / std::tan(pi * tuned / rate));
  const std::complex<double> d = s * s + s / q + 1.0;
  switch (type)
  {
  case kBQLowPass:
    return std::abs(1.0 / d);
  case kBQHighPass:
    return std::abs(s * s / d);
  case kBQBandPass:
    return std::abs(s / d);
  }
  // This is reached only for values outside the three kinds.
  return 0.0;
}

class BiquadGain : public ::testing::TestWithParam<GainCase>
{
};

TEST_P(BiquadGain, MatchesTheCookbookResponse)
{
  const GainCase& c = GetParam();
  for (double rate : kRates)
  {
    auto f = Made(c.type, 1000.0, c.q, rate);
    // The lambda captures the filter by reference, so its state carries over between calls inside
    // SineGain.
    const double gain = filter_measure::SineGain([&f](double x) { return f->Process(x); }, c.tone, rate,
                                                 int(rate / 2), int(rate / 2));
    // The tolerance is absolute, and the comparison is repeated at every rate because prewarping
    // changes the response with rate.
    EXPECT_NEAR(gain, PrototypeGain(c.type, c.q, c.tone, 1000.0, rate), 1e-6)
        << "type " << c.type << " q " << c.q << " tone " << c.tone << " rate " << rate;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Responses, BiquadGain,
    ::testing::Values(GainCase{kBQLowPass, 0.7071067811865475, 1000.0}, GainCase{kBQLowPass, 4.0, 1000.0},
                      GainCase{kBQLowPass, 0.7071067811865475, 20.0},
                      GainCase{kBQLowPass, 0.7071067811865475, 10000.0},
                      GainCase{kBQHighPass, 0.7071067811865475, 1000.0}, GainCase{kBQHighPass, 4.0, 1000.0},
                      GainCase{kBQHighPass, 0.7071067811865475, 15000.0},
                      GainCase{kBQHighPass, 0.7071067811865475, 100.0},
                      GainCase{kBQBandPass, 0.7071067811865475, 1000.0}, GainCase{kBQBandPass, 5.0, 1000.0},
                      GainCase{kBQBandPass, 5.0, 100.0}, GainCase{kBQBandPass, 5.0, 10000.0}));

TEST(BiquadFilter, ProcessAllocatesNothing)
{
  LPF lp;
  HPF hp;
  BPF bp;
  BiquadFilter* filters[] = {&lp, &hp, &bp};
  for (BiquadFilter* f : filters)
  {
    f->Reset(48000.0);
    f->SetFreq(800.0);
  }
  double sum = 0.0;
  // The guard is created after setup, so it counts only allocations made by Process. Summing the
  // outputs and checking that they are finite keeps the results in use.
  AllocationGuard guard;
  for (int i = 0; i < 4096; ++i)
    for (BiquadFilter* f : filters)
      sum += f->Process(TestInput(i));
  EXPECT_EQ(guard.Count(), 0);
  EXPECT_TRUE(std::isfinite(sum));
}
