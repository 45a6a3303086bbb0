#include "Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "AudioReader.h"
#include "AudioThread.h"
#include "AudioWriter.h"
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

void ConfigureProcessor(PluginInstance& plugin, uint32_t channels, uint32_t blockSize,
                        BlockProcessor& processor)
{
  plugin.UseChannelCount(channels);
  std::vector<uint32_t> inPorts;
  std::vector<uint32_t> outPorts;
  for (const AudioPortInfo& port : plugin.AudioPorts(true))
    inPorts.push_back(port.mChannels);
  for (const AudioPortInfo& port : plugin.AudioPorts(false))
    outPorts.push_back(port.mChannels);
  if (outPorts.empty() || outPorts[0] == 0)
    throw HostError("the plug-in has no audio output");
  processor.Configure(inPorts, outPorts, blockSize, false);
}

void Renderer::Activate(PluginInstance& plugin, int sampleRate) const
{
  if (!plugin.Activate(static_cast<double>(sampleRate), 1, mBlockSize))
    throw HostError("the plug-in refused to activate at " + std::to_string(sampleRate) + " Hz");
}

RenderResult Renderer::Render(PluginInstance& plugin, AudioReader& input, AudioWriter& output,
                              const std::function<void()>& onPump)
{
  const uint32_t inChannels = static_cast<uint32_t>(input.Channels());
  BlockProcessor processor;
  ConfigureProcessor(plugin, inChannels, mBlockSize, processor);
  const uint64_t headerFrames = input.HeaderFrames();
  mTotalFrames.store(headerFrames + std::min<uint64_t>(mTailFrames, UINT64_MAX - headerFrames));
  mFramesDone.store(0);

  // Interleaved input from `held` on, at least a block ahead of the one
  // being cut, so that a block's length is known before it is processed.
  const size_t ahead = std::max<size_t>(mBlockSize, 4096);
  std::vector<float> pending(2 * ahead * inChannels);
  std::vector<float> written(static_cast<size_t>(mBlockSize) * inChannels);
  Activate(plugin, input.SampleRate());

  const clap_plugin_t* raw = plugin.Plugin();
  bool started = false;
  bool failed = false;
  std::string problem; // a read or write failure
  RenderResult result;
  RunOnAudioThread(
      plugin.Host(),
      [&]
      {
        started = raw->start_processing(raw);
        if (!started)
          return;
        const uint32_t mainOut = processor.MainOutputChannels();
        uint64_t held = 0;    // input frame at pending[0]
        uint64_t heldEnd = 0; // input frames read so far
        bool inputEnded = false;
        float peak = 0.0f;
        for (uint64_t position = 0;; position += mBlockSize)
        {
          if (!inputEnded && heldEnd - position < mBlockSize)
          {
            const size_t keep = static_cast<size_t>(heldEnd - position);
            std::memmove(pending.data(), pending.data() + (position - held) * inChannels,
                         keep * inChannels * sizeof(float));
            held = position;
            while (!inputEnded && heldEnd - held < ahead)
            {
              const size_t room = pending.size() / inChannels - static_cast<size_t>(heldEnd - held);
              const size_t got = input.Read(pending.data() + (heldEnd - held) * inChannels, room);
              heldEnd += got;
              inputEnded = got < room;
            }
            if (!input.Problem().empty())
            {
              problem = input.Problem();
              break;
            }
            if (inputEnded)
              mTotalFrames.store(heldEnd + mTailFrames);
          }
          const uint64_t total = heldEnd + mTailFrames; // final once the input has ended
          if (inputEnded && position >= total)
            break;
          const uint32_t frames =
              inputEnded ? static_cast<uint32_t>(std::min<uint64_t>(mBlockSize, total - position))
                         : mBlockSize;
          for (uint32_t c = 0; c < processor.MainInputChannels(); ++c)
          {
            const uint32_t from = std::min(c, inChannels - 1);
            for (uint32_t f = 0; f < frames; ++f)
            {
              const uint64_t at = position + f;
              processor.SetInput(c, f, at < heldEnd ? pending[(at - held) * inChannels + from] : 0.0f);
            }
          }
          if (processor.Process(raw, frames) == CLAP_PROCESS_ERROR)
          {
            failed = true;
            break;
          }
          for (uint32_t c = 0; c < inChannels; ++c)
            for (uint32_t f = 0; f < frames; ++f)
            {
              double value;
              if (inChannels == 1 && mainOut >= 2)
                value = 0.5 * (processor.Output(0, f) + processor.Output(1, f));
              else
                value = processor.Output(std::min(c, mainOut - 1), f);
              const float sample = static_cast<float>(value);
              written[f * inChannels + c] = sample;
              peak = std::max(peak, std::fabs(sample));
            }
          if (!output.Write(written.data(), frames))
          {
            problem = output.Problem();
            break;
          }
          mFramesDone.store(position + frames);
          result.mFrames = position + frames;
        }
        result.mInputFrames = heldEnd;
        result.mPeak = peak;
        raw->stop_processing(raw);
      },
      onPump);
  plugin.Deactivate();

  if (!started)
    throw HostError("the plug-in refused to start processing");
  if (!problem.empty())
    throw HostError(problem);
  if (failed)
    throw HostError("the plug-in reported a processing error");
  return result;
}

void Renderer::Play(PluginInstance& plugin, const AudioData& input, uint64_t frames,
                    const std::function<void()>& serve)
{
  BlockProcessor processor;
  ConfigureProcessor(plugin, static_cast<uint32_t>(input.mChannels.size()), mBlockSize, processor);
  Activate(plugin, input.mSampleRate);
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
