#include "Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "AudioThread.h"
#include "BlockProcessor.h"
#include "HostError.h"

void FeedInputBlock(BlockProcessor& processor, const AudioData& input, uint64_t position, uint32_t frames)
{
  const uint32_t inChannels = static_cast<uint32_t>(input.mChannels.size());
  const uint64_t inputFrames = input.Frames();
  for (uint32_t c = 0; c < processor.MainInputChannels(); ++c)
  {
    const std::vector<float>& source = input.mChannels[std::min(c, inChannels - 1)];
    for (uint32_t f = 0; f < frames; ++f)
    {
      const uint64_t at = position + f;
      processor.SetInput(c, f, at < inputFrames ? source[at] : 0.0f);
    }
  }
}

void Renderer::ConfigureFor(PluginInstance& plugin, const AudioData& input, BlockProcessor& processor) const
{
  plugin.UseChannelCount(static_cast<uint32_t>(input.mChannels.size()));
  std::vector<uint32_t> inPorts;
  std::vector<uint32_t> outPorts;
  for (const AudioPortInfo& port : plugin.AudioPorts(true))
    inPorts.push_back(port.mChannels);
  for (const AudioPortInfo& port : plugin.AudioPorts(false))
    outPorts.push_back(port.mChannels);
  if (outPorts.empty() || outPorts[0] == 0)
    throw HostError("the plug-in has no audio output");
  processor.Configure(inPorts, outPorts, mBlockSize, false);
}

void Renderer::Activate(PluginInstance& plugin, const AudioData& input) const
{
  if (!plugin.Activate(static_cast<double>(input.mSampleRate), 1, mBlockSize))
    throw HostError("the plug-in refused to activate at " + std::to_string(input.mSampleRate) + " Hz");
}

AudioData Renderer::Render(PluginInstance& plugin, const AudioData& input,
                           const std::function<void()>& onPump)
{
  const uint32_t inChannels = static_cast<uint32_t>(input.mChannels.size());
  BlockProcessor processor;
  ConfigureFor(plugin, input, processor);

  const uint64_t inputFrames = input.Frames();
  const uint64_t total = inputFrames + mTailFrames;
  mTotalFrames.store(total);
  mFramesDone.store(0);

  AudioData output;
  output.mSampleRate = input.mSampleRate;
  output.mFormat = input.mFormat;
  try
  {
    output.mChannels.assign(inChannels, std::vector<float>(total, 0.0f));
  }
  catch (const std::bad_alloc&)
  {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(total) / input.mSampleRate);
    throw HostError("not enough memory for " + std::to_string(total) + " frames of output (" + seconds +
                    " s at " + std::to_string(input.mSampleRate) + " Hz)");
  }
  Activate(plugin, input);

  const clap_plugin_t* raw = plugin.Plugin();
  bool started = false;
  bool failed = false;
  RunOnAudioThread(
      plugin.Host(),
      [&]
      {
        started = raw->start_processing(raw);
        if (!started)
          return;
        const uint32_t mainOut = processor.MainOutputChannels();
        for (uint64_t position = 0; position < total; position += mBlockSize)
        {
          const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(mBlockSize, total - position));
          FeedInputBlock(processor, input, position, frames);
          if (processor.Process(raw, frames) == CLAP_PROCESS_ERROR)
          {
            failed = true;
            break;
          }
          for (uint32_t c = 0; c < inChannels; ++c)
          {
            float* target = output.mChannels[c].data() + position;
            for (uint32_t f = 0; f < frames; ++f)
            {
              double value;
              if (inChannels == 1 && mainOut >= 2)
                value = 0.5 * (processor.Output(0, f) + processor.Output(1, f));
              else
                value = processor.Output(std::min(c, mainOut - 1), f);
              target[f] = static_cast<float>(value);
            }
          }
          mFramesDone.store(position + frames);
        }
        raw->stop_processing(raw);
      },
      onPump);
  plugin.Deactivate();

  if (!started)
    throw HostError("the plug-in refused to start processing");
  if (failed)
    throw HostError("the plug-in reported a processing error");
  return output;
}

void Renderer::Play(PluginInstance& plugin, const AudioData& input, uint64_t frames,
                    const std::function<void()>& serve)
{
  BlockProcessor processor;
  ConfigureFor(plugin, input, processor);
  Activate(plugin, input);
  mTotalFrames.store(frames);
  mFramesDone.store(0);

  using Clock = std::chrono::steady_clock;
  ClapHost& host = plugin.Host();
  const clap_plugin_t* raw = plugin.Plugin();
  std::atomic<bool> awaitingIdle{false}; // the audio thread waits for the main thread's idle
  bool idleWatched = false;              // the main thread has seen the wait begin (main thread)
  Clock::time_point waitSeen;            // when it saw it
  bool started = false;
  bool failed = false;
  RunOnAudioThread(
      host,
      [&]
      {
        started = raw->start_processing(raw);
        if (!started)
          return;
        for (uint64_t position = 0; position < frames; position += mBlockSize)
        {
          const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(mBlockSize, frames - position));
          if (position + count == frames)
          {
            // What the blocks so far published is taken first, so what the
            // last block publishes finds room in any queue and is shown.
            awaitingIdle.store(true);
            while (awaitingIdle.load())
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          FeedInputBlock(processor, input, position, count);
          if (processor.Process(raw, count) == CLAP_PROCESS_ERROR)
          {
            failed = true;
            break;
          }
          mFramesDone.store(position + count);
        }
        raw->stop_processing(raw);
      },
      [&]
      {
        if (serve)
          serve();
        if (!awaitingIdle.load())
          return;
        if (!idleWatched)
        {
          idleWatched = true;
          waitSeen = Clock::now();
        }
        else if (host.EveryTimerFiredSince(waitSeen))
          awaitingIdle.store(false);
      });

  if (!started)
    throw HostError("the plug-in refused to start processing");
  if (failed)
    throw HostError("the plug-in reported a processing error");
}
