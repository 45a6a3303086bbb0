#include "ADSR.h"
#include "BrickwallLimit.h"
#include "EnvFollower.h"
#include "NoteScale.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The audio thread drives these blocks once per sample; after construction
// nothing they do there may allocate.

TEST(DspBlocksRealtime, GuardSeesAnAllocationHere)
{
  // Without this the zero counts below could come from a guard that counts nothing.
  AllocationGuard guard;
  auto p = std::make_unique<double[]>(64);
  p[0] = 1.0;
  EXPECT_GE(guard.Count(), 1);
}

TEST(DspBlocksRealtime, EnvelopeCalcAndControlAllocateNothing)
{
  ADSR env; // the tables are built here, before the guard
  env.Reset(48000.0);
  env.SetADSR(0.0, 10.0, 0.0, 1.0, 30.0);

  AllocationGuard guard;
  double sum = 0.0;
  env.Start(1.0);
  for (int i = 0; i < 2000; ++i)
    sum += env.Calc();
  env.EndIfOn();
  for (int i = 0; i < 700; ++i)
    sum += env.Calc();
  env.StartIfOff();
  env.SetADSR(0.0, 20.0, 0.0, 1.0, 10.0);
  env.SetSustain(0.5);
  for (int i = 0; i < 2000; ++i)
    sum += env.Calc();
  env.Retrigger();
  env.Restart(0.7);
  for (int i = 0; i < 2000; ++i)
    sum += env.Calc();
  env.End();
  while (env.mActive)
    sum += env.Calc();
  env.Kill();
  env.Reset(44100.0);
  EXPECT_EQ(guard.Count(), 0);
  EXPECT_GT(sum, 0.0);
}

TEST(DspBlocksRealtime, FollowerProcessAllocatesNothing)
{
  EnvFollower f;
  AllocationGuard guard;
  f.Reset(96000.0);
  f.SetAttackSpeed(12.0);
  f.SetReleaseSpeed(6.0);
  double last = 0.0;
  for (int i = 0; i < 4096; ++i)
    last = f.Process(i % 100 < 50 ? 440.0 : -220.0);
  EXPECT_EQ(guard.Count(), 0);
  EXPECT_GT(last, 0.0);
}

TEST(DspBlocksRealtime, LimiterAndNoteScaleAllocateNothing)
{
  std::vector<double> block(4096);
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = (static_cast<double>(i % 512) - 256.0) / 64.0; // -4 .. 4
  AllocationGuard guard;
  double sum = 0.0;
  for (size_t i = 0; i < block.size(); ++i)
    sum += BrickwallLimit(block[i]);
  sum += ApplyBrickwall(block.data(), static_cast<int>(block.size()));
  sum += FreqNote(440.0) + NoteFreq(12.0);
  sum += NoteStr(261.6)[0];
  EXPECT_EQ(guard.Count(), 0);
  EXPECT_NE(sum, 0.0);
}
