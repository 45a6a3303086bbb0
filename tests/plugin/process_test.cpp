// Block processing through ProcessBlock: routing, the dry/wet mix, the split
// of a block at the analysis point, the editor feed records and their
// delivery, the real-time rules and the handling of bad input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <xmmintrin.h>

#include "BrickwallLimit.h"
#include "MoxbarTestRig.h"
#include "NoteScale.h"
#include "support/AllocationGuard.h"

using moxbar_test::StereoBuffers;
using moxbar_test::TestMoxbar;

namespace
{
constexpr double kRate = 48000.0;

std::vector<double> Noise(int n, unsigned seed, double amp = 0.5)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-amp, amp);
  std::vector<double> v(static_cast<size_t>(n));
  for (double& x : v)
    x = dist(gen);
  return v;
}

// Record fields read from the delivered bytes at their offsets.
template <typename T>
T Field(const std::vector<unsigned char>& bytes, size_t offset)
{
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

class ProcessTest : public ::testing::Test
{
protected:
  void SetUp() override { plug.Activate(kRate, 512); }

  // Feeds a stereo sine of hz in 512-frame blocks until the first analysis
  // (4097 samples after a reset) has run, plus extra blocks.
  void SineUntilAnalysed(double hz, int extraBlocks = 0, double amp = 0.5)
  {
    moxbar_test::RunSine(plug, hz, kRate, amp, 512 * (9 + extraBlocks), 512, pos);
  }

  // One idle call's deliveries, one per record: every activity record goes
  // to the red lamp's tag and right after, unchanged, to the green lamp's;
  // checked here, and the green copies left out of the result.
  std::vector<moxbar_test::Delivery> Idle()
  {
    plug.mDeliveries.clear();
    plug.OnIdle();
    std::vector<moxbar_test::Delivery> records;
    const auto& all = plug.mDeliveries;
    for (size_t i = 0; i < all.size(); ++i)
    {
      EXPECT_NE(all[i].ctrlTag, kCtrlTagLEDGreen) << "green lamp without the red one at " << i;
      records.push_back(all[i]);
      if (all[i].ctrlTag != kCtrlTagLED)
        continue;
      EXPECT_LT(i + 1, all.size());
      if (i + 1 == all.size())
        break;
      EXPECT_EQ(all[i + 1].ctrlTag, kCtrlTagLEDGreen) << i;
      EXPECT_EQ(all[i + 1].msgTag, all[i].msgTag) << i;
      EXPECT_EQ(all[i + 1].bytes, all[i].bytes) << i;
      ++i;
    }
    return records;
  }

  TestMoxbar plug;
  long pos = 0;
};

TEST_F(ProcessTest, EmptyBankPassesTheDryShare)
{
  StereoBuffers b(512);
  b.inL = Noise(512, 1);
  b.inR = Noise(512, 2);
  plug.ProcessBlock(b.In(), b.Out(), 512);
  ASSERT_EQ(plug.mNumRes, 0);
  for (int i = 0; i < 512; ++i)
  {
    ASSERT_EQ(b.outL[i], b.inL[i] * 0.25) << i;
    ASSERT_EQ(b.outR[i], b.inR[i] * 0.25) << i;
  }
  const auto d = Idle();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(Field<float>(d[0].bytes, 12), 0.0f);
}

TEST_F(ProcessTest, FullWetWithEmptyBankIsSilent)
{
  plug.SetParam(kFxLevel, 1.0);
  StereoBuffers b(256);
  b.inL = Noise(256, 3);
  b.inR = Noise(256, 4);
  plug.ProcessBlock(b.In(), b.Out(), 256);
  for (int i = 0; i < 256; ++i)
  {
    ASSERT_EQ(b.outL[i], 0.0);
    ASSERT_EQ(b.outR[i], 0.0);
  }
}

TEST_F(ProcessTest, SilenceInGivesSilenceOutAndNoResonator)
{
  StereoBuffers b(512);
  for (int block = 0; block < 20; ++block)
  {
    std::fill(b.outL.begin(), b.outL.end(), 1.0);
    std::fill(b.outR.begin(), b.outR.end(), 1.0);
    plug.ProcessBlock(b.In(), b.Out(), 512);
    for (int i = 0; i < 512; ++i)
    {
      ASSERT_EQ(b.outL[i], 0.0);
      ASSERT_EQ(b.outR[i], 0.0);
    }
  }
  EXPECT_EQ(plug.mNumRes, 0);
}

TEST_F(ProcessTest, ToneStartsAResonatorOnItsPitchAndLightsTheLED)
{
  SineUntilAnalysed(440.0);
  ASSERT_GE(plug.mNumRes, 1);
  EXPECT_NEAR(plug.mRes[0].freqHz, 440.0, 0.5); // power-weighted bin centres around the tone
  EXPECT_NEAR(plug.mRes[0].note, 36.0, 0.5);
  EXPECT_EQ(plug.mRes[0].ratio, 1.0);
  EXPECT_TRUE(plug.mRes[0].env.mActive);

  const auto d = Idle();
  ASSERT_EQ(d.size(), 18u); // 9 LED records, then 9 note records
  for (int i = 0; i < 9; ++i)
  {
    EXPECT_EQ(d[i].ctrlTag, kCtrlTagLED);
    EXPECT_EQ(Field<float>(d[i].bytes, 12), i == 8 ? 1.0f : 0.0f) << i;
  }
  const auto& last = d[17].bytes;
  EXPECT_EQ(Field<int>(last, 4), plug.mNumRes);
  EXPECT_EQ(Field<double>(last, 16), plug.mRes[0].note);
  EXPECT_EQ(Field<double>(last, 24), plug.mRes[0].freqHz);
  EXPECT_EQ(Field<double>(last, 32), plug.mRes[0].env.mValue);
  EXPECT_GT(Field<double>(last, 32), 0.0);
}

// The detector is asked for as many pitches as "resonators" allows: one
// resonator setting follows only the stronger of two tones.
TEST(AnalysisTest, ResonatorsSettingBoundsThePitchesOfAFrame)
{
  auto resonatorsAfterTwoTones = [](int resonators) {
    TestMoxbar plug;
    plug.SetParam(kResonators, resonators);
    plug.Activate(kRate, 512);
    StereoBuffers b(512);
    long pos = 0;
    for (int block = 0; block < 40; ++block)
    {
      moxbar_test::FillSine(b.inL, 440.0, kRate, 0.5, pos);
      std::vector<double> upper(512);
      moxbar_test::FillSine(upper, 990.0, kRate, 0.3, pos);
      for (int i = 0; i < 512; ++i)
        b.inL[i] += upper[i];
      b.inR = b.inL;
      plug.ProcessBlock(b.In(), b.Out(), 512);
      pos += 512;
    }
    std::vector<double> found;
    for (int i = 0; i < plug.mNumRes; ++i)
      found.push_back(plug.mRes[i].freqHz);
    return found;
  };
  const std::vector<double> one = resonatorsAfterTwoTones(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0], 440.0, 3.0);
  EXPECT_GE(resonatorsAfterTwoTones(4).size(), 2u); // both tones are there to be found
}

// Neighbouring semitone bands are merged into one power-weighted pitch, so a
// tone between two semitones is followed at its own frequency.
TEST_F(ProcessTest, ToneBetweenSemitonesIsFollowedAtItsOwnPitch)
{
  const double hz = NoteFreq(36.45); // about 451.5 Hz, nearly half way to the next band
  SineUntilAnalysed(hz, 8);
  ASSERT_GE(plug.mNumRes, 1);
  EXPECT_NEAR(plug.mRes[0].freqHz, hz, 2.0);
}

// "threshold" decides which tones count as pitches.
TEST(AnalysisTest, ToneBelowTheThresholdStartsNoResonator)
{
  auto resonatorsFor = [](double thresholdDb, double amp) {
    TestMoxbar plug;
    plug.SetParam(kThreshold, thresholdDb);
    plug.Activate(kRate, 512);
    long pos = 0;
    moxbar_test::RunSine(plug, 440.0, kRate, amp, 512 * 20, 512, pos);
    return plug.mNumRes;
  };
  EXPECT_EQ(resonatorsFor(-20.0, 0.01), 0);
  EXPECT_GE(resonatorsFor(-60.0, 0.01), 1);
}

TEST_F(ProcessTest, NoteRecordListsTheBankInOrderAndZeroesTheRest)
{
  const double pitches[] = {300.0, 600.0, 200.0};
  plug.UpdateRes(pitches, 3);
  StereoBuffers b(64);
  plug.ProcessBlock(b.In(), b.Out(), 64);
  const auto d = Idle();
  ASSERT_EQ(d.size(), 2u);

  const auto& led = d[0];
  EXPECT_EQ(led.ctrlTag, 1);
  EXPECT_EQ(led.msgTag, kSenderMsgTag);
  ASSERT_EQ(led.bytes.size(), 16u);
  EXPECT_EQ(Field<int>(led.bytes, 0), 1);
  EXPECT_EQ(Field<int>(led.bytes, 4), 1);
  EXPECT_EQ(Field<int>(led.bytes, 8), 0);
  EXPECT_EQ(Field<float>(led.bytes, 12), 1.0f);

  const auto& notes = d[1];
  EXPECT_EQ(notes.ctrlTag, 2);
  EXPECT_EQ(notes.msgTag, kSenderMsgTag);
  ASSERT_EQ(notes.bytes.size(), 208u);
  EXPECT_EQ(Field<int>(notes.bytes, 0), 2);
  EXPECT_EQ(Field<int>(notes.bytes, 4), 3);
  EXPECT_EQ(Field<int>(notes.bytes, 8), 0);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(Field<double>(notes.bytes, 16 + 24 * i), FreqNote(pitches[i]));
    EXPECT_EQ(Field<double>(notes.bytes, 24 + 24 * i), pitches[i]);
    EXPECT_EQ(Field<double>(notes.bytes, 32 + 24 * i), plug.mRes[i].env.mValue);
  }
  for (size_t off = 16 + 3 * 24; off < 208; ++off)
    EXPECT_EQ(notes.bytes[off], 0) << off;
}

TEST_F(ProcessTest, QuietBlockPublishesZeroLEDAndEmptyNoteRecord)
{
  StereoBuffers b(64);
  plug.ProcessBlock(b.In(), b.Out(), 64);
  const auto d = Idle();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(Field<float>(d[0].bytes, 12), 0.0f);
  EXPECT_EQ(Field<int>(d[1].bytes, 4), 0);
  for (size_t off = 16; off < 208; ++off)
    ASSERT_EQ(d[1].bytes[off], 0);
}

TEST_F(ProcessTest, FxLevelZeroPassesTheInputUnchangedWhileResonatorsRun)
{
  plug.SetParam(kFxLevel, 0.0);
  SineUntilAnalysed(440.0);
  ASSERT_GE(plug.mNumRes, 1);
  StereoBuffers b(512);
  b.inL = Noise(512, 5);
  b.inR = Noise(512, 6);
  plug.ProcessBlock(b.In(), b.Out(), 512);
  EXPECT_EQ(b.outL, b.inL);
  EXPECT_EQ(b.outR, b.inR);
  const auto d = Idle();
  EXPECT_EQ(Field<float>(d[d.size() / 2 - 1].bytes, 12), 1.0f); // LED of the last block lit
}

TEST_F(ProcessTest, BlockSplitsAtTheAnalysisPoint)
{
  plug.SetParam(kFilterType, 0); // all-pass: audible from the first sample
  plug.SetParam(kFxLevel, 0.5);
  plug.SetBlockSize(5000);
  plug.OnReset();
  StereoBuffers b(5000);
  moxbar_test::FillSine(b.inL, 440.0, kRate, 0.5);
  b.inR = b.inL;
  plug.ProcessBlock(b.In(), b.Out(), 5000);
  ASSERT_GE(plug.mNumRes, 1); // created at sample 4096
  for (int i = 0; i < 4096; ++i)
    ASSERT_EQ(b.outL[i], b.inL[i] * 0.5) << i; // the bank was empty before the analysis
  EXPECT_NE(b.outL[4096], b.inL[4096] * 0.5);
  const auto d = Idle();
  EXPECT_EQ(Field<float>(d[0].bytes, 12), 1.0f);
}

// Splitting the host's blocks differently must not change the sound where
// every resonator updates its frequency every sample.
class BlockPartitionTest : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(BlockPartitionTest, OutputDoesNotDependOnBlockSize)
{
  const int filterType = std::get<0>(GetParam());
  const int block = std::get<1>(GetParam());
  const int total = 12288;
  std::vector<double> in(total);
  moxbar_test::FillSine(in, 440.0, kRate, 0.4);
  for (int i = 0; i < total; ++i)
    in[i] += 0.3 * std::sin(2.0 * 3.14159265358979 * 660.0 * i / kRate);

  auto render = [&](int blockSize) {
    TestMoxbar plug;
    plug.SetParam(kFilterType, filterType);
    plug.SetParam(kCPUKiller, 1); // low-pass: frequency every sample
    plug.Activate(kRate, 4096);
    std::vector<double> out(total);
    for (int start = 0; start < total; start += blockSize)
    {
      const int n = std::min(blockSize, total - start);
      double* ins[2] = {in.data() + start, in.data() + start};
      std::vector<double> r(static_cast<size_t>(n));
      double* outs[2] = {out.data() + start, r.data()};
      plug.ProcessBlock(ins, outs, n);
    }
    EXPECT_GE(plug.mNumRes, 1);
    return out;
  };
  EXPECT_EQ(render(block), render(4096));
}

INSTANTIATE_TEST_SUITE_P(Moxbar, BlockPartitionTest,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(1, 64, 500, 512)));

TEST_F(ProcessTest, FourEqualResonatorsSumToHalfTheirWetOutput)
{
  plug.SetParam(kFxLevel, 0.6);
  plug.SetParam(kLimit, 0);
  plug.ApplyPendingParameters();
  const double p = 300.0;
  plug.UpdateRes(&p, 1);
  for (int i = 1; i < 4; ++i)
    plug.mRes[i] = plug.mRes[0];
  plug.mNumRes = 4;
  Res reference = plug.mRes[0];

  const int n = 256;
  std::vector<double> in(n), outL(n, 0.0), outR(n, 0.0);
  moxbar_test::FillSine(in, 300.0, kRate, 0.5);
  ASSERT_TRUE(plug.ApplyResonators(in.data(), in.data(), outL.data(), outR.data(), n));
  for (int i = 0; i < n; ++i)
  {
    if ((i & 1) == 0)
    {
      const double f = reference.glide.Process(reference.freqHz) * reference.ratio;
      reference.lpL.SetFreq(f);
    }
    const double y = reference.lpL.ProcessCPUSave(in[i]) * reference.env.Calc();
    const double expected = in[i] * 0.4 + 4.0 * y * 0.6 / 2.0;
    ASSERT_NEAR(outL[i], expected, 1e-12 * (1.0 + std::fabs(expected))) << i;
  }
}

// One resonator through ApplyResonators in each filter mode, with and without
// the limiter, against the same steps run on a copy of its record: glide,
// frequency, envelope, left and right filter, limiter, then the mix with the
// wet share over the root of the target count. Two segments, the first of
// odd length, so the CPU-saving path restarts its parity.
struct ModeCase
{
  int filterType; // "filter type"
  int cpuKiller; // "CPU killer"
  int limit; // "limit"
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
  *os << (c.filterType ? "low-pass" : "all-pass") << ", CPU killer " << c.cpuKiller << ", limit " << c.limit;
}

class ResonatorModeTest : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(ResonatorModeTest, EachSampleFollowsTheModesSteps)
{
  const ModeCase& c = GetParam();
  TestMoxbar plug;
  plug.Activate(kRate, 4096);
  plug.SetParam(kFilterType, c.filterType);
  plug.SetParam(kCPUKiller, c.cpuKiller);
  plug.SetParam(kLimit, c.limit);
  plug.SetParam(kResonators, 2);
  plug.SetParam(kFxLevel, 0.6);
  plug.SetParam(kAttack, 0.0);
  plug.SetParam(kResonance, 1.0);
  plug.ApplyPendingParameters();
  const double p = 300.0;
  plug.UpdateRes(&p, 1);
  plug.mRes[0].freqHz = 320.0; // a glide under way
  Res ref = plug.mRes[0];
  const bool ladder = c.filterType == 1;
  const bool everyOther = ladder && c.cpuKiller == 0;

  const int n = 3001;
  std::vector<double> inL(n), inR(n), outL(n, 0.0), outR(n, 0.0);
  moxbar_test::FillSine(inL, 300.0, kRate, 0.9);
  moxbar_test::FillSine(inR, 310.0, kRate, 0.7);
  const int first = 1001;
  ASSERT_TRUE(plug.ApplyResonators(inL.data(), inR.data(), outL.data(), outR.data(), first));
  ASSERT_TRUE(plug.ApplyResonators(inL.data() + first, inR.data() + first, outL.data() + first,
                                   outR.data() + first, n - first));

  double peak = 0.0;
  for (int i = 0; i < n; ++i)
  {
    const int local = i < first ? i : i - first;
    if (!everyOther || (local & 1) == 0)
    {
      const double f = ref.glide.Process(ref.freqHz) * ref.ratio;
      ref.apL.SetFreq(f);
      ref.apR.SetFreq(f);
      ref.lpL.SetFreq(f);
      ref.lpR.SetFreq(f);
    }
    const double g = ref.env.Calc();
    double yL, yR;
    if (!ladder)
    {
      yL = ref.apL.Process(inL[i]) * g;
      yR = ref.apR.Process(inR[i]) * g;
    }
    else if (everyOther)
    {
      yL = ref.lpL.ProcessCPUSave(inL[i]) * g;
      yR = ref.lpR.ProcessCPUSave(inR[i]) * g;
    }
    else
    {
      yL = ref.lpL.Process(inL[i]) * g;
      yR = ref.lpR.Process(inR[i]) * g;
    }
    peak = std::max(peak, std::max(std::fabs(yL), std::fabs(yR)));
    if (c.limit)
    {
      yL = BrickwallLimit(yL);
      yR = BrickwallLimit(yR);
    }
    const double expectL = inL[i] * 0.4 + yL * 0.6 / std::sqrt(2.0);
    const double expectR = inR[i] * 0.4 + yR * 0.6 / std::sqrt(2.0);
    ASSERT_NEAR(outL[i], expectL, 1e-12 * (1.0 + std::fabs(expectL))) << i;
    ASSERT_NEAR(outR[i], expectR, 1e-12 * (1.0 + std::fabs(expectR))) << i;
  }
  EXPECT_GT(peak, 0.6); // loud enough that the limiter bends the curve
  EXPECT_EQ(plug.mRes[0].glide.mEnv, ref.glide.mEnv);
}

INSTANTIATE_TEST_SUITE_P(Moxbar, ResonatorModeTest,
                         ::testing::Values(ModeCase{0, 0, 0}, ModeCase{0, 0, 1}, ModeCase{1, 0, 0},
                                           ModeCase{1, 0, 1}, ModeCase{1, 1, 0}, ModeCase{1, 1, 1}));

TEST_F(ProcessTest, CPUSavingGlideStepsOnEvenSamplesOfEachSegment)
{
  ASSERT_TRUE(plug.mCPUSave);
  ASSERT_EQ(plug.mFilterType, 1);
  const double p = 300.0;
  plug.UpdateRes(&p, 1);
  plug.mRes[0].freqHz = 600.0; // glide towards a new target
  Res reference = plug.mRes[0];
  std::vector<double> in(6, 0.1), outL(6, 0.0), outR(6, 0.0);
  plug.ApplyResonators(in.data(), in.data(), outL.data(), outR.data(), 3);
  plug.ApplyResonators(in.data() + 3, in.data() + 3, outL.data() + 3, outR.data() + 3, 3);
  for (int step = 0; step < 4; ++step) // samples 0 and 2 of each segment
    reference.glide.Process(600.0);
  EXPECT_EQ(plug.mRes[0].glide.mEnv, reference.glide.mEnv);
  reference.glide.Process(600.0);
  EXPECT_NE(plug.mRes[0].glide.mEnv, reference.glide.mEnv);
}

TEST_F(ProcessTest, ResonatorEndingInsideTheBlockStillLightsTheLED)
{
  const double p = 300.0;
  plug.UpdateRes(&p, 1);
  for (int i = 0; i < 2000; ++i)
    plug.mRes[0].env.Calc();
  plug.mRes[0].env.End();
  plug.mRes[0].env.mReleaseCounter = 5.5 * plug.mRes[0].env.mReleaseStep; // ends after 6 samples
  StereoBuffers b(64);
  plug.ProcessBlock(b.In(), b.Out(), 64);
  EXPECT_FALSE(plug.mRes[0].env.mActive);
  plug.ProcessBlock(b.In(), b.Out(), 64);
  const auto d = Idle();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(Field<float>(d[0].bytes, 12), 1.0f);
  EXPECT_EQ(Field<float>(d[1].bytes, 12), 0.0f);
  EXPECT_EQ(Field<int>(d[3].bytes, 4), 1); // still listed until the next analysis
  EXPECT_EQ(Field<double>(d[3].bytes, 32), 0.0); // at level 0
}

// A resonator that ends before the analysis point and is removed there lit
// the block's first segment, so the block's LED record is lit.
TEST_F(ProcessTest, ResonatorRemovedAtTheAnalysisPointStillLightsTheLED)
{
  StereoBuffers silence(64);
  for (int block = 0; block < 63; ++block) // 4032 silent samples: the analysis falls at 64 of the next 128
    plug.ProcessBlock(silence.In(), silence.Out(), 64);
  ASSERT_EQ(plug.mNumRes, 0);
  Idle();

  const double p = 300.0;
  plug.UpdateRes(&p, 1);
  for (int i = 0; i < 2000; ++i)
    plug.mRes[0].env.Calc();
  plug.mRes[0].env.End();
  plug.mRes[0].env.mReleaseCounter = 5.5 * plug.mRes[0].env.mReleaseStep; // ends after 6 samples
  StereoBuffers b(128);
  plug.ProcessBlock(b.In(), b.Out(), 128);
  EXPECT_EQ(plug.mNumRes, 0); // the silent frame removed it at sample 64
  const auto d = Idle();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(Field<float>(d[0].bytes, 12), 1.0f);
  EXPECT_EQ(Field<int>(d[1].bytes, 4), 0);
}

// Flush-to-zero and denormals-are-zero hold for the whole block: a denormal
// input leaves the dry path as 0, though the caller runs without them.
TEST_F(ProcessTest, DenormalsAreFlushedInsideTheBlock)
{
  const unsigned before = _mm_getcsr();
  _mm_setcsr(before & ~0x8040u);
  StereoBuffers b(64);
  std::fill(b.inL.begin(), b.inL.end(), 1e-310);
  std::fill(b.inR.begin(), b.inR.end(), -3e-310);
  std::fill(b.outL.begin(), b.outL.end(), 1.0);
  std::fill(b.outR.begin(), b.outR.end(), 1.0);
  plug.ProcessBlock(b.In(), b.Out(), 64);
  const double plain = b.inL[0] * 0.25; // the same product outside the block
  _mm_setcsr(before);
  ASSERT_NE(plain, 0.0);
  for (int i = 0; i < 64; ++i)
  {
    ASSERT_EQ(b.outL[i], 0.0) << i;
    ASSERT_EQ(b.outR[i], 0.0) << i;
  }
}

TEST_F(ProcessTest, OnlyInputZeroFeedsBothChannels)
{
  plug.Connect(2, 2, 0x1u, 0x3u);
  moxbar_test::StereoBuffers b(512);
  long p = 0;
  for (int block = 0; block < 12; ++block)
  {
    moxbar_test::FillSine(b.inL, 440.0, kRate, 0.5, p);
    b.inR = Noise(512, 100 + block); // not connected: never read
    plug.ProcessBlock(b.In(), b.Out(), 512);
    p += 512;
    ASSERT_EQ(b.outL, b.outR) << block;
  }
  EXPECT_GE(plug.mNumRes, 1);
}

TEST_F(ProcessTest, OnlyInputOneLeavesTheLeftChannelSilent)
{
  plug.Connect(2, 2, 0x2u, 0x3u);
  StereoBuffers b(256);
  b.inL = Noise(256, 7);
  b.inR = Noise(256, 8);
  plug.ProcessBlock(b.In(), b.Out(), 256);
  for (int i = 0; i < 256; ++i)
  {
    ASSERT_EQ(b.outL[i], 0.0);
    ASSERT_EQ(b.outR[i], b.inR[i] * 0.25);
  }
}

TEST_F(ProcessTest, OneConnectedOutputGetsOnlyTheLeftResult)
{
  plug.Connect(1, 1, 0x1u, 0x1u);
  std::vector<double> in = Noise(128, 9), out(128, 7.0), spare(128, 7.0);
  double* ins[2] = {in.data(), nullptr};
  double* outs[2] = {out.data(), spare.data()};
  plug.ProcessBlock(ins, outs, 128);
  for (int i = 0; i < 128; ++i)
  {
    ASSERT_EQ(out[i], in[i] * 0.25);
    ASSERT_EQ(spare[i], 7.0);
  }
}

// A host may leave the left output out and connect the right one: the
// connected channel gets its own result, the other is never written.
TEST_F(ProcessTest, OnlyTheRightOutputConnectedGetsTheRightResult)
{
  plug.Connect(2, 2, 0x3u, 0x2u);
  StereoBuffers b(128);
  b.inL = Noise(128, 11);
  b.inR = Noise(128, 12);
  std::fill(b.outL.begin(), b.outL.end(), 7.0);
  std::fill(b.outR.begin(), b.outR.end(), 7.0);
  plug.ProcessBlock(b.In(), b.Out(), 128);
  for (int i = 0; i < 128; ++i)
  {
    ASSERT_EQ(b.outL[i], 7.0) << i;
    ASSERT_EQ(b.outR[i], b.inR[i] * 0.25) << i;
  }
}

TEST_F(ProcessTest, OversizedBlockSilencesExactlyTheConnectedOutputs)
{
  plug.Connect(2, 2, 0x3u, 0x2u);
  StereoBuffers b(600);
  b.inL = Noise(600, 13);
  b.inR = Noise(600, 14);
  std::fill(b.outL.begin(), b.outL.end(), 7.0);
  std::fill(b.outR.begin(), b.outR.end(), 7.0);
  plug.ProcessBlock(b.In(), b.Out(), 600);
  for (int i = 0; i < 600; ++i)
  {
    ASSERT_EQ(b.outL[i], 7.0) << i;
    ASSERT_EQ(b.outR[i], 0.0) << i;
  }
}

TEST_F(ProcessTest, ZeroFrameBlockWritesNothingButPublishes)
{
  StereoBuffers b(4);
  std::fill(b.outL.begin(), b.outL.end(), 3.0);
  plug.ProcessBlock(b.In(), b.Out(), 0);
  EXPECT_EQ(b.outL[0], 3.0);
  const auto d = Idle();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(Field<float>(d[0].bytes, 12), 0.0f);
}

TEST_F(ProcessTest, OversizedBlockIsSilencedAndDoesNotAdvanceTheDetector)
{
  StereoBuffers big(600);
  moxbar_test::FillSine(big.inL, 440.0, kRate, 0.5);
  big.inR = big.inL;
  std::fill(big.outL.begin(), big.outL.end(), 1.0);
  std::fill(big.outR.begin(), big.outR.end(), 1.0);
  plug.ProcessBlock(big.In(), big.Out(), 600);
  for (int i = 0; i < 600; ++i)
  {
    ASSERT_EQ(big.outL[i], 0.0);
    ASSERT_EQ(big.outR[i], 0.0);
  }
  EXPECT_TRUE(Idle().empty()); // nothing published

  moxbar_test::RunSine(plug, 440.0, kRate, 0.5, 4096, 512, pos); // exactly one half frame
  EXPECT_EQ(plug.mNumRes, 0); // had the detector taken the 600 samples, it would have analysed
  moxbar_test::RunSine(plug, 440.0, kRate, 0.5, 512, 512, pos);
  EXPECT_GE(plug.mNumRes, 1);
}

TEST_F(ProcessTest, InPlaceBuffersGiveTheSameResultAsSeparateOnes)
{
  TestMoxbar other;
  other.Activate(kRate, 512);
  long p = 0;
  for (int block = 0; block < 12; ++block)
  {
    StereoBuffers sep(512);
    moxbar_test::FillSine(sep.inL, 440.0, kRate, 0.5, p);
    moxbar_test::FillSine(sep.inR, 330.0, kRate, 0.5, p);
    std::vector<double> l = sep.inL, r = sep.inR;
    double* io[2] = {l.data(), r.data()};
    plug.ProcessBlock(sep.In(), sep.Out(), 512);
    other.ProcessBlock(io, io, 512);
    ASSERT_EQ(l, sep.outL) << block;
    ASSERT_EQ(r, sep.outR) << block;
    p += 512;
  }
}

// A non-finite host sample enters as silence: the engine neither outputs it
// nor keeps it in any filter, envelope or analysis state.
TEST_F(ProcessTest, NonFiniteInputIsTreatedAsSilence)
{
  TestMoxbar clean;
  clean.Activate(kRate, 512);
  long p = 0;
  for (int block = 0; block < 24; ++block)
  {
    StereoBuffers dirty(512), ok(512);
    moxbar_test::FillSine(dirty.inL, 440.0, kRate, 0.5, p);
    dirty.inR = dirty.inL;
    if (block == 10)
    {
      dirty.inL[3] = std::nan("");
      dirty.inR[100] = INFINITY;
      dirty.inL[200] = -INFINITY;
    }
    ok.inL = dirty.inL;
    ok.inR = dirty.inR;
    for (double* v : {&ok.inL[3], &ok.inR[100], &ok.inL[200]})
      if (!std::isfinite(*v))
        *v = 0.0;
    plug.ProcessBlock(dirty.In(), dirty.Out(), 512);
    clean.ProcessBlock(ok.In(), ok.Out(), 512);
    ASSERT_EQ(dirty.outL, ok.outL) << block;
    ASSERT_EQ(dirty.outR, ok.outR) << block;
    for (int i = 0; i < 512; ++i)
      ASSERT_TRUE(std::isfinite(dirty.outL[i]) && std::isfinite(dirty.outR[i]));
    p += 512;
  }
  EXPECT_GE(plug.mNumRes, 1);
}

TEST_F(ProcessTest, ResetSilencesSoundingResonatorsAtOnce)
{
  SineUntilAnalysed(440.0);
  ASSERT_GE(plug.mNumRes, 1);
  plug.OnReset();
  EXPECT_EQ(plug.mNumRes, 0);
  StereoBuffers b(512);
  moxbar_test::FillSine(b.inL, 440.0, kRate, 0.5);
  b.inR = b.inL;
  plug.ProcessBlock(b.In(), b.Out(), 512);
  for (int i = 0; i < 512; ++i)
    ASSERT_EQ(b.outL[i], b.inL[i] * 0.25);
}

TEST_F(ProcessTest, IdleDeliversLEDRecordsBeforeNoteRecords)
{
  StereoBuffers b(64);
  for (int i = 0; i < 5; ++i)
    plug.ProcessBlock(b.In(), b.Out(), 64);
  const auto d = Idle();
  ASSERT_EQ(d.size(), 10u);
  for (int i = 0; i < 5; ++i)
  {
    EXPECT_EQ(d[i].ctrlTag, kCtrlTagLED);
    EXPECT_EQ(d[i].bytes.size(), 16u);
    EXPECT_EQ(d[5 + i].ctrlTag, kCtrlTagKeyboard);
    EXPECT_EQ(d[5 + i].bytes.size(), 208u);
  }
  EXPECT_TRUE(Idle().empty());
}

TEST_F(ProcessTest, StalledIdleKeepsTheSixtyFourOldestRecords)
{
  StereoBuffers b(1);
  for (int block = 0; block < 70; ++block)
  {
    plug.mNumRes = block % 8; // traced through channelCount; 0-frame blocks leave the bank alone
    plug.ProcessBlock(b.In(), b.Out(), 0);
  }
  plug.mNumRes = 0;
  const auto d = Idle();
  ASSERT_EQ(d.size(), 128u);
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(Field<int>(d[64 + i].bytes, 4), i % 8) << i;
}

TEST_F(ProcessTest, ProcessingRestoresTheFloatingPointControlRegister)
{
  const unsigned before = _mm_getcsr();
  _mm_setcsr(before & ~0x8040u);
  const unsigned cleared = _mm_getcsr();
  SineUntilAnalysed(440.0, 1);
  EXPECT_EQ(_mm_getcsr(), cleared);
  _mm_setcsr(before);
}

// ---------------------------------------------------------------------------
// Bursts far above full scale

// A -6 dBFS tone at 220 Hz with a burst of 1024 samples in it, alternating
// between +level and -level every 50 samples, the tone going on at "after"
// once the burst ends. Such a burst drives the filters into a state where
// their saturation feeds itself; they must not stay there. "Back" means:
// from settle seconds after the burst on, every output sample is within
// tolerance of the one the same tone gives without the burst. The all-pass
// resonator is back bit for bit half a second after the burst; the ladder's
// own ring, near self-oscillation, takes longer to die away (at the default
// resonance it falls by some 10 dB per 100 ms). Near resonance 1 a burst of
// 70 dB and more above full scale can leave a ladder ringing near +80 dBFS
// (1e4) for as long as the note lasts, even when the tone drops to -40 dBFS;
// cleared, it is back within its own slower ring.
struct BurstCase
{
  int filterType;           // "filter type"
  int cpuKiller;            // "CPU killer"
  int limit;                // "limit"
  double level;             // burst magnitude
  double settle;            // seconds after the burst's end
  double tolerance;         // largest difference from then on
  double resonance = 0.75;  // "resonance"
  double rate = 48000.0;    // sample rate
  double after = 0.5;       // tone amplitude after the burst
  double threshold = -30.0; // "threshold", dB; low enough to hold a quiet tone's note
};

void PrintTo(const BurstCase& c, std::ostream* os)
{
  *os << (c.filterType ? "low-pass" : "all-pass") << ", CPU killer " << c.cpuKiller << ", limit " << c.limit
      << ", burst " << c.level << ", resonance " << c.resonance << ", " << c.rate << " Hz, tone " << c.after
      << " after";
}

class BurstTest : public ::testing::TestWithParam<BurstCase>
{
};

TEST_P(BurstTest, OutputIsBackToTheUndisturbedOneSoonAfter)
{
  const BurstCase& c = GetParam();
  constexpr int kBlock = 512;
  const long burstStart = static_cast<long>(0.3 * c.rate) + 100; // inside a block
  const long burstEnd = burstStart + 1024;
  const long backFrom = burstEnd + static_cast<long>(c.settle * c.rate);
  const long total = backFrom + static_cast<long>(0.1 * c.rate);

  TestMoxbar burst, clean;
  for (TestMoxbar* p : {&burst, &clean})
  {
    p->SetParam(kFilterType, c.filterType);
    p->SetParam(kCPUKiller, c.cpuKiller);
    p->SetParam(kLimit, c.limit);
    p->SetParam(kResonance, c.resonance);
    p->SetParam(kThreshold, c.threshold);
    p->Activate(c.rate, kBlock);
  }
  StereoBuffers withBurst(kBlock), without(kBlock);
  double peak = 0.0;
  for (long pos = 0; pos < total; pos += kBlock)
  {
    moxbar_test::FillSine(without.inL, 220.0, c.rate, 0.5, pos);
    for (int i = 0; i < kBlock; ++i)
      if (pos + i >= burstEnd)
        without.inL[i] *= c.after / 0.5;
    without.inR = without.inL;
    withBurst.inL = without.inL;
    for (int i = 0; i < kBlock; ++i)
      if (pos + i >= burstStart && pos + i < burstEnd)
        withBurst.inL[i] = ((pos + i - burstStart) / 50) % 2 == 0 ? c.level : -c.level;
    withBurst.inR = withBurst.inL;
    burst.ProcessBlock(withBurst.In(), withBurst.Out(), kBlock);
    clean.ProcessBlock(without.In(), without.Out(), kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
      if (pos + i < backFrom)
        continue;
      peak = std::max(peak, std::fabs(without.outL[i]));
      ASSERT_NEAR(withBurst.outL[i], without.outL[i], c.tolerance) << "sample " << pos + i;
      ASSERT_NEAR(withBurst.outR[i], without.outR[i], c.tolerance) << "sample " << pos + i;
    }
  }
  // The tone's resonator sounds in the compared stretch (at 96 and 192 kHz the
  // detector finds more pitches in the tone's own frames).
  ASSERT_GE(clean.mNumRes, 1);
  if (c.rate == 48000.0)
  {
    EXPECT_EQ(clean.mNumRes, 1);
  }
  EXPECT_TRUE(clean.mRes[0].env.mActive);
  EXPECT_GT(peak, 0.05 * c.after / 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Moxbar, BurstTest,
    ::testing::Values(BurstCase{0, 0, 0, 3e4, 0.5, 0.0}, BurstCase{0, 0, 0, 1e6, 0.5, 0.0},
                      BurstCase{0, 0, 1, 3e4, 0.5, 0.0}, BurstCase{0, 0, 1, 1e6, 0.5, 0.0},
                      BurstCase{1, 0, 0, 3e4, 2.5, 1e-9}, BurstCase{1, 0, 0, 1e6, 2.5, 1e-9},
                      BurstCase{1, 0, 1, 1e6, 2.5, 1e-9}, BurstCase{1, 1, 0, 1e6, 2.5, 1e-9},
                      // Near resonance 1 the ladder's own ring falls by only some
                      // 7 dB a second; the stuck one holds near 1e4.
                      BurstCase{1, 0, 0, 20000, 5.0, 0.1, 0.95, 44100.0, 0.01, -60.0},
                      BurstCase{1, 0, 0, 40000, 3.0, 1e3, 0.99},
                      BurstCase{1, 1, 0, 37500, 3.0, 1e3, 0.99, 96000.0, 0.01, -60.0},
                      BurstCase{1, 0, 0, 35000, 3.0, 1e3, 1.0, 192000.0, 0.01, -60.0}));

// ---------------------------------------------------------------------------
// Real-time rules

class RealTimeTest : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(RealTimeTest, AudioPathNeverAllocates)
{
  const int filterType = std::get<0>(GetParam());
  const int cpuKiller = std::get<1>(GetParam());
  TestMoxbar plug;
  plug.SetParam(kFilterType, filterType);
  plug.SetParam(kCPUKiller, cpuKiller);
  plug.Activate(kRate, 512);
  long allocations = 0;
  // On a thread of its own, as a host's audio thread: parameter changes there
  // take the deferred frequency-bar path.
  std::thread audio([&] {
    StereoBuffers b(512);
    long pos = 0;
    for (int block = 0; block < 40; ++block)
    {
      moxbar_test::FillSine(b.inL, block < 20 ? 440.0 : 261.6, kRate, 0.5, pos);
      moxbar_test::FillSine(b.inR, 660.0, kRate, 0.3, pos);
      pos += 512;
      AllocationGuard guard;
      plug.GetParam(kResonance)->Set(0.01 * block);
      plug.OnParamChange(kResonance);
      plug.GetParam(kLowFreq)->Set(100.0 + block);
      plug.OnParamChange(kLowFreq);
      if (block == 25)
      {
        plug.GetParam(kFilterType)->Set(1 - filterType);
        plug.OnParamChange(kFilterType);
      }
      plug.ProcessBlock(b.In(), b.Out(), 512);
      allocations += guard.Count();
    }
  });
  audio.join();
  EXPECT_TRUE(plug.mFreqBarUpdateDeferred.load());
  EXPECT_GE(plug.mNumRes, 1); // the FFT, bank updates and resonators all ran
  EXPECT_EQ(allocations, 0);
}

INSTANTIATE_TEST_SUITE_P(Moxbar, RealTimeTest,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0, 1)));
} // namespace

namespace
{
class SampleRateTest : public ::testing::TestWithParam<double>
{
};

TEST_P(SampleRateTest, ToneStartsAResonatorOnItsPitchAtEveryRate)
{
  const double rate = GetParam();
  TestMoxbar plug;
  plug.Activate(rate, 1024);
  long pos = 0;
  moxbar_test::RunSine(plug, 440.0, rate, 0.5, 4096 + 1024, 1024, pos);
  ASSERT_GE(plug.mNumRes, 1);
  EXPECT_NEAR(plug.mRes[0].freqHz, 440.0, 0.25 * rate / 8192.0); // a quarter of a bin
  EXPECT_EQ(plug.mRes[0].env.mSampleRate, rate);
  EXPECT_EQ(plug.mRes[0].lpL.mSampleRate, rate);
  EXPECT_EQ(plug.mRes[0].glide.mSampleRate, rate);
}

INSTANTIATE_TEST_SUITE_P(Moxbar, SampleRateTest, ::testing::Values(44100.0, 48000.0, 96000.0));
} // namespace
