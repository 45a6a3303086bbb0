// The bank's vector paths against the scalar form: every path the processor
// offers must give the same output and leave the same records, bit for bit,
// on random and real input, for every filter mode, limiter setting,
// resonator count and segment length, while glides, resonance changes,
// attacks and releases are under way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>

#include "DemoSong.h"
#include "MoxbarTestRig.h"
#include "NoteScale.h"
#include "ResonatorLanes.h"

using moxbar_test::TestMoxbar;

void PrintTo(BankPath path, std::ostream* os)
{
  *os << BankPathName(path);
}

namespace
{
constexpr double kRate = 48000.0;
constexpr int kMaxBlock = 4096;

bool SameBits(const void* a, const void* b, size_t bytes)
{
  return std::memcmp(a, b, bytes) == 0;
}

// Field by field, so that padding bytes never count.
::testing::AssertionResult SameRecord(const Res& a, const Res& b)
{
  const bool filters =
      SameBits(&a.apL, &b.apL, sizeof(OTAAllPass)) && SameBits(&a.apR, &b.apR, sizeof(OTAAllPass)) &&
      SameBits(&a.lpL, &b.lpL, sizeof(MoogLadder)) && SameBits(&a.lpR, &b.lpR, sizeof(MoogLadder));
  const bool envelope = SameBits(&a.env, &b.env, offsetof(ADSR, mActive)) && a.env.mActive == b.env.mActive &&
                        a.env.mSustaining == b.env.mSustaining;
  const bool rest = SameBits(&a.glide, &b.glide, sizeof(EnvFollower)) &&
                    SameBits(&a.note, &b.note, sizeof(double)) &&
                    SameBits(&a.freqHz, &b.freqHz, sizeof(double)) &&
                    SameBits(&a.ratio, &b.ratio, sizeof(double)) && a.touched == b.touched;
  if (filters && envelope && rest)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "filters " << filters << ", envelope " << envelope << ", glide and fields " << rest;
}

::testing::AssertionResult SameBanks(const TestMoxbar& ref, const TestMoxbar& plug)
{
  if (ref.mNumRes != plug.mNumRes)
    return ::testing::AssertionFailure() << "bank sizes " << ref.mNumRes << " and " << plug.mNumRes;
  for (int r = 0; r < kMaxRes; ++r)
  {
    ::testing::AssertionResult same = SameRecord(ref.mRes[r], plug.mRes[r]);
    if (!same)
      return same << " in record " << r;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameSamples(const std::vector<double>& a, const std::vector<double>& b)
{
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameBits(&a[i], &b[i], sizeof(double)))
      return ::testing::AssertionFailure() << "sample " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

// The demo's string chords at 48 kHz, left and right.
const std::vector<std::vector<double>>& Song()
{
  static const std::vector<std::vector<double>> song = DemoSong(kRate).RenderDouble();
  return song;
}

// Input of one segment: quiet noise, loud noise (into the limiter's knee and
// past its ceiling) with exact zeros of both signs, or the song.
void FillInput(std::vector<double>& l, std::vector<double>& r, int kind, std::mt19937& gen)
{
  std::uniform_real_distribution<double> quiet(-0.5, 0.5), loud(-3.0, 3.0);
  std::uniform_int_distribution<int> zero(0, 7);
  const auto& song = Song();
  std::uniform_int_distribution<size_t> start(0, song[0].size() - l.size());
  const size_t at = start(gen);
  for (size_t i = 0; i < l.size(); ++i)
  {
    if (kind == 0)
    {
      l[i] = quiet(gen);
      r[i] = quiet(gen);
    }
    else if (kind == 1)
    {
      l[i] = zero(gen) == 0 ? 0.0 : loud(gen);
      r[i] = zero(gen) == 0 ? -0.0 : loud(gen);
    }
    else
    {
      l[i] = song[0][at + i];
      r[i] = song[1][at + i];
    }
  }
}

struct Mode
{
  int filterType; // "filter type"
  int cpuKiller;  // "CPU killer"
  int limit;      // "limit"
};

class ResonatorLanesTest : public ::testing::TestWithParam<BankPath>
{
protected:
  void SetUp() override
  {
    if (!BankPathAvailable(GetParam()))
      GTEST_SKIP() << BankPathName(GetParam()) << " is not offered by this processor";
    ref.mBankPath = BankPath::kScalar;
    plug.mBankPath = GetParam();
    for (TestMoxbar* p : {&ref, &plug})
    {
      p->Activate(kRate, kMaxBlock);
      p->SetParam(kRelease, 0.0); // 10 ms: releases end inside segments
    }
  }

  // The same parameter change on both instances, applied at once.
  void Set(int idx, double value)
  {
    for (TestMoxbar* p : {&ref, &plug})
    {
      p->SetParam(idx, value);
      p->ApplyPendingParameters();
    }
  }

  TestMoxbar ref;  // the scalar form
  TestMoxbar plug; // the path under test
};

// Banks of 1 to 8 resonators, built record by record (the matching pass
// stops at 6), run segment after segment through ApplyResonators.
TEST_P(ResonatorLanesTest, SegmentsMatchTheScalarFormBitForBit)
{
  const Mode modes[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {1, 1, 1}, {1, 1, 0}};
  const int lengths[] = {1, 2, 3, 64, 5, 333, kMaxBlock, 7};
  std::mt19937 gen(20261216);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> inL(kMaxBlock), inR(kMaxBlock);

  for (const Mode& mode : modes)
  {
    Set(kFilterType, mode.filterType);
    Set(kCPUKiller, mode.cpuKiller);
    Set(kLimit, mode.limit);
    for (int count = 1; count <= kMaxRes; ++count)
    {
      SCOPED_TRACE(::testing::Message()
                   << "filter type " << mode.filterType << ", CPU killer " << mode.cpuKiller << ", limit "
                   << mode.limit << ", " << count << " resonators");
      std::vector<double> pitches, targets;
      for (int r = 0; r < count; ++r)
      {
        pitches.push_back(90.0 * std::pow(2.0, 5.0 * unit(gen)));
        targets.push_back(pitches.back() * (0.9 + 0.2 * unit(gen))); // a glide under way
      }
      for (TestMoxbar* p : {&ref, &plug})
      {
        p->mNumRes = 0;
        for (int r = 0; r < count; ++r)
        {
          p->InsertRes(r);
          p->InitRes(p->mRes[r], pitches[r], FreqNote(pitches[r]), kResRatios[r]);
          p->mRes[r].freqHz = targets[r];
        }
        if (count > 2)
          p->mRes[1].env.Kill(); // an inactive record between active ones
        if (count == 3)
        {
          // Channels that differ in what their coefficients come from: each
          // then computes its own.
          p->mRes[0].lpR.SetResonance(0.9123);
          p->mRes[0].apR.Reset(44100.0);
        }
      }

      for (int s = 0; s < static_cast<int>(std::size(lengths)); ++s)
      {
        const int n = lengths[s];
        inL.resize(static_cast<size_t>(n));
        inR.resize(static_cast<size_t>(n));
        FillInput(inL, inR, s % 3, gen);
        std::vector<double> refL(inL.size(), 0.0), refR(refL), outL(refL), outR(refL);
        const bool refAny = ref.ApplyResonators(inL.data(), inR.data(), refL.data(), refR.data(), n);
        const bool any = plug.ApplyResonators(inL.data(), inR.data(), outL.data(), outR.data(), n);
        ASSERT_EQ(any, refAny);
        ASSERT_TRUE(SameSamples(outL, refL)) << "left, segment " << s;
        ASSERT_TRUE(SameSamples(outR, refR)) << "right, segment " << s;
        ASSERT_TRUE(SameBanks(ref, plug)) << "after segment " << s;

        // Between segments: a new resonance, new glide targets, a release
        // or a restart.
        Set(kResonance, unit(gen));
        const int r = static_cast<int>(unit(gen) * count);
        const double target = 90.0 * std::pow(2.0, 5.0 * unit(gen));
        const bool release = unit(gen) < 0.5;
        for (TestMoxbar* p : {&ref, &plug})
        {
          p->mRes[r].freqHz = target;
          if (release)
            p->mRes[r].env.EndIfOn();
          else
            p->mRes[r].env.StartIfOff();
        }
      }
    }
  }
}

// The whole block on the song, as a host plays it: the detector starts,
// matches and releases resonators; blocks of 1 to 4096 frames; the
// parameters move between blocks.
TEST_P(ResonatorLanesTest, BlocksOfTheSongMatchTheScalarFormBitForBit)
{
  const auto& song = Song();
  std::mt19937 gen(4096);
  std::uniform_int_distribution<int> blockSize(1, kMaxBlock), small(1, 70), which(0, 5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Set(kResonators, 4);
  Set(kAttack, 0.0);
  Set(kThreshold, -40.0);

  size_t pos = 0;
  int analysed = 0, block = 0;
  const size_t total = 3 * 48000;
  while (pos < total)
  {
    const int n =
        static_cast<int>(std::min<size_t>(which(gen) < 3 ? small(gen) : blockSize(gen), total - pos));
    moxbar_test::StereoBuffers refBuf(n), buf(n);
    for (int i = 0; i < n; ++i)
      refBuf.inL[static_cast<size_t>(i)] = song[0][pos + static_cast<size_t>(i)];
    for (int i = 0; i < n; ++i)
      refBuf.inR[static_cast<size_t>(i)] = song[1][pos + static_cast<size_t>(i)];
    buf.inL = refBuf.inL;
    buf.inR = refBuf.inR;
    ref.ProcessBlock(refBuf.In(), refBuf.Out(), n);
    plug.ProcessBlock(buf.In(), buf.Out(), n);
    ASSERT_TRUE(SameSamples(buf.outL, refBuf.outL)) << "left, block " << block;
    ASSERT_TRUE(SameSamples(buf.outR, refBuf.outR)) << "right, block " << block;
    ASSERT_TRUE(SameBanks(ref, plug)) << "after block " << block;
    analysed += ref.mNumRes > 0;
    pos += static_cast<size_t>(n);
    ++block;

    switch (which(gen))
    {
    case 0:
      Set(kResonance, unit(gen));
      break;
    case 1:
      Set(kFilterType, unit(gen) < 0.3 ? 0 : 1);
      break;
    case 2:
      Set(kCPUKiller, unit(gen) < 0.5 ? 0 : 1);
      break;
    case 3:
      Set(kResonators, 1 + static_cast<int>(unit(gen) * 4));
      break;
    default:
      break;
    }
  }
  EXPECT_GT(analysed, block / 2); // resonators sounded in most blocks
}

INSTANTIATE_TEST_SUITE_P(Moxbar, ResonatorLanesTest,
                         ::testing::Values(BankPath::kSSE2, BankPath::kAVX, BankPath::kAVX512),
                         [](const ::testing::TestParamInfo<BankPath>& param)
                         {
                           std::string name = BankPathName(param.param);
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });
} // namespace
