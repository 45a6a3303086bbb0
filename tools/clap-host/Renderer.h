#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "PluginInstance.h"

class AudioReader;
class AudioWriter;
class BlockProcessor;

// What a render made.
struct RenderResult
{
  uint64_t mInputFrames = 0; // frames the input held
  uint64_t mFrames = 0;      // frames written: the input's and the tail
  float mPeak = 0.0f;        // largest magnitude written
};

// Picks the plug-in's port configuration for an input `channels` wide and
// sizes the processor's buffers for blocks of `blockSize` frames; throws
// HostError when the plug-in has no audio output.
void ConfigureProcessor(PluginInstance& plugin, uint32_t channels, uint32_t blockSize,
                        BlockProcessor& processor);

// Renders a whole file through an initialised, inactive plug-in as a host
// renders a track offline: picks the port configuration that matches the
// input's width, activates at the input's sample rate, runs start-
// processing, every block and stop-processing on a separate audio thread
// while the calling main thread serves the plug-in's timers, then
// deactivates. The output has the input's channel count and length plus
// the tail. The file streams through: the rendering thread reads a little
// ahead of each block, processes it and writes it out, so memory stays the
// same whatever the length; blocks are cut at the same frames as if the
// whole input were known (every block full but the last).
//
// Width adaptation when no configuration matches: a mono input feeds every
// input channel; a mono output feeds every output channel; a stereo output
// rendered for a mono input is averaged.
//
// Play instead runs the first frames of a file through the plug-in as a
// host plays a track up to a moment, its output discarded, and leaves the
// plug-in active. It streams the file the same way, reading no further than
// it plays.
//
// Stop, from any thread, ends either at the next block: what is rendered
// or played then is all there is.
class Renderer
{
public:
  Renderer(uint32_t blockSize, uint64_t tailFrames) : mBlockSize(blockSize), mTailFrames(tailFrames) {}

  // Throws HostError when reading or writing fails, or the plug-in cannot
  // be activated, refuses to start processing or reports a processing
  // error. The writer is left unfinished, and so it is when stopped.
  RenderResult Render(PluginInstance& plugin, AudioReader& input, AudioWriter& output,
                      const std::function<void()>& onPump);

  // Activates the inactive plug-in at the input's rate and processes its
  // first `frames` frames (all of them when not given) on the audio thread,
  // reading them as it goes, while the calling main thread serves the
  // plug-in's timers and fds and calls `serve` after each round
  // (an editor window's events, for example). Before the last block the
  // audio thread waits until every host timer has fired once more: the
  // plug-in's idle has then taken what the earlier blocks published, so what
  // the last block publishes reaches the main thread whatever the size of
  // the plug-in's queues. Returns the frames played, or the input's length
  // when it ends before `frames` (the play stops where that shows, without
  // the wait). Throws HostError as Render does.
  uint64_t Play(PluginInstance& plugin, AudioReader& input, std::optional<uint64_t> frames,
                const std::function<void()>& serve);

  // Ends a render or play at the next block.
  void Stop() { mStopped.store(true); }

  uint64_t FramesDone() const { return mFramesDone.load(); }
  uint64_t TotalFrames() const { return mTotalFrames.load(); }

private:
  void Activate(PluginInstance& plugin, int sampleRate) const;

  uint32_t mBlockSize;                   // frames per process call
  uint64_t mTailFrames;                  // frames rendered after the input
  std::atomic<uint64_t> mFramesDone{0};  // progress, written by the audio thread
  std::atomic<uint64_t> mTotalFrames{0}; // input + tail (the header's count until the input ends)
  std::atomic<bool> mStopped{false};     // Stop was called
};
