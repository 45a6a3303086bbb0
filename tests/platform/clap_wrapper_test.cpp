// The CLAP wrapper seen from a host: every call goes through the clap_plugin
// record of a small gain plug-in.
#include "clap_test_host.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace testhost;

namespace
{

// Each test gets a fresh FakeHost and descriptor. TearDown destroys the plug-in only if mPlugin is
// still set, and Destroy clears it, so the plug-in is never destroyed twice.
class ClapWrapper : public ::testing::Test
{
protected:
  // mDesc must outlive the plug-in, because its record points at mDesc itself rather than at a
  // copy.
  void SetUp() override { mDesc = MakeDescriptor(); }
  void TearDown() override
  {
    if (mPlugin)
      mPlugin->destroy(mPlugin);
  }

  // discovery becomes the third field of InstanceInfo. The instance belongs to its record from
  // then on: destroy deletes it, so a test never deletes mPlug directly.
  TestPlug* Create(int presets = kNumTestPresets, bool editor = false, bool discovery = false)
  {
    iplug::InstanceInfo info{&mDesc, &mHost.mHost, discovery};
    mPlug = new TestPlug(info, presets, editor);
    mPlugin = mPlug->clapPlugin();
    return mPlug;
  }

  // An ASSERT failure inside this void helper returns only from the helper, so the calling test
  // carries on.
  void CreateActive(uint32_t maxFrames = 256, bool editor = false)
  {
    Create(kNumTestPresets, editor);
    ASSERT_TRUE(mPlugin->init(mPlugin));
    // 48 kHz, minimum frame count 1, maximum maxFrames.
    ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, maxFrames));
    ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  }

  // Both pointers are cleared so that TearDown skips destroy and the deleted instance is not
  // touched again.
  void Destroy()
  {
    mPlugin->destroy(mPlugin);
    mPlugin = nullptr;
    mPlug = nullptr;
  }

  const clap_plugin_params_t* Params() { return Ext<clap_plugin_params_t>(mPlugin, CLAP_EXT_PARAMS); }

  FakeHost mHost;
  clap_plugin_descriptor_t mDesc;
  TestPlug* mPlug = nullptr;
  const clap_plugin_t* mPlugin = nullptr;
};

// Host-side audio buffers for one process call.
struct Buffers
{
  // Both 32- and 64-bit buffers are always built. Outputs are prefilled with -99 so any sample the
  // plug-in leaves untouched stays visible.
  Buffers(int channels, uint32_t frames, bool use64, bool inPlace)
  : mChannels(channels), mUse64(use64)
  {
    for (int c = 0; c < channels; ++c)
    {
      mIn64.emplace_back(frames);
      mOut64.emplace_back(frames, -99.0);
      mIn32.emplace_back(frames);
      mOut32.emplace_back(frames, -99.0f);
      for (uint32_t i = 0; i < frames; ++i)
      {
        // No input sample is zero: for c=0, i=0 the value is sin(0.01)·0.8 ≈ 0.008, so an output
        // of all zeros cannot pass.
        const double v = std::sin(0.01 * (i + 1) * (c + 1)) * 0.8;
        mIn64[c][i] = v;
        mIn32[c][i] = static_cast<float>(v);
      }
    }
    for (int c = 0; c < channels; ++c)
    {
      mIn64Ptrs.push_back(mIn64[c].data());
      // In place, each output pointer is the input pointer itself, so processing overwrites mIn64
      // or mIn32.
      mOut64Ptrs.push_back(inPlace ? mIn64[c].data() : mOut64[c].data());
      mIn32Ptrs.push_back(mIn32[c].data());
      mOut32Ptrs.push_back(inPlace ? mIn32[c].data() : mOut32[c].data());
    }
    std::memset(&mIn, 0, sizeof(mIn));
    std::memset(&mOut, 0, sizeof(mOut));
    mIn.channel_count = mOut.channel_count = static_cast<uint32_t>(channels);
    if (use64)
    {
      mIn.data64 = mIn64Ptrs.data();
      mOut.data64 = mOut64Ptrs.data();
    }
    else
    {
      mIn.data32 = mIn32Ptrs.data();
      mOut.data32 = mOut32Ptrs.data();
    }
    // A separate copy of the input, since in-place processing destroys it. For 32-bit buffers it
    // holds the float values widened back to double, which is exactly what the plug-in saw.
    mExpectedIn = mIn64;
    if (!use64)
    {
      for (int c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < frames; ++i)
          mExpectedIn[c][i] = mIn32[c][i];
    }
  }

  // Reads through the output pointers, so for in-place buffers it reads the overwritten input.
  double Out(int c, uint32_t i) const
  {
    return mUse64 ? mOut64Ptrs[c][i] : static_cast<double>(mOut32Ptrs[c][i]);
  }

  // Builds a process call with one input and one output port over these buffers. The returned
  // struct can be reused for several process calls.
  clap_process_t Process(uint32_t frames, const clap_input_events_t* in = nullptr,
                         const clap_output_events_t* out = nullptr)
  {
    clap_process_t p;
    std::memset(&p, 0, sizeof(p));
    // -1 is the CLAP value for an unknown steady time.
    p.steady_time = -1;
    p.frames_count = frames;
    p.audio_inputs = &mIn;
    p.audio_outputs = &mOut;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = in;
    p.out_events = out;
    return p;
  }

  int mChannels;
  bool mUse64;
  std::vector<std::vector<double>> mIn64, mOut64, mExpectedIn;
  std::vector<std::vector<float>> mIn32, mOut32;
  std::vector<double*> mIn64Ptrs, mOut64Ptrs;
  std::vector<float*> mIn32Ptrs, mOut32Ptrs;
  clap_audio_buffer_t mIn, mOut;
};

// ---------------------------------------------------------------------------
// Lifecycle

TEST_F(ClapWrapper, RecordLeadsBackToTheInstance)
{
  // The record must point at the fixture's own descriptor, and clap::helpers::Plugin::from must
  // lead back to the same TestPlug.
  Create();
  EXPECT_EQ(mPlugin->desc, &mDesc);
  EXPECT_EQ(clap::helpers::Plugin::from(mPlugin), static_cast<clap::helpers::Plugin*>(mPlug));
}

TEST_F(ClapWrapper, ActivateStoresRateAndSizeThenChangesEveryParameterBeforeReset)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // Logging starts after init, so the expected log holds only what activate caused: one
  // OnParamChange per index 0 to 5, in order, then a single OnReset.
  mPlug->mLogEnabled = true;
  ASSERT_TRUE(mPlugin->activate(mPlugin, 96000.0, 32, 512));
  EXPECT_EQ(mPlug->GetSampleRate(), 96000.0);
  EXPECT_EQ(mPlug->GetBlockSize(), 512);
  std::vector<std::string> expected;
  for (int i = 0; i < kNumTestParams; ++i)
    expected.push_back("OnParamChange " + std::to_string(i));
  expected.push_back("OnReset");
  EXPECT_EQ(mPlug->mLog, expected);
}

TEST_F(ClapWrapper, ResetCallsOnResetOnlyWhileActive)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // reset before activation must not reach OnReset. Activation itself causes the first OnReset.
  mPlugin->reset(mPlugin);
  EXPECT_EQ(mPlug->mResets.load(), 0);
  ASSERT_TRUE(mPlugin->activate(mPlugin, 44100.0, 1, 64));
  EXPECT_EQ(mPlug->mResets.load(), 1);
  mPlugin->reset(mPlugin);
  EXPECT_EQ(mPlug->mResets.load(), 2);
}

TEST_F(ClapWrapper, CallsOutOfOrderAreRefused)
{
  Create();
  EXPECT_FALSE(mPlugin->activate(mPlugin, 48000.0, 1, 256)); // before init
  EXPECT_FALSE(mPlugin->start_processing(mPlugin));
  // p only describes the buffers, so the same struct is reused for every process call below.
  Buffers b(2, 16, true, false);
  clap_process_t p = b.Process(16);
  EXPECT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_ERROR);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // A maximum of 0 frames and a sample rate of 0 are both refused, and neither counts as an
  // activation, so the next call still succeeds.
  EXPECT_FALSE(mPlugin->activate(mPlugin, 48000.0, 1, 0));  // no frames
  EXPECT_FALSE(mPlugin->activate(mPlugin, 0.0, 1, 256));    // no rate
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 256));
  EXPECT_FALSE(mPlugin->activate(mPlugin, 48000.0, 1, 256)); // twice
  EXPECT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_ERROR); // not started
  ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  EXPECT_EQ(mPlugin->process(mPlugin, nullptr), CLAP_PROCESS_ERROR);
  EXPECT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  // Deactivating while processing must also stop processing, leaving the instance neither
  // processing nor active.
  mPlugin->deactivate(mPlugin); // while processing: stops first
  EXPECT_FALSE(mPlug->isProcessing());
  EXPECT_FALSE(mPlug->isActive());
  EXPECT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_ERROR);
  // Stopping and deactivating again are no-ops; the test only requires that they return without
  // failing.
  mPlugin->stop_processing(mPlugin); // nothing to stop
  mPlugin->deactivate(mPlugin);
}

TEST_F(ClapWrapper, DestroyWhileProcessingStopsDeactivatesAndDeletes)
{
  const int before = TestPlug::sLive.load();
  CreateActive();
  EXPECT_EQ(TestPlug::sLive.load(), before + 1);
  // Destroy is called straight from the processing state; sLive returning to its old value proves
  // the instance was deleted.
  Destroy();
  EXPECT_EQ(TestPlug::sLive.load(), before);
}

TEST_F(ClapWrapper, ExtensionsAnswerKnownIdsAndNullOtherwise)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // Every extension in this list must be offered once init has run.
  for (const char* id : {CLAP_EXT_STATE, CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT,
                         CLAP_EXT_RENDER, CLAP_EXT_LATENCY, CLAP_EXT_TAIL, CLAP_EXT_AUDIO_PORTS,
                         CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_PARAMS, CLAP_EXT_TIMER_SUPPORT,
                         CLAP_EXT_POSIX_FD_SUPPORT})
    EXPECT_NE(mPlugin->get_extension(mPlugin, id), nullptr) << id;
  EXPECT_EQ(mPlugin->get_extension(mPlugin, nullptr), nullptr);
  EXPECT_EQ(mPlugin->get_extension(mPlugin, "clap.note-ports"), nullptr);
  // Only the ids in the list above are answered; this other preset-load id is refused.
  EXPECT_EQ(mPlugin->get_extension(mPlugin, "clap.preset-load.draft/1"), nullptr);
  // No editor: no gui extension.
  EXPECT_EQ(mPlugin->get_extension(mPlugin, CLAP_EXT_GUI), nullptr);
  EXPECT_EQ(Ext<clap_plugin_latency_t>(mPlugin, CLAP_EXT_LATENCY)->get(mPlugin), 0u);
  EXPECT_EQ(Ext<clap_plugin_tail_t>(mPlugin, CLAP_EXT_TAIL)->get(mPlugin), 0u);
  const auto* render = Ext<clap_plugin_render_t>(mPlugin, CLAP_EXT_RENDER);
  EXPECT_FALSE(render->has_hard_realtime_requirement(mPlugin));
  EXPECT_TRUE(render->set(mPlugin, CLAP_RENDER_OFFLINE));
  // 7 is not a known render mode and is refused.
  EXPECT_FALSE(render->set(mPlugin, 7));
}

TEST_F(ClapWrapper, NullArgumentsAreRefusedWithoutCrash)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* params = Params();
  double v = 0.0;
  EXPECT_FALSE(params->get_info(mPlugin, 0, nullptr));
  EXPECT_FALSE(params->get_value(mPlugin, 0, nullptr));
  // kNumTestParams is one past the last id.
  EXPECT_FALSE(params->get_value(mPlugin, kNumTestParams, &v));
  EXPECT_FALSE(params->value_to_text(mPlugin, 0, 0.5, nullptr, 10));
  EXPECT_FALSE(params->text_to_value(mPlugin, 0, nullptr, &v));
  EXPECT_FALSE(params->text_to_value(mPlugin, 0, "0.5", nullptr));
  // With both lists null, flush must simply return.
  params->flush(mPlugin, nullptr, nullptr);
  const auto* state = Ext<clap_plugin_state_t>(mPlugin, CLAP_EXT_STATE);
  EXPECT_FALSE(state->save(mPlugin, nullptr));
  EXPECT_FALSE(state->load(mPlugin, nullptr));
  const auto* ports = Ext<clap_plugin_audio_ports_t>(mPlugin, CLAP_EXT_AUDIO_PORTS);
  EXPECT_FALSE(ports->get(mPlugin, 0, true, nullptr));
  EXPECT_FALSE(Ext<clap_plugin_audio_ports_config_t>(mPlugin, CLAP_EXT_AUDIO_PORTS_CONFIG)
                 ->get(mPlugin, 0, nullptr));
  // Calls through the record with a null plug-in pointer must be refused rather than dereferenced.
  EXPECT_FALSE(mPlugin->init(nullptr));
  EXPECT_EQ(mPlugin->get_extension(nullptr, CLAP_EXT_PARAMS), nullptr);
  EXPECT_EQ(params->count(nullptr), 0u);
}

// ---------------------------------------------------------------------------
// Audio ports

TEST_F(ClapWrapper, PortConfigsAreMonoAndStereoWithStereoSelected)
{
  // Config 0 is mono and config 1 is stereo. Before any select, the ports report stereo.
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* configs = Ext<clap_plugin_audio_ports_config_t>(mPlugin, CLAP_EXT_AUDIO_PORTS_CONFIG);
  ASSERT_EQ(configs->count(mPlugin), 2u);
  clap_audio_ports_config_t c;
  ASSERT_TRUE(configs->get(mPlugin, 0, &c));
  EXPECT_EQ(c.main_input_channel_count, 1u);
  EXPECT_EQ(c.main_output_channel_count, 1u);
  EXPECT_STREQ(c.main_input_port_type, CLAP_PORT_MONO);
  ASSERT_TRUE(configs->get(mPlugin, 1, &c));
  EXPECT_EQ(c.main_output_channel_count, 2u);
  EXPECT_FALSE(configs->get(mPlugin, 2, &c));

  const auto* ports = Ext<clap_plugin_audio_ports_t>(mPlugin, CLAP_EXT_AUDIO_PORTS);
  clap_audio_port_info_t info;
  ASSERT_EQ(ports->count(mPlugin, true), 1u);
  ASSERT_TRUE(ports->get(mPlugin, 0, false, &info));
  EXPECT_EQ(info.channel_count, 2u);
  EXPECT_TRUE(info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS);
  EXPECT_TRUE(info.flags & CLAP_AUDIO_PORT_IS_MAIN);
  // The output port pairs with input port id 0 for in-place processing.
  EXPECT_EQ(info.in_place_pair, 0u);

  EXPECT_TRUE(configs->select(mPlugin, 0));
  ASSERT_TRUE(ports->get(mPlugin, 0, true, &info));
  EXPECT_EQ(info.channel_count, 1u);
  EXPECT_FALSE(configs->select(mPlugin, 2));
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 64));
  // Selecting a layout is refused while the plug-in is active.
  EXPECT_FALSE(configs->select(mPlugin, 1)); // not while active
}

// ---------------------------------------------------------------------------
// Processing: 32/64-bit x in-place/out-of-place x mono/stereo

struct ProcessCase
{
  bool use64;
  bool inPlace;
  int channels;
};

// gtest uses these PrintTo overloads to show a parameter in failure messages.
void PrintTo(const ProcessCase& c, std::ostream* os)
{
  *os << (c.use64 ? "64-bit " : "32-bit ") << (c.inPlace ? "in-place " : "out-of-place ")
      << c.channels << " ch";
}

class ClapWrapperProcess : public ClapWrapper, public ::testing::WithParamInterface<ProcessCase>
{
};

TEST_P(ClapWrapperProcess, OutputIsInputTimesGain)
{
  // The matching layout is selected before activation, and gain is set directly, without events,
  // so every sample uses 0.25.
  const ProcessCase pc = GetParam();
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  ASSERT_TRUE(Ext<clap_plugin_audio_ports_config_t>(mPlugin, CLAP_EXT_AUDIO_PORTS_CONFIG)
                ->select(mPlugin, pc.channels == 1 ? 0 : 1));
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 128));
  ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  mPlug->GetParam(kGain)->Set(0.25);
  Buffers b(pc.channels, 128, pc.use64, pc.inPlace);
  clap_process_t p = b.Process(128);
  ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(mPlug->NChannelsConnected(iplug::kOutput), pc.channels);
  for (int c = 0; c < pc.channels; ++c)
    for (uint32_t i = 0; i < 128; ++i)
    {
      const double expected = b.mExpectedIn[c][i] * 0.25;
      // Multiplying by 0.25 is exact in binary, so 64-bit output must equal the input times 0.25
      // exactly. In 32-bit, rounding the exact product to float gives the same result as the
      // plug-in's float arithmetic.
      if (pc.use64)
        ASSERT_EQ(b.Out(c, i), expected) << c << " " << i;
      else
        ASSERT_EQ(b.Out(c, i), static_cast<double>(static_cast<float>(expected))) << c << " " << i;
    }
}

// Stereo is covered in all four combinations of width and placement. Mono is covered for 64-bit
// out-of-place and 32-bit in-place.
INSTANTIATE_TEST_SUITE_P(Layouts, ClapWrapperProcess,
                         ::testing::Values(ProcessCase{true, false, 2}, ProcessCase{true, true, 2},
                                           ProcessCase{false, false, 2},
                                           ProcessCase{false, true, 2}, ProcessCase{true, false, 1},
                                           ProcessCase{false, true, 1}));

TEST_F(ClapWrapper, HostChannelsBeyondTheSelectedLayoutCarrySilence)
{
  // Mono is selected while the host still sends two channels. Channel 0 must carry input times 0.5
  // and channel 1 must be written as silence.
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  ASSERT_TRUE(Ext<clap_plugin_audio_ports_config_t>(mPlugin, CLAP_EXT_AUDIO_PORTS_CONFIG)
                ->select(mPlugin, 0)); // mono
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 64));
  ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  mPlug->GetParam(kGain)->Set(0.5);
  for (bool use64 : {true, false})
  {
    Buffers b(2, 64, use64, false); // a stereo port from a host that ignored the layout
    // Bits 0 and 1 are set beforehand, so the test can see the wrapper clear the constant flags of
    // the outputs it writes.
    b.mOut.constant_mask = 3;
    clap_process_t p = b.Process(64);
    ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(mPlug->NChannelsConnected(iplug::kOutput), 1);
    EXPECT_EQ(b.mOut.constant_mask, 0u);
    for (uint32_t i = 0; i < 64; ++i)
    {
      const double expected = b.mExpectedIn[0][i] * 0.5;
      ASSERT_EQ(b.Out(0, i), use64 ? expected : static_cast<float>(expected)) << i;
      ASSERT_EQ(b.Out(1, i), 0.0) << i;
    }
  }
}

TEST_F(ClapWrapper, MissingInputChannelReadsAsSilenceAndFlagsFollowTheHostBuffers)
{
  // Gain 1 with input 1 missing: output 1 must read as silence.
  CreateActive(64);
  mPlug->GetParam(kGain)->Set(1.0);
  Buffers b(2, 64, true, false);
  b.mIn64Ptrs[1] = nullptr; // host gives no buffer for input 1
  clap_process_t p = b.Process(64);
  ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  EXPECT_TRUE(mPlug->IsChannelConnected(iplug::kInput, 0));
  EXPECT_FALSE(mPlug->IsChannelConnected(iplug::kInput, 1));
  // Index 2 lies beyond the port and must also report as unconnected.
  EXPECT_FALSE(mPlug->IsChannelConnected(iplug::kInput, 2));
  EXPECT_EQ(mPlug->NChannelsConnected(iplug::kInput), 1);
  for (uint32_t i = 0; i < 64; ++i)
    ASSERT_EQ(b.Out(1, i), 0.0);
}

TEST_F(ClapWrapper, EveryParameterEventIsAppliedBeforeTheHostBlocksOneProcessBlock)
{
  // Events at frames 100 and 200 inside a 256-frame block. The test expects one ProcessBlock of
  // 256, with both gain changes applied before it and the newest value, 0.25, used for every
  // sample.
  CreateActive(256);
  mPlug->GetParam(kGain)->Set(0.5);
  InputEvents events;
  events.AddParamValue(100, kGain, 1.0);
  events.AddParamValue(100, kLevel, 0.0);
  events.AddParamValue(200, kGain, 0.25);
  Buffers b(2, 256, true, false);
  clap_process_t p = b.Process(256, &events.mList);
  const int gainChanges = mPlug->mParamChanges[kGain].load();
  // Resetting the counter makes this call's chunk index 0.
  mPlug->mNChunks = 0;
  ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  ASSERT_EQ(mPlug->mNChunks, 1);
  EXPECT_EQ(mPlug->mChunkSizes[0], 256);
  EXPECT_EQ(mPlug->mGainChangesAtChunk[0], gainChanges + 2); // one call per event, all before
  for (uint32_t i = 0; i < 256; ++i)
    ASSERT_EQ(b.Out(0, i), b.mExpectedIn[0][i] * 0.25) << i; // the block's newest value
  EXPECT_EQ(mPlug->GetParam(kLevel)->Value(), -60.0); // normalised 0 of a double parameter

  // Five automated host blocks are five blocks for the plug-in.
  mPlug->mNChunks = 0;
  // The same event list is replayed in every block, yet each host block still yields exactly one
  // chunk.
  for (int block = 0; block < 5; ++block)
    ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(mPlug->mNChunks, 5);
}

TEST_F(ClapWrapper, OnlyCoreParameterValueEventsChangeParameters)
{
  // Only the last event is well formed. The others are in another event space, are modulation
  // events, or carry a header too short for a value event.
  CreateActive(64);
  InputEvents events;
  events.AddParamValue(0, kGain, 0.1);
  events.mEvents.back().header.space_id = 3; // another event space
  events.AddParamValue(0, kGain, 0.2);
  events.mEvents.back().header.type = CLAP_EVENT_PARAM_MOD;
  events.AddParamValue(0, kGain, 0.3);
  events.mEvents.back().header.size = sizeof(clap_event_param_gesture_t); // too short
  // Count is stepped, so 1.0 arrives as a plain value and sets the count to 1.
  events.AddParamValue(0, kCount, 1.0);
  Buffers b(2, 16, true, false);
  clap_process_t p = b.Process(16, &events.mList);
  const int gainChanges = mPlug->mParamChanges[kGain].load();
  ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  // 0.5 is the default gain; the malformed events must neither change it nor call OnParamChange.
  EXPECT_EQ(mPlug->GetParam(kGain)->Value(), 0.5);
  EXPECT_EQ(mPlug->mParamChanges[kGain].load(), gainChanges);
  EXPECT_EQ(mPlug->GetParam(kCount)->Value(), 1.0);
}

TEST_F(ClapWrapper, BlocksLongerThanTheMaximumAreSplitIntoMaximumChunks)
{
  // 200 frames with a maximum of 64 give chunks of 64, 64, 64 and 8.
  CreateActive(64);
  mPlug->GetParam(kGain)->Set(0.5);
  InputEvents events;
  events.AddParamValue(150, kGain, 1.0); // in the third chunk: applied before the first
  Buffers b(2, 200, false, false);
  clap_process_t p = b.Process(200, &events.mList);
  mPlug->mNChunks = 0;
  ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  ASSERT_EQ(mPlug->mNChunks, 4);
  EXPECT_EQ(mPlug->mChunkSizes[0], 64);
  EXPECT_EQ(mPlug->mChunkSizes[3], 8);
  // Gain is 1.0 for all 200 frames, so channel 1 equals the float input widened to double,
  // including the first chunk, which ran before frame 150.
  for (uint32_t i = 0; i < 200; ++i)
    ASSERT_EQ(b.Out(1, i), static_cast<double>(b.mIn32[1][i])) << i;
}

TEST_F(ClapWrapper, HugeAnnouncedMaximumIsServedInChunks)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // The block size is capped at 65536, so a 70000-frame block splits into 65536 and 4464.
  ASSERT_TRUE(mPlugin->activate(mPlugin, 44100.0, 1, 0x7fffffffu));
  EXPECT_EQ(mPlug->GetBlockSize(), 65536);
  ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  mPlug->GetParam(kGain)->Set(1.0);
  Buffers b(2, 70000, true, false);
  clap_process_t p = b.Process(70000);
  mPlug->mNChunks = 0;
  ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  ASSERT_EQ(mPlug->mNChunks, 2);
  EXPECT_EQ(mPlug->mChunkSizes[0], 65536);
  EXPECT_EQ(mPlug->mChunkSizes[1], 70000 - 65536);
  EXPECT_EQ(b.Out(1, 69999), b.mExpectedIn[1][69999]);
}

TEST_F(ClapWrapper, ZeroFramesRunsOneEmptyBlockAndAppliesEvents)
{
  CreateActive(64);
  InputEvents events;
  events.AddParamValue(0, kCount, 2.0);
  events.AddParamValue(5, kGain, 0.125); // beyond the block: still applied
  Buffers b(2, 1, true, false);
  // Zero frames still give one ProcessBlock of size 0. The buffers hold one frame so that Out(0,
  // 0) can show it was never written.
  clap_process_t p = b.Process(0, &events.mList);
  mPlug->mNChunks = 0;
  ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(mPlug->mNChunks, 1);
  EXPECT_EQ(mPlug->mChunkSizes[0], 0);
  EXPECT_EQ(mPlug->GetParam(kCount)->Value(), 2.0);
  EXPECT_EQ(mPlug->GetParam(kGain)->Value(), 0.125);
  EXPECT_EQ(b.Out(0, 0), -99.0); // nothing written
}

TEST_F(ClapWrapper, SteppedHostValuesAreRoundedAndUnknownIdsIgnored)
{
  CreateActive(64);
  InputEvents events;
  // Count 2.5 is expected to become 3.
  events.AddParamValue(0, kCount, 2.5);
  events.AddParamValue(0, 999, 1.0);
  // A NaN value is ignored: mode keeps its default of 1 and gets no OnParamChange.
  events.AddParamValue(0, kMode, std::nan(""));
  Buffers b(2, 16, true, false);
  clap_process_t p = b.Process(16, &events.mList);
  const int modeChanges = mPlug->mParamChanges[kMode].load();
  ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(mPlug->GetParam(kCount)->Value(), 3.0);
  EXPECT_EQ(mPlug->GetParam(kMode)->Value(), 1.0);
  EXPECT_EQ(mPlug->mParamChanges[kMode].load(), modeChanges);
}

TEST_F(ClapWrapper, ProcessResetAndFlushAllocateNothing)
{
  CreateActive(256);
  InputEvents events;
  events.AddParamValue(10, kGain, 0.3);
  events.AddParamValue(50, kFreq, 0.7);
  OutputEvents out;
  // Both blocks are 512 frames with a maximum of 256, so chunk splitting runs inside the guarded
  // scope too. b64 is in place and b32 is not.
  Buffers b64(2, 512, true, true);
  Buffers b32(2, 512, false, false);
  // The gesture is queued before the guard so that its own bookkeeping is not counted.
  mPlug->BeginInformHostOfParamChangeFromUI(kGain);
  mPlug->SendParameterValueFromUI(kGain, 0.2);
  mPlug->EndInformHostOfParamChangeFromUI(kGain);
  clap_process_t p64 = b64.Process(512, &events.mList, &out.mList);
  clap_process_t p32 = b32.Process(512, &events.mList, &out.mList);
  const auto* params = Params();
  {
    // Everything from here to the Count check must run without a single allocation.
    AllocationGuard guard;
    EXPECT_EQ(mPlugin->process(mPlugin, &p64), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(mPlugin->process(mPlugin, &p32), CLAP_PROCESS_CONTINUE);
    mPlugin->reset(mPlugin);
    params->flush(mPlugin, &events.mList, &out.mList);
    EXPECT_EQ(guard.Count(), 0);
  }
  // Both process calls share out; a total of 3 means the begin, value and end events were sent
  // exactly once.
  EXPECT_EQ(out.mCount, 3); // the gesture reached the host
}

// ---------------------------------------------------------------------------
// Parameters as the host sees them

TEST_F(ClapWrapper, ParamInfoShowsDoublesNormalisedAndSteppedKindsPlain)
{
  // Double parameters are shown normalised to 0..1, while stepped kinds use their plain range, for
  // example count 1..4 with default 4.
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* params = Params();
  ASSERT_EQ(params->count(mPlugin), static_cast<uint32_t>(kNumTestParams));
  clap_param_info_t info;
  ASSERT_TRUE(params->get_info(mPlugin, kGain, &info));
  EXPECT_EQ(info.id, static_cast<clap_id>(kGain));
  EXPECT_STREQ(info.name, "gain");
  EXPECT_EQ(info.min_value, 0.0);
  EXPECT_EQ(info.max_value, 1.0);
  EXPECT_EQ(info.default_value, 0.5);
  EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE);
  EXPECT_FALSE(info.flags & CLAP_PARAM_IS_STEPPED);
  ASSERT_TRUE(params->get_info(mPlugin, kLevel, &info));
  EXPECT_DOUBLE_EQ(info.default_value, 0.5); // -30 on -60..0
  ASSERT_TRUE(params->get_info(mPlugin, kFreq, &info));
  // The default of 95.2 equals the minimum, so its normalised default is 0.
  EXPECT_EQ(info.default_value, 0.0);
  ASSERT_TRUE(params->get_info(mPlugin, kCount, &info));
  EXPECT_EQ(info.min_value, 1.0);
  EXPECT_EQ(info.max_value, 4.0);
  EXPECT_EQ(info.default_value, 4.0);
  EXPECT_TRUE(info.flags & CLAP_PARAM_IS_STEPPED);
  EXPECT_FALSE(info.flags & CLAP_PARAM_IS_ENUM);
  ASSERT_TRUE(params->get_info(mPlugin, kMode, &info));
  EXPECT_TRUE(info.flags & CLAP_PARAM_IS_ENUM);
  EXPECT_FALSE(params->get_info(mPlugin, kNumTestParams, &info));
}

// hostValue is normalised for doubles and plain for stepped kinds, as the host would send it.
struct TextCase
{
  int param;
  double hostValue;
  const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
  *os << "param " << c.param << " at " << c.hostValue << " -> \"" << c.text << "\"";
}

class ClapWrapperText : public ClapWrapper, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P(ClapWrapperText, ValueToTextAndBack)
{
  // Text converted back to a value must format to the same text again, even though the value may
  // differ from hostValue.
  const TextCase tc = GetParam();
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* params = Params();
  char text[64];
  ASSERT_TRUE(params->value_to_text(mPlugin, tc.param, tc.hostValue, text, sizeof(text)));
  EXPECT_STREQ(text, tc.text);
  double back = -1.0;
  ASSERT_TRUE(params->text_to_value(mPlugin, tc.param, text, &back));
  // The text holds the display precision only: back to the same text.
  char again[64];
  ASSERT_TRUE(params->value_to_text(mPlugin, tc.param, back, again, sizeof(again)));
  EXPECT_STREQ(again, tc.text);
}

// The decimals follow the step: 0.001 gives three and 0.1 gives one. For freq at 0.5 the expected
// 571 fits 95.2 + 3132.7·0.5^e ≈ 571.2, shown with step 1.
INSTANTIATE_TEST_SUITE_P(
  Kinds, ClapWrapperText,
  ::testing::Values(TextCase{kGain, 0.75, "0.750"}, TextCase{kGain, 0.0, "0.000"},
                    TextCase{kLevel, 0.5, "-30.0 dB"}, TextCase{kLevel, 0.0, "-60.0 dB"},
                    TextCase{kFreq, 0.5, "571 Hz"}, TextCase{kFreq, 1.0, "3228 Hz"},
                    TextCase{kMode, 1.0, "low pass"}, TextCase{kMode, 0.0, "all pass"},
                    TextCase{kSwitch, 1.0, "on"}, TextCase{kSwitch, 0.0, "off"},
                    TextCase{kCount, 3.0, "3"}));

TEST_F(ClapWrapper, TextToValueParsesLabelsAndTextsAndRefusesNonsense)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* params = Params();
  double v = -1.0;
  ASSERT_TRUE(params->text_to_value(mPlugin, kLevel, "-30.0 dB", &v));
  EXPECT_DOUBLE_EQ(v, 0.5);
  // A bare number without its label is accepted: -45 on -60..0 normalises to 15/60 = 0.25.
  ASSERT_TRUE(params->text_to_value(mPlugin, kLevel, "-45", &v));
  EXPECT_DOUBLE_EQ(v, 0.25);
  ASSERT_TRUE(params->text_to_value(mPlugin, kMode, "low pass", &v));
  EXPECT_EQ(v, 1.0);
  ASSERT_TRUE(params->text_to_value(mPlugin, kSwitch, "off", &v));
  EXPECT_EQ(v, 0.0);
  // "571.2 Hz" maps back to about 0.5 through the power curve.
  ASSERT_TRUE(params->text_to_value(mPlugin, kFreq, "571.2 Hz", &v));
  EXPECT_NEAR(v, 0.5, 1e-4);
  ASSERT_TRUE(params->text_to_value(mPlugin, kCount, "9", &v));
  EXPECT_EQ(v, 4.0); // clamped
  EXPECT_FALSE(params->text_to_value(mPlugin, kGain, "loud", &v));
  EXPECT_FALSE(params->text_to_value(mPlugin, kGain, "", &v));
  // A number carrying a label other than the parameter's own is refused, as are words, empty text
  // and NaN.
  EXPECT_FALSE(params->text_to_value(mPlugin, kLevel, "3 Hz", &v));
  EXPECT_FALSE(params->text_to_value(mPlugin, kGain, "nan", &v));
}

TEST_F(ClapWrapper, GetValueReportsHostUnits)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // Set takes plain values. get_value must return freq normalised, about 0.5, and count plain, 2.
  mPlug->GetParam(kFreq)->Set(571.2);
  mPlug->GetParam(kCount)->Set(2.0);
  double v = 0.0;
  ASSERT_TRUE(Params()->get_value(mPlugin, kFreq, &v));
  EXPECT_NEAR(v, 0.5, 1e-4);
  ASSERT_TRUE(Params()->get_value(mPlugin, kCount, &v));
  EXPECT_EQ(v, 2.0);
}

TEST_F(ClapWrapper, FlushAppliesHostValuesAndCallsOnParamChange)
{
  // No activation is needed: flush applies host values on its own and calls OnParamChange once.
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  InputEvents events;
  events.AddParamValue(0, kSwitch, 0.0);
  const int before = mPlug->mParamChanges[kSwitch].load();
  Params()->flush(mPlugin, &events.mList, nullptr);
  EXPECT_EQ(mPlug->GetParam(kSwitch)->Value(), 0.0);
  EXPECT_EQ(mPlug->mParamChanges[kSwitch].load(), before + 1);
}

// ---------------------------------------------------------------------------
// Editor gestures towards the host

TEST_F(ClapWrapper, GestureOutsideProcessingRequestsFlushAndArrivesInOrder)
{
  // The value 0.25 from the UI is normalised, and on -60..0 it sets level to -45 at once. The
  // three events wait in a queue until the host flushes.
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const int before = mPlug->mParamChanges[kLevel].load();
  mPlug->BeginInformHostOfParamChangeFromUI(kLevel);
  mPlug->SendParameterValueFromUI(kLevel, 0.25);
  mPlug->EndInformHostOfParamChangeFromUI(kLevel);
  EXPECT_EQ(mPlug->GetParam(kLevel)->Value(), -45.0);
  EXPECT_EQ(mPlug->mParamChanges[kLevel].load(), before + 1);
  // Outside processing, the plug-in has to ask the host for a flush so that the queued events get
  // delivered.
  EXPECT_GE(mHost.mFlushRequests.load(), 1);
  OutputEvents out;
  Params()->flush(mPlugin, nullptr, &out.mList);
  ASSERT_EQ(out.mCount, 3);
  EXPECT_EQ(out.mEvents[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(out.mEvents[1].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(out.mEvents[1].value, 0.25);
  EXPECT_EQ(out.mEvents[2].type, CLAP_EVENT_PARAM_GESTURE_END);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(out.mEvents[i].paramId, static_cast<clap_id>(kLevel));
  // The queue is emptied by a successful flush.
  OutputEvents again;
  Params()->flush(mPlugin, nullptr, &again.mList);
  EXPECT_EQ(again.mCount, 0); // delivered once
}

TEST_F(ClapWrapper, GestureEventsTheHostListRefusesWaitForTheNextFlush)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  mPlug->BeginInformHostOfParamChangeFromUI(kGain);
  mPlug->SendParameterValueFromUI(kGain, 0.5);
  mPlug->EndInformHostOfParamChangeFromUI(kGain);
  Params()->flush(mPlugin, nullptr, nullptr); // no list: nothing lost
  OutputEvents first;
  // The limit admits begin and value and refuses end. The refused end stays queued and arrives
  // alone at the next flush.
  first.mLimit = 2;
  Params()->flush(mPlugin, nullptr, &first.mList);
  ASSERT_EQ(first.mCount, 2);
  EXPECT_EQ(first.mEvents[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(first.mEvents[1].type, CLAP_EVENT_PARAM_VALUE);
  OutputEvents second;
  Params()->flush(mPlugin, nullptr, &second.mList);
  ASSERT_EQ(second.mCount, 1);
  EXPECT_EQ(second.mEvents[0].type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST_F(ClapWrapper, GestureWhileProcessingArrivesInTheNextBlock)
{
  // While processing, no flush request is made; the events ride on the next process call's output
  // list.
  CreateActive(64);
  const int flushesBefore = mHost.mFlushRequests.load();
  mPlug->BeginInformHostOfParamChangeFromUI(kCount);
  // 1/3 normalised on 1..4 is 1 + 3·(1/3) = 2.
  mPlug->SendParameterValueFromUI(kCount, 1.0 / 3.0); // plain 2 on 1..4
  mPlug->EndInformHostOfParamChangeFromUI(kCount);
  EXPECT_EQ(mHost.mFlushRequests.load(), flushesBefore);
  OutputEvents out;
  Buffers b(2, 32, true, false);
  clap_process_t p = b.Process(32, nullptr, &out.mList);
  ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  ASSERT_EQ(out.mCount, 3);
  EXPECT_EQ(out.mEvents[1].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(out.mEvents[1].value, 2.0); // stepped kinds travel plain
}

// ---------------------------------------------------------------------------
// State

TEST_F(ClapWrapper, StateIsEveryValueAsLittleEndianDoubles)
{
  // The state holds 8 bytes per parameter in index order, 48 bytes in all. The level value starts
  // at byte offset 8·kLevel = 16.
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  mPlug->GetParam(kGain)->Set(0.75);
  MemoryOStream os;
  ASSERT_TRUE(Ext<clap_plugin_state_t>(mPlugin, CLAP_EXT_STATE)->save(mPlugin, &os.mStream));
  ASSERT_EQ(os.mData.size(), static_cast<size_t>(8 * kNumTestParams));
  const uint8_t expectedGain[8] = {0, 0, 0, 0, 0, 0, 0xE8, 0x3F}; // 0.75
  EXPECT_EQ(std::memcmp(os.mData.data(), expectedGain, 8), 0);
  const uint8_t expectedLevel[8] = {0, 0, 0, 0, 0, 0, 0x3E, 0xC0}; // -30
  EXPECT_EQ(std::memcmp(os.mData.data() + 8 * kLevel, expectedLevel, 8), 0);
}

// Byte i of each value is bits >> 8i, lowest byte first, so the result is little-endian whatever
// the machine's byte order.
std::vector<uint8_t> StateOf(const std::vector<double>& values)
{
  std::vector<uint8_t> bytes;
  for (double v : values)
  {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
      bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  return bytes;
}

TEST_F(ClapWrapper, StateRoundTripsAndLoadsOneByteAtATime)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* state = Ext<clap_plugin_state_t>(mPlugin, CLAP_EXT_STATE);
  // A chunk size of 1 makes every read return a single byte, so load must keep reading until all
  // 48 bytes have arrived. The values are plain, not normalised.
  MemoryIStream is(StateOf({0.125, 1000.0, -12.3, 0.0, 0.0, 2.0}), 1);
  const int before = mPlug->mParamChanges[kGain].load();
  const int rescans = mHost.mRescans;
  ASSERT_TRUE(state->load(mPlugin, &is.mStream));
  EXPECT_EQ(mPlug->GetParam(kGain)->Value(), 0.125);
  EXPECT_EQ(mPlug->GetParam(kFreq)->Value(), 1000.0);
  EXPECT_EQ(mPlug->GetParam(kLevel)->Value(), -12.3);
  EXPECT_EQ(mPlug->GetParam(kCount)->Value(), 2.0);
  // Each parameter is pushed to the editor once, whether or not its value changed.
  for (int i = 0; i < kNumTestParams; ++i)
    EXPECT_EQ(mPlug->mUIUpdates[i], 1) << i;
  EXPECT_EQ(mPlug->mParamChanges[kGain].load(), before + 1);
  // The host hears of the new values through exactly one rescan with the values flag set.
  EXPECT_EQ(mHost.mRescans, rescans + 1);
  EXPECT_TRUE(mHost.mLastRescanFlags & CLAP_PARAM_RESCAN_VALUES);

  MemoryOStream os;
  ASSERT_TRUE(state->save(mPlugin, &os.mStream));
  EXPECT_EQ(os.mData, StateOf({0.125, 1000.0, -12.3, 0.0, 0.0, 2.0}));
}

TEST_F(ClapWrapper, LoadingRoundsSteppedValuesAndClampsAll)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // Every value is clamped to its range, and stepped kinds are rounded. Mode 0.5 becomes 1 because
  // the rounding goes half away from zero; switch 0.49 becomes 0 and count 2.6 becomes 3.
  MemoryIStream is(StateOf({2.0, 10.0, -70.0, 0.5, 0.49, 2.6}));
  ASSERT_TRUE(Ext<clap_plugin_state_t>(mPlugin, CLAP_EXT_STATE)->load(mPlugin, &is.mStream));
  EXPECT_EQ(mPlug->GetParam(kGain)->Value(), 1.0);
  EXPECT_EQ(mPlug->GetParam(kFreq)->Value(), 95.2);
  EXPECT_EQ(mPlug->GetParam(kLevel)->Value(), -60.0);
  EXPECT_EQ(mPlug->GetParam(kMode)->Value(), 1.0); // half away from zero
  EXPECT_EQ(mPlug->GetParam(kSwitch)->Value(), 0.0);
  EXPECT_EQ(mPlug->GetParam(kCount)->Value(), 3.0);
}

// Each case is a byte string that load must refuse as a whole.
struct BadStateCase
{
  const char* mLabel;          // what is wrong with it
  std::vector<uint8_t> mBytes; // the state handed over
};

// What the case tried, in failure messages and test names.
void PrintTo(const BadStateCase& c, std::ostream* os)
{
  *os << c.mLabel << ", " << c.mBytes.size() << " bytes";
}

// The test is parameterised over the bad states listed below.
class ClapWrapperBadState : public ClapWrapper, public ::testing::WithParamInterface<BadStateCase>
{
};

TEST_P(ClapWrapperBadState, IsRefusedAndChangesNothing)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // Gain is the first value in the state and level the third. Both are checked afterwards to show
  // that load applies nothing before it has validated everything.
  mPlug->GetParam(kGain)->Set(0.3);
  const int before = mPlug->mParamChanges[kGain].load();
  // A chunk of 3 makes reads short as well as making the data bad.
  MemoryIStream is(GetParam().mBytes, 3);
  EXPECT_FALSE(Ext<clap_plugin_state_t>(mPlugin, CLAP_EXT_STATE)->load(mPlugin, &is.mStream));
  EXPECT_EQ(mPlug->GetParam(kGain)->Value(), 0.3);
  EXPECT_EQ(mPlug->GetParam(kLevel)->Value(), -30.0);
  EXPECT_EQ(mPlug->mParamChanges[kGain].load(), before);
}

// 47 bytes: the last byte of the sixth value is missing.
std::vector<uint8_t> Truncated()
{
  auto s = StateOf({0.1, 200.0, -1.0, 0.0, 1.0, 2.0});
  s.pop_back();
  return s;
}
// 49 bytes: one stray byte follows six complete values.
std::vector<uint8_t> Extended()
{
  auto s = StateOf({0.1, 200.0, -1.0, 0.0, 1.0, 2.0});
  s.push_back(0);
  return s;
}

// Cases: 0 bytes, 47, 49, 56 bytes holding seven values, NaN in freq, and infinity in count.
INSTANTIATE_TEST_SUITE_P(
    States, ClapWrapperBadState,
    ::testing::Values(BadStateCase{"empty", {}}, BadStateCase{"truncated", Truncated()},
                      BadStateCase{"extended", Extended()},
                      BadStateCase{"a value too many", StateOf({0.1, 200.0, -1.0, 0.0, 1.0, 2.0, 0.0})},
                      BadStateCase{"NaN", StateOf({0.1, std::nan(""), -1.0, 0.0, 1.0, 2.0})},
                      BadStateCase{"infinity", StateOf({0.1, 200.0, -1.0, 0.0, 1.0, HUGE_VAL})}));

TEST_F(ClapWrapper, StreamErrorFailsTheLoad)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // A read returning -1 reports an error. A write returning 0 makes no progress, and save must
  // treat it as a failure rather than retry forever.
  clap_istream_t broken;
  broken.ctx = nullptr;
  broken.read = [](const clap_istream_t*, void*, uint64_t) -> int64_t { return -1; };
  EXPECT_FALSE(Ext<clap_plugin_state_t>(mPlugin, CLAP_EXT_STATE)->load(mPlugin, &broken));
  clap_ostream_t full;
  full.ctx = nullptr;
  full.write = [](const clap_ostream_t*, const void*, uint64_t) -> int64_t { return 0; };
  EXPECT_FALSE(Ext<clap_plugin_state_t>(mPlugin, CLAP_EXT_STATE)->save(mPlugin, &full));
}

// ---------------------------------------------------------------------------
// Presets

struct PresetKeyCase
{
  // kind is the location kind, location may be null, and loads says whether the load should
  // succeed.
  uint32_t kind;
  const char* location;
  const char* key;
  bool loads;
};

void PrintTo(const PresetKeyCase& c, std::ostream* os)
{
  *os << "kind " << c.kind << (c.location ? " with location" : "") << " key "
      << (c.key ? std::string("\"") + c.key + "\"" : std::string("null"));
}

class ClapWrapperPresetKey : public ClapWrapper, public ::testing::WithParamInterface<PresetKeyCase>
{
};

TEST_P(ClapWrapperPresetKey, OnlyCanonicalKeysOfMadeSlotsLoad)
{
  const PresetKeyCase pc = GetParam();
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // Gain 0.9 matches no preset, so it shows whether a load happened. Slot 0 holds the default 0.5,
  // and slot n holds gain n/16.
  mPlug->GetParam(kGain)->Set(0.9);
  const auto* load = Ext<clap_plugin_preset_load_t>(mPlugin, CLAP_EXT_PRESET_LOAD);
  EXPECT_EQ(load->from_location(mPlugin, pc.kind, pc.location, pc.key), pc.loads);
  if (pc.loads)
  {
    // atoi is enough here, since only keys that are plain decimals reach this branch.
    const int slot = std::atoi(pc.key);
    EXPECT_EQ(mPlug->GetParam(kGain)->Value(), slot == 0 ? 0.5 : slot / 16.0);
    ASSERT_EQ(mHost.mPresetsLoaded.size(), 1u);
    EXPECT_EQ(mHost.mPresetsLoaded[0], pc.key);
  }
  else
  {
    EXPECT_EQ(mPlug->GetParam(kGain)->Value(), 0.9);
    EXPECT_TRUE(mHost.mPresetsLoaded.empty());
  }
}

// Used only to give a plugin-kind or file-kind request a non-null location.
static const char kSomewhere[] = "/tmp/presets";
// Only plugin-kind keys with no location, written as plain decimals from 0 to 16, load. Leading
// zeros, signs, spaces, 17, an overflowing number, an empty key and a null key are all refused.
INSTANTIATE_TEST_SUITE_P(
  Keys, ClapWrapperPresetKey,
  ::testing::Values(PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "0", true},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "16", true},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "8", true},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "017", false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "00", false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "-1", false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "+1", false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, " 1", false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "1 ", false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "17", false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                  "99999999999999999999", false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "", false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr, false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, kSomewhere, "1", false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_FILE, nullptr, "1", false},
                    PresetKeyCase{CLAP_PRESET_DISCOVERY_LOCATION_FILE, kSomewhere, "1", false}));

TEST_F(ClapWrapper, PresetLoadOfAnEmptySlotFails)
{
  // Three presets make slots 0 to 2. Slot 3 exists but is empty: it does not load and its name is
  // empty. This test reaches the loader through the compat id.
  Create(3);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* load = Ext<clap_plugin_preset_load_t>(mPlugin, CLAP_EXT_PRESET_LOAD_COMPAT);
  EXPECT_TRUE(load->from_location(mPlugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "2"));
  EXPECT_FALSE(load->from_location(mPlugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "3"));
  EXPECT_TRUE(mPlug->IsPresetMade(2));
  EXPECT_FALSE(mPlug->IsPresetMade(3));
  EXPECT_STREQ(mPlug->GetPresetName(3), "");
}

TEST_F(ClapWrapper, PresetLoadChangesEveryParameterAndTellsTheHost)
{
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  int before[kNumTestParams];
  for (int i = 0; i < kNumTestParams; ++i)
    before[i] = mPlug->mParamChanges[i].load();
  const int rescans = mHost.mRescans;
  ASSERT_TRUE(Ext<clap_plugin_preset_load_t>(mPlugin, CLAP_EXT_PRESET_LOAD)
                ->from_location(mPlugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "5"));
  // Loading preset 5 calls OnParamChange once for every parameter and triggers one host rescan.
  for (int i = 0; i < kNumTestParams; ++i)
    EXPECT_EQ(mPlug->mParamChanges[i].load(), before[i] + 1) << i;
  EXPECT_EQ(mPlug->GetParam(kFreq)->Value(), 105.0);
  EXPECT_EQ(mPlug->GetParam(kLevel)->Value(), -55.0);
  EXPECT_EQ(mPlug->GetParam(kMode)->Value(), 1.0);
  EXPECT_EQ(mPlug->GetParam(kCount)->Value(), 2.0);
  EXPECT_EQ(mHost.mRescans, rescans + 1);
}

TEST_F(ClapWrapper, PresetLoadOffTheMainThreadDefersTheRescan)
{
  // Thread check is offered before init; the answer turns false only afterwards.
  mHost.mOfferThreadCheck = true;
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  mHost.mMainThreadAnswer = false;
  const int rescans = mHost.mRescans;
  ASSERT_TRUE(Ext<clap_plugin_preset_load_t>(mPlugin, CLAP_EXT_PRESET_LOAD)
                ->from_location(mPlugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "1"));
  // Off the main thread, no rescan happens; instead one main-thread callback is requested, and
  // on_main_thread performs the deferred rescan.
  EXPECT_EQ(mHost.mRescans, rescans);
  EXPECT_EQ(mHost.mCallbackRequests.load(), 1);
  mHost.mMainThreadAnswer = true;
  mPlugin->on_main_thread(mPlugin);
  EXPECT_EQ(mHost.mRescans, rescans + 1);
}

// ---------------------------------------------------------------------------
// Idle timer, thread check

TEST_F(ClapWrapper, IdleTimerRegisteredAtInitCallsOnIdleAndIsRemovedAtDestroy)
{
  // The idle timer is registered at init, not at construction. Each tick with its id calls OnIdle
  // once, and an unknown id does nothing.
  Create();
  EXPECT_TRUE(mHost.mTimers.empty()); // not before init
  ASSERT_TRUE(mPlugin->init(mPlugin));
  ASSERT_EQ(mHost.mTimers.size(), 1u);
  const auto* timer = Ext<clap_plugin_timer_support_t>(mPlugin, CLAP_EXT_TIMER_SUPPORT);
  timer->on_timer(mPlugin, mHost.mTimers[0]);
  timer->on_timer(mPlugin, mHost.mTimers[0]);
  timer->on_timer(mPlugin, 12345);
  EXPECT_EQ(mPlug->mIdles.load(), 2);
  // Destroy must unregister the idle timer.
  Destroy();
  EXPECT_TRUE(mHost.mTimers.empty());
}

TEST_F(ClapWrapper, IdleTickShowsTheEditorParametersChangedByTheHost)
{
  CreateActive(64);
  InputEvents events;
  events.AddParamValue(0, kLevel, 0.1);
  Buffers b(2, 16, true, false);
  clap_process_t p = b.Process(16, &events.mList);
  ASSERT_EQ(mPlugin->process(mPlugin, &p), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(mPlug->mUIUpdates[kLevel], 0); // not from the audio thread
  // Host values arriving in process are pushed to the editor on the next idle tick, and only for
  // the parameters that changed.
  Ext<clap_plugin_timer_support_t>(mPlugin, CLAP_EXT_TIMER_SUPPORT)->on_timer(mPlugin, mHost.mTimers[0]);
  EXPECT_EQ(mPlug->mUIUpdates[kLevel], 1);
  EXPECT_EQ(mPlug->mUIUpdates[kGain], 0);
}

TEST_F(ClapWrapper, NoIdleTimerWithoutHostTimersOrForPresetDiscovery)
{
  mHost.mOfferTimer = false;
  Create();
  ASSERT_TRUE(mPlugin->init(mPlugin));
  Destroy();
  mHost.mOfferTimer = true;
  // A discovery instance gets no idle timer even though the host offers timers.
  Create(kNumTestPresets, false, true);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  EXPECT_TRUE(mHost.mTimers.empty());
}

TEST_F(ClapWrapper, MainThreadIsTheHostsAnswerWhenOffered)
{
  // Without thread check, the main thread is the thread that constructed the instance.
  Create();
  EXPECT_TRUE(mPlug->IsMainThread()); // constructing thread
  bool other = true;
  std::thread([&] { other = mPlug->IsMainThread(); }).join();
  EXPECT_FALSE(other);
  mHost.mOfferThreadCheck = true;
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // Once thread check is offered at init, IsMainThread follows the host's answer.
  mHost.mMainThreadAnswer = false;
  EXPECT_FALSE(mPlug->IsMainThread());
}

// ---------------------------------------------------------------------------
// Editor plumbing

TEST_F(ClapWrapper, GuiOfferedOnlyWithAnEditorAndOpensIntoTheHostWindow)
{
  Create(kNumTestPresets, true);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* gui = Ext<clap_plugin_gui_t>(mPlugin, CLAP_EXT_GUI);
  ASSERT_NE(gui, nullptr);
  // Only embedded X11 windows are supported: a floating window and a null api are refused.
  EXPECT_TRUE(gui->is_api_supported(mPlugin, CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(gui->is_api_supported(mPlugin, CLAP_WINDOW_API_X11, true));
  EXPECT_FALSE(gui->is_api_supported(mPlugin, nullptr, false));
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui->get_preferred_api(mPlugin, &api, &floating));
  EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
  EXPECT_FALSE(floating);
  // The host gets no resize hints and is told the GUI cannot resize, even though set_size is
  // honoured below.
  EXPECT_FALSE(gui->can_resize(mPlugin));
  clap_gui_resize_hints_t hints;
  EXPECT_FALSE(gui->get_resize_hints(mPlugin, &hints));
  // After create, the size is the default editor size, 650 by 250.
  ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui->get_size(mPlugin, &w, &h));
  EXPECT_EQ(w, 650u);
  EXPECT_EQ(h, 250u);
  EXPECT_FALSE(gui->set_scale(mPlugin, 2.0)); // an editor that ignores the scale says so
  EXPECT_EQ(mPlug->mScreenScale, 2.0);
  mPlug->mAppliesScreenScale = true;
  EXPECT_TRUE(gui->set_scale(mPlugin, 1.5));
  EXPECT_FALSE(gui->set_scale(mPlugin, -1.0));
  clap_window_t window;
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = 0x1234;
  // The X11 handle becomes the parent passed to OpenWindow. A null window is refused.
  ASSERT_TRUE(gui->set_parent(mPlugin, &window));
  EXPECT_EQ(mPlug->mOpenParent, reinterpret_cast<void*>(0x1234));
  EXPECT_FALSE(gui->set_parent(mPlugin, nullptr));
  // Destroying the GUI closes the editor exactly once.
  gui->destroy(mPlugin);
  EXPECT_EQ(mPlug->mCloseCount, 1);
}

TEST_F(ClapWrapper, HostSizeReachesTheEditorButTheEchoOfItsOwnRequestDoesNot)
{
  // A resize the editor asks for reaches the host as one request. The host echoing that same size
  // back must not loop into the editor.
  Create(kNumTestPresets, true);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* gui = Ext<clap_plugin_gui_t>(mPlugin, CLAP_EXT_GUI);
  ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  clap_window_t window;
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = 1;
  ASSERT_TRUE(gui->set_parent(mPlugin, &window));

  // The editor asks for 975 x 375; the host follows and echoes the size.
  EXPECT_TRUE(mPlug->EditorResizeFromUI(975, 375, true));
  ASSERT_EQ(mHost.mResizeRequests.size(), 1u);
  EXPECT_EQ(mHost.mResizeRequests[0], std::make_pair(975u, 375u));
  EXPECT_TRUE(gui->set_size(mPlugin, 975, 375));
  EXPECT_TRUE(mPlug->mParentResizes.empty());
  // A resize the editor does not pass to the host asks nothing, but the
  // size is the view's from now on.
  EXPECT_TRUE(mPlug->EditorResizeFromUI(812, 312, false));
  // A resize made without notifying the host sends no request, but get_size reports 812 by 312
  // afterwards.
  EXPECT_EQ(mHost.mResizeRequests.size(), 1u);
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui->get_size(mPlugin, &w, &h));
  EXPECT_EQ(w, 812u);
  EXPECT_EQ(h, 312u);
  // The host's own size reaches the editor.
  EXPECT_TRUE(gui->set_size(mPlugin, 1300, 500));
  // A size from the host itself is passed to the editor.
  ASSERT_EQ(mPlug->mParentResizes.size(), 1u);
  EXPECT_EQ(mPlug->mParentResizes[0], std::make_pair(1300, 500));
  ASSERT_TRUE(gui->get_size(mPlugin, &w, &h));
  EXPECT_EQ(w, 1300u);
  EXPECT_EQ(h, 500u);
  // Same size again: nothing new.
  EXPECT_TRUE(gui->set_size(mPlugin, 1300, 500));
  // Setting the size the view already has does nothing.
  EXPECT_EQ(mPlug->mParentResizes.size(), 1u);
  // A size the view does not take is refused, and the size stays the view's.
  EXPECT_FALSE(gui->set_size(mPlugin, 65536, 25207));
  // A refused size still reaches the editor, which limits it. get_size then reports the editor's
  // clamped size, 1950 by 750.
  ASSERT_EQ(mPlug->mParentResizes.size(), 2u);
  ASSERT_TRUE(gui->get_size(mPlugin, &w, &h));
  EXPECT_EQ(w, 1950u);
  EXPECT_EQ(h, 750u);
}

TEST_F(ClapWrapper, SizeSetBeforeTheWindowIsAppliedOnceAfterItOpens)
{
  Create(kNumTestPresets, true);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* gui = Ext<clap_plugin_gui_t>(mPlugin, CLAP_EXT_GUI);
  ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  // A size set before set_parent is held and not passed on yet.
  EXPECT_TRUE(gui->set_size(mPlugin, 1300, 500));
  EXPECT_TRUE(mPlug->mParentResizes.empty());
  clap_window_t window;
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = 1;
  // Opening the window applies the held size once.
  ASSERT_TRUE(gui->set_parent(mPlugin, &window));
  ASSERT_EQ(mPlug->mParentResizes.size(), 1u);
  EXPECT_EQ(mPlug->mParentResizes[0], std::make_pair(1300, 500));
  gui->destroy(mPlugin);
  ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  ASSERT_TRUE(gui->set_parent(mPlugin, &window));
  // Reopening after destroy does not apply the old size again.
  EXPECT_EQ(mPlug->mParentResizes.size(), 1u);
}

TEST_F(ClapWrapper, DestroyWithTheEditorOpenClosesItFirst)
{
  Create(kNumTestPresets, true);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* gui = Ext<clap_plugin_gui_t>(mPlugin, CLAP_EXT_GUI);
  ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  clap_window_t window;
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = 1;
  ASSERT_TRUE(gui->set_parent(mPlugin, &window));
  const int live = TestPlug::sLive.load();
  // Logging starts after the window opens, so the expected log shows only the close and then the
  // destructor, in that order.
  mPlug->mLogEnabled = true;
  Destroy();
  EXPECT_EQ(TestPlug::sLive.load(), live - 1);
  EXPECT_EQ(TestPlug::sLastLog, (std::vector<std::string>{"OnUIClose", "~TestPlug"}));
}

// The editor's view lost for good (its X connection gone): the host hears
// gui closed (destroyed) once, on its main-thread callback, not from inside
// the editor's own call; a GUI the host destroyed meanwhile is not reported.
TEST_F(ClapWrapper, ALostViewReachesTheHostAsGuiClosedOnceOnItsMainThreadCallback)
{
  Create(kNumTestPresets, true);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* gui = Ext<clap_plugin_gui_t>(mPlugin, CLAP_EXT_GUI);
  clap_window_t window;
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = 1;
  ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  ASSERT_TRUE(gui->set_parent(mPlugin, &window));
  ASSERT_NE(mPlug->mEditorHost, nullptr);
  const int requestsBefore = mHost.mCallbackRequests.load();
  // Two reports of a lost view lead to a single callback request, and the host is told nothing
  // from inside the call.
  mPlug->mEditorHost->ReportViewLost();
  mPlug->mEditorHost->ReportViewLost();
  EXPECT_TRUE(mHost.mGuiClosed.empty()) << "told from inside the editor's call";
  EXPECT_EQ(mHost.mCallbackRequests.load(), requestsBefore + 1);
  // The host learns of the loss, as destroyed, on its main-thread callback, and only once.
  mPlugin->on_main_thread(mPlugin);
  EXPECT_EQ(mHost.mGuiClosed, std::vector<bool>{true});
  mPlugin->on_main_thread(mPlugin);
  EXPECT_EQ(mHost.mGuiClosed.size(), 1u);
  gui->destroy(mPlugin);

  // Lost, then destroyed by the host before its callback: nothing to say.
  ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  ASSERT_TRUE(gui->set_parent(mPlugin, &window));
  mPlug->mEditorHost->ReportViewLost();
  // If the host destroys the GUI before the callback runs, nothing is reported.
  gui->destroy(mPlugin);
  mPlugin->on_main_thread(mPlugin);
  EXPECT_EQ(mHost.mGuiClosed.size(), 1u);

  // A new GUI that is lost is reported again.
  ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  ASSERT_TRUE(gui->set_parent(mPlugin, &window));
  // A lost view in a GUI created afterwards is reported again.
  mPlug->mEditorHost->ReportViewLost();
  mPlugin->on_main_thread(mPlugin);
  EXPECT_EQ(mHost.mGuiClosed, (std::vector<bool>{true, true}));
  gui->destroy(mPlugin);
}

TEST_F(ClapWrapper, EditorFailuresReachTheHostAsRefusalsNeverAsExceptions)
{
  Create(kNumTestPresets, true);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  const auto* gui = Ext<clap_plugin_gui_t>(mPlugin, CLAP_EXT_GUI);
  ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  clap_window_t window;
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = 1;
  // The throwing OpenWindow must give false and close the half-open editor once. A later
  // set_parent on the same GUI succeeds.
  mPlug->mThrowOnOpen = true;
  EXPECT_FALSE(gui->set_parent(mPlugin, &window));
  EXPECT_EQ(mPlug->mCloseCount, 1); // the half-built editor is taken down
  EXPECT_FALSE(mPlug->IsWindowAttached());
  mPlug->mThrowOnOpen = false;
  EXPECT_TRUE(gui->set_parent(mPlugin, &window));

  uint32_t id = 0;
  int ticks = 0;
  // The first tick throws. on_timer must not let the exception through, and the second tick must
  // still run.
  ASSERT_TRUE(mPlug->mEditorHost->RegisterTimer(
    16,
    [&] {
      if (++ticks == 1)
        throw std::runtime_error("tick failed");
    },
    &id));
  const auto* timer = Ext<clap_plugin_timer_support_t>(mPlugin, CLAP_EXT_TIMER_SUPPORT);
  timer->on_timer(mPlugin, id);
  timer->on_timer(mPlugin, id); // the next tick runs again
  EXPECT_EQ(ticks, 2);
  // The fd callback always throws. The test passes only if on_fd lets no exception escape.
  ASSERT_TRUE(mPlug->mEditorHost->RegisterFd(5, [] { throw std::runtime_error("read failed"); }));
  Ext<clap_plugin_posix_fd_support_t>(mPlugin, CLAP_EXT_POSIX_FD_SUPPORT)
    ->on_fd(mPlugin, 5, CLAP_POSIX_FD_READ);
}

// A line from the editor reaches the host's log when the host keeps one,
// else standard error; never both.
TEST_F(ClapWrapper, EditorLinesGoToTheHostsLogElseToStandardError)
{
  Create(kNumTestPresets, true);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  mHost.mLogs.clear();
  ::testing::internal::CaptureStderr();
  // With the log extension offered, the line goes only to the host log and nothing is written to
  // standard error.
  mPlug->LogToHost("pictures missing");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(mHost.mLogs, std::vector<std::string>{"pictures missing"});

  mHost.mOfferLog = false; // extensions are read at init: a new instance
  Destroy();
  Create(kNumTestPresets, true);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  mHost.mLogs.clear();
  ::testing::internal::CaptureStderr();
  mPlug->LogToHost("pictures missing");
  // Without the log extension, the line goes to standard error with a newline added, and the host
  // log stays empty.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "pictures missing\n");
  EXPECT_TRUE(mHost.mLogs.empty());
}

TEST_F(ClapWrapper, EditorTimersAndFdsRunOverTheHostServices)
{
  Create(kNumTestPresets, true);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  ASSERT_NE(mPlug->mEditorHost, nullptr);
  int ticks = 0;
  uint32_t id = 0;
  // An editor timer rides on the host timer service: its tick runs the callback but does not call
  // OnIdle.
  ASSERT_TRUE(mPlug->mEditorHost->RegisterTimer(16, [&] { ticks++; }, &id));
  const auto* timer = Ext<clap_plugin_timer_support_t>(mPlugin, CLAP_EXT_TIMER_SUPPORT);
  timer->on_timer(mPlugin, id);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(mPlug->mIdles.load(), 0);
  // After unregistering, ticking the id does nothing, and only the idle timer remains with the
  // host.
  mPlug->mEditorHost->UnregisterTimer(id);
  timer->on_timer(mPlugin, id);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(mHost.mTimers.size(), 1u); // the idle timer only

  int reads = 0;
  ASSERT_TRUE(mPlug->mEditorHost->RegisterFd(5, [&] { reads++; }));
  ASSERT_EQ(mHost.mFds.size(), 1u);
  // An editor fd is registered for reading.
  EXPECT_EQ(mHost.mFds[0].second, static_cast<uint32_t>(CLAP_POSIX_FD_READ));
  Ext<clap_plugin_posix_fd_support_t>(mPlugin, CLAP_EXT_POSIX_FD_SUPPORT)
    ->on_fd(mPlugin, 5, CLAP_POSIX_FD_READ);
  // fd 6 was never registered, so its read does nothing.
  Ext<clap_plugin_posix_fd_support_t>(mPlugin, CLAP_EXT_POSIX_FD_SUPPORT)
    ->on_fd(mPlugin, 6, CLAP_POSIX_FD_READ);
  EXPECT_EQ(reads, 1);
  // Unregistering the fd removes it from the host.
  mPlug->mEditorHost->UnregisterFd(5);
  EXPECT_TRUE(mHost.mFds.empty());

  mHost.mOfferTimer = false; // extensions are read at init: a new instance
  Destroy();
  Create(kNumTestPresets, true);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  // Without host timers at init, an editor timer cannot be registered.
  EXPECT_FALSE(mPlug->mEditorHost->RegisterTimer(16, [] {}, &id));
}

} // namespace
