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

namespace
{
// The input from the block being cut on, read in pieces and always at least
// a block ahead of it (until the input ends), so that a block's length is
// known before it is processed. Reads stop at `limit` frames, as if the
// input ended there. Allocates only when made, so that the rendering thread
// can use it.
class InputWindow
{
public:
  InputWindow(AudioReader& input, uint32_t blockSize, uint64_t limit)
      : mInput(input), mChannels(static_cast<uint32_t>(input.Channels())), mBlockSize(blockSize),
        mAhead(std::max<size_t>(blockSize, 4096)), mLimit(limit), mPending(2 * mAhead * mChannels)
  {
  }

  // Reads on when less than a block from `position` on is held and the
  // input goes on; returns whether it read (the input's Problem then tells
  // whether a read failed).
  bool ReadAhead(uint64_t position)
  {
    if (mEnded || mEnd - position >= mBlockSize)
      return false;
    const size_t keep = static_cast<size_t>(mEnd - position);
    std::memmove(mPending.data(), mPending.data() + (position - mStart) * mChannels,
                 keep * mChannels * sizeof(float));
    mStart = position;
    while (!mEnded && mEnd - mStart < mAhead)
    {
      const size_t room = mPending.size() / mChannels - static_cast<size_t>(mEnd - mStart);
      const size_t wanted = static_cast<size_t>(std::min<uint64_t>(room, mLimit - mEnd));
      const size_t got = wanted > 0 ? mInput.Read(mPending.data() + (mEnd - mStart) * mChannels, wanted) : 0;
      mEnd += got;
      mEnded = got < wanted || mEnd == mLimit;
    }
    return true;
  }

  bool Ended() const { return mEnded; }
  // Frames read so far: the input's length (up to the limit) once it has ended.
  uint64_t Frames() const { return mEnd; }

  // Fills the processor's main input with frames [position, position +
  // frames): the input's last channel feeds any further input channel, and
  // past its end the input is silent.
  void Feed(BlockProcessor& processor, uint64_t position, uint32_t frames) const
  {
    for (uint32_t c = 0; c < processor.MainInputChannels(); ++c)
    {
      const uint32_t from = std::min(c, mChannels - 1);
      for (uint32_t f = 0; f < frames; ++f)
      {
        const uint64_t at = position + f;
        processor.SetInput(c, f, at < mEnd ? mPending[(at - mStart) * mChannels + from] : 0.0f);
      }
    }
  }

private:
  AudioReader& mInput;
  uint32_t mChannels;          // interleaved in mPending
  uint32_t mBlockSize;         // frames per block
  size_t mAhead;               // frames read ahead at least, once refilled
  uint64_t mLimit;             // frames to read at most
  std::vector<float> mPending; // interleaved input from mStart on
  uint64_t mStart = 0;         // input frame at mPending[0]
  uint64_t mEnd = 0;           // input frames read so far
  bool mEnded = false;         // the input (or the limit) has been reached
};
} // namespace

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

  InputWindow window(input, mBlockSize, UINT64_MAX);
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
        float peak = 0.0f;
        for (uint64_t position = 0; !mStopped.load(); position += mBlockSize)
        {
          if (window.ReadAhead(position))
          {
            if (!input.Problem().empty())
            {
              problem = input.Problem();
              break;
            }
            if (window.Ended())
              mTotalFrames.store(window.Frames() + mTailFrames);
          }
          const uint64_t total = window.Frames() + mTailFrames; // final once the input has ended
          if (window.Ended() && position >= total)
            break;
          const uint32_t frames =
              window.Ended() ? static_cast<uint32_t>(std::min<uint64_t>(mBlockSize, total - position))
                             : mBlockSize;
          window.Feed(processor, position, frames);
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
        result.mInputFrames = window.Frames();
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

uint64_t Renderer::Play(PluginInstance& plugin, AudioReader& input, std::optional<uint64_t> frames,
                        const std::function<void()>& serve)
{
  BlockProcessor processor;
  ConfigureProcessor(plugin, static_cast<uint32_t>(input.Channels()), mBlockSize, processor);
  InputWindow window(input, mBlockSize, frames.value_or(UINT64_MAX));
  Activate(plugin, input.SampleRate());
  mTotalFrames.store(frames.value_or(input.HeaderFrames()));
  mFramesDone.store(0);

  using Clock = std::chrono::steady_clock;
  ClapHost& host = plugin.Host();
  const clap_plugin_t* raw = plugin.Plugin();
  std::atomic<bool> awaitingIdle{false}; // the audio thread waits for the main thread's idle
  bool idleWatched = false;              // the main thread has seen the wait begin (main thread)
  Clock::time_point waitSeen;            // when it saw it
  bool started = false;
  bool failed = false;
  std::string problem;       // a read failure
  bool endedTooSoon = false; // the input ends before `frames`
  RunOnAudioThread(
      host,
      [&]
      {
        started = raw->start_processing(raw);
        if (!started)
          return;
        for (uint64_t position = 0; !mStopped.load(); position += mBlockSize)
        {
          if (window.ReadAhead(position))
          {
            if (!input.Problem().empty())
            {
              problem = input.Problem();
              break;
            }
            // The moment asked for lies beyond the input: nothing more to play.
            endedTooSoon = window.Ended() && frames && window.Frames() < *frames;
            if (endedTooSoon)
              break;
          }
          const uint64_t total = window.Frames(); // final once the input has ended
          if (window.Ended() && position >= total)
            break;
          const uint32_t count = window.Ended()
                                     ? static_cast<uint32_t>(std::min<uint64_t>(mBlockSize, total - position))
                                     : mBlockSize;
          if (window.Ended() && position + count == total)
          {
            // What the blocks so far published is taken first, so what the
            // last block publishes finds room in any queue and is shown.
            awaitingIdle.store(true);
            while (awaitingIdle.load())
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          window.Feed(processor, position, count);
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
  if (!problem.empty())
    throw HostError(problem);
  if (failed)
    throw HostError("the plug-in reported a processing error");
  return endedTooSoon ? window.Frames() : mFramesDone.load();
}
