/*
 * Holds the audio buffers and event lists for calling a CLAP plug-in's process one block at a
 * time. Configure must run first: it sizes each port's storage for maxFrames in 32- or 64-bit
 * samples, points the clap_audio_buffer_t entries at that storage, and wires the input and output
 * event callbacks to this object. Callers write input port 0 with SetInput, queue parameter
 * changes with QueueParamValue, then call Process, and read output port 0 with Output. Events
 * queued for Process or Flush are cleared by that call. Output events from the plug-in are only
 * counted.
 */
#include "BlockProcessor.h"

#include <algorithm>

void BlockProcessor::SizePort(Port& port, uint32_t channels, uint32_t frames, bool use64)
{
  port.mChannels = channels;
  // Only one store, chosen by use64, has channels; the other width's store and pointer array stay
  // empty.
  port.mStore32.assign(use64 ? 0 : channels, std::vector<float>(frames, 0.0f));
  port.mStore64.assign(use64 ? channels : 0, std::vector<double>(frames, 0.0));
  port.mData32.clear();
  port.mData64.clear();
  // The pointer arrays are built in full before Configure takes their data(), since a later
  // push_back would move them.
  for (auto& channel : port.mStore32)
    port.mData32.push_back(channel.data());
  for (auto& channel : port.mStore64)
    port.mData64.push_back(channel.data());
}

void BlockProcessor::Configure(const std::vector<uint32_t>& inputPorts,
                               const std::vector<uint32_t>& outputPorts, uint32_t maxFrames, bool use64,
                               uint32_t maxEvents)
{
  mMaxFrames = maxFrames;
  mUse64 = use64;
  mInputPorts.assign(inputPorts.size(), Port());
  mOutputPorts.assign(outputPorts.size(), Port());
  mInputs.assign(inputPorts.size(), clap_audio_buffer_t{});
  mOutputs.assign(outputPorts.size(), clap_audio_buffer_t{});
  for (size_t p = 0; p < inputPorts.size(); ++p)
  {
    SizePort(mInputPorts[p], inputPorts[p], maxFrames, use64);
    mInputs[p].channel_count = inputPorts[p];
    mInputs[p].data32 = use64 ? nullptr : mInputPorts[p].mData32.data();
    mInputs[p].data64 = use64 ? mInputPorts[p].mData64.data() : nullptr;
  }
  for (size_t p = 0; p < outputPorts.size(); ++p)
  {
    SizePort(mOutputPorts[p], outputPorts[p], maxFrames, use64);
    mOutputs[p].channel_count = outputPorts[p];
    mOutputs[p].data32 = use64 ? nullptr : mOutputPorts[p].mData32.data();
    mOutputs[p].data64 = use64 ? mOutputPorts[p].mData64.data() : nullptr;
  }
  // maxEvents fixes the queue's capacity; QueueParamValue refuses events past it.
  mEvents.assign(maxEvents, clap_event_param_value_t{});
  mEventCount = 0;
  mInEvents.ctx = this;
  mInEvents.size = &BlockProcessor::EventsSize;
  mInEvents.get = &BlockProcessor::EventsGet;
  mOutEvents.ctx = this;
  mOutEvents.try_push = &BlockProcessor::EventsTryPush;
  mSteadyTime = 0;
  mOutputEvents = 0;
}

// Writes port 0 only; it needs an input port, and channel and frame are not range-checked.
void BlockProcessor::SetInput(uint32_t channel, uint32_t frame, double value)
{
  if (mUse64)
    mInputPorts[0].mData64[channel][frame] = value;
  else
    mInputPorts[0].mData32[channel][frame] = static_cast<float>(value);
}

double BlockProcessor::Output(uint32_t channel, uint32_t frame) const
{
  return mUse64 ? mOutputPorts[0].mData64[channel][frame] : mOutputPorts[0].mData32[channel][frame];
}

bool BlockProcessor::QueueParamValue(clap_id paramId, double value, uint32_t time)
{
  if (mEventCount >= mEvents.size())
    return false;
  // Keep the list sorted by time, as the standard requires; equal times
  // stay in the order they were queued.
  uint32_t at = mEventCount;
  // Insertion by time: with times 0, 64, 64 queued, time 32 shifts both 64s up, giving 0, 32, 64,
  // 64.
  while (at > 0 && mEvents[at - 1].header.time > time)
  {
    mEvents[at] = mEvents[at - 1];
    --at;
  }
  clap_event_param_value_t& event = mEvents[at];
  event = clap_event_param_value_t{};
  event.header.size = sizeof(clap_event_param_value_t);
  event.header.time = time;
  event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  event.header.type = CLAP_EVENT_PARAM_VALUE;
  event.header.flags = 0;
  event.param_id = paramId;
  event.cookie = nullptr;
  // -1 in these fields is CLAP's wildcard, so the value applies to every note, port, channel and
  // key.
  event.note_id = -1;
  event.port_index = -1;
  event.channel = -1;
  event.key = -1;
  event.value = value;
  ++mEventCount;
  return true;
}

uint32_t BlockProcessor::EventsSize(const clap_input_events_t* list)
{
  return static_cast<const BlockProcessor*>(list->ctx)->mEventCount;
}

const clap_event_header_t* BlockProcessor::EventsGet(const clap_input_events_t* list, uint32_t index)
{
  auto* self = static_cast<const BlockProcessor*>(list->ctx);
  // An index at or past the queued count gives nullptr.
  if (index >= self->mEventCount)
    return nullptr;
  return &self->mEvents[index].header;
}

bool BlockProcessor::EventsTryPush(const clap_output_events_t* list, const clap_event_header_t* event)
{
  auto* self = static_cast<BlockProcessor*>(list->ctx);
  // A pushed event is counted and its contents dropped.
  if (!event)
    return false;
  ++self->mOutputEvents;
  return true;
}

clap_process_status BlockProcessor::Process(const clap_plugin_t* plugin, uint32_t frames)
{
  // Clamped so the fills and the plug-in stay within the buffers sized for mMaxFrames.
  frames = std::min(frames, mMaxFrames);
  for (Port& port : mOutputPorts)
  {
    // Prefilled with mOutputFill, so a channel the plug-in leaves untouched shows that value.
    for (float* channel : port.mData32)
      std::fill(channel, channel + frames, static_cast<float>(mOutputFill));
    for (double* channel : port.mData64)
      std::fill(channel, channel + frames, mOutputFill);
  }
  // Starts at 1 because port 0 holds the caller's SetInput data; any other input port gets
  // silence.
  for (size_t p = 1; p < mInputPorts.size(); ++p)
  {
    for (float* channel : mInputPorts[p].mData32)
      std::fill(channel, channel + frames, 0.0f);
    for (double* channel : mInputPorts[p].mData64)
      std::fill(channel, channel + frames, 0.0);
  }

  clap_process_t process{};
  process.steady_time = mSteadyTime;
  process.frames_count = frames;
  process.transport = nullptr;
  process.audio_inputs = mInputs.empty() ? nullptr : mInputs.data();
  process.audio_outputs = mOutputs.empty() ? nullptr : mOutputs.data();
  process.audio_inputs_count = static_cast<uint32_t>(mInputs.size());
  process.audio_outputs_count = static_cast<uint32_t>(mOutputs.size());
  process.in_events = &mInEvents;
  process.out_events = &mOutEvents;
  const clap_process_status status = plugin->process(plugin, &process);
  // The queue covers one block; steady_time counts frames, so a second 256-frame block gets
  // steady_time 256.
  mEventCount = 0;
  mSteadyTime += frames;
  return status;
}

void BlockProcessor::Flush(const clap_plugin_params_t* params, const clap_plugin_t* plugin)
{
  // The caller must pass a non-null params extension; the queued events are spent by the flush.
  params->flush(plugin, &mInEvents, &mOutEvents);
  mEventCount = 0;
}
