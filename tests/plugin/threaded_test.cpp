// The plug-in's two threads at once: the audio thread processing blocks and
// applying host automation, the main thread editing parameters and draining
// the editor queues. Run under ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "MoxbarTestRig.h"

using moxbar_test::StereoBuffers;
using moxbar_test::TestMoxbar;

namespace
{
constexpr double kRate = 48000.0;

// Constructions on several threads at once are serialised by MakePlug, so
// the once-per-process tables of the envelopes and the detector are filled
// by one thread only. Must run before any other Moxbar of this process.
TEST(MoxbarThreaded, ConcurrentConstructionsAreSerialised)
{
  constexpr int kThreads = 4;
  iplug::Plugin* made[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&made, t] { made[t] = iplug::MakePlug(moxbar_test::MakeInfo(t % 2 == 1)); });
  for (auto& th : threads)
    th.join();
  for (iplug::Plugin* p : made)
  {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->NPresets(), kNumPresets);
    delete p;
  }
}

TEST(MoxbarThreaded, AutomationAndEditorEditsWhileProcessing)
{
  TestMoxbar plug;
  plug.Activate(kRate, 256);
  std::atomic<bool> audioDone{false};

  // Audio thread: host automation before each block, then the block.
  std::thread audio([&] {
    StereoBuffers b(256);
    long pos = 0;
    for (int block = 0; block < 600; ++block)
    {
      moxbar_test::FillSine(b.inL, 440.0 + (block % 7) * 60.0, kRate, 0.5, pos);
      b.inR = b.inL;
      pos += 256;
      const int idx = block % kNumParams;
      iplug::IParam* param = plug.GetParam(idx);
      param->SetNormalized(static_cast<double>((block * 37) % 101) / 100.0);
      plug.OnParamChange(idx);
      plug.ProcessBlock(b.In(), b.Out(), 256);
    }
    audioDone = true;
  });

  // Main thread: editor gestures and the idle timer.
  int edit = 0;
  while (!audioDone)
  {
    const int idx = (edit * 3) % kNumParams;
    plug.SendParameterValueFromUI(idx, static_cast<double>((edit * 53) % 101) / 100.0);
    plug.OnIdle();
    ++edit;
    std::this_thread::yield();
  }
  audio.join();
  plug.OnIdle();

  // After both writers finished, the pending block holds every latest value
  // and the next block applies it.
  const Moxbar::PendingParams& p = plug.mPending;
  EXPECT_EQ(p.fxLevel.load(), plug.GetParam(kFxLevel)->Value());
  EXPECT_EQ(p.resonators.load(), static_cast<int>(plug.GetParam(kResonators)->Value()));
  EXPECT_EQ(p.filterType.load(), static_cast<int>(plug.GetParam(kFilterType)->Value()));
  EXPECT_EQ(p.resonance.load(), plug.GetParam(kResonance)->Value());
  EXPECT_EQ(p.threshold.load(), plug.GetParam(kThreshold)->Value());
  EXPECT_EQ(p.attack.load(), plug.GetParam(kAttack)->Value());
  EXPECT_EQ(p.release.load(), plug.GetParam(kRelease)->Value());
  EXPECT_EQ(p.lowFreq.load(), plug.GetParam(kLowFreq)->Value());
  EXPECT_EQ(p.highFreq.load(), plug.GetParam(kHighFreq)->Value());
  EXPECT_EQ(p.cpuKiller.load(), plug.GetParam(kCPUKiller)->Value() >= 0.5);
  EXPECT_EQ(p.limit.load(), plug.GetParam(kLimit)->Value() >= 0.5);

  StereoBuffers b(256);
  plug.ProcessBlock(b.In(), b.Out(), 256);
  EXPECT_EQ(plug.mFxLevel, plug.GetParam(kFxLevel)->Value());
  EXPECT_EQ(plug.mLimit, plug.GetParam(kLimit)->Value() >= 0.5);
  EXPECT_FALSE(plug.mFreqBarUpdateDeferred.load()); // the last OnIdle took any deferred bar update
}

TEST(MoxbarThreaded, IdleDrainsTheQueuesWhileTheAudioThreadPublishes)
{
  TestMoxbar plug;
  plug.Activate(kRate, 64);
  constexpr int kBlocks = 3000;
  std::atomic<bool> audioDone{false};
  std::thread audio([&] {
    StereoBuffers b(64);
    long pos = 0;
    for (int block = 0; block < kBlocks; ++block)
    {
      moxbar_test::FillSine(b.inL, 330.0, kRate, 0.5, pos);
      b.inR = b.inL;
      pos += 64;
      plug.ProcessBlock(b.In(), b.Out(), 64);
    }
    audioDone = true;
  });
  while (!audioDone)
  {
    plug.OnIdle();
    std::this_thread::yield();
  }
  audio.join();
  plug.OnIdle();

  int leds = 0, greenLeds = 0, notes = 0;
  const moxbar_test::Delivery* lastLed = nullptr;
  for (const auto& d : plug.mDeliveries)
  {
    if (d.ctrlTag == kCtrlTagLED)
    {
      ++leds;
      ASSERT_EQ(d.bytes.size(), 16u);
      lastLed = &d;
    }
    else if (d.ctrlTag == kCtrlTagLEDGreen)
    {
      // The green lamp gets the record the red one just got.
      ++greenLeds;
      ASSERT_NE(lastLed, nullptr);
      ASSERT_EQ(d.bytes, lastLed->bytes);
      lastLed = nullptr;
    }
    else
    {
      ASSERT_EQ(d.ctrlTag, kCtrlTagKeyboard);
      ASSERT_EQ(d.bytes.size(), 208u);
      int count;
      std::memcpy(&count, d.bytes.data() + 4, sizeof(count));
      ASSERT_GE(count, 0);
      ASSERT_LE(count, kMaxRes);
      ++notes;
    }
  }
  EXPECT_EQ(greenLeds, leds);
  EXPECT_LE(leds, kBlocks);
  EXPECT_LE(notes, kBlocks);
  EXPECT_GE(leds, 64); // at least a full ring's worth arrived
  EXPECT_GE(notes, 64);
}
} // namespace
