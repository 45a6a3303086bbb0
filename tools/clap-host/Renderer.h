#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "AudioFile.h"
#include "PluginInstance.h"

// Renders a whole file through an initialised, inactive plug-in as a host
// renders a track offline: picks the port configuration that matches the
// input's width, activates at the input's sample rate, runs start-
// processing, every block and stop-processing on a separate audio thread
// while the calling main thread serves the plug-in's timers, then
// deactivates. The output has the input's channel count and length plus
// the tail.
//
// Width adaptation when no configuration matches: a mono input feeds every
// input channel; a mono output feeds every output channel; a stereo output
// rendered for a mono input is averaged.
class Renderer
{
public:
  Renderer(uint32_t blockSize, uint64_t tailFrames) : mBlockSize(blockSize), mTailFrames(tailFrames) {}

  // Throws HostError when the plug-in cannot be activated, refuses to start
  // processing or reports a processing error.
  AudioData Render(PluginInstance& plugin, const AudioData& input, const std::function<void()>& onPump);

  uint64_t FramesDone() const { return mFramesDone.load(); }
  uint64_t TotalFrames() const { return mTotalFrames.load(); }

private:
  uint32_t mBlockSize;                   // frames per process call
  uint64_t mTailFrames;                  // frames rendered after the input
  std::atomic<uint64_t> mFramesDone{0};  // progress, written by the audio thread
  std::atomic<uint64_t> mTotalFrames{0}; // input + tail
};
