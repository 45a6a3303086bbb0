#pragma once
// A host of our own around the built Moxbar.clap, reached only through the
// CLAP ABI (dlopen + clap_entry): the module is initialised once per test
// program; each test creates its own instance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "AudioThread.h"
#include "BlockProcessor.h"
#include "ClapModule.h"
#include "PluginInstance.h"
#include "PresetIndex.h"

#include "support/ToneMagnitude.h"

namespace e2e
{
inline ClapModule& Module()
{
  static ClapModule* module = []
  {
    auto* opened = new ClapModule; // left open until exit, like a host's plug-in cache
    opened->Init(MOXBAR_CLAP_PATH);
    return opened;
  }();
  return *module;
}

inline std::string PluginId()
{
  const clap_plugin_factory_t* factory = Module().PluginFactory();
  return factory->get_plugin_descriptor(factory, 0)->id;
}

// The eleven plain values a state carries, in index order.
inline std::vector<double> StateValues(const std::vector<uint8_t>& state)
{
  std::vector<double> values(state.size() / 8);
  std::memcpy(values.data(), state.data(), values.size() * 8);
  return values;
}

inline std::vector<uint8_t> StateBytes(const std::vector<double>& values)
{
  std::vector<uint8_t> bytes(values.size() * 8);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

inline std::vector<double> Sine(double hz, double sampleRate, size_t frames, double level)
{
  std::vector<double> samples(frames);
  for (size_t i = 0; i < frames; ++i)
    samples[i] = level * std::sin(2 * M_PI * hz * static_cast<double>(i) / sampleRate);
  return samples;
}

using moxbar_test::ToneMagnitude;

// One instance with helpers to run a whole signal through it the way a
// host does: activation on the main thread, processing on an audio thread.
class MoxbarInstance
{
public:
  MoxbarInstance() : mPlugin(new PluginInstance(Module(), PluginId())) {}

  PluginInstance& Plugin() { return *mPlugin; }
  const clap_plugin_t* Raw() { return mPlugin->Plugin(); }

  // Runs `input` (one vector per channel, all the same length) in blocks
  // of blockSize and returns the main output's channels. `beforeBlock` may
  // queue events for the block starting at that frame (audio thread);
  // `onPump` runs on the main thread after each of its pumps.
  std::vector<std::vector<double>> Run(const std::vector<std::vector<double>>& input, double sampleRate,
                                       uint32_t blockSize, bool use64,
                                       const std::function<void(BlockProcessor&, size_t)>& beforeBlock = {},
                                       const std::function<void()>& onPump = {})
  {
    const uint32_t channels = static_cast<uint32_t>(input.size());
    EXPECT_TRUE(mPlugin->UseChannelCount(channels));
    BlockProcessor processor;
    processor.Configure({channels}, {channels}, blockSize, use64);
    processor.SetOutputFill(std::nan("")); // samples left unwritten show as NaN
    const size_t frames = input[0].size();
    std::vector<std::vector<double>> output(channels, std::vector<double>(frames, 0.0));
    EXPECT_TRUE(mPlugin->Activate(sampleRate, 1, blockSize));
    const clap_plugin_t* raw = Raw();
    bool started = false;
    int errors = 0;
    RunOnAudioThread(
        mPlugin->Host(),
        [&]
        {
          started = raw->start_processing(raw);
          for (size_t at = 0; started && at < frames; at += blockSize)
          {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(blockSize, frames - at));
            for (uint32_t c = 0; c < channels; ++c)
              for (uint32_t f = 0; f < n; ++f)
                processor.SetInput(c, f, input[c][at + f]);
            if (beforeBlock)
              beforeBlock(processor, at);
            if (processor.Process(raw, n) == CLAP_PROCESS_ERROR)
              ++errors;
            for (uint32_t c = 0; c < channels; ++c)
              for (uint32_t f = 0; f < n; ++f)
                output[c][at + f] = processor.Output(c, f);
          }
          if (started)
            raw->stop_processing(raw);
        },
        onPump);
    mPlugin->Deactivate();
    EXPECT_TRUE(started);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(mPlugin->Host().Misuses(), 0) << "host calls made on the wrong thread";
    return output;
  }

private:
  std::unique_ptr<PluginInstance> mPlugin; // the instance under test
};
} // namespace e2e
