// The resonator bank: matching, starting, releasing and removing resonators,
// the record operations it is built from, and the resonator record itself.

#include <gtest/gtest.h>

#include <cmath>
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
