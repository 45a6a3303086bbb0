/*
 * Tests the ADSR envelope: its three shared curve tables (attack, decay and the inverse of the
 * attack), construction and Reset, the step sizes SetADSR derives with a 4 ms minimum, the stage
 * machine driven by repeated Calc, the start and end calls, SetShape, AgeCmp ordering and byte
 * copies. Each test configures an envelope with Reset and SetADSR, starts it, steps it with Calc
 * and then reads its fields directly. RunUntilSettled and SustainingAt bring an envelope to its
 * sustain before the calls under test. One death test re-runs the binary, so that table building
 * can be counted by AllocationGuard in a process where no table exists yet.
 */
#include "ADSR.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Size of each curve table. Later checks scale a level by 8191 and a counter by 8192, which treats
// the tables as kN = 8192 entries.
constexpr int kN = ADSR::kTableSize;
// Default fade and release step: 1 / (0.004 s x 44100) = 1 / 176.4 samples.
constexpr double k4MsStepAt44100 = 0.005668934240362812;

// Every field that makes up an envelope's state, for "changes nothing" checks.
void ExpectSameState(const ADSR& a, const ADSR& b)
{
  // EXPECT_EQ on doubles requires exact equality, so even rounding drift in a step or counter
  // counts as a change. The curve pointers are compared by address.
  EXPECT_EQ(a.mSampleRate, b.mSampleRate);
  EXPECT_EQ(a.mFadeCounter, b.mFadeCounter);
  EXPECT_EQ(a.mFadeStep, b.mFadeStep);
  EXPECT_EQ(a.mFadeLevel, b.mFadeLevel);
  EXPECT_EQ(a.mDelayMs, b.mDelayMs);
  EXPECT_EQ(a.mAttackMs, b.mAttackMs);
  EXPECT_EQ(a.mDecayMs, b.mDecayMs);
  EXPECT_EQ(a.mSustain, b.mSustain);
  EXPECT_EQ(a.mReleaseMs, b.mReleaseMs);
  EXPECT_EQ(a.mDelayCounter, b.mDelayCounter);
  EXPECT_EQ(a.mDelayStep, b.mDelayStep);
  EXPECT_EQ(a.mAttackCounter, b.mAttackCounter);
  EXPECT_EQ(a.mAttackStep, b.mAttackStep);
  EXPECT_EQ(a.mDecayCounter, b.mDecayCounter);
  EXPECT_EQ(a.mDecayStep, b.mDecayStep);
  EXPECT_EQ(a.mRampCounter, b.mRampCounter);
  EXPECT_EQ(a.mRampStep, b.mRampStep);
  EXPECT_EQ(a.mReleaseCounter, b.mReleaseCounter);
  EXPECT_EQ(a.mReleaseStep, b.mReleaseStep);
  EXPECT_EQ(a.mReleaseLevel, b.mReleaseLevel);
  EXPECT_EQ(a.mValue, b.mValue);
  EXPECT_EQ(a.mVelocity, b.mVelocity);
  EXPECT_EQ(a.mActive, b.mActive);
  EXPECT_EQ(a.mSustaining, b.mSustaining);
  EXPECT_EQ(a.mAttackCurve, b.mAttackCurve);
  EXPECT_EQ(a.mDecayCurve, b.mDecayCurve);
  EXPECT_EQ(a.mInvAttackCurve, b.mInvAttackCurve);
}

// Runs Calc until the envelope sustains or stops; returns the samples.
std::vector<double> RunUntilSettled(ADSR& e, int limit = 100000)
{
  std::vector<double> out;
  // The sample that sets mSustaining is pushed before the check ends the loop, so the result
  // includes the first sustain sample. The limit stops a stage that never ends.
  while (e.mActive && !e.mSustaining && static_cast<int>(out.size()) < limit)
    out.push_back(e.Calc());
  return out;
}

// Delay 0, decay 0 and sustain 1.0: once settled the envelope holds velocity x 1.0. releaseMs only
// shapes a later release.
ADSR SustainingAt(double sampleRate, double attackMs, double releaseMs, double velocity = 1.0)
{
  ADSR e;
  e.Reset(sampleRate);
  e.SetADSR(0.0, attackMs, 0.0, 1.0, releaseMs);
  e.Start(velocity);
  RunUntilSettled(e);
  return e;
}
} // namespace

// ---------------------------------------------------------------- tables

TEST(ADSRTables, AttackTableEnds)
{
  const float* attack = ADSR::MakeDefaultAttackCache();
  ASSERT_NE(attack, nullptr);
  // The attack is read from the table's end toward index 0: its first sample is attack[kN - 1] and
  // its top is attack[0] = 1.
  EXPECT_EQ(attack[0], 1.0f);
  EXPECT_NEAR(attack[kN - 1], 2.1234e-5, 5e-9);
  EXPECT_EQ(attack[1024], 0.75f) << "x = 0.875 is the joint of the two segments";
}

TEST(ADSRTables, DecayTableEnds)
{
  const float* decay = ADSR::MakeDefaultDecayCache();
  ASSERT_NE(decay, nullptr);
  // decay[7168] corresponds to x = 7168 / 8192 = 0.875, the same joint that attack[1024] marks.
  EXPECT_EQ(decay[0], 0.0f);
  EXPECT_NEAR(decay[kN - 1], 0.99999976, 5e-9);
  EXPECT_EQ(decay[7168], 0.75f);
  EXPECT_NEAR(decay[4096], 0.19, 0.005) << "f(0.5) is about 0.19";
}

TEST(ADSRTables, DecayIsTheAttackPlayedBackwards)
{
  const float* attack = ADSR::MakeDefaultAttackCache();
  const float* decay = ADSR::MakeDefaultDecayCache();
  // decay[0] has no mirror because attack[kN] would be past the end. For example, decay[1] =
  // attack[kN - 1] = 2.1234e-5, which gives the first attack sample.
  for (int i = 1; i < kN; ++i)
    ASSERT_EQ(decay[i], attack[kN - i]) << i;
}

TEST(ADSRTables, CurveRisesMonotonicallyWithTheExpectedSlopes)
{
  const float* decay = ADSR::MakeDefaultDecayCache();
  for (int i = 1; i < kN; ++i)
    ASSERT_GE(decay[i], decay[i - 1]) << i;
  // Initial slope 0.125 / 0.71875; slope 4 at the joint.
  EXPECT_NEAR(decay[1] * 8192.0, 0.125 / 0.71875, 1e-3);
  // A central difference over decay[7167..7169] spans 2/8192 in x, so multiplying by 4096 gives
  // the slope.
  EXPECT_NEAR((decay[7169] - decay[7167]) * 4096.0, 4.0, 1e-2);
}

TEST(ADSRTables, InverseAttackTableOracle)
{
  // inv[k] is the attack counter (entry index / 8192) whose attack value first lands on level k /
  // 8191.
  const float* inv = ADSR::MakeDefaultInvAttackCache();
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(inv[0], 1.0f);
  // 0.999267578125 = 8186 / 8192.
  EXPECT_EQ(inv[1], 0.999267578125f);
  // 0.002685546875 = 22 / 8192, the attack entry named at the end of the next test.
  EXPECT_EQ(inv[8190], 0.002685546875f);
  EXPECT_EQ(inv[8191], 0.0f);
  int zeros = 0;
  for (int k = 0; k < kN - 1; ++k)
    zeros += inv[k] == 0.0f;
  EXPECT_EQ(zeros, 0) << "only the last entry may be 0";
}

TEST(ADSRTables, InverseAttackPointsBackAtTheLargestCounterAndFillsGapsFromTheLeft)
{
  const float* attack = ADSR::MakeDefaultAttackCache();
  const float* inv = ADSR::MakeDefaultInvAttackCache();
  // Which attack entry, if any, lands on each level index (the largest wins).
  std::vector<int> source(kN, -1);
  // Truncation maps each attack value to a level index. Because i ascends, the largest counter
  // index that lands on a level overwrites the smaller ones. For example, attack[0] = 1 lands on
  // 8191.
  for (int i = 0; i < kN; ++i)
    source[static_cast<int>(static_cast<double>(attack[i]) * 8191.0)] = i;
  int gaps = 0;
  // inv[0] and the last two entries are checked elsewhere, so only the levels in between are
  // walked.
  for (int k = 1; k <= kN - 3; ++k)
  {
    if (source[k] >= 0)
    {
      // A level hit by attack entry i holds exactly i / 8192.
      ASSERT_EQ(inv[k], static_cast<float>(source[k]) / 8192.0f) << k;
      continue;
    }
    // An empty level takes the mean of its left neighbour (already filled)
    // and its right neighbour as it stands: 0 while that one is empty too.
    ++gaps;
    // The right neighbour is read before the loop reaches it, so an empty one still counts as 0. A
    // run of empty levels therefore halves toward 0 from the left.
    const float right = source[k + 1] >= 0 ? inv[k + 1] : 0.0f;
    ASSERT_EQ(inv[k], (inv[k - 1] + right) * 0.5f) << k;
  }
  EXPECT_GT(gaps, 0) << "the steep part of the curve skips levels";
  EXPECT_EQ(source[kN - 2], 22) << "attack entries 1 to 22 land on entry 8190";
}

TEST(ADSRTables, InverseAttackLeadsBackToTheLevelWhereTheCurveIsGentle)
{
  const float* attack = ADSR::MakeDefaultAttackCache();
  const float* inv = ADSR::MakeDefaultInvAttackCache();
  // This covers only low levels, where the attack moves slowly per entry. There the round trip
  // through inv and attack lands within 0.001. In the steep part, skipped levels make the round
  // trip coarser.
  for (double level = 0.01; level < 0.3; level += 0.01)
  {
    const double counter = inv[static_cast<int>(level * 8191)];
    const double back = attack[static_cast<int>(counter * 8191)];
    ASSERT_NEAR(back, level, 0.001) << level;
  }
}

TEST(ADSRTables, BuiltOnceAndSharedByEveryEnvelope)
{
  // Constructing an envelope at least once makes sure the tables exist before they are compared.
  ADSR first;
  float* attack = ADSR::MakeDefaultAttackCache();
  float* decay = ADSR::MakeDefaultDecayCache();
  float* inv = ADSR::MakeDefaultInvAttackCache();
  EXPECT_EQ(first.mAttackCurve, attack);
  EXPECT_EQ(first.mDecayCurve, decay);
  EXPECT_EQ(first.mInvAttackCurve, inv);
  EXPECT_NE(attack, decay);
  EXPECT_NE(attack, inv);

  // A filled table is never filled again: a mark left in it survives both
  // further calls and further constructions, which allocate nothing.
  const float saved[3] = {attack[100], decay[100], inv[100]};
  // The tables are shared, so a mark written through one pointer is seen through all of them. If
  // it survives, no call refilled the tables.
  attack[100] = decay[100] = inv[100] = -7.0f;
  {
    // AllocationGuard counts allocations within its scope. A count of zero shows that neither the
    // Make calls nor a new ADSR build anything.
    AllocationGuard guard;
    ADSR second;
    EXPECT_EQ(ADSR::MakeDefaultAttackCache(), attack);
    EXPECT_EQ(ADSR::MakeDefaultDecayCache(), decay);
    EXPECT_EQ(ADSR::MakeDefaultInvAttackCache(), inv);
    EXPECT_EQ(second.mAttackCurve, attack);
    EXPECT_EQ(second.mDecayCurve, decay);
    EXPECT_EQ(second.mInvAttackCurve, inv);
    EXPECT_EQ(guard.Count(), 0);
  }
  EXPECT_EQ(attack[100], -7.0f);
  EXPECT_EQ(decay[100], -7.0f);
  EXPECT_EQ(inv[100], -7.0f);
  // The marks are restored because every later test in this process reads the same tables.
  attack[100] = saved[0];
  decay[100] = saved[1];
  inv[100] = saved[2];
}

namespace
{
// Runs in a freshly started process (no table built yet) and reports
// through its exit code which expectation failed.
[[noreturn]] void FirstUseInAFreshProcess()
{
  // Each failed expectation sets its own bit of the exit code, so a nonzero code names the checks
  // that failed.
  int failed = 0;
  AllocationGuard guard;
  // Building the inverse needs the attack table, so this one call performs two allocations.
  float* inv = ADSR::MakeDefaultInvAttackCache(); // also builds the attack table
  const long invBuild = guard.Count();
  float* attack = ADSR::MakeDefaultAttackCache();
  const long attackAgain = guard.Count() - invBuild;
  // At this point only the decay table is still missing, so the first constructor allocates once.
  ADSR first; // builds only the decay table now
  const long firstEnvelope = guard.Count() - invBuild - attackAgain;
  ADSR second;
  const long secondEnvelope = guard.Count() - invBuild - attackAgain - firstEnvelope;
  if (!inv || !attack)
    failed |= 1;
  if (invBuild != 2)
    failed |= 2; // one table for the inverse, one for the attack
  if (attackAgain != 0)
    failed |= 4;
  if (firstEnvelope != 1)
    failed |= 8;
  if (secondEnvelope != 0)
    failed |= 16;
  if (first.mAttackCurve != attack || second.mInvAttackCurve != inv ||
      first.mDecayCurve != second.mDecayCurve)
    failed |= 32;
  // std::_Exit ends the child at once with the collected bits, without running destructors or exit
  // handlers.
  std::_Exit(failed);
}
} // namespace

TEST(ADSRTablesDeathTest, FirstUseBuildsEachTableOnceThenNeverAgain)
{
  // The threadsafe style re-executes the test binary for the child instead of forking. The child
  // therefore starts without the tables that earlier tests built.
  GTEST_FLAG_SET(death_test_style, "threadsafe"); // re-executes: no table built yet
  EXPECT_EXIT(FirstUseInAFreshProcess(), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------- construction

TEST(ADSR, ConstructedFields)
{
  ADSR e;
  // A new envelope assumes 44100 Hz and gets 4 ms fade and release steps. Its other steps stay 0
  // until SetADSR.
  EXPECT_EQ(e.mSampleRate, 44100.0);
  EXPECT_EQ(e.mFadeStep, k4MsStepAt44100);
  EXPECT_EQ(e.mReleaseStep, k4MsStepAt44100);
  EXPECT_EQ(e.mDelayStep, 0.0);
  EXPECT_EQ(e.mAttackStep, 0.0);
  EXPECT_EQ(e.mDecayStep, 0.0);
  EXPECT_EQ(e.mRampStep, 0.0);
  EXPECT_EQ(e.mSustain, 0.0);
  EXPECT_EQ(e.mValue, 0.0);
  EXPECT_EQ(e.mVelocity, 0.0);
  EXPECT_FALSE(e.mActive);
  EXPECT_FALSE(e.mSustaining);
  EXPECT_EQ(e.mAttackCurve, ADSR::MakeDefaultAttackCache());
  EXPECT_EQ(e.mDecayCurve, ADSR::MakeDefaultDecayCache());
  EXPECT_EQ(e.mInvAttackCurve, ADSR::MakeDefaultInvAttackCache());
}

TEST(ADSR, ConstructedOrResetEnvelopeIsSilentAndInactive)
{
  ADSR e;
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(e.Calc(), 0.0);
  EXPECT_FALSE(e.mActive);

  // Reset stops even an active, sustaining envelope: its next Calc is silent.
  ADSR r = SustainingAt(44100.0, 10.0, 10.0);
  ASSERT_TRUE(r.mActive);
  r.Reset(48000.0);
  EXPECT_EQ(r.Calc(), 0.0);
  EXPECT_FALSE(r.mActive);
}

TEST(ADSR, ResetKeepsTimesAndTablesAndEqualsAFreshEnvelope)
{
  ADSR used;
  used.SetADSR(2.0, 10.0, 20.0, 0.6, 30.0);
  used.Start(0.8);
  for (int i = 0; i < 300; ++i)
    used.Calc();
  used.End();
  used.Calc();
  // Reset keeps the times and recomputes every step for 96000 Hz, so this envelope matches one set
  // up fresh at that rate.
  used.Reset(96000.0);

  ADSR fresh;
  fresh.Reset(96000.0);
  fresh.SetADSR(2.0, 10.0, 20.0, 0.6, 30.0);
  ExpectSameState(used, fresh);
  // The fade step is 1 / (0.004 x 96000) = 1 / 384.
  EXPECT_EQ(used.mFadeStep, 1.0 / (0.004 * 96000.0));
}

TEST(ADSR, CalcWhileInactiveChangesNothing)
{
  ADSR e = SustainingAt(44100.0, 10.0, 10.0);
  // Clearing only mActive leaves every other field mid-sustain, which shows that Calc does not
  // touch them.
  e.mActive = false; // inactive with stale fields: Calc must not touch them
  const ADSR before = e;
  EXPECT_EQ(e.Calc(), 0.0);
  ExpectSameState(e, before);
}

// ------------------------------------------------------------ stage steps

TEST(ADSR, StageStepsFollowTheTimesWithA4MsMinimum)
{
  ADSR e;
  e.Reset(48000.0);
  // At 48000 Hz, 1 ms is 48 samples. The 2 ms decay is raised to 4 ms. The ramp step stays 0
  // because attack and decay exist.
  e.SetADSR(5.0, 10.0, 2.0, 0.5, 100.0);
  EXPECT_EQ(e.mDelayStep, 1.0 / (5.0 * 48.0));
  EXPECT_EQ(e.mAttackStep, 1.0 / (10.0 * 48.0));
  EXPECT_EQ(e.mDecayStep, 1.0 / (4.0 * 48.0));
  EXPECT_EQ(e.mRampStep, 0.0);
  EXPECT_EQ(e.mReleaseStep, 1.0 / (100.0 * 48.0));

  // With no delay, attack or decay those steps are 0, and the ramp to sustain takes 4 ms instead.
  // The release of 0 ms is raised to 4 ms.
  e.SetADSR(0.0, 0.0, 0.0, 0.5, 0.0);
  EXPECT_EQ(e.mDelayStep, 0.0);
  EXPECT_EQ(e.mAttackStep, 0.0);
  EXPECT_EQ(e.mDecayStep, 0.0);
  EXPECT_EQ(e.mRampStep, 1.0 / (4.0 * 48.0));
  EXPECT_EQ(e.mReleaseStep, 1.0 / (4.0 * 48.0));

  e.SetSustain(0.0); // no ramp to a level of 0
  EXPECT_EQ(e.mRampStep, 0.0);
  e.SetSustain(0.25);
  EXPECT_EQ(e.mRampStep, 1.0 / (4.0 * 48.0));
}

// ------------------------------------------------------- the stage machine

TEST(ADSR, FullCycleAt44100)
{
  ADSR e;
  e.Reset(44100.0);
  e.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  e.Start(1.0);
  EXPECT_EQ(e.mValue, 0.0) << "Start leaves the output for the next Calc";

  std::vector<double> attack;
  double v = e.Calc();
  while (v < 1.0)
  {
    attack.push_back(v);
    ASSERT_LT(attack.size(), 1000u);
    v = e.Calc();
  }
  // 10 ms x 44.1 = 441 samples. The loop stops at the first 1.0, which is the first decay sample.
  ASSERT_EQ(attack.size(), 441u);
  EXPECT_NEAR(attack.front(), 2.1234e-5, 5e-9);
  EXPECT_NEAR(attack.back(), 0.99992, 1e-5);
  for (size_t i = 1; i < attack.size(); ++i)
    ASSERT_GT(attack[i], attack[i - 1]) << i;

  int decaySamples = 1; // v already holds the first one
  EXPECT_FALSE(e.mSustaining);
  while (!e.mSustaining)
  {
    ASSERT_EQ(v, 1.0);
    ASSERT_LT(decaySamples, 1000);
    v = e.Calc();
    ++decaySamples;
  }
  // 177 samples of the decay, then one sample of 1.0 that starts the sustain.
  EXPECT_EQ(decaySamples, 178);
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(e.Calc(), 1.0);
  EXPECT_EQ(e.Calc(), 1.0);
  EXPECT_TRUE(e.mSustaining);

  ASSERT_TRUE(e.EndIfOn());
  EXPECT_FALSE(e.mSustaining);
  std::vector<double> release;
  while (e.mActive)
  {
    release.push_back(e.Calc());
    ASSERT_LT(release.size(), 1000u);
  }
  ASSERT_EQ(release.size(), 441u);
  // 0.99999976 is decay[kN - 1], so the release starts one table entry below full.
  EXPECT_NEAR(release.front(), 0.99999976, 5e-9);
  EXPECT_EQ(release.back(), 0.0);
  for (size_t i = 1; i + 1 < release.size(); ++i)
    ASSERT_LT(release[i], release[i - 1]) << i;
  EXPECT_FALSE(e.mActive);
  EXPECT_EQ(e.mValue, 0.0);
  EXPECT_EQ(e.Calc(), 0.0);
}

struct AttackLength
{
  double rate;
  double attackMs;
  size_t samples;
};

// What the case tried, in failure messages and test names.
void PrintTo(const AttackLength& c, std::ostream* os)
{
  *os << c.rate << " Hz, attack " << c.attackMs << " ms";
}

class ADSRAttackLength : public ::testing::TestWithParam<AttackLength>
{
};

TEST_P(ADSRAttackLength, AttackTakesItsSamples)
{
  const AttackLength c = GetParam();
  ADSR e;
  e.Reset(c.rate);
  e.SetADSR(0.0, c.attackMs, 0.0, 1.0, 10.0);
  e.Start(1.0);
  size_t n = 0;
  // Calc runs while the attack counter is above 0; n counts the attack's samples.
  while (e.mAttackCounter > 0.0)
  {
    e.Calc();
    ASSERT_LT(++n, 100000u);
  }
  EXPECT_EQ(n, c.samples);
}

// 48000 Hz: the counter, decreased 480 times by 1/480, stays just above 0.
INSTANTIATE_TEST_SUITE_P(Oracle, ADSRAttackLength,
                         ::testing::Values(AttackLength{44100.0, 10.0, 441}, AttackLength{48000.0, 10.0, 481},
                                           AttackLength{44100.0, 1.0, 177}, AttackLength{44100.0, 4.0, 177}));

class ADSRShortTimes : public ::testing::TestWithParam<double>
{
};

TEST_P(ADSRShortTimes, ActAsFourMs)
{
  const double ms = GetParam();
  ADSR e;
  e.SetADSR(0.0, ms, 0.0, 1.0, ms);
  e.Start(1.0);
  // 177 attack samples plus 177 decay samples (both raised to 4 ms), so the 355th sample starts
  // the sustain.
  for (int i = 0; i < 354; ++i)
  {
    e.Calc();
    ASSERT_FALSE(e.mSustaining) << "sample " << i + 1;
  }
  e.Calc();
  EXPECT_TRUE(e.mSustaining) << "sustain reached on sample 355";
}

INSTANTIATE_TEST_SUITE_P(Oracle, ADSRShortTimes, ::testing::Values(1.0, 4.0, 0.001));

TEST(ADSR, RampStraightToSustainWhenAttackAndDecayAreZero)
{
  ADSR e;
  // Only the ramp runs, in 177 samples (4 ms at the default 44100 Hz). Its last sample stays just
  // under 0.5.
  e.SetADSR(0.0, 0.0, 0.0, 0.5, 50.0);
  e.Start(1.0);
  std::vector<double> ramp = RunUntilSettled(e);
  // 177 ramp samples, then the sample that starts the sustain.
  ASSERT_EQ(ramp.size(), 178u);
  EXPECT_EQ(ramp.back(), 0.5);
  ramp.pop_back();
  for (size_t i = 1; i < ramp.size(); ++i)
    ASSERT_GT(ramp[i], ramp[i - 1]);
  EXPECT_LT(ramp.back(), 0.5);
  EXPECT_GT(ramp.back(), 0.49);
  EXPECT_EQ(e.Calc(), 0.5);
  EXPECT_TRUE(e.mSustaining);
}

TEST(ADSR, NoStageAndNoSustainEndsAtOnce)
{
  ADSR e;
  // With no stage and a sustain of 0, there is nothing to play: the first Calc returns 0 and ends
  // the envelope.
  e.SetADSR(0.0, 0.0, 0.0, 0.0, 20.0);
  e.Start(1.0);
  EXPECT_TRUE(e.mActive);
  EXPECT_EQ(e.Calc(), 0.0);
  EXPECT_FALSE(e.mActive);
}

TEST(ADSR, DelayHoldsSilenceBeforeTheAttack)
{
  ADSR e;
  e.SetADSR(10.0, 10.0, 0.0, 1.0, 10.0);
  e.Start(1.0);
  // 10 ms of delay is 441 silent samples at the default rate. The next sample is the attack's
  // first.
  for (int i = 0; i < 441; ++i)
    ASSERT_EQ(e.Calc(), 0.0) << i;
  EXPECT_NEAR(e.Calc(), 2.1234e-5, 5e-9);
}

TEST(ADSR, DecayFallsToSustainTimesVelocity)
{
  ADSR e;
  e.SetADSR(0.0, 5.0, 10.0, 0.25, 10.0);
  e.Start(0.8);
  std::vector<double> out = RunUntilSettled(e);
  ASSERT_TRUE(e.mSustaining);
  // The peak reaches the velocity, and the sustain sits at sustain x velocity exactly.
  EXPECT_EQ(out.back(), 0.25 * 0.8);
  EXPECT_EQ(e.mValue, 0.25 * 0.8);
  double peak = 0.0;
  for (double v : out)
    peak = v > peak ? v : peak;
  EXPECT_NEAR(peak, 0.8, 1e-4);
}

// ------------------------------------------------------ start / end calls

TEST(ADSR, StartIfOffOnARunningEnvelopeChangesNothing)
{
  ADSR e;
  e.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  e.Start(1.0);
  for (int i = 0; i < 100; ++i)
    e.Calc();
  const ADSR before = e;
  // StartIfOff refuses both an attacking and a sustaining envelope, and leaves every field as it
  // was.
  EXPECT_FALSE(e.StartIfOff());
  ExpectSameState(e, before);

  ADSR s = SustainingAt(44100.0, 10.0, 10.0);
  const ADSR sBefore = s;
  EXPECT_FALSE(s.StartIfOff());
  ExpectSameState(s, sBefore);
}

TEST(ADSR, StartIfOffDuringReleaseResumesFromTheReachedLevel)
{
  ADSR e = SustainingAt(44100.0, 10.0, 100.0);
  ASSERT_TRUE(e.EndIfOn());
  // The 100 ms release falls slowly, so this loop stops close to 0.33.
  while (e.mValue == 0.0 || e.mValue > 0.33)
    e.Calc();
  const double reached = e.mValue;
  ASSERT_NEAR(reached, 0.33, 0.01);
  EXPECT_TRUE(e.StartIfOff());
  // End cleared the velocity to 0, and StartIfOff sets it to 1.0 again.
  EXPECT_EQ(e.mVelocity, 1.0);
  const double next = e.Calc();
  // The attack resumes from the counter that the inverse table gives for the reached level, not
  // from its start.
  EXPECT_NEAR(next, reached, 0.005) << "continues near the level, not from 0";
  EXPECT_GT(e.Calc(), next) << "and rises from there";
}

TEST(ADSR, StartIfOffOnAnInactiveEnvelopeStartsIt)
{
  ADSR e;
  e.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  EXPECT_TRUE(e.StartIfOff());
  EXPECT_TRUE(e.mActive);
  EXPECT_NEAR(e.Calc(), 2.1234e-5, 5e-9);
}

TEST(ADSR, EndIfOnRefusesInactiveAndReleasingEnvelopes)
{
  ADSR idle;
  const ADSR idleBefore = idle;
  EXPECT_FALSE(idle.EndIfOn());
  ExpectSameState(idle, idleBefore);

  ADSR e = SustainingAt(44100.0, 10.0, 10.0);
  ASSERT_TRUE(e.EndIfOn());
  e.Calc();
  const ADSR releasing = e;
  EXPECT_FALSE(e.EndIfOn());
  ExpectSameState(e, releasing);
}

TEST(ADSR, EndIfOnBeforeAnyCalcLeavesTheEnvelopeInactive)
{
  ADSR e;
  e.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  e.Start(1.0);
  // Before any Calc the level is still 0, so there is nothing to release: the envelope goes
  // inactive at once.
  EXPECT_TRUE(e.EndIfOn());
  EXPECT_FALSE(e.mActive);
  EXPECT_EQ(e.mReleaseCounter, 0.0);
  EXPECT_EQ(e.Calc(), 0.0);
}

TEST(ADSR, EndDuringAttackReleasesFromTheCurrentLevel)
{
  ADSR e;
  e.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  e.Start(1.0);
  for (int i = 0; i < 300; ++i)
    e.Calc();
  const double level = e.mValue;
  e.End();
  // The release scales from the level reached in the attack. Its first sample is that level times
  // decay[kN - 1], within 1e-6 of it.
  EXPECT_EQ(e.mReleaseLevel, level);
  EXPECT_EQ(e.mVelocity, 0.0);
  EXPECT_EQ(e.mReleaseCounter, 1.0);
  EXPECT_NEAR(e.Calc(), level, 1e-6);
}

TEST(ADSR, ReleaseThatLandsExactlyOnZeroHasRunOut)
{
  // At 32000 Hz a 4 ms release steps by exactly 1/128, so its counter
  // reaches exactly 0 on the 128th sample: that sample ends the envelope.
  ADSR e = SustainingAt(32000.0, 4.0, 4.0);
  ASSERT_EQ(e.mReleaseStep, 1.0 / 128.0);
  ASSERT_TRUE(e.EndIfOn());
  // Samples 1 to 127 are still positive. The 128th, where the counter reaches exactly 0, returns 0
  // and deactivates the envelope.
  for (int i = 1; i < 128; ++i)
  {
    ASSERT_GT(e.Calc(), 0.0) << i;
    ASSERT_TRUE(e.mActive) << i;
  }
  EXPECT_EQ(e.Calc(), 0.0);
  EXPECT_FALSE(e.mActive);
  EXPECT_FALSE(e.mSustaining);
  EXPECT_EQ(e.mValue, 0.0);
}

TEST(ADSR, RetriggerFadesOutThenAttacksFromTheBeginning)
{
  ADSR e = SustainingAt(44100.0, 10.0, 10.0);
  e.Retrigger();
  EXPECT_EQ(e.mVelocity, 1.0);
  std::vector<double> fade;
  // The fade lasts 4 ms, 177 samples at 44100 Hz. It starts from decay[kN - 1] and falls toward 0.
  for (int i = 0; i < 177; ++i)
    fade.push_back(e.Calc());
  EXPECT_NEAR(fade.front(), 0.99999976, 5e-9);
  EXPECT_NEAR(fade.back(), 0.00038, 1e-5);
  for (size_t i = 1; i < fade.size(); ++i)
    ASSERT_LT(fade[i], fade[i - 1]);
  // After the fade the attack starts from its beginning.
  EXPECT_NEAR(e.Calc(), 2.1234e-5, 5e-9);
}

TEST(ADSR, RetriggerFromSilenceSkipsTheFade)
{
  ADSR e;
  e.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  e.Retrigger();
  EXPECT_EQ(e.mFadeCounter, 0.0);
  EXPECT_TRUE(e.mActive);
  // An envelope that was never started has velocity 0, so its attack is scaled to 0.
  EXPECT_NEAR(e.Calc(), 0.0, 1e-12) << "velocity is still 0";
}

TEST(ADSR, RestartStoresTheVelocity)
{
  ADSR e = SustainingAt(44100.0, 10.0, 10.0);
  e.Restart(0.5);
  EXPECT_EQ(e.mVelocity, 0.5);
  EXPECT_EQ(e.mFadeCounter, 1.0);
  EXPECT_EQ(e.mFadeLevel, 1.0);
  EXPECT_EQ(e.mAttackCounter, 1.0);
  for (int i = 0; i < 177; ++i)
    e.Calc();
  // After the 177-sample fade, the attack's first sample is scaled by the new velocity: 0.5 x
  // 2.1234e-5.
  EXPECT_NEAR(e.Calc(), 0.5 * 2.1234e-5, 5e-9);
  RunUntilSettled(e);
  EXPECT_EQ(e.mValue, 0.5);
}

TEST(ADSR, SetADSRWhileSustainingSetsTheLevelUnscaled)
{
  ADSR e = SustainingAt(44100.0, 10.0, 10.0, 0.5);
  ASSERT_EQ(e.mValue, 0.5);
  // While sustaining, SetADSR writes the new sustain level itself into mValue, dropping the
  // earlier velocity scaling.
  e.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  EXPECT_EQ(e.mValue, 1.0) << "the sustain level itself, not 0.5 x 1.0";
  EXPECT_EQ(e.Calc(), 1.0);
  e.SetSustain(0.75);
  EXPECT_EQ(e.mValue, 0.75);
  EXPECT_EQ(e.Calc(), 0.75);
}

TEST(ADSR, SetADSRDuringAStageKeepsItsCounter)
{
  ADSR e;
  e.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  e.Start(1.0);
  for (int i = 0; i < 50; ++i)
    e.Calc();
  const double counter = e.mAttackCounter;
  e.SetADSR(0.0, 20.0, 0.0, 1.0, 10.0);
  // Only the step changes: 1 / (20 x 44.1) = 1 / 882. The attack continues from where it was.
  EXPECT_EQ(e.mAttackCounter, counter);
  EXPECT_EQ(e.mAttackStep, 1.0 / (20.0 * 44.1));
  EXPECT_FALSE(e.mSustaining);
}

TEST(ADSR, KillSilencesAtOnce)
{
  ADSR e = SustainingAt(44100.0, 10.0, 10.0);
  e.Kill();
  EXPECT_EQ(e.Calc(), 0.0);
  EXPECT_FALSE(e.mActive);
  EXPECT_FALSE(e.mSustaining);
  EXPECT_EQ(e.mValue, 0.0);
  EXPECT_EQ(e.mVelocity, 0.0);
  EXPECT_EQ(e.mReleaseCounter, 0.0);
  EXPECT_EQ(e.mReleaseLevel, 0.0);
}

TEST(ADSR, StartAboveFullLevelReadsTheLastInverseEntry)
{
  // Not produced by this system; it must not read past the table.
  ADSR e;
  e.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  // A level above 1 would give an inverse index past 8191. The index is held at the last entry,
  // whose counter 0 skips the attack.
  e.mValue = 1.5;
  e.Start(1.0);
  EXPECT_EQ(e.mAttackCounter, 0.0) << "the inverse of the top level is counter 0";
  EXPECT_EQ(e.Calc(), 1.0) << "straight to the decay";
}

TEST(ADSR, EnvelopeWithoutCurvesRefusesToStart)
{
  ADSR e;
  e.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  // Without an attack curve, Start, Retrigger and StartIfOff all leave the envelope inactive.
  e.mAttackCurve = nullptr;
  e.Start(1.0);
  EXPECT_FALSE(e.mActive);
  EXPECT_EQ(e.Calc(), 0.0);
  e.Retrigger();
  EXPECT_FALSE(e.mActive);
  EXPECT_FALSE(e.StartIfOff() && e.mActive);
  EXPECT_EQ(e.Calc(), 0.0);
}

// -------------------------------------------------------------- SetShape

TEST(ADSR, SetShapeReplacesOnlyTheGivenTablesAndResetsTo44100)
{
  // A flat table of 0.5 makes the effect visible: at velocity 0.5 the first attack sample is 0.25.
  static float ownAttack[kN];
  for (int i = 0; i < kN; ++i)
    ownAttack[i] = 0.5f;
  ADSR e;
  e.Reset(96000.0);
  e.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  e.Start(1.0);
  e.Calc();
  // A null argument keeps that default table. SetShape also returns the envelope to 44100 Hz,
  // stops it, and recomputes its steps from the kept times.
  e.SetShape(ownAttack, nullptr, nullptr);
  EXPECT_EQ(e.mAttackCurve, ownAttack);
  EXPECT_EQ(e.mDecayCurve, ADSR::MakeDefaultDecayCache());
  EXPECT_EQ(e.mInvAttackCurve, ADSR::MakeDefaultInvAttackCache());
  EXPECT_EQ(e.mSampleRate, 44100.0);
  EXPECT_EQ(e.mAttackStep, 1.0 / (10.0 * 44.1));
  EXPECT_FALSE(e.mActive);
  EXPECT_EQ(e.mValue, 0.0);
  e.Start(0.5);
  EXPECT_EQ(e.Calc(), 0.25) << "the attack now reads the given table";
}

// --------------------------------------------------------------- AgeCmp

TEST(ADSR, AgeCmpPutsTheOldestReleaseFirst)
{
  ADSR early, late, held, idle;
  // The release counter falls from 1, so 0.2 has been releasing longer than 0.7 and sorts first.
  early.mReleaseCounter = 0.2;
  late.mReleaseCounter = 0.7;
  held.mSustaining = true;
  held.mActive = true;
  struct Case
  {
    ADSR* a;
    ADSR* b;
    int expected;
  };
  // Releasing envelopes sort before sustaining or idle ones. A sustaining and an idle envelope
  // compare equal.
  const Case cases[] = {{&early, &late, -1}, {&late, &early, 1}, {&early, &early, 0}, {&early, &held, -1},
                        {&held, &late, 1},   {&late, &idle, -1}, {&held, &idle, 0},   {&idle, &held, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ADSR::AgeCmp(c.a, c.b), c.expected) << c.a->mReleaseCounter << " vs " << c.b->mReleaseCounter;

  ADSR* order[] = {&held, &late, &idle, &early};
  std::qsort(order, 4, sizeof(ADSR*),
             [](const void* x, const void* y)
             { return ADSR::AgeCmp(*static_cast<ADSR* const*>(x), *static_cast<ADSR* const*>(y)); });
  // qsort is not stable and held and idle compare equal, so only the two releasing positions are
  // fixed.
  EXPECT_EQ(order[0], &early);
  EXPECT_EQ(order[1], &late);
}

// ---------------------------------------------------------------- copies

TEST(ADSR, ByteCopyContinuesIdentically)
{
  ADSR a;
  a.SetADSR(1.0, 12.0, 7.0, 0.7, 20.0);
  a.Start(0.9);
  for (int i = 0; i < 500; ++i)
    a.Calc();
  ADSR b;
  // The copy carries every counter and the pointers to the shared tables. Both envelopes stay
  // identical sample by sample, also after End.
  std::memcpy(static_cast<void*>(&b), static_cast<const void*>(&a), sizeof(ADSR));
  for (int i = 0; i < 2000; ++i)
  {
    if (i == 1000)
    {
      a.End();
      b.End();
    }
    ASSERT_EQ(a.Calc(), b.Calc()) << i;
  }
}

class ADSRRates : public ::testing::TestWithParam<double>
{
};

TEST_P(ADSRRates, StageLengthsScaleWithTheRate)
{
  const double rate = GetParam();
  ADSR e;
  e.Reset(rate);
  e.SetADSR(0.0, 20.0, 0.0, 1.0, 50.0);
  e.Start(1.0);
  const std::vector<double> rise = RunUntilSettled(e);
  // For example, at 48000 Hz: (20 + 4) x 48 + 1 = 1153 samples. The tolerance of 2 allows for the
  // rounding of step counts, as in the 481-sample case.
  const double expectedRise = (20.0 + 4.0) * rate / 1000.0 + 1.0; // attack, minimum decay, first sustain
  EXPECT_NEAR(static_cast<double>(rise.size()), expectedRise, 2.0);
  e.End();
  // End clears mSustaining, so RunUntilSettled now runs until the release deactivates the
  // envelope.
  const std::vector<double> fall = RunUntilSettled(e);
  EXPECT_NEAR(static_cast<double>(fall.size()), 50.0 * rate / 1000.0, 2.0);
  EXPECT_FALSE(e.mActive);
}

INSTANTIATE_TEST_SUITE_P(Rates, ADSRRates, ::testing::Values(44100.0, 48000.0, 96000.0));
