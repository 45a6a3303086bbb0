// Audio through the ABI: what the resonators add to a tone, silence,
// sample widths, port configurations and hostile call orders.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "MoxbarHostFixture.h"
#include "support/AllocationGuard.h"

using namespace e2e;

namespace
{
const double kRate = 44100;

std::vector<std::vector<double>> Channels(const std::vector<double>& samples, size_t count)
{
  return std::vector<std::vector<double>>(count, samples);
}

bool AllFinite(const std::vector<std::vector<double>>& channels)
{
  for (const auto& channel : channels)
    for (double sample : channel)
      if (!std::isfinite(sample))
        return false;
  return true;
}

TEST(MoxbarAudio, ToneMakesAResonatorRingAtItsPitch)
{
  MoxbarInstance moxbar;
  const std::vector<double> tone = Sine(440, kRate, 88200, 0.5);
  const auto out = moxbar.Run(Channels(tone, 2), kRate, 512, true);
  ASSERT_TRUE(AllFinite(out));

  // Until the first analysis completes the bank is empty: the output is the
  // dry part alone, input x (1 - 0.75).
  for (size_t i = 0; i < 256; ++i)
    ASSERT_NEAR(out[0][i], 0.25 * tone[i], 1e-12) << i;

  // Over the second half the wet part (output minus dry part) carries the
  // resonator: strong at 440 Hz, little a few semitones away.
  std::vector<double> wet(tone.size());
  for (size_t i = 0; i < tone.size(); ++i)
    wet[i] = out[0][i] - 0.25 * tone[i];
  const size_t begin = tone.size() / 2;
  const double at440 = ToneMagnitude(wet, begin, tone.size(), 440, kRate);
  EXPECT_GT(at440, 0.02);
  EXPECT_GT(at440, 10 * ToneMagnitude(wet, begin, tone.size(), 349.2, kRate));
  EXPECT_GT(at440, 10 * ToneMagnitude(wet, begin, tone.size(), 554.4, kRate));
  // And the whole is louder than the dry part alone.
  EXPECT_GT(ToneMagnitude(out[0], begin, tone.size(), 440, kRate), 0.25 * 0.5 * 1.2);
  // Both channels carry it.
  EXPECT_GT(ToneMagnitude(out[1], begin, tone.size(), 440, kRate), 0.25 * 0.5 * 1.2);
}

TEST(MoxbarAudio, SilenceInSilenceOut)
{
  MoxbarInstance moxbar;
  const auto out = moxbar.Run(Channels(std::vector<double>(44100, 0.0), 2), kRate, 256, false);
  for (const auto& channel : out)
    for (size_t i = 0; i < channel.size(); ++i)
      ASSERT_EQ(channel[i], 0.0) << i;
}

TEST(MoxbarAudio, FxLevelZeroByEventPassesTheInputThrough)
{
  MoxbarInstance moxbar;
  const std::vector<double> tone = Sine(330, kRate, 44100, 0.4);
  const auto out = moxbar.Run(Channels(tone, 2), kRate, 512, true,
                              [](BlockProcessor& processor, size_t at)
                              {
                                if (at == 0)
                                  processor.QueueParamValue(0, 0.0, 0); // "fx level", host value 0
                              });
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < tone.size(); ++i)
      ASSERT_EQ(out[c][i], tone[i]) << "channel " << c << " frame " << i;
}

TEST(MoxbarAudio, ThirtyTwoAndSixtyFourBitBuffersGiveTheSameSound)
{
  const std::vector<double> tone = Sine(440, kRate, 44100, 0.5);
  std::vector<double> tone32(tone.size());
  for (size_t i = 0; i < tone.size(); ++i)
    tone32[i] = static_cast<float>(tone[i]); // what a 32-bit host hands over
  MoxbarInstance wide;
  MoxbarInstance narrow;
  const auto out64 = wide.Run(Channels(tone32, 2), kRate, 512, true);
  const auto out32 = narrow.Run(Channels(tone32, 2), kRate, 512, false);
  ASSERT_TRUE(AllFinite(out32));
  double worst = 0;
  for (size_t i = 0; i < tone.size(); ++i)
    worst = std::max(worst, std::fabs(out64[0][i] - out32[0][i]));
  EXPECT_LT(worst, 1e-5);
  EXPECT_GT(ToneMagnitude(out32[0], 22050, 44100, 440, kRate), 0.25 * 0.5 * 1.2);
}

class MoxbarPorts : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(MoxbarPorts, MonoAndStereoConfigurationsProcess)
{
  const uint32_t channels = GetParam();
  MoxbarInstance moxbar;
  ASSERT_TRUE(moxbar.Plugin().UseChannelCount(channels));
  ASSERT_EQ(moxbar.Plugin().AudioPorts(true).size(), 1u);
  EXPECT_EQ(moxbar.Plugin().AudioPorts(true)[0].mChannels, channels);
  EXPECT_EQ(moxbar.Plugin().AudioPorts(false)[0].mChannels, channels);
  const auto out = moxbar.Run(Channels(Sine(440, kRate, 44100, 0.5), channels), kRate, 1024, false);
  ASSERT_EQ(out.size(), channels);
  ASSERT_TRUE(AllFinite(out)) << "every output sample written";
  EXPECT_GT(ToneMagnitude(out[0], 22050, 44100, 440, kRate), 0.25 * 0.5 * 1.2);
}

INSTANTIATE_TEST_SUITE_P(Widths, MoxbarPorts, ::testing::Values(1u, 2u));

class MoxbarBlockSizes : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(MoxbarBlockSizes, OutputDoesNotDependOnTheBlockSize)
{
  const std::vector<double> tone = Sine(523.25, kRate, 22050, 0.5);
  MoxbarInstance reference;
  MoxbarInstance other;
  const auto expected = reference.Run(Channels(tone, 2), kRate, 512, true);
  const auto out = other.Run(Channels(tone, 2), kRate, GetParam(), true);
  // Only the low-pass frequency update parity restarts at segment edges,
  // so the sounds agree closely rather than bit for bit.
  double worst = 0;
  for (size_t i = 0; i < tone.size(); ++i)
    worst = std::max(worst, std::fabs(out[0][i] - expected[0][i]));
  EXPECT_LT(worst, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MoxbarBlockSizes, ::testing::Values(1u, 64u, 4096u));

TEST(MoxbarAudio, ZeroFrameBlocksAndOversizedBlocksAreHarmless)
{
  MoxbarInstance moxbar;
  ASSERT_TRUE(moxbar.Plugin().UseChannelCount(2));
  BlockProcessor processor;
  processor.Configure({2}, {2}, 256, false);
  processor.SetOutputFill(std::nan(""));
  ASSERT_TRUE(moxbar.Plugin().Activate(kRate, 1, 128)); // promises blocks of 128 at most
  const clap_plugin_t* raw = moxbar.Raw();
  clap_process_status zero = CLAP_PROCESS_ERROR;
  clap_process_status oversized = CLAP_PROCESS_ERROR;
  RunOnAudioThread(moxbar.Plugin().Host(),
                   [&]
                   {
                     ASSERT_TRUE(raw->start_processing(raw));
                     zero = processor.Process(raw, 0);
                     for (uint32_t c = 0; c < 2; ++c)
                       for (uint32_t f = 0; f < 256; ++f)
                         processor.SetInput(c, f, 0.5);
                     oversized = processor.Process(raw, 256);
                     raw->stop_processing(raw);
                   });
  EXPECT_NE(zero, CLAP_PROCESS_ERROR);
  // A block beyond the promised size must not overrun anything (the
  // sanitizer builds watch that); whatever the plug-in makes of it, every
  // output sample is written with a finite value.
  EXPECT_NE(oversized, CLAP_PROCESS_ERROR);
  for (uint32_t c = 0; c < 2; ++c)
    for (uint32_t f = 0; f < 256; ++f)
      ASSERT_TRUE(std::isfinite(processor.Output(c, f))) << f;
  moxbar.Plugin().Deactivate();
}

TEST(MoxbarAudio, CallsOutOfOrderDoNotCrash)
{
  // Driven raw, without the instance wrapper's bookkeeping.
  ClapHost host;
  const clap_plugin_factory_t* factory = Module().PluginFactory();
  const clap_plugin_t* raw = factory->create_plugin(factory, host.Record(), PluginId().c_str());
  ASSERT_NE(raw, nullptr);
  host.AttachPlugin(raw);
  ASSERT_TRUE(raw->init(raw));
  raw->deactivate(raw); // never activated
  raw->reset(raw);
  ASSERT_TRUE(raw->activate(raw, kRate, 1, 512));
  raw->activate(raw, kRate, 1, 512); // twice
  BlockProcessor processor;
  processor.Configure({2}, {2}, 512, false);
  RunOnAudioThread(host,
                   [&]
                   {
                     raw->stop_processing(raw);   // not started
                     processor.Process(raw, 512); // not started either
                     raw->start_processing(raw);
                     raw->start_processing(raw);
                     processor.Process(raw, 512);
                     raw->reset(raw);
                     processor.Process(raw, 512);
                   });
  // Destroyed while still processing and active: the instance must wind
  // itself down.
  raw->destroy(raw);
  SUCCEED(); // reaching here without a crash or sanitizer report is the check
}

// Hostile input: a 220 Hz square of 0.5 for `leadFrames`, then `burstFrames`
// of the same square at +-burstLevel, then the clean square again for
// `tailFrames`.
std::vector<double> SquareWithBurst(size_t leadFrames, size_t burstFrames, double burstLevel,
                                    size_t tailFrames)
{
  const size_t frames = leadFrames + burstFrames + tailFrames;
  std::vector<double> samples(frames);
  const double period = kRate / 220.0;
  for (size_t i = 0; i < frames; ++i)
  {
    const double sign = std::fmod(static_cast<double>(i), period) < period / 2 ? 1.0 : -1.0;
    const bool inBurst = i >= leadFrames && i < leadFrames + burstFrames;
    samples[i] = sign * (inBurst ? burstLevel : 0.5);
  }
  return samples;
}

// Filter type, limit and resonance set by host events before the first block.
std::function<void(BlockProcessor&, size_t)> Settings(int filterType, bool limit, double resonance)
{
  return [=](BlockProcessor& processor, size_t at)
  {
    if (at != 0)
      return;
    processor.QueueParamValue(2, filterType, 0);     // "filter type": 0 all-pass, 1 low-pass
    processor.QueueParamValue(3, resonance, 0);      // "resonance"
    processor.QueueParamValue(10, limit ? 1 : 0, 0); // "limit"
  };
}

double Rms(const std::vector<double>& samples, size_t begin, size_t end)
{
  double sum = 0;
  for (size_t i = begin; i < end; ++i)
    sum += samples[i] * samples[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

struct BurstCase
{
  const char* mLabel; // test name
  int mFilterType;    // 0 all-pass, 1 low-pass
  bool mLimit;        // "limit"
};

// What the case tried, in failure messages and test names.
void PrintTo(const BurstCase& c, std::ostream* os)
{
  *os << c.mLabel;
}

class MoxbarHugeInput : public ::testing::TestWithParam<BurstCase>
{
};

// Two blocks of +-1e110 from a 64-bit host, far beyond where the filters'
// saturators overflow, while resonators ring: the output must neither stick
// at NaN nor go silent once the burst has passed.
TEST_P(MoxbarHugeInput, ToneAfterTheBurstSoundsFiniteWithinOneBlock)
{
  const BurstCase& c = GetParam();
  const uint32_t block = 512;
  const size_t lead = 86 * block; // about 1 s: resonators are ringing
  const size_t burst = 2 * block;
  const std::vector<double> input = SquareWithBurst(lead, burst, 1e110, 44100);
  MoxbarInstance moxbar;
  const auto out = moxbar.Run(Channels(input, 2), kRate, block, true, Settings(c.mFilterType, c.mLimit, 1.0));
  for (size_t ch = 0; ch < 2; ++ch)
  {
    SCOPED_TRACE(ch);
    for (size_t i = 0; i < input.size(); ++i)
      ASSERT_TRUE(std::isfinite(out[ch][i])) << "frame " << i << " (burst from " << lead << ")";
    // The block right after the burst already carries sound (the dry part
    // alone has an RMS of 0.125).
    EXPECT_GT(Rms(out[ch], lead + burst, lead + burst + block), 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, MoxbarHugeInput,
    ::testing::Values(BurstCase{"AllPassLimitOn", 0, true}, BurstCase{"AllPassLimitOff", 0, false},
                      BurstCase{"LowPassLimitOn", 1, true}, BurstCase{"LowPassLimitOff", 1, false}),
    [](const ::testing::TestParamInfo<BurstCase>& param) { return std::string(param.param.mLabel); });

// A result beyond the 32-bit range (the resonators ring far above full
// scale with "limit" off) reaches a 32-bit host as the largest float of its
// sign, never as Inf; a 64-bit host gets it as it is. Both runs see the
// same samples, so the 32-bit output is the 64-bit one narrowed that way.
class MoxbarBeyondFloatRange : public ::testing::TestWithParam<BurstCase>
{
};

TEST_P(MoxbarBeyondFloatRange, ThirtyTwoBitOutputIsClampedAndSixtyFourBitFinite)
{
  const BurstCase& c = GetParam();
  const double level = static_cast<double>(1e38f); // what a 32-bit host can carry
  const std::vector<double> input = SquareWithBurst(44032, 2048, level, 22050);
  MoxbarInstance wide;
  MoxbarInstance narrow;
  const auto out64 = wide.Run(Channels(input, 2), kRate, 512, true, Settings(c.mFilterType, c.mLimit, 1.0));
  const auto out32 =
      narrow.Run(Channels(input, 2), kRate, 512, false, Settings(c.mFilterType, c.mLimit, 1.0));
  const double floatMax = static_cast<double>(std::numeric_limits<float>::max());
  size_t beyond = 0;
  for (size_t ch = 0; ch < 2; ++ch)
    for (size_t i = 0; i < input.size(); ++i)
    {
      const double y = out64[ch][i];
      ASSERT_TRUE(std::isfinite(y)) << "64-bit, frame " << i;
      ASSERT_TRUE(std::isfinite(out32[ch][i])) << "32-bit, frame " << i;
      const double expected = y > floatMax ? floatMax : (y < -floatMax ? -floatMax : static_cast<float>(y));
      ASSERT_EQ(out32[ch][i], expected) << "frame " << i;
      beyond += std::fabs(y) > floatMax ? 1 : 0;
    }
  if (c.mFilterType == 0 && !c.mLimit)
  {
    EXPECT_GT(beyond, 0u) << "the burst should ring beyond the 32-bit range";
  }
}

INSTANTIATE_TEST_SUITE_P(Bursts, MoxbarBeyondFloatRange,
                         ::testing::Values(BurstCase{"AllPassLimitOff", 0, false},
                                           BurstCase{"AllPassLimitOn", 0, true},
                                           BurstCase{"LowPassLimitOff", 1, false}),
                         [](const ::testing::TestParamInfo<BurstCase>& param)
                         { return std::string(param.param.mLabel); });

TEST(MoxbarAudioThreaded, IdleTimerRunsOnTheMainThreadWhileTheAudioThreadProcesses)
{
  MoxbarInstance moxbar;
  ClapHost& host = moxbar.Plugin().Host();
  EXPECT_GE(host.TimerCount(), 1u) << "the plug-in asks for its idle timer";
  const uint64_t firesBefore = host.TimerFires();
  // The main thread's count, as the audio thread sees it.
  std::atomic<uint64_t> fires{firesBefore};
  uint64_t firesWhileProcessing = 0;
  // The audio thread paces itself a little like a real device, and starts
  // its last block only once the main thread has fired the 20 ms timer a
  // few times (or after 10 s without), however late a loaded machine runs
  // either thread.
  const size_t frames = 44100, block = 256;
  const auto out = moxbar.Run(
      Channels(Sine(440, kRate, frames, 0.5), 2), kRate, block, false,
      [&](BlockProcessor&, size_t at)
      {
        std::this_thread::sleep_for(std::chrono::microseconds(700));
        for (int waits = 0; at + block >= frames && waits < 10000 && fires.load() <= firesBefore + 2; ++waits)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        firesWhileProcessing = fires.load();
      },
      [&] { fires.store(host.TimerFires()); });
  EXPECT_GT(firesWhileProcessing, firesBefore + 2);
  EXPECT_EQ(host.Misuses(), 0);
  EXPECT_TRUE(AllFinite(out));
}

TEST(MoxbarAudio, ProcessingAllocatesNothingOnTheAudioThread)
{
  MoxbarInstance moxbar;
  long allocations = -1;
  const std::vector<double> tone = Sine(440, kRate, 512, 0.5);
  ASSERT_TRUE(moxbar.Plugin().UseChannelCount(2));
  BlockProcessor processor;
  processor.Configure({2}, {2}, 512, false);
  ASSERT_TRUE(moxbar.Plugin().Activate(kRate, 1, 512));
  const clap_plugin_t* raw = moxbar.Raw();
  RunOnAudioThread(moxbar.Plugin().Host(),
                   [&]
                   {
                     raw->start_processing(raw);
                     AllocationGuard guard;
                     for (int block = 0; block < 200; ++block)
                     {
                       for (uint32_t c = 0; c < 2; ++c)
                         for (uint32_t f = 0; f < 512; ++f)
                           processor.SetInput(c, f, tone[f]);
                       if (block % 50 == 0)
                         processor.QueueParamValue(1, 1 + block / 50, 0); // "resonators" changes too
                       processor.Process(raw, 512);
                     }
                     allocations = guard.Count();
                     raw->stop_processing(raw);
                   });
  moxbar.Plugin().Deactivate();
  EXPECT_EQ(allocations, 0);
}
} // namespace
