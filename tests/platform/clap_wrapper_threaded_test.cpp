// The audio thread processes with host parameter events while the main
// thread makes editor gestures, reads values and texts, saves the state and
// runs the idle tick. Run under ThreadSanitizer in CI.
#include "clap_test_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace testhost;

namespace
{

TEST(ClapWrapperThreaded, AutomationAndEditorGesturesDuringProcessing)
{
  FakeHost host;
  clap_plugin_descriptor_t desc = MakeDescriptor();
  iplug::InstanceInfo info{&desc, &host.mHost, false};
  auto* plug = new TestPlug(info);
  const clap_plugin_t* plugin = plug->clapPlugin();
  ASSERT_TRUE(plugin->init(plugin));
  ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 128));
  const auto* params = Ext<clap_plugin_params_t>(plugin, CLAP_EXT_PARAMS);
  const auto* state = Ext<clap_plugin_state_t>(plugin, CLAP_EXT_STATE);
  const auto* timer = Ext<clap_plugin_timer_support_t>(plugin, CLAP_EXT_TIMER_SUPPORT);
  // The first timer the plugin registered with the host during init or activate drives the idle
  // tick; at() throws if none was registered.
  const clap_id idleTimer = host.mTimers.at(0);

  std::atomic<bool> started{false};
  std::atomic<bool> mainDone{false};
  std::atomic<int> gestureEventsSeen{0};
  std::atomic<bool> outputsFinite{true};

  std::thread audio([&] {
    ASSERT_TRUE(plugin->start_processing(plugin));
    started = true;
    std::vector<double> in(128, 0.5), out(128);
    // Both channels share one buffer, so the plugin sees identical stereo input and writes both
    // outputs into one vector.
    double* inPtrs[2] = {in.data(), in.data()};
    double* outPtrs[2] = {out.data(), out.data()};
    clap_audio_buffer_t bin{nullptr, inPtrs, 2, 0, 0};
    clap_audio_buffer_t bout{nullptr, outPtrs, 2, 0, 0};
    InputEvents events;
    OutputEvents outEvents;
    // Runs until the main thread is done, then a few blocks more so that
    // every queued gesture reaches the host.
    int tail = 4;
    // At least 400 blocks run; after that the loop waits for mainDone, and then short-circuiting
    // lets tail-- count 4, 3, 2, 1 for four extra blocks.
    for (int block = 0; block < 400 || !mainDone.load() || tail-- > 0; ++block)
    {
      events.mEvents.clear();
      // The offset block % 128 stays inside the 128-frame block, and the level cycles 0.0, 0.1 …
      // 0.9.
      events.AddParamValue(static_cast<uint32_t>(block % 128), kLevel, (block % 10) / 10.0);
      events.AddParamValue(64, kCount, 1 + block % 4);
      // Resetting the count per block means gestureEventsSeen adds only this block's output
      // events.
      outEvents.mCount = 0;
      // A steady time of -1 marks it unknown; 128 frames matches the maximum passed to activate.
      clap_process_t p{-1, 128, nullptr, &bin, &bout, 1, 1, &events.mList, &outEvents.mList};
      if (plugin->process(plugin, &p) != CLAP_PROCESS_CONTINUE)
        outputsFinite = false;
      gestureEventsSeen += outEvents.mCount;
      for (double v : out)
        if (!std::isfinite(v))
          outputsFinite = false;
    }
    plugin->stop_processing(plugin);
  });

  // Waiting until processing has started means every gesture below happens while the audio thread
  // runs, which is what the flush expectation relies on.
  while (!started)
    std::this_thread::yield();
  MemoryOStream os;
  for (int i = 0; i < 200; ++i)
  {
    plug->BeginInformHostOfParamChangeFromUI(kGain);
    plug->SendParameterValueFromUI(kGain, (i % 7) / 7.0);
    plug->EndInformHostOfParamChangeFromUI(kGain);
    double v = 0.0;
    EXPECT_TRUE(params->get_value(plugin, kLevel, &v));
    EXPECT_GE(v, 0.0);
    char text[32];
    EXPECT_TRUE(params->value_to_text(plugin, kLevel, v, text, sizeof(text)));
    // Clearing the stream keeps repeated saves from appending into one growing buffer.
    os.mData.clear();
    EXPECT_TRUE(state->save(plugin, &os.mStream));
    timer->on_timer(plugin, idleTimer);
  }
  mainDone = true;
  audio.join();
  EXPECT_TRUE(outputsFinite.load());
  // With 200 iterations and three events each, 600 events are expected.
  EXPECT_EQ(gestureEventsSeen.load(), 3 * 200); // begin, value, end of every gesture
  EXPECT_EQ(host.mFlushRequests.load(), 0);      // processing: no flush needed
  EXPECT_GE(plug->mParamChanges[kGain].load(), 200);
  plugin->destroy(plugin);
}

TEST(ClapWrapperThreaded, SenderRingCarriesEveryRecordInOrderAcrossThreads)
{
  iplug::ISender<1, 64, float> sender;
  constexpr int kRecords = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kRecords; ++i)
    {
      // A failed push is retried rather than skipped, so the consumer must see 0, 1, 2 … with no
      // gaps.
      while (!sender.PushData({1, 1, 0, {static_cast<float>(i)}}))
        std::this_thread::yield();
    }
  });
  int expected = 0;
  iplug::ISenderData<1, float> d;
  while (expected < kRecords)
  {
    if (sender.PopData(d))
    {
      // Any lost, duplicated or reordered record breaks this equality.
      ASSERT_EQ(d.values[0], static_cast<float>(expected));
      ++expected;
    }
    else
      std::this_thread::yield();
  }
  producer.join();
}

} // namespace
