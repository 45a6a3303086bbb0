#pragma once
#include <cstdint>
#include <vector>

#include "clap/clap.h"

// The host's side of process calls: one buffer set per audio port, 32- or
// 64-bit, an input event list with a fixed capacity and an output event
// sink. Configure allocates on the main thread; everything else is meant
// for the audio thread and allocates nothing.
//
// Port 0 of each direction is the main port: callers fill its input
// channels and read its output channels. Further input ports carry silence.
class BlockProcessor
{
public:
  // Sizes buffers for ports with these channel counts, up to maxFrames per
  // block; queued events beyond maxEvents per block are dropped.
  void Configure(const std::vector<uint32_t>& inputPorts, const std::vector<uint32_t>& outputPorts,
                 uint32_t maxFrames, bool use64, uint32_t maxEvents = 1024);

  bool Uses64() const { return mUse64; }
  uint32_t MaxFrames() const { return mMaxFrames; }
  uint32_t MainInputChannels() const { return mInputPorts.empty() ? 0 : mInputPorts[0].mChannels; }
  uint32_t MainOutputChannels() const { return mOutputPorts.empty() ? 0 : mOutputPorts[0].mChannels; }

  float* In32(uint32_t channel) { return mInputPorts[0].mData32[channel]; }
  double* In64(uint32_t channel) { return mInputPorts[0].mData64[channel]; }
  const float* Out32(uint32_t channel) const { return mOutputPorts[0].mData32[channel]; }
  const double* Out64(uint32_t channel) const { return mOutputPorts[0].mData64[channel]; }
  // Sample of the main port at this width, whichever width is in use.
  void SetInput(uint32_t channel, uint32_t frame, double value);
  double Output(uint32_t channel, uint32_t frame) const;

  // Adds a parameter change for the next Process call; false when the
  // block's event list is full.
  bool QueueParamValue(clap_id paramId, double value, uint32_t time);

  // Value written to every output sample before each call: 0 by default so
  // a plug-in that writes nothing gives silence; tests use NaN to see which
  // samples a plug-in left alone.
  void SetOutputFill(double value) { mOutputFill = value; }

  // One process call over `frames` frames (at most MaxFrames). Clears the
  // queued events and advances the steady time.
  clap_process_status Process(const clap_plugin_t* plugin, uint32_t frames);

  // Hands the queued events to the params extension's flush instead of a
  // process call, then clears them.
  void Flush(const clap_plugin_params_t* params, const clap_plugin_t* plugin);

  int64_t SteadyTime() const { return mSteadyTime; }
  uint64_t OutputEventCount() const { return mOutputEvents; }

private:
  struct Port
  {
    uint32_t mChannels = 0;                    // channel count
    std::vector<std::vector<float>> mStore32;  // sample memory, 32-bit
    std::vector<std::vector<double>> mStore64; // sample memory, 64-bit
    std::vector<float*> mData32;               // channel pointers handed over
    std::vector<double*> mData64;
  };

  static void SizePort(Port& port, uint32_t channels, uint32_t frames, bool use64);
  static uint32_t EventsSize(const clap_input_events_t* list);
  static const clap_event_header_t* EventsGet(const clap_input_events_t* list, uint32_t index);
  static bool EventsTryPush(const clap_output_events_t* list, const clap_event_header_t* event);

  std::vector<Port> mInputPorts;                 // buffers per input port
  std::vector<Port> mOutputPorts;                // buffers per output port
  std::vector<clap_audio_buffer_t> mInputs;      // records per input port
  std::vector<clap_audio_buffer_t> mOutputs;     // records per output port
  std::vector<clap_event_param_value_t> mEvents; // queued events, fixed capacity
  uint32_t mEventCount = 0;                      // events queued for the next block
  clap_input_events_t mInEvents{};               // list handed to the plug-in
  clap_output_events_t mOutEvents{};             // sink handed to the plug-in
  uint64_t mOutputEvents = 0;                    // events the plug-in sent
  uint32_t mMaxFrames = 0;                       // largest block
  bool mUse64 = false;                           // 64-bit buffers
  double mOutputFill = 0.0;                      // pre-fill of output buffers
  int64_t mSteadyTime = 0;                       // frames processed so far
};
