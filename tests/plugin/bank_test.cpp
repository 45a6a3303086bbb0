// The resonator bank: matching, starting, releasing and removing resonators,
// the record operations it is built from, and the resonator record itself.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "MoxbarTestRig.h"
#include "NoteScale.h"

using moxbar_test::TestMoxbar;

namespace
{
class BankTest : public ::testing::Test
{
protected:
  void SetUp() override { plug.Activate(48000.0, 512); }

  // Runs the envelopes of every resonator in use for n samples, so that
  // their output rises above 0 and a release has something to release.
  void RunEnvelopes(int n)
  {
    for (int r = 0; r < plug.mNumRes; ++r)
      for (int i = 0; i < n; ++i)
        plug.mRes[r].env.Calc();
  }

  void Update(std::initializer_list<double> pitches)
  {
    std::vector<double> p(pitches);
    plug.UpdateRes(p.data(), static_cast<int>(p.size()));
  }

  // Marks each record with a distinct note so moves can be traced.
  void FillTagged(int n)
  {
    plug.mNumRes = n;
    for (int i = 0; i < n; ++i)
      plug.mRes[i].note = 100.0 + i;
  }

  TestMoxbar plug;
};

TEST_F(BankTest, OnePitchIntoEmptyBankStartsOneResonatorOnIt)
{
  Update({440.0});
  ASSERT_EQ(plug.mNumRes, 1);
  const Res& r = plug.mRes[0];
  EXPECT_NEAR(r.note, 36.0, 1e-12);
  EXPECT_EQ(r.note, FreqNote(440.0));
  EXPECT_EQ(r.freqHz, 440.0);
  EXPECT_EQ(r.ratio, 1.0);
  EXPECT_TRUE(r.touched);
  EXPECT_TRUE(r.env.mActive);
  EXPECT_EQ(r.env.mValue, 0.0); // attack starts from 0
  EXPECT_EQ(r.env.mAttackCounter, 1.0);
  EXPECT_EQ(r.glide.mEnv, 440.0); // no glide up from 0
  EXPECT_EQ(r.env.mSampleRate, 48000.0);
  EXPECT_EQ(r.lpL.mCutoff, 440.0); // filters set to the unratioed glide value
  EXPECT_EQ(r.apR.mFreq, 440.0);
  EXPECT_EQ(r.apL.mFeedback, plug.mResonance);
  EXPECT_EQ(r.lpR.mResonance, plug.mResonance);
  // Default parameters: attack 71.25 ms, release 193.75 ms, glide 12 ms.
  EXPECT_EQ(r.env.mAttackMs, 71.25);
  EXPECT_EQ(r.env.mReleaseMs, 193.75);
  EXPECT_EQ(r.glide.mAttackMs, 12.0);
  EXPECT_EQ(r.glide.mReleaseMs, 12.0);
}

TEST_F(BankTest, RatiosFollowTheCountBeforeInsertionAndTheCapStopsGrowth)
{
  ASSERT_EQ(plug.mTargetRes, 4); // cap 6
  Update({200.0, 300.0, 150.0, 500.0});
  ASSERT_EQ(plug.mNumRes, 4);
  const double pitches[] = {200.0, 300.0, 150.0, 500.0};
  const double ratios[] = {1.0, 2.0, 0.5, 4.0};
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(plug.mRes[i].freqHz, pitches[i]) << i;
    EXPECT_EQ(plug.mRes[i].ratio, ratios[i]) << i;
  }
  RunEnvelopes(100);

  // The four stay matched; new pitches take ratios 1.0 then 2.0 (indices 4, 5).
  Update({200.0, 300.0, 150.0, 500.0, 700.0});
  ASSERT_EQ(plug.mNumRes, 5);
  EXPECT_EQ(plug.mRes[4].freqHz, 700.0);
  EXPECT_EQ(plug.mRes[4].ratio, 1.0);
  Update({200.0, 300.0, 150.0, 500.0, 700.0, 1000.0});
  ASSERT_EQ(plug.mNumRes, 6);
  EXPECT_EQ(plug.mRes[5].ratio, 2.0);

  // Six in the bank: a seventh pitch is dropped, nothing is evicted.
  Update({200.0, 300.0, 150.0, 500.0, 700.0, 1000.0, 1500.0});
  EXPECT_EQ(plug.mNumRes, 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(plug.mRes[i].freqHz, 1500.0);
}

TEST_F(BankTest, OneTargetResonatorCapsTheBankAtThree)
{
  plug.mTargetRes = 1;
  Update({200.0, 300.0, 150.0, 500.0});
  EXPECT_EQ(plug.mNumRes, 3);
  RunEnvelopes(100);
  Update({200.0, 300.0, 150.0, 500.0});
  EXPECT_EQ(plug.mNumRes, 3);
}

TEST_F(BankTest, LoweringTheTargetRemovesNothingAtOnce)
{
  Update({200.0, 300.0, 150.0, 500.0, 700.0, 1000.0});
  ASSERT_EQ(plug.mNumRes, 6);
  RunEnvelopes(100);
  plug.mTargetRes = 1;
  Update({200.0, 300.0, 150.0, 500.0, 700.0, 1000.0});
  EXPECT_EQ(plug.mNumRes, 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(plug.mRes[i].env.mActive);
}

// A bank holding one untouched resonator at note 20, its envelope running.
class BankNeighbourTest : public BankTest
{
protected:
  void SetUp() override
  {
    BankTest::SetUp();
    Update({NoteFreq(20.0)});
    ASSERT_EQ(plug.mNumRes, 1);
    plug.mRes[0].note = 20.0;
    RunEnvelopes(200);
  }
};

TEST_F(BankNeighbourTest, HalfASemitoneEitherSideMatches)
{
  // The exact boundaries: note == m + 0.5 and note == m - 0.5 both match.
  for (double target : {19.5, 20.5})
  {
    const double p = NoteFreq(target);
    const double m = FreqNote(p);
    plug.mRes[0].note = m + (target < 20.0 ? 0.5 : -0.5);
    plug.mRes[0].touched = false;
    Update({p});
    ASSERT_EQ(plug.mNumRes, 1) << target;
    EXPECT_EQ(plug.mRes[0].note, m);
    EXPECT_EQ(plug.mRes[0].freqHz, p);
    EXPECT_EQ(plug.mRes[0].ratio, 1.0); // unchanged by a match
    EXPECT_EQ(plug.mRes[0].env.mReleaseCounter, 0.0);
  }
}

TEST_F(BankNeighbourTest, LowerPitchGoesInFrontAndTheOldOneReleases)
{
  Update({NoteFreq(19.4)});
  ASSERT_EQ(plug.mNumRes, 2);
  EXPECT_NEAR(plug.mRes[0].note, 19.4, 1e-9);
  EXPECT_EQ(plug.mRes[0].ratio, 2.0); // one record was in use before
  EXPECT_EQ(plug.mRes[1].note, 20.0);
  EXPECT_GT(plug.mRes[1].env.mReleaseCounter, 0.0);
  EXPECT_TRUE(plug.mRes[1].env.mActive);
}

TEST_F(BankNeighbourTest, HigherPitchGoesBehindAndTheOldOneReleases)
{
  Update({NoteFreq(20.6)});
  ASSERT_EQ(plug.mNumRes, 2);
  EXPECT_EQ(plug.mRes[0].note, 20.0);
  EXPECT_GT(plug.mRes[0].env.mReleaseCounter, 0.0);
  EXPECT_NEAR(plug.mRes[1].note, 20.6, 1e-9);
}

TEST_F(BankNeighbourTest, PitchJustOutsideTheWindowIsIgnoredAndReleases)
{
  plug.mLowFreq = NoteFreq(20.0) + 1e-9;
  Update({NoteFreq(20.0)});
  ASSERT_EQ(plug.mNumRes, 1);
  EXPECT_GT(plug.mRes[0].env.mReleaseCounter, 0.0);
}

TEST_F(BankTest, WindowEdgesAreAccepted)
{
  plug.mLowFreq = 200.0;
  plug.mHighFreq = 800.0;
  Update({200.0, 800.0, 199.999, 800.001});
  ASSERT_EQ(plug.mNumRes, 2);
  EXPECT_EQ(plug.mRes[0].freqHz, 200.0);
  EXPECT_EQ(plug.mRes[1].freqHz, 800.0);
}

TEST_F(BankTest, EmptyFrameReleasesAllAndRemovesThoseAlreadyEnded)
{
  Update({200.0, 300.0, 500.0});
  RunEnvelopes(100);
  plug.mRes[1].env.Kill(); // this one has already ended
  Update({});
  ASSERT_EQ(plug.mNumRes, 2);
  EXPECT_EQ(plug.mRes[0].freqHz, 200.0);
  EXPECT_EQ(plug.mRes[1].freqHz, 500.0);
  for (int i = 0; i < 2; ++i)
    EXPECT_GT(plug.mRes[i].env.mReleaseCounter, 0.0);
  EXPECT_EQ(plug.mRes[2].freqHz, 0.0); // vacated slot holds a default record
}

TEST_F(BankTest, ResonatorWhoseEnvelopeNeverRoseIsRemovedAtOnce)
{
  Update({300.0});
  Update({}); // output still 0: nothing to release
  EXPECT_EQ(plug.mNumRes, 0);
}

TEST_F(BankTest, ReleasedResonatorRestartsOnAMatch)
{
  Update({300.0});
  RunEnvelopes(2000);
  Update({});
  ASSERT_EQ(plug.mNumRes, 1);
  RunEnvelopes(500);
  const double level = plug.mRes[0].env.mValue;
  ASSERT_GT(level, 0.0);
  Update({300.0});
  ASSERT_EQ(plug.mNumRes, 1);
  EXPECT_EQ(plug.mRes[0].env.mReleaseCounter, 0.0);
  EXPECT_GT(plug.mRes[0].env.mAttackCounter, 0.0);
  EXPECT_NEAR(plug.mRes[0].env.Calc(), level, 0.02); // resumes near its level
}

TEST_F(BankTest, TwoPitchesInOneHalfSemitoneMakeTwoResonators)
{
  Update({300.0});
  RunEnvelopes(100);
  Update({300.0, 301.0});
  ASSERT_EQ(plug.mNumRes, 2);
  EXPECT_EQ(plug.mRes[0].freqHz, 300.0);
  EXPECT_EQ(plug.mRes[1].freqHz, 301.0);
}

TEST_F(BankTest, RemoveOutsideTheBankChangesNothing)
{
  FillTagged(3);
  plug.RemoveRes(3);
  plug.RemoveRes(-1);
  EXPECT_EQ(plug.mNumRes, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(plug.mRes[i].note, 100.0 + i);
}

TEST_F(BankTest, RemoveFirstShiftsDownAndLeavesADefaultRecord)
{
  FillTagged(3);
  plug.mRes[2].ratio = 4.0;
  plug.mRes[2].touched = true;
  plug.RemoveRes(0);
  ASSERT_EQ(plug.mNumRes, 2);
  EXPECT_EQ(plug.mRes[0].note, 101.0);
  EXPECT_EQ(plug.mRes[1].note, 102.0);
  EXPECT_EQ(plug.mRes[1].ratio, 4.0);
  const Res& vacated = plug.mRes[2];
  EXPECT_EQ(vacated.note, 0.0);
  EXPECT_EQ(vacated.freqHz, 0.0);
  EXPECT_EQ(vacated.ratio, 1.0);
  EXPECT_FALSE(vacated.touched);
  EXPECT_FALSE(vacated.env.mActive);
}

TEST_F(BankTest, InsertClampsItsIndexAndRefusesAFullBank)
{
  FillTagged(2);
  plug.InsertRes(-5);
  ASSERT_EQ(plug.mNumRes, 3);
  EXPECT_EQ(plug.mRes[0].note, 100.0); // slot 0 keeps its old contents
  EXPECT_EQ(plug.mRes[1].note, 100.0);
  EXPECT_EQ(plug.mRes[2].note, 101.0);

  FillTagged(2);
  plug.mRes[2].note = 55.0;
  plug.InsertRes(99);
  ASSERT_EQ(plug.mNumRes, 3);
  EXPECT_EQ(plug.mRes[0].note, 100.0);
  EXPECT_EQ(plug.mRes[1].note, 101.0);
  EXPECT_EQ(plug.mRes[2].note, 55.0); // appended slot untouched

  FillTagged(kMaxRes);
  plug.InsertRes(0);
  EXPECT_EQ(plug.mNumRes, kMaxRes);
  for (int i = 0; i < kMaxRes; ++i)
    EXPECT_EQ(plug.mRes[i].note, 100.0 + i);
}

TEST_F(BankTest, NewAllPassResonatorContinuesItsSlotsAllPassStateButClearsTheLadder)
{
  Res& slot = plug.mRes[0];
  slot.apL.mState = 0.25;
  slot.apR.mOutput = -0.5;
  slot.lpL.mStage[0] = 0.3;
  slot.lpR.mOutput = 0.2;
  plug.InitRes(slot, 440.0, FreqNote(440.0), 1.0);
  EXPECT_EQ(slot.apL.mState, 0.25);
  EXPECT_EQ(slot.apR.mOutput, -0.5);
  EXPECT_EQ(slot.lpL.mStage[0], 0.0);
  EXPECT_EQ(slot.lpR.mOutput, 0.0);
  EXPECT_EQ(slot.apL.mSampleRate, 48000.0);
}

// Filter memory that went non-finite never outlives a resonator's
// (re)initialisation or a host reset: a new resonator reuses its slot's
// memory. Finite memory is kept, as the all-pass keeps it through a reset.
enum class Renewal
{
  NewResonator, // InitRes on the slot
  HostReset,    // OnReset, which drops the records as they are
};

struct PoisonCase
{
  const char* mLabel; // test name
  double mValue;      // what the memory went to
  Renewal mRenewal;
};

// What the case tried, in failure messages and test names.
void PrintTo(const PoisonCase& c, std::ostream* os)
{
  *os << c.mLabel;
}

class BankPoisonTest : public BankTest, public ::testing::WithParamInterface<PoisonCase>
{
};

TEST_P(BankPoisonTest, NonFiniteFilterMemoryIsClearedFiniteMemoryKept)
{
  const PoisonCase& c = GetParam();
  Res& slot = plug.mRes[2];
  slot.apL.mState = c.mValue;
  slot.apL.mOutput = 0.5;
  slot.apR.mState = 0.25;
  slot.apR.mOutput = -0.5;
  slot.lpL.mStageTanh[1] = c.mValue;
  if (c.mRenewal == Renewal::NewResonator)
    plug.InitRes(slot, 440.0, FreqNote(440.0), 1.0);
  else
  {
    plug.mNumRes = 3;
    plug.OnReset();
  }
  EXPECT_EQ(slot.apL.mState, 0.0);
  EXPECT_EQ(slot.apL.mOutput, 0.0);
  EXPECT_EQ(slot.apR.mState, 0.25);
  EXPECT_EQ(slot.apR.mOutput, -0.5);
  EXPECT_EQ(slot.lpL.mStageTanh[1], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Values, BankPoisonTest,
                         ::testing::Values(PoisonCase{"NaNNewResonator", std::nan(""), Renewal::NewResonator},
                                           PoisonCase{"InfNewResonator", HUGE_VAL, Renewal::NewResonator},
                                           PoisonCase{"NaNHostReset", std::nan(""), Renewal::HostReset},
                                           PoisonCase{"MinusInfHostReset", -HUGE_VAL, Renewal::HostReset}),
                         [](const ::testing::TestParamInfo<PoisonCase>& param)
                         { return std::string(param.param.mLabel); });

// Ordinary signals up to 100 x full scale (+40 dBFS), the loudest a
// recording plausibly carries, never reach the filters' memory guards: the
// bank's output is bit for bit what it was before the guards were last
// changed. The resonators are placed by hand (no pitch detection), then the
// bank runs in segments of mixed lengths, so the guards look at every
// phase of the rings. The pitches 1727.6 Hz (ratio 1) and 2796 Hz (ratio 4,
// the ladder held at a quarter of the rate) drive the ladder's memory
// highest for their input level.
//
// The hashes (FNV-1a over the bits of every left and right output sample)
// were made by this test itself, run on the code before the ladder's swing
// bound was added (its failure message prints the hash it got); release and
// ASan+UBSan builds give the same.
enum class Signal
{
  Sine,     // at the first pitch
  Square,   // at the first pitch
  Noise,    // uniform
  Impulses, // one a period of the first pitch
  Steps,    // +amplitude and -amplitude by turns, 0.1 s each
};

struct RenderCase
{
  const char* mLabel;
  int mFilterType;
  int mCPUKiller;
  int mLimit;
  double mResonance; // "resonance"
  double mRate;
  Signal mSignal;
  double mAmplitude;            // of the left input; the right one is half of it
  std::vector<double> mPitches; // resonators in bank order (ratios 1, 2, 0.5, 4)
  std::uint64_t mHash;
};

void PrintTo(const RenderCase& c, std::ostream* os)
{
  *os << c.mLabel;
}

double Input(const RenderCase& c, long i, std::mt19937& gen)
{
  const double period = c.mRate / c.mPitches[0];
  const double phase = static_cast<double>(i) / period;
  switch (c.mSignal)
  {
  case Signal::Sine:
    return c.mAmplitude * std::sin(2.0 * 3.14159265358979323846 * phase);
  case Signal::Square:
    return phase - std::floor(phase) < 0.5 ? c.mAmplitude : -c.mAmplitude;
  case Signal::Noise:
    return std::uniform_real_distribution<double>(-c.mAmplitude, c.mAmplitude)(gen);
  case Signal::Impulses:
    return std::floor(phase) != std::floor(static_cast<double>(i - 1) / period) ? c.mAmplitude : 0.0;
  case Signal::Steps:
    return (static_cast<long>(static_cast<double>(i) / (0.1 * c.mRate)) % 2 == 0) ? c.mAmplitude
                                                                                  : -c.mAmplitude;
  }
  return 0.0;
}

std::uint64_t Fnv1a(std::uint64_t hash, double v)
{
  unsigned char bytes[sizeof(double)];
  std::memcpy(bytes, &v, sizeof(double));
  for (unsigned char b : bytes)
    hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

class OrdinaryRenderTest : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P(OrdinaryRenderTest, BankOutputIsBitForBitAsBefore)
{
  const RenderCase& c = GetParam();
  TestMoxbar plug;
  plug.SetParam(kFilterType, c.mFilterType);
  plug.SetParam(kCPUKiller, c.mCPUKiller);
  plug.SetParam(kLimit, c.mLimit);
  plug.SetParam(kResonance, c.mResonance);
  plug.Activate(c.mRate, 1024);
  plug.UpdateRes(c.mPitches.data(), static_cast<int>(c.mPitches.size()));
  ASSERT_EQ(plug.mNumRes, static_cast<int>(c.mPitches.size()));

  const int lengths[] = {512, 37, 1, 1000, 64, 333};
  const long total = static_cast<long>(0.25 * c.mRate);
  std::mt19937 gen(7);
  std::vector<double> inL(1024), inR(1024), outL(1024), outR(1024);
  std::uint64_t hash = 0xcbf29ce484222325ull;
  double peak = 0.0;
  long pos = 0;
  for (int segment = 0; pos < total; ++segment)
  {
    const int n = lengths[segment % 6];
    for (int i = 0; i < n; ++i)
    {
      inL[i] = Input(c, pos + i, gen);
      inR[i] = 0.5 * inL[i];
      outL[i] = 0.0;
      outR[i] = 0.0;
    }
    plug.ApplyResonators(inL.data(), inR.data(), outL.data(), outR.data(), n);
    for (int i = 0; i < n; ++i)
    {
      hash = Fnv1a(Fnv1a(hash, outL[i]), outR[i]);
      peak = std::max(peak, std::fabs(outL[i] - inL[i] * (1.0 - plug.mFxLevel)));
    }
    pos += n;
  }
  EXPECT_GT(peak, 1e-3 * c.mAmplitude); // the resonators sound
  EXPECT_EQ(hash, c.mHash) << "got 0x" << std::hex << hash;
}

const std::vector<double> kOne = {1727.6};
const std::vector<double> kFour = {220.0, 330.0, 110.0, 2796.0};

INSTANTIATE_TEST_SUITE_P(
    Bank, OrdinaryRenderTest,
    ::testing::Values(RenderCase{"LadderSquareResonance1At48k", 1, 0, 0, 1.0, 48000.0, Signal::Square, 100.0,
                                 kOne, 0x975400f2bcc47aec},
                      RenderCase{"LadderSquareLimitCPUKillerAt48k", 1, 1, 1, 1.0, 48000.0, Signal::Square,
                                 100.0, kOne, 0x3eb904ccfb6491f8},
                      RenderCase{"LadderSineResonance1At44k", 1, 0, 0, 1.0, 44100.0, Signal::Sine, 100.0,
                                 kOne, 0x9408d078c3815c23},
                      RenderCase{"LadderFourSquaresAt48k", 1, 0, 0, 1.0, 48000.0, Signal::Square, 100.0,
                                 kFour, 0x8ff76427b2b1b964},
                      RenderCase{"LadderFourSinesCPUKillerAt192k", 1, 1, 0, 1.0, 192000.0, Signal::Sine,
                                 100.0, kFour, 0x09baac40a99f5046},
                      RenderCase{"LadderNoiseAt96k", 1, 1, 0, 0.9, 96000.0, Signal::Noise, 100.0, kFour,
                                 0x670e86c67ab9f49b},
                      RenderCase{"LadderImpulsesLimitAt192k", 1, 0, 1, 1.0, 192000.0, Signal::Impulses, 100.0,
                                 kOne, 0x64932bc1b7de463d},
                      RenderCase{"LadderStepsAt44k", 1, 0, 0, 0.5, 44100.0, Signal::Steps, 100.0, kFour,
                                 0x8c83735c52640733},
                      RenderCase{"LadderSineResonance0LimitAt96k", 1, 0, 1, 0.0, 96000.0, Signal::Sine, 100.0,
                                 kOne, 0x8f2c1e6bec5e96e4},
                      RenderCase{"LadderQuietSelfOscillationAt48k",
                                 1,
                                 0,
                                 0,
                                 1.0,
                                 48000.0,
                                 Signal::Sine,
                                 0.01,
                                 {3200.0},
                                 0x9b2d11cc80b26889},
                      RenderCase{"LadderFullScaleSineAt48k",
                                 1,
                                 0,
                                 1,
                                 0.8,
                                 48000.0,
                                 Signal::Sine,
                                 1.0,
                                 {220.0},
                                 0x4963c121ae47234f},
                      RenderCase{"AllPassSineResonance1At48k", 0, 0, 0, 1.0, 48000.0, Signal::Sine, 100.0,
                                 kOne, 0x6ac65f049fbeae35},
                      RenderCase{"AllPassSquareLimitAt44k", 0, 0, 1, 1.0, 44100.0, Signal::Square, 100.0,
                                 kFour, 0xa5c07dd4fb49feb7},
                      RenderCase{"AllPassNoiseAt192k", 0, 0, 0, 0.5, 192000.0, Signal::Noise, 100.0, kFour,
                                 0x02676df80a453b9a},
                      RenderCase{"AllPassStepsCPUKillerAt96k", 0, 1, 0, 1.0, 96000.0, Signal::Steps, 100.0,
                                 kOne, 0xc7897e40c150b4af}),
    [](const ::testing::TestParamInfo<RenderCase>& param) { return std::string(param.param.mLabel); });

// Near resonance 1 a ladder kicked far enough (a loud burst does it) rings
// on by itself in a cycle near +80 dBFS, below the bound on its single
// values. Wherever in that cycle a segment ends, the memory is cleared.
struct LadderCycleCase
{
  double mRate;
  double mPitch;     // the resonator's frequency
  double mResonance; // "resonance"
};

void PrintTo(const LadderCycleCase& c, std::ostream* os)
{
  *os << c.mPitch << " Hz at " << c.mRate << " Hz, resonance " << c.mResonance;
}

class LadderCycleTest : public ::testing::TestWithParam<LadderCycleCase>
{
};

TEST_P(LadderCycleTest, SegmentEndingAnywhereInTheCycleClearsTheLadder)
{
  const LadderCycleCase& c = GetParam();
  TestMoxbar plug;
  plug.SetParam(kFilterType, 1);
  plug.SetParam(kLimit, 0);
  plug.SetParam(kResonance, c.mResonance);
  plug.Activate(c.mRate, 512);
  plug.UpdateRes(&c.mPitch, 1);
  ASSERT_EQ(plug.mNumRes, 1);

  // A kick from a state the cycle passes through, then time to settle.
  MoogLadder ladder = plug.mRes[0].lpL;
  const double kick[4] = {-42000.0, -25000.0, 3600.0, 9000.0};
  std::memcpy(ladder.mStage, kick, sizeof(kick));
  ladder.mLastStage = ladder.mOutput = kick[3];
  for (long i = 0; i < static_cast<long>(0.5 * c.mRate); ++i)
    ladder.Process(0.0);

  const int period = static_cast<int>(c.mRate / c.mPitch) + 2;
  const std::vector<double> zeros(1, 0.0);
  std::vector<double> outL(1), outR(1);
  double peak = 0.0;
  for (int phase = 0; phase < period; ++phase)
  {
    ladder.Process(0.0);
    peak = std::max(peak, std::fabs(ladder.mStage[0]));
    Res& res = plug.mRes[0];
    res.lpL = ladder;
    res.lpR = ladder;
    plug.ApplyResonators(zeros.data(), zeros.data(), outL.data(), outR.data(), 1);
    for (int k = 0; k < 4; ++k)
    {
      ASSERT_EQ(res.lpL.mStage[k], 0.0) << "phase " << phase << ", stage " << k;
      ASSERT_EQ(res.lpR.mStage[k], 0.0) << "phase " << phase << ", stage " << k;
    }
  }
  // The ladder was in that cycle: not decaying, and below where a ladder
  // driven past its saturator's pole goes.
  EXPECT_GT(peak, 3e4);
  EXPECT_LT(peak, 6e4);
}

INSTANTIATE_TEST_SUITE_P(
    Bank, LadderCycleTest,
    ::testing::Values(LadderCycleCase{44100.0, 110.0, 0.96}, LadderCycleCase{48000.0, 440.0, 1.0},
                      LadderCycleCase{48000.0, 220.0, 0.99}, LadderCycleCase{96000.0, 1000.0, 1.0},
                      LadderCycleCase{192000.0, 95.2, 0.97}, LadderCycleCase{192000.0, 2000.0, 1.0}));

TEST(ResRecordTest, DefaultRecordIsSilentAndSkipped)
{
  const Res r;
  EXPECT_EQ(r.note, 0.0);
  EXPECT_EQ(r.freqHz, 0.0);
  EXPECT_EQ(r.ratio, 1.0);
  EXPECT_FALSE(r.touched);
  EXPECT_FALSE(r.env.mActive);

  TestMoxbar plug;
  plug.Activate(48000.0, 64);
  plug.mNumRes = 1; // a default record in use
  std::vector<double> in(64, 0.5), outL(64, 0.0), outR(64, 0.0);
  EXPECT_FALSE(plug.ApplyResonators(in.data(), in.data(), outL.data(), outR.data(), 64));
}

TEST(ResRecordTest, RecordCopiedToAnotherSlotSoundsTheSame)
{
  TestMoxbar plug;
  plug.Activate(48000.0, 512);
  double p = 330.0;
  plug.UpdateRes(&p, 1);
  std::vector<double> in(256), outL(256, 0.0), outR(256, 0.0);
  moxbar_test::FillSine(in, 330.0, 48000.0, 0.5);
  plug.ApplyResonators(in.data(), in.data(), outL.data(), outR.data(), 256); // build up state

  const Res saved = plug.mRes[0];
  std::fill(outL.begin(), outL.end(), 0.0);
  std::fill(outR.begin(), outR.end(), 0.0);
  plug.ApplyResonators(in.data(), in.data(), outL.data(), outR.data(), 256);
  const std::vector<double> fromSlot0 = outL;

  plug.mRes[0] = Res();
  plug.mRes[0].env.Kill();
  plug.mRes[5] = saved;
  plug.mNumRes = 6; // slots 0..4 are silent default records
  std::fill(outL.begin(), outL.end(), 0.0);
  std::fill(outR.begin(), outR.end(), 0.0);
  plug.ApplyResonators(in.data(), in.data(), outL.data(), outR.data(), 256);
  EXPECT_EQ(outL, fromSlot0);
}
} // namespace
