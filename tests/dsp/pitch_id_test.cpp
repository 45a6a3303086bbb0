#include "PitchID.h"

#include "support/MallocCounter.h"
#include "support/AllocationGuard.h"

#include <kissfft/kiss_fft.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxOut = 96;

// Semitones above 55 Hz, for checking reported frequencies.
double NoteOf(double hz)
{
  return 12.0 * std::log2(hz / 55.0);
}
double Cents(double hz, double ref)
{
  return 1200.0 * std::log2(hz / ref);
}

struct Partial
{
  double hz;
  double amp;
};

// Stereo test signal: the partials on both channels from sample `start` on,
// silence before it.
struct Signal
{
  std::vector<double> left;
  std::vector<double> right;
};

Signal Tones(const std::vector<Partial>& partials, double rate, int n, int start = 0)
{
  Signal s{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  for (int i = start; i < n; ++i)
  {
    double v = 0.0;
    for (const Partial& p : partials)
      v += p.amp * std::sin(2.0 * kPi * p.hz * i / rate);
    s.left[i] = v;
    s.right[i] = v;
  }
  return s;
}

// Deterministic noise in [-1, 1), different on the two channels.
Signal Noise(int n, uint32_t seed)
{
  Signal s{std::vector<double>(n), std::vector<double>(n)};
  uint32_t x = seed;
  auto next = [&x]()
  {
    x = x * 1664525u + 1013904223u;
    return static_cast<double>(x >> 8) / 8388608.0 - 1.0;
  };
  for (int i = 0; i < n; ++i)
  {
    s.left[i] = next();
    s.right[i] = next();
  }
  return s;
}

// Output arrays with room for every band, pre-filled with a marker so that
// untouched entries can be told apart.
struct Outputs
{
  static constexpr double kMarker = -12345.0;
  double hz[kMaxOut + 1];
  double mag[kMaxOut + 1];
  int count;

  explicit Outputs(int capacity) : count(capacity)
  {
    for (int i = 0; i <= kMaxOut; ++i)
      hz[i] = mag[i] = kMarker;
  }
};

int ProcessAll(PitchID& id, const Signal& s, int from, int n, Outputs& out, double threshold, bool merge)
{
  return id.Process(s.left.data() + from, s.right.data() + from, n, out.hz, out.mag, &out.count, threshold,
                    merge);
}

class PitchIDTest : public ::testing::Test
{
protected:
  std::unique_ptr<PitchID> id = std::make_unique<PitchID>();

  double* P() { return id->mPower.Get(); }
  const PitchBucket& Band(int i) { return *id->mBuckets.Get(i); }

  // Sets mPower to the given spikes and ranks the bands as an analysis would.
  void AnalysePower(const std::vector<std::pair<int, double>>& spikes)
  {
    for (int k = 0; k < PitchID::kNumBins; ++k)
      P()[k] = 0.0;
    for (const auto& s : spikes)
      P()[s.first] = s.second;
    id->IntegrateBands();
    id->RankBands();
  }
  double F(int k) { return id->mBinFreq.Get()[k]; }
};
} // namespace

// ---------------------------------------------------------------------------
// Window and bands

TEST_F(PitchIDTest, WindowValuesAreTheSymmetricBlackmanRoundedToFloat)
{
  const double* w = id->mWindow.Get();
  EXPECT_EQ(w[0], -1.3877787807814457e-17);
  EXPECT_EQ(w[8191], -1.3877787807814457e-17);
  EXPECT_EQ(w[4095], 0.9999999403953552);
  EXPECT_EQ(w[4096], 0.9999999403953552);
  for (int n = 0; n < PitchID::kFrameSize; ++n)
  {
    ASSERT_EQ(w[n], static_cast<double>(static_cast<float>(w[n]))) << n;
    ASSERT_NEAR(w[n], w[8191 - n], 1e-7) << n;
  }
  EXPECT_NEAR(w[2048], 0.42 - 0.5 * std::cos(2048 * 2 * kPi / 8191) + 0.08 * std::cos(2048 * 4 * kPi / 8191),
              1e-7);
}

TEST_F(PitchIDTest, BandsTileTheSemitoneScaleWithoutGaps)
{
  EXPECT_EQ(Band(0).loHz, 53.434256763448325);
  EXPECT_EQ(Band(0).hiHz, 56.61162301539206);
  EXPECT_EQ(Band(0).freqHz, 55.0);
  EXPECT_EQ(Band(36).freqHz, 440.0);
  EXPECT_EQ(Band(95).hiHz, 13679.169731442767);
  ASSERT_EQ(id->mBuckets.GetSize(), PitchID::kNumBands);
  for (int i = 0; i < PitchID::kNumBands; ++i)
  {
    EXPECT_EQ(Band(i).note, i);
    EXPECT_NEAR(NoteOf(Band(i).freqHz), i, 1e-12);
    if (i + 1 < PitchID::kNumBands)
    {
      EXPECT_EQ(Band(i).hiHz, Band(i + 1).loHz) << i;
    }
  }
}

struct BandBinsCase
{
  double rate;
  int band;
  int loBin;
  int hiBin;
  double loFrac; // negative: not checked
  double hiFrac; // negative: not checked
};

// What the case tried, in failure messages and test names.
void PrintTo(const BandBinsCase& c, std::ostream* os)
{
  *os << "band " << c.band << " at " << c.rate << " Hz";
}

class PitchIDBandBins : public ::testing::TestWithParam<BandBinsCase>
{
};

TEST_P(PitchIDBandBins, EdgesInBinsMatchTheRate)
{
  const BandBinsCase& c = GetParam();
  PitchID id;
  id.Reset(c.rate);
  const PitchBucket& b = *id.mBuckets.Get(c.band);
  EXPECT_EQ(b.loBin, c.loBin);
  EXPECT_EQ(b.hiBin, c.hiBin);
  if (c.loFrac >= 0)
  {
    EXPECT_DOUBLE_EQ(b.loFrac, c.loFrac);
  }
  if (c.hiFrac >= 0)
  {
    EXPECT_DOUBLE_EQ(b.hiFrac, c.hiFrac);
  }
  // The fractions are the remainder of the same bin positions.
  EXPECT_NEAR(b.loBin + b.loFrac, b.loHz * 8192 / c.rate, 1e-9);
  EXPECT_NEAR(b.hiBin + b.hiFrac, b.hiHz * 8192 / c.rate, 1e-9);
  EXPECT_EQ(id.mBinFreq.Get()[1], c.rate / 8192);
  EXPECT_EQ(id.mBinFreq.Get()[4095], 4095 * c.rate / 8192);
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchIDBandBins,
                         ::testing::Values(BandBinsCase{44100, 0, 9, 10, 0.9259281497997431,
                                                        0.5161545519748696},
                                           BandBinsCase{44100, 95, 2398, 2541, -1, -1},
                                           BandBinsCase{48000, 0, 9, 9, -1, -1}, // both edges inside bin 9
                                           BandBinsCase{27366, 95, 3865, 4094, -1, -1},
                                           BandBinsCase{27365, 95, 3865, 4095, -1, -1}));

// Bands whose integration would read past bin 4095 are left out at low rates.
struct FitCase
{
  double rate;
  int fitBands;
};

// What the case tried, in failure messages and test names.
void PrintTo(const FitCase& c, std::ostream* os)
{
  *os << c.rate << " Hz";
}

class PitchIDFitBands : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(PitchIDFitBands, OnlyBandsEndingInsideThePowerArrayCount)
{
  PitchID id;
  id.Reset(GetParam().rate);
  EXPECT_EQ(id.mNumFitBands, GetParam().fitBands);
  for (int i = 0; i < PitchID::kNumBands; ++i)
    EXPECT_EQ(id.mBuckets.Get(i)->hiBin + 1 <= 4095, i < id.mNumFitBands) << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchIDFitBands,
                         ::testing::Values(FitCase{44100, 96}, FitCase{48000, 96}, FitCase{96000, 96},
                                           FitCase{27366, 96}, FitCase{27365, 95}, FitCase{22050, 92},
                                           FitCase{8000, 74}));

// ---------------------------------------------------------------------------
// Band integration and ranking

TEST_F(PitchIDTest, EnergyIsTheIntegralOfTheInterpolatedPower)
{
  P()[9] = 1;
  P()[10] = 2;
  P()[11] = 3;
  id->IntegrateBands();
  EXPECT_DOUBLE_EQ(Band(0).energy, 1.3109172456163973);
  EXPECT_NEAR(Band(0).energy, 1.31091724561639, 1e-14);
}

class PitchIDIntegration : public ::testing::TestWithParam<double>
{
};

// The trapezoid rule is exact for power that is constant or linear in the
// bin position, so each band's energy has a closed form from its edges.
TEST_P(PitchIDIntegration, LinearPowerIntegratesExactlyInEveryBand)
{
  PitchID id;
  id.Reset(GetParam());
  for (int shape = 0; shape < 2; ++shape)
  {
    for (int k = 0; k < PitchID::kNumBins; ++k)
      id.mPower.Get()[k] = shape == 0 ? 1.0 : k;
    id.IntegrateBands();
    for (int i = 0; i < PitchID::kNumBands; ++i)
    {
      const PitchBucket& b = *id.mBuckets.Get(i);
      if (i >= id.mNumFitBands)
      {
        EXPECT_EQ(b.energy, 0.0) << i;
        continue;
      }
      const double a = b.loBin + b.loFrac;
      const double e = b.hiBin + b.hiFrac;
      const double expected = shape == 0 ? e - a : 0.5 * (e * e - a * a);
      EXPECT_NEAR(b.energy, expected, 1e-11 * std::max(1.0, expected)) << "band " << i << " shape " << shape;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchIDIntegration, ::testing::Values(44100.0, 48000.0, 96000.0, 22050.0));

TEST(PitchBucketCmp, OrdersByDescendingEnergy)
{
  PitchBucket a{}, b{};
  PitchBucket* pa = &a;
  PitchBucket* pb = &b;
  a.energy = 2;
  b.energy = 1;
  EXPECT_EQ(PitchBucketCmp(&pa, &pb), -1);
  EXPECT_EQ(PitchBucketCmp(&pb, &pa), 1);
  b.energy = 2;
  EXPECT_EQ(PitchBucketCmp(&pa, &pb), 0);
  b.energy = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(PitchBucketCmp(&pa, &pb), 0);
  EXPECT_EQ(PitchBucketCmp(&pb, &pa), 0);
}

TEST_F(PitchIDTest, RankingHoldsEveryBandInDescendingEnergy)
{
  AnalysePower({{81, 100}, {87, 50}, {200, 75}, {30, 10}});
  std::set<const PitchBucket*> seen;
  for (int i = 0; i < PitchID::kNumBands; ++i)
  {
    ASSERT_NE(id->mRanked[i], nullptr);
    seen.insert(id->mRanked[i]);
    if (i > 0)
    {
      EXPECT_GE(id->mRanked[i - 1]->energy, id->mRanked[i]->energy) << i;
    }
  }
  EXPECT_EQ(seen.size(), 96u);
  EXPECT_EQ(id->mRanked[0]->note, 36); // bin 81 = 436 Hz
}

// ---------------------------------------------------------------------------
// GetTopPitches

TEST_F(PitchIDTest, NothingRankedReturnsFalseAndZeroesTheRequestedEntries)
{
  Outputs out(3);
  EXPECT_FALSE(id->GetTopPitches(out.hz, out.mag, &out.count, 0.0, true));
  EXPECT_EQ(out.count, 3);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(out.hz[i], 0.0);
    EXPECT_EQ(out.mag[i], 0.0);
  }
  EXPECT_EQ(out.hz[3], Outputs::kMarker);
  EXPECT_EQ(out.mag[3], Outputs::kMarker);
  Outputs plain(2);
  EXPECT_FALSE(id->GetTopPitches(plain.hz, plain.mag, &plain.count, 0.0, false));
  EXPECT_EQ(plain.count, 2);
  EXPECT_EQ(plain.hz[1], 0.0);
  EXPECT_EQ(plain.hz[2], Outputs::kMarker);
}

TEST_F(PitchIDTest, WithoutMergeReportsBandCentresStrongestFirst)
{
  // Spikes inside bands 36 (bin 81), 40 (bin 103) and 27 (bin 49).
  AnalysePower({{81, 400}, {103, 100}, {49, 25}});
  Outputs out(3);
  EXPECT_TRUE(id->GetTopPitches(out.hz, out.mag, &out.count, 1e-9, false));
  ASSERT_EQ(out.count, 3);
  EXPECT_EQ(out.hz[0], Band(36).freqHz);
  EXPECT_EQ(out.hz[1], Band(40).freqHz);
  EXPECT_EQ(out.hz[2], Band(27).freqHz);
  // A spike fully inside a band integrates to its height: magnitude sqrt(P)/4096.
  EXPECT_DOUBLE_EQ(out.mag[0], 20.0 / 4096);
  EXPECT_DOUBLE_EQ(out.mag[1], 10.0 / 4096);
  EXPECT_DOUBLE_EQ(out.mag[2], 5.0 / 4096);
  EXPECT_EQ(out.hz[3], Outputs::kMarker);
}

TEST_F(PitchIDTest, ThresholdEqualToTheMagnitudeIsAccepted)
{
  AnalysePower({{81, 400}, {103, 100}});
  for (bool merge : {false, true})
  {
    const double mag2 = 10.0 / 4096; // second candidate
    Outputs equal(4);
    id->GetTopPitches(equal.hz, equal.mag, &equal.count, mag2, merge);
    EXPECT_EQ(equal.count, 2) << merge;
    EXPECT_EQ(equal.mag[1], mag2) << merge;
    Outputs above(4);
    id->GetTopPitches(above.hz, above.mag, &above.count, std::nextafter(mag2, 1.0), merge);
    EXPECT_EQ(above.count, 1) << merge;
  }
}

TEST_F(PitchIDTest, CountZeroOnEntryWritesNothing)
{
  AnalysePower({{81, 400}, {103, 100}});
  for (bool merge : {false, true})
  {
    Outputs out(0);
    EXPECT_TRUE(id->GetTopPitches(out.hz, out.mag, &out.count, 0.0, merge));
    EXPECT_EQ(out.count, 0) << merge;
    for (int i = 0; i <= kMaxOut; ++i)
    {
      ASSERT_EQ(out.hz[i], Outputs::kMarker) << merge << " " << i;
      ASSERT_EQ(out.mag[i], Outputs::kMarker) << merge << " " << i;
    }
  }
}

TEST_F(PitchIDTest, MergeJoinsTheTwoNeighboursRankedNext)
{
  // Bands 36, 37, 35 ranked first to third: one pitch over bins 74..89.
  AnalysePower({{81, 100}, {87, 50}, {77, 25}});
  ASSERT_EQ(id->mRanked[0]->note, 36);
  ASSERT_EQ(id->mRanked[1]->note, 37);
  ASSERT_EQ(id->mRanked[2]->note, 35);
  Outputs out(4);
  id->GetTopPitches(out.hz, out.mag, &out.count, 0.0, true);
  ASSERT_EQ(out.count, 1); // the walk stops at the first band without energy
  EXPECT_EQ(Band(35).loBin, 74);
  EXPECT_EQ(Band(37).hiBin, 89);
  EXPECT_DOUBLE_EQ(out.hz[0], (F(81) * 100 + F(87) * 50 + F(77) * 25) / 175);
  EXPECT_DOUBLE_EQ(out.mag[0], std::sqrt(175.0) / 4096);
}

TEST_F(PitchIDTest, MergeThirdBandJoinsOnlyAsNeighbourOfTheFirst)
{
  // Bands 36, 37, 38: 38 neighbours 37 but not 36, so it is a pitch of its own.
  AnalysePower({{81, 100}, {87, 50}, {92, 25}});
  Outputs out(4);
  id->GetTopPitches(out.hz, out.mag, &out.count, 0.0, true);
  ASSERT_EQ(out.count, 2);
  EXPECT_DOUBLE_EQ(out.hz[0], (F(81) * 100 + F(87) * 50) / 150);
  EXPECT_DOUBLE_EQ(out.mag[0], std::sqrt(150.0) / 4096);
  EXPECT_DOUBLE_EQ(out.hz[1], F(92));
  EXPECT_DOUBLE_EQ(out.mag[1], 5.0 / 4096);
}

TEST_F(PitchIDTest, MergeNeedsTheSecondBandToNeighbourTheFirst)
{
  // Bands 36, 40, 35: 35 neighbours 36 but is not looked at while 40 sits
  // between them in the ranking, so three single-band pitches result.
  AnalysePower({{81, 100}, {103, 50}, {77, 25}});
  Outputs out(4);
  id->GetTopPitches(out.hz, out.mag, &out.count, 0.0, true);
  ASSERT_EQ(out.count, 3);
  EXPECT_DOUBLE_EQ(out.hz[0], F(81));
  EXPECT_DOUBLE_EQ(out.hz[1], F(103));
  EXPECT_DOUBLE_EQ(out.hz[2], F(77));
  EXPECT_DOUBLE_EQ(out.mag[2], 5.0 / 4096);
}

TEST_F(PitchIDTest, MergeStopsAtTheCapacity)
{
  AnalysePower({{81, 100}, {103, 50}, {49, 25}});
  Outputs out(2);
  id->GetTopPitches(out.hz, out.mag, &out.count, 0.0, true);
  EXPECT_EQ(out.count, 2);
  EXPECT_EQ(out.hz[2], Outputs::kMarker);
}

TEST_F(PitchIDTest, CapacityBeyondTheBandCountReportsEachBandOnce)
{
  // Threshold 0 without merge accepts every band, even silent ones; a caller
  // asking for more than 96 still gets at most the 96 bands.
  AnalysePower({{81, 400}, {103, 100}});
  constexpr int kRoom = 200;
  double hz[kRoom], mag[kRoom];
  for (int i = 0; i < kRoom; ++i)
    hz[i] = mag[i] = Outputs::kMarker;
  int count = kRoom;
  EXPECT_TRUE(id->GetTopPitches(hz, mag, &count, 0.0, false));
  ASSERT_EQ(count, PitchID::kNumBands);
  std::set<double> centres(hz, hz + count);
  EXPECT_EQ(centres.size(), 96u);
  EXPECT_EQ(hz[0], Band(36).freqHz);
  EXPECT_EQ(hz[96], Outputs::kMarker);

  count = kRoom;
  EXPECT_TRUE(id->GetTopPitches(hz, mag, &count, 0.0, true));
  EXPECT_EQ(count, 2); // the merge walk ends at the first band without energy
}

TEST_F(PitchIDTest, MergeCandidateWithoutPowerInItsWholeBinsIsReportedAtItsCentre)
{
  // A spike on the bin just past band 36's top bin: band 37 holds it, band
  // 36 only sees its rising edge through the interpolation, so band 36 has
  // energy but no power in its own whole bins. With a spike far away ranked
  // between them, band 36 leads a group of its own.
  const int b = 36;
  const int edge = Band(b).hiBin + 1;
  const int far = (Band(60).loBin + Band(60).hiBin) / 2;
  AnalysePower({{edge, 1.0}, {far, 0.3}});
  ASSERT_EQ(id->mRanked[0]->note, b + 1);
  ASSERT_EQ(id->mRanked[1]->note, 60);
  ASSERT_EQ(id->mRanked[2]->note, b);
  ASSERT_GT(Band(b).energy, 0.0);
  ASSERT_EQ(id->mRanked[3]->energy, 0.0);

  Outputs out(4);
  id->GetTopPitches(out.hz, out.mag, &out.count, 0.0, true);
  ASSERT_EQ(out.count, 3);
  EXPECT_EQ(out.mag[2], 0.0);
  EXPECT_EQ(out.hz[2], Band(b).freqHz) << "a finite frequency, not 0 / 0";

  // Any positive threshold turns such a candidate away.
  Outputs above(4);
  id->GetTopPitches(above.hz, above.mag, &above.count, 1e-12, true);
  EXPECT_EQ(above.count, 2);
}

// ---------------------------------------------------------------------------
// Process: framing and offsets

TEST_F(PitchIDTest, FirstFullFrameIsAnalysedOnlyWhenTheNextSampleArrives)
{
  const Signal s = Noise(4097, 7);
  Outputs out(4);
  EXPECT_EQ(ProcessAll(*id, s, 0, 4096, out, 0.0, false), 4096);
  EXPECT_EQ(out.count, 4);
  EXPECT_EQ(out.hz[0], Outputs::kMarker);
  EXPECT_EQ(id->mRanked[0], nullptr);
  EXPECT_EQ(id->mFillPos, 8192);

  // The frame holds 4096 zeros then the samples under the window's second
  // half; the next frame holds the same samples under its first half.
  const double* w = id->mWindow.Get();
  for (int i = 0; i < 4096; ++i)
  {
    ASSERT_EQ(id->mCurFrame[i].re, 0.0f);
    ASSERT_EQ(id->mCurFrame[4096 + i].re, static_cast<float>(s.left[i] * w[4096 + i])) << i;
    ASSERT_EQ(id->mCurFrame[4096 + i].im, static_cast<float>(s.right[i] * w[4096 + i])) << i;
    ASSERT_EQ(id->mNextFrame[i].re, static_cast<float>(s.left[i] * w[i])) << i;
    ASSERT_EQ(id->mNextFrame[i].im, static_cast<float>(s.right[i] * w[i])) << i;
  }

  // Power of a few bins straight from the definition of the transform.
  std::vector<std::complex<double>> frame(8192);
  for (int n = 0; n < 8192; ++n)
    frame[n] = {id->mCurFrame[n].re, id->mCurFrame[n].im};

  EXPECT_EQ(ProcessAll(*id, s, 4096, 1, out, 0.0, false), 0);
  EXPECT_EQ(out.count, 4);
  EXPECT_NE(id->mRanked[0], nullptr);
  EXPECT_EQ(id->mFillPos, 4097);
  for (int k : {0, 1, 81, 1000, 4095})
  {
    std::complex<double> x = 0;
    for (int n = 0; n < 8192; ++n)
      x += frame[n] * std::polar(1.0, -2 * kPi * k * n / 8192.0);
    const double expected = std::norm(x);
    EXPECT_NEAR(id->mPower.Get()[k], expected, 1e-4 * expected + 1e-3) << k;
  }
}

TEST_F(PitchIDTest, BlockOf5000AfterResetReturns4096)
{
  const Signal s = Noise(5000, 3);
  Outputs out(4);
  EXPECT_EQ(ProcessAll(*id, s, 0, 5000, out, 0.0, false), 4096);
  EXPECT_EQ(out.count, 4);
  EXPECT_EQ(id->mFillPos, 4096 + 904);
}

TEST_F(PitchIDTest, BlockOf10000AnalysesTwiceAndKeepsTheSecondResult)
{
  // Silence for the first 4096 samples, then a chord: the first analysis
  // finds nothing, the second finds pitches. Each analysis gets the full
  // capacity the caller gave, not what the previous one happened to find.
  const Signal s = Tones({{220, 0.5}, {329.63, 0.35}, {554.37, 0.2}}, 44100, 10000, 4096);
  PitchID reference;
  Outputs first(3), second(3);
  EXPECT_EQ(ProcessAll(reference, s, 0, 4097, first, 0.01, true), 4096);
  EXPECT_EQ(first.count, 0);
  EXPECT_EQ(ProcessAll(reference, s, 4097, 4096, second, 0.01, true), 4095);
  ASSERT_EQ(second.count, 3);

  Outputs out(3);
  EXPECT_EQ(ProcessAll(*id, s, 0, 10000, out, 0.01, true), 4096);
  EXPECT_EQ(id->mFillPos, 4096 + 10000 - 8192);
  ASSERT_EQ(out.count, 3);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(out.hz[i], second.hz[i]) << i;
    EXPECT_EQ(out.mag[i], second.mag[i]) << i;
  }
}

TEST_F(PitchIDTest, EmptyBlockReturnsZeroAndChangesNothing)
{
  const Signal s = Noise(4096, 5);
  Outputs out(4);
  EXPECT_EQ(ProcessAll(*id, s, 0, 0, out, 0.0, false), 0);
  EXPECT_EQ(id->mFillPos, 4096);
  // Even with a full frame waiting, no sample means no analysis.
  ProcessAll(*id, s, 0, 4096, out, 0.0, false);
  EXPECT_EQ(ProcessAll(*id, s, 0, 0, out, 0.0, false), 0);
  EXPECT_EQ(id->mFillPos, 8192);
  EXPECT_EQ(id->mRanked[0], nullptr);
  EXPECT_EQ(out.count, 4);
  EXPECT_EQ(out.hz[0], Outputs::kMarker);
}

// Feeding one long signal in blocks of any size analyses exactly once per
// 4096 samples (before samples 4096, 8192, ...), returns the offset of the
// first analysis in each block, and leaves the result of the block's last
// analysis, the same result that sample-by-sample feeding gives there.
struct SweepCase
{
  double rate;
  int block;
};

// What the case tried, in failure messages and test names.
void PrintTo(const SweepCase& c, std::ostream* os)
{
  *os << c.rate << " Hz, blocks of " << c.block;
}

class PitchIDBlockSweep : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P(PitchIDBlockSweep, AnalysesEvery4096SamplesWhateverTheBlockSize)
{
  const double rate = GetParam().rate;
  const int block = GetParam().block;
  const int total = 4096 * 7 + 123;
  Signal s = Noise(total, 11);
  const Signal tone = Tones({{440, 2.0}, {1000, 1.0}}, rate, total);
  for (int i = 0; i < total; ++i)
  {
    // The tone fades in so that every analysis has a different result.
    s.left[i] = 0.05 * s.left[i] + tone.left[i] * i / total;
    s.right[i] = 0.05 * s.right[i] + tone.right[i] * i / total;
  }
  const int capacity = 4;
  const double threshold = 0.002;

  // Reference: one sample at a time, remembering each analysis by its index.
  std::vector<std::vector<double>> refHz(total), refMag(total);
  {
    PitchID ref;
    ref.Reset(rate);
    for (int i = 0; i < total; ++i)
    {
      Outputs out(capacity);
      const int r = ProcessAll(ref, s, i, 1, out, threshold, true);
      ASSERT_EQ(r == 0, i >= 4096 && i % 4096 == 0) << i;
      if (r == 0)
      {
        refHz[i].assign(out.hz, out.hz + out.count);
        refMag[i].assign(out.mag, out.mag + out.count);
      }
    }
  }

  PitchID id;
  id.Reset(rate);
  int analyses = 0;
  for (int start = 0; start < total; start += block)
  {
    const int n = std::min(block, total - start);
    int first = -1;
    int last = -1;
    for (int j = start; j < start + n; ++j)
      if (j >= 4096 && j % 4096 == 0)
      {
        if (first < 0)
          first = j;
        last = j;
        ++analyses;
      }
    Outputs out(capacity);
    const int r = ProcessAll(id, s, start, n, out, threshold, true);
    ASSERT_EQ(r, first < 0 ? n : first - start) << "block at " << start;
    // The fill position counts the samples since the last analysis.
    const int end = start + n;
    ASSERT_EQ(id.mFillPos, end <= 4096 ? 4096 + end : 4096 + (end - 1) % 4096 + 1) << "block at " << start;
    if (first < 0)
    {
      EXPECT_EQ(out.count, capacity);
      EXPECT_EQ(out.hz[0], Outputs::kMarker);
      continue;
    }
    ASSERT_EQ(std::vector<double>(out.hz, out.hz + out.count), refHz[last]) << "analysis at " << last;
    ASSERT_EQ(std::vector<double>(out.mag, out.mag + out.count), refMag[last]) << "analysis at " << last;
  }
  EXPECT_EQ(analyses, 7);
}

INSTANTIATE_TEST_SUITE_P(BlocksAndRates, PitchIDBlockSweep,
                         ::testing::Values(SweepCase{44100, 1}, SweepCase{44100, 64}, SweepCase{44100, 4096},
                                           SweepCase{44100, 5000}, SweepCase{44100, 10000},
                                           SweepCase{48000, 1}, SweepCase{48000, 64}, SweepCase{48000, 4096},
                                           SweepCase{48000, 5000}, SweepCase{48000, 10000}));

// ---------------------------------------------------------------------------
// Detection on signals

class PitchIDRate : public ::testing::TestWithParam<double>
{
};

TEST_P(PitchIDRate, PureToneIsReportedAt440Hz)
{
  const double rate = GetParam();
  PitchID id;
  id.Reset(rate);
  const Signal s = Tones({{440, 0.5}}, rate, 12000);
  Outputs plain(1);
  ASSERT_LT(ProcessAll(id, s, 0, 12000, plain, 0.01, false), 12000);
  ASSERT_EQ(plain.count, 1);
  EXPECT_EQ(plain.hz[0], 440.0); // the band centre, exactly

  id.Reset(rate);
  Outputs merged(4);
  ASSERT_LT(ProcessAll(id, s, 0, 12000, merged, 0.01, true), 12000);
  ASSERT_EQ(merged.count, 1); // the neighbouring bands' leakage joins the tone
  EXPECT_NEAR(Cents(merged.hz[0], 440), 0.0, 1.0);
  // Parseval: the tone's positive-frequency part, amplitude |1 + i| x 0.5 / 2
  // per sample under the window, carries 8192 x 0.125 x sum(w^2) of power,
  // nearly all of it inside the three merged bands.
  double sumW2 = 0.0;
  for (int n = 0; n < PitchID::kFrameSize; ++n)
    sumW2 += id.mWindow.Get()[n] * id.mWindow.Get()[n];
  EXPECT_NEAR(merged.mag[0], std::sqrt(8192 * 0.125 * sumW2) / 4096, 0.002);
}

TEST_P(PitchIDRate, ToneOnOneChannelIsFound)
{
  const double rate = GetParam();
  for (int channel = 0; channel < 2; ++channel)
  {
    PitchID id;
    id.Reset(rate);
    Signal s = Tones({{659.26, 0.5}}, rate, 9000); // note 43
    (channel == 0 ? s.right : s.left).assign(9000, 0.0);
    Outputs out(1);
    ASSERT_LT(ProcessAll(id, s, 0, 9000, out, 0.01, false), 9000);
    ASSERT_EQ(out.count, 1) << channel;
    EXPECT_EQ(out.hz[0], id.mBuckets.Get(43)->freqHz) << channel;
  }
}

// At 96000 Hz a bin is 11.7 Hz, wider than the semitones of this chord, so
// the chord is checked at the common rates only.
class PitchIDChord : public ::testing::TestWithParam<double>
{
};

TEST_P(PitchIDChord, ChordGivesThreePitchesStrongestFirst)
{
  const double rate = GetParam();
  // C, E, G with falling levels, deliberately not in level order by pitch.
  const std::vector<Partial> chord = {
      {329.6275569128699, 0.5}, {261.6255653005986, 0.35}, {391.99543598174927, 0.2}};
  const Signal s = Tones(chord, rate, 12000);
  for (bool merge : {false, true})
  {
    PitchID id;
    id.Reset(rate);
    Outputs out(3);
    ASSERT_LT(ProcessAll(id, s, 0, 12000, out, 0.01, merge), 12000);
    ASSERT_EQ(out.count, 3) << merge;
    for (int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(Cents(out.hz[i], chord[i].hz), 0.0, merge ? 10.0 : 1e-9) << merge << " " << i;
      if (i > 0)
      {
        EXPECT_GT(out.mag[i - 1], out.mag[i]);
      }
    }
  }
}

TEST_P(PitchIDRate, SilenceFindsNothing)
{
  const double rate = GetParam();
  PitchID id;
  id.Reset(rate);
  const Signal s = Tones({}, rate, 9000);
  Outputs merged(4);
  ASSERT_LT(ProcessAll(id, s, 0, 9000, merged, 0.0, true), 9000);
  EXPECT_EQ(merged.count, 0); // the walk stops at once, even at threshold 0
  for (int i = 0; i < PitchID::kNumBands; ++i)
    EXPECT_EQ(id.mBuckets.Get(i)->energy, 0.0);

  id.Reset(rate);
  Outputs plain(4);
  ASSERT_LT(ProcessAll(id, s, 0, 9000, plain, 1e-12, false), 9000);
  EXPECT_EQ(plain.count, 0);

  // Without merge and with threshold 0 every band qualifies at magnitude 0.
  id.Reset(rate);
  Outputs zero(4);
  ASSERT_LT(ProcessAll(id, s, 0, 9000, zero, 0.0, false), 9000);
  EXPECT_EQ(zero.count, 4);
  EXPECT_EQ(zero.mag[3], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchIDRate, ::testing::Values(44100.0, 48000.0, 96000.0));
INSTANTIATE_TEST_SUITE_P(Rates, PitchIDChord, ::testing::Values(44100.0, 48000.0));

// At 22050 and 8000 Hz the upper bands do not fit; loud broadband input must
// neither read past the power array nor report a band above half the rate.
TEST(PitchIDLowRate, BandsThatDoNotFitAreNeverReported)
{
  for (double rate : {22050.0, 8000.0})
  {
    PitchID id;
    id.Reset(rate);
    const Signal noise = Noise(20000, 99);
    for (bool merge : {false, true})
    {
      id.Reset(rate);
      Outputs out(kMaxOut);
      ASSERT_LT(ProcessAll(id, noise, 0, 20000, out, 0.0, merge), 20000);
      EXPECT_GT(out.count, 0);
      EXPECT_LE(out.count, id.mNumFitBands);
      for (int i = 0; i < out.count; ++i)
        EXPECT_LT(out.hz[i], rate / 2) << rate << " " << merge << " " << i;
      for (int i = id.mNumFitBands; i < PitchID::kNumBands; ++i)
      {
        EXPECT_EQ(id.mBuckets.Get(i)->energy, 0.0);
        EXPECT_EQ(id.mRanked[i], id.mBuckets.Get(i)); // after the ranked ones
      }
    }
    // A tone well inside the usable range is still found.
    id.Reset(rate);
    const Signal tone = Tones({{1000, 0.5}}, rate, 9000);
    Outputs out(1);
    ASSERT_LT(ProcessAll(id, tone, 0, 9000, out, 0.01, true), 9000);
    ASSERT_EQ(out.count, 1);
    EXPECT_NEAR(Cents(out.hz[0], 1000), 0.0, 10.0) << rate;
  }
}

// The FFT backend built in changes the band energies only in their last bits:
// the energies equal those of KissFFT's spectrum of the same frame up to
// float rounding (bit for bit when built on KissFFT), and the reported pitches
// are the same.
TEST(PitchIDBackend, BandEnergiesAreKissFftsUpToTheLastBits)
{
  constexpr double kRate = 48000.0;
  Signal s = Tones({{329.63, 0.5}, {261.63, 0.3}, {392.0, 0.15}, {880.0, 0.05}}, kRate, PitchID::kHop + 1);
  const Signal noise = Noise(PitchID::kHop + 1, 5u);
  for (int i = 0; i < PitchID::kHop + 1; ++i)
  {
    s.left[i] += 0.001 * noise.left[i];
    s.right[i] = 0.7 * s.right[i] + 0.001 * noise.right[i]; // the channels differ
  }
  PitchID id;
  id.Reset(kRate);
  Outputs out(4);
  ASSERT_EQ(ProcessAll(id, s, 0, PitchID::kHop, out, 0.0, false), PitchID::kHop);
  // The complete frame, as the analysis the next sample triggers will see it.
  std::vector<kiss_fft_cpx> frame(PitchID::kFrameSize), spectrum(PitchID::kFrameSize);
  std::memcpy(frame.data(), id.mCurFrame, sizeof(kiss_fft_cpx) * PitchID::kFrameSize);
  ASSERT_EQ(ProcessAll(id, s, PitchID::kHop, 1, out, 0.0, false), 0);
  ASSERT_EQ(out.count, 4);

  std::vector<double> energies(PitchID::kNumBands);
  double loudest = 0.0;
  for (int i = 0; i < PitchID::kNumBands; ++i)
  {
    energies[i] = id.mBuckets.Get(i)->energy;
    loudest = std::max(loudest, energies[i]);
  }
  ASSERT_GT(loudest, 0.0);
  const std::vector<PitchBucket*> ranked(id.mRanked, id.mRanked + PitchID::kNumBands);

  kiss_fft_cfg cfg = kiss_fft_alloc(PitchID::kFrameSize, 0, nullptr, nullptr);
  kiss_fft(cfg, frame.data(), spectrum.data());
  kiss_fft_free(cfg);
  for (int k = 0; k < PitchID::kNumBins; ++k)
  {
    const float p = spectrum[k].r * spectrum[k].r + spectrum[k].i * spectrum[k].i;
    id.mPower.Get()[k] = p;
  }
  id.IntegrateBands();
  // Rounding errors in a spectrum scale with its loud bins, so a band's error
  // is a few float epsilons of the geometric mean of its and the loudest
  // band's energy (measured: a tenth of the limit here).
  const bool exact = std::strcmp(kWDLFftBackend, "kissfft") == 0;
  for (int i = 0; i < PitchID::kNumBands; ++i)
  {
    const double reference = id.mBuckets.Get(i)->energy;
    if (exact)
      EXPECT_EQ(energies[i], reference) << i;
    else
      EXPECT_NEAR(energies[i], reference, 1e-6 * std::sqrt(reference * loudest)) << i;
  }
  id.RankBands();
  for (int i = 0; i < out.count; ++i)
    EXPECT_EQ(ranked[i], id.mRanked[i]) << i; // the four partials, in the same order
}

// ---------------------------------------------------------------------------
// Reset

TEST(PitchIDReset, ConstructionSetsUp44100)
{
  PitchID id;
  EXPECT_EQ(id.mSampleRate, 44100.0);
  EXPECT_EQ(id.mFillPos, 4096);
  EXPECT_EQ(id.mCurFrame, id.mFrameA.Get());
  EXPECT_EQ(id.mNextFrame, id.mFrameB.Get());
  EXPECT_EQ(id.mBuckets.Get(0)->loBin, 9);
  EXPECT_EQ(id.mNumFitBands, 96);
  for (int i = 0; i < PitchID::kNumBands; ++i)
    EXPECT_EQ(id.mRanked[i], nullptr);
}

TEST(PitchIDReset, InvalidRateKeepsTablesButClearsTheAnalysis)
{
  for (double bad : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()})
  {
    PitchID id;
    id.Reset(48000);
    const Signal s = Noise(9000, 21);
    Outputs out(4);
    ProcessAll(id, s, 0, 9000, out, 0.0, false);
    ASSERT_NE(id.mRanked[0], nullptr);

    id.Reset(bad);
    EXPECT_EQ(id.mSampleRate, 48000.0);
    EXPECT_EQ(id.mBuckets.Get(0)->hiBin, 9); // the 48000 Hz table
    EXPECT_EQ(id.mBinFreq.Get()[1], 48000.0 / 8192);
    EXPECT_EQ(id.mFillPos, 4096);
    EXPECT_EQ(id.mCurFrame, id.mFrameA.Get());
    for (int i = 0; i < PitchID::kNumBands; ++i)
    {
      EXPECT_EQ(id.mRanked[i], nullptr);
      EXPECT_EQ(id.mBuckets.Get(i)->energy, 0.0);
    }
    for (int k = 0; k < PitchID::kNumBins; ++k)
      ASSERT_EQ(id.mPower.Get()[k], 0.0);
    for (int n = 0; n < PitchID::kFrameSize; ++n)
    {
      ASSERT_EQ(id.mFrameA.Get()[n].re, 0.0f);
      ASSERT_EQ(id.mFrameB.Get()[n].im, 0.0f);
    }
    Outputs after(2);
    EXPECT_FALSE(id.GetTopPitches(after.hz, after.mag, &after.count, 0.0, true));
  }
}

TEST(PitchIDReset, ResetBehavesLikeAFreshDetector)
{
  const Signal a = Noise(7000, 1);
  const Signal b = Tones({{440, 0.3}, {880, 0.2}}, 48000, 12000);
  PitchID used;
  used.Reset(48000);
  Outputs ignored(4);
  ProcessAll(used, a, 0, 7000, ignored, 0.0, true);
  used.Reset(48000); // same rate: tables kept, analysis state cleared

  PitchID fresh;
  fresh.Reset(48000);
  Outputs x(4), y(4);
  EXPECT_EQ(ProcessAll(used, b, 0, 12000, x, 0.001, true), ProcessAll(fresh, b, 0, 12000, y, 0.001, true));
  ASSERT_EQ(x.count, y.count);
  for (int i = 0; i < x.count; ++i)
  {
    EXPECT_EQ(x.hz[i], y.hz[i]);
    EXPECT_EQ(x.mag[i], y.mag[i]);
  }
}

TEST(PitchIDReset, NewRateRecomputesTheTables)
{
  PitchID id;
  id.Reset(48000);
  EXPECT_EQ(id.mBuckets.Get(0)->hiBin, 9);
  id.Reset(44100);
  EXPECT_EQ(id.mBuckets.Get(0)->hiBin, 10);
  EXPECT_DOUBLE_EQ(id.mBuckets.Get(0)->loFrac, 0.9259281497997431);
  id.Reset(8000);
  EXPECT_EQ(id.mNumFitBands, 74);
  id.Reset(44100);
  EXPECT_EQ(id.mNumFitBands, 96);
}

// ---------------------------------------------------------------------------
// Real-time rules

TEST(PitchIDRealTime, ProcessingAllocatesNothing)
{
  auto id = std::make_unique<PitchID>();
  const Signal s = Tones({{261.63, 0.4}, {329.63, 0.3}, {392.0, 0.2}}, 44100, 30000);
  Outputs out(4);
  AllocationGuard guard;
  MallocCounter mallocs;
  int analyses = 0;
  for (int start = 0, block = 1; start < 30000; start += block, block = block * 3 % 6000 + 1)
  {
    out.count = 4;
    const int n = std::min(block, 30000 - start);
    analyses += ProcessAll(*id, s, start, n, out, 0.001, start % 2 == 0) < n;
  }
  id->CalcPitches();
  out.count = 4;
  id->GetTopPitches(out.hz, out.mag, &out.count, 0.001, true);
  out.count = 4;
  id->GetTopPitches(out.hz, out.mag, &out.count, 0.001, false);
  id->Reset(48000);
  id->Reset(44100);
  EXPECT_EQ(guard.Count(), 0);
  EXPECT_EQ(mallocs.Count(), 0);
  EXPECT_GE(analyses, 5); // the frames that ran the FFT were inside the guard
}

TEST(PitchIDRealTime, MallocCounterSeesAllocations)
{
  MallocCounter mallocs;
  void* volatile p = std::malloc(64);
  std::free(p);
  EXPECT_EQ(mallocs.Count(), kMallocCounted ? 1 : 0);
}
