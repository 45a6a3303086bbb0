// A small CLAP plug-in that the host's own tests load in place of a real
// product, so the host can be checked against outputs known exactly:
// output = input x gain x (invert ? -1 : 1), per sample, parameter events
// applied at their sample offset.
//
// It is strict about the host: every call the standard restricts to the
// main thread or the audio thread is checked through the host's
// thread-check extension and fails (false, or CLAP_PROCESS_ERROR) when it
// arrives on the wrong thread, and processing fails unless the plug-in's
// idle timer has fired at least once since activation when the render is
// long enough for it (the timer runs every 5 ms; a block after 1 s of
// wall time without a single firing is an error).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "clap/clap.h"

namespace
{
const char kPluginId[] = "org.moxbar.test.gain";
// Parameter ids are 7 and 9, not 0 and 1: ParamsInfo maps index 0 to gain and index 1 to invert,
// so every other call must be given these ids rather than indices.
const clap_id kGainId = 7;
const clap_id kInvertId = 9;

const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};
const clap_plugin_descriptor_t kDescriptor = {
    CLAP_VERSION_INIT,     kPluginId, "Test Gain", "Moxbar tests", "", "", "", "1.0.0",
    "gain for host tests", kFeatures};

// A built-in preset: mName is what the indexer is shown, mKey is what PresetFromLocation matches,
// and mGain and mInvert are the values it sets.
struct Preset
{
  const char* mName;
  const char* mKey;
  double mGain;
  double mInvert;
};
// Both PresetFromLocation and ProviderMetadata walk this array, so an entry added here becomes
// both discoverable and loadable.
const Preset kPresets[] = {{"Unity", "unity", 1.0, 0.0}, {"Half Inverted", "half-inv", 0.5, 1.0}};

// One instance per FactoryCreate call, allocated there and freed in Destroy; plugin_data in
// mPlugin points back to it.
struct GainPlugin
{
  clap_plugin_t mPlugin;                                  // record handed to the host
  const clap_host_t* mHost;                               // the host
  const clap_host_thread_check_t* mThreadCheck = nullptr; // host's thread check
  const clap_host_timer_support_t* mTimers = nullptr;     // host's timer support
  clap_id mTimerId = CLAP_INVALID_ID;                     // our idle timer
  // Incremented by OnTimer on the main thread and read by Process on the audio thread, hence
  // atomic; Activate sets it back to zero.
  std::atomic<int> mTimerFires{0};                        // firings since activation
  std::chrono::steady_clock::time_point mActivatedAt;     // for the timer check
  // Written by main-thread calls (state load, presets, flush while inactive) and by audio-thread
  // calls (Process, flush while active).
  double mGain = 1.0;                                     // main-thread and audio value
  double mInvert = 0.0;                                   // 0 or 1
  // 1 or 2, set only by ConfigsSelect while inactive; PortsGet and Process both read it.
  uint32_t mChannels = 2;                                 // selected port width
  bool mActive = false;                                   // between activate and deactivate
  bool mProcessing = false;                               // between start and stop
};

GainPlugin* Self(const clap_plugin_t* plugin)
{
  return static_cast<GainPlugin*>(plugin->plugin_data);
}

// False when the host offers no thread check, so every call guarded by it fails on such a host,
// Init included.
bool OnMain(const GainPlugin* self)
{
  return self->mThreadCheck && self->mThreadCheck->is_main_thread(self->mHost);
}

bool OnAudio(const GainPlugin* self)
{
  return self->mThreadCheck && self->mThreadCheck->is_audio_thread(self->mHost);
}

// Applies the events from index `next` whose time is at most `upTo`, and leaves `next` at the
// first event not yet applied. Process can therefore pass one cursor through every sample and walk
// the list only once per block. For events at times 5 and 40, upTo 4 applies none, and upTo 5
// applies the first and leaves next at 1.
void ApplyParamEvents(GainPlugin* self, const clap_input_events_t* events, uint32_t upTo, uint32_t& next)
{
  const uint32_t count = events->size(events);
  for (; next < count; ++next)
  {
    const clap_event_header_t* header = events->get(events, next);
    // Stopping here rather than skipping relies on the list being sorted by time: this event and
    // all later ones wait for a later sample.
    if (header->time > upTo)
      break;
    // Other event kinds are stepped over and consumed without effect.
    if (header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE)
      continue;
    const auto* event = reinterpret_cast<const clap_event_param_value_t*>(header);
    // Values are kept in range: a gain of 3.5 becomes 2.0, and an invert of 0.7 becomes 1.0.
    if (event->param_id == kGainId)
      self->mGain = std::clamp(event->value, 0.0, 2.0);
    else if (event->param_id == kInvertId)
      self->mInvert = event->value >= 0.5 ? 1.0 : 0.0;
  }
}

// --- params
uint32_t ParamsCount(const clap_plugin_t*)
{
  return 2;
}

bool ParamsInfo(const clap_plugin_t*, uint32_t index, clap_param_info_t* info)
{
  if (index > 1)
    return false;
  // Zeroing first leaves the cookie, module and any unset fields empty.
  std::memset(info, 0, sizeof *info);
  info->id = index == 0 ? kGainId : kInvertId;
  // Invert is stepped as well as automatable, matching the 0/1 snapping in ApplyParamEvents and
  // StateLoad.
  info->flags = CLAP_PARAM_IS_AUTOMATABLE | (index == 1 ? CLAP_PARAM_IS_STEPPED : 0);
  std::snprintf(info->name, sizeof info->name, "%s", index == 0 ? "gain" : "invert");
  info->min_value = 0.0;
  info->max_value = index == 0 ? 2.0 : 1.0;
  info->default_value = index == 0 ? 1.0 : 0.0;
  return true;
}

bool ParamsValue(const clap_plugin_t* plugin, clap_id id, double* value)
{
  if (id != kGainId && id != kInvertId)
    return false;
  *value = id == kGainId ? Self(plugin)->mGain : Self(plugin)->mInvert;
  return true;
}

// Examples: gain 0.5 gives "0.50 x"; invert 0.3 gives "off".
bool ParamsValueToText(const clap_plugin_t*, clap_id id, double value, char* text, uint32_t capacity)
{
  if (id == kGainId)
    std::snprintf(text, capacity, "%.2f x", value);
  else if (id == kInvertId)
    std::snprintf(text, capacity, "%s", value >= 0.5 ? "on" : "off");
  else
    return false;
  return true;
}

// Invert accepts exactly "on" or "off". Gain accepts a number followed by nothing or by exactly "
// x", so "0.50 x" from ParamsValueToText converts back, while "0.5x" is refused. A parsed gain is
// not clamped here.
bool ParamsTextToValue(const clap_plugin_t*, clap_id id, const char* text, double* value)
{
  if (id == kInvertId)
  {
    if (std::strcmp(text, "on") && std::strcmp(text, "off"))
      return false;
    *value = std::strcmp(text, "on") == 0 ? 1.0 : 0.0;
    return true;
  }
  if (id != kGainId)
    return false;
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  if (end == text || (std::strcmp(end, "") != 0 && std::strcmp(end, " x") != 0))
    return false;
  *value = parsed;
  return true;
}

void ParamsFlush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t*)
{
  GainPlugin* self = Self(plugin);
  // Main thread while inactive, audio thread while active.
  if (self->mActive ? !OnAudio(self) : !OnMain(self))
    return;
  // UINT32_MAX makes every event due at once, whatever its time.
  uint32_t next = 0;
  ApplyParamEvents(self, in, UINT32_MAX, next);
}

const clap_plugin_params_t kParams = {ParamsCount,       ParamsInfo,        ParamsValue,
                                      ParamsValueToText, ParamsTextToValue, ParamsFlush};

// --- state: two little-endian doubles, gain then invert
bool StateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream)
{
  GainPlugin* self = Self(plugin);
  if (!OnMain(self))
    return false;
  // Sixteen bytes, the two doubles as they lie in memory, which is the layout StateLoad expects.
  const double values[2] = {self->mGain, self->mInvert};
  return stream->write(stream, values, sizeof values) == static_cast<int64_t>(sizeof values);
}

bool StateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream)
{
  GainPlugin* self = Self(plugin);
  if (!OnMain(self))
    return false;
  // One byte more than a valid state, so a stream holding more than 16 bytes fills all 17 and
  // fails the size check below.
  unsigned char bytes[17];
  size_t got = 0;
  // Short reads are added up until the stream reports end (0); a negative result aborts the load.
  while (got < sizeof bytes)
  {
    const int64_t n = stream->read(stream, bytes + got, sizeof bytes - got);
    if (n < 0)
      return false;
    if (n == 0)
      break;
    got += static_cast<size_t>(n);
  }
  if (got != 16)
    return false;
  double values[2];
  std::memcpy(values, bytes, sizeof values);
  // NaN, infinity and a gain outside 0..2 are refused; any finite invert is accepted and snapped
  // to 0 or 1.
  if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || values[0] < 0 || values[0] > 2)
    return false;
  self->mGain = values[0];
  self->mInvert = values[1] >= 0.5 ? 1.0 : 0.0;
  return true;
}

const clap_plugin_state_t kState = {StateSave, StateLoad};

// --- audio ports and their two configurations (1: mono, 2: stereo)
uint32_t PortsCount(const clap_plugin_t*, bool)
{
  return 1;
}

// Input and output are described alike, with port id 0 for input and 1 for output, and their width
// follows mChannels, so the answer changes after ConfigsSelect.
bool PortsGet(const clap_plugin_t* plugin, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
  if (index != 0)
    return false;
  const uint32_t channels = Self(plugin)->mChannels;
  info->id = isInput ? 0 : 1;
  std::snprintf(info->name, sizeof info->name, "%s", isInput ? "in" : "out");
  // 64-bit support is declared, and Process handles both sample widths.
  info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS;
  info->channel_count = channels;
  info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
  info->in_place_pair = CLAP_INVALID_ID;
  return true;
}

const clap_plugin_audio_ports_t kPorts = {PortsCount, PortsGet};

uint32_t ConfigsCount(const clap_plugin_t*)
{
  return 2;
}

// Index 0 is config id 1 (mono) and index 1 is config id 2 (stereo); because the id equals the
// channel count, ConfigsSelect stores it directly.
bool ConfigsGet(const clap_plugin_t*, uint32_t index, clap_audio_ports_config_t* config)
{
  if (index > 1)
    return false;
  const uint32_t channels = index + 1;
  std::memset(config, 0, sizeof *config);
  config->id = channels;
  std::snprintf(config->name, sizeof config->name, "%s", channels == 1 ? "mono" : "stereo");
  config->input_port_count = 1;
  config->output_port_count = 1;
  config->has_main_input = true;
  config->main_input_channel_count = channels;
  config->main_input_port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
  config->has_main_output = true;
  config->main_output_channel_count = channels;
  config->main_output_port_type = config->main_input_port_type;
  return true;
}

bool ConfigsSelect(const clap_plugin_t* plugin, clap_id id)
{
  GainPlugin* self = Self(plugin);
  // Refused while active, since the ports must not change under a running render.
  if (!OnMain(self) || self->mActive || (id != 1 && id != 2))
    return false;
  self->mChannels = id;
  return true;
}

const clap_plugin_audio_ports_config_t kConfigs = {ConfigsCount, ConfigsGet, ConfigsSelect};

// --- preset load
bool PresetFromLocation(const clap_plugin_t* plugin, uint32_t kind, const char* location, const char* key)
{
  GainPlugin* self = Self(plugin);
  // Only the location ProviderInit declares is accepted: kind plugin with a null location. The key
  // is matched against mKey, so "half-inv" sets gain 0.5 and invert 1.0.
  if (!OnMain(self) || kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location || !key)
    return false;
  for (const Preset& preset : kPresets)
    if (std::strcmp(preset.mKey, key) == 0)
    {
      self->mGain = preset.mGain;
      self->mInvert = preset.mInvert;
      return true;
    }
  return false;
}

const clap_plugin_preset_load_t kPresetLoad = {PresetFromLocation};

// --- timer
void OnTimer(const clap_plugin_t* plugin, clap_id id)
{
  GainPlugin* self = Self(plugin);
  // Counts only firings delivered on the main thread for this instance's own timer id.
  if (OnMain(self) && id == self->mTimerId)
    self->mTimerFires.fetch_add(1);
}

const clap_plugin_timer_support_t kTimerSupport = {OnTimer};

// --- plug-in
bool Init(const clap_plugin_t* plugin)
{
  GainPlugin* self = Self(plugin);
  self->mThreadCheck = static_cast<const clap_host_thread_check_t*>(
      self->mHost->get_extension(self->mHost, CLAP_EXT_THREAD_CHECK));
  self->mTimers = static_cast<const clap_host_timer_support_t*>(
      self->mHost->get_extension(self->mHost, CLAP_EXT_TIMER_SUPPORT));
  // Init fails without a thread check or timer support; otherwise its result is whether the 5 ms
  // timer could be registered.
  if (!OnMain(self) || !self->mTimers)
    return false;
  return self->mTimers->register_timer(self->mHost, 5, &self->mTimerId);
}

void Destroy(const clap_plugin_t* plugin)
{
  GainPlugin* self = Self(plugin);
  // Unregisters only when Init managed to register a timer.
  if (self->mTimers && self->mTimerId != CLAP_INVALID_ID)
    self->mTimers->unregister_timer(self->mHost, self->mTimerId);
  delete self;
}

bool Activate(const clap_plugin_t* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
  GainPlugin* self = Self(plugin);
  // Rejects a second activation, a non-positive rate and a minimum block larger than the maximum.
  if (!OnMain(self) || self->mActive || sampleRate <= 0 || minFrames > maxFrames)
    return false;
  self->mActive = true;
  // Resetting the count and the start time makes the one-second timer check in Process measure
  // from this activation.
  self->mTimerFires.store(0);
  self->mActivatedAt = std::chrono::steady_clock::now();
  return true;
}

void Deactivate(const clap_plugin_t* plugin)
{
  GainPlugin* self = Self(plugin);
  if (OnMain(self))
    self->mActive = false;
}

bool StartProcessing(const clap_plugin_t* plugin)
{
  GainPlugin* self = Self(plugin);
  // Processing may start only on the audio thread and only after activation.
  if (!OnAudio(self) || !self->mActive)
    return false;
  self->mProcessing = true;
  return true;
}

void StopProcessing(const clap_plugin_t* plugin)
{
  GainPlugin* self = Self(plugin);
  if (OnAudio(self))
    self->mProcessing = false;
}

void Reset(const clap_plugin_t*) {}

clap_process_status Process(const clap_plugin_t* plugin, const clap_process_t* process)
{
  GainPlugin* self = Self(plugin);
  if (!OnAudio(self) || !self->mProcessing)
    return CLAP_PROCESS_ERROR;
  // During the first second after activation a render passes even with no timer firings; after
  // that, at least one firing is required.
  if (self->mTimerFires.load() == 0 &&
      std::chrono::steady_clock::now() - self->mActivatedAt > std::chrono::milliseconds(1000))
    return CLAP_PROCESS_ERROR;
  // Exactly one input and one output, each as wide as the selected configuration.
  if (process->audio_inputs_count != 1 || process->audio_outputs_count != 1)
    return CLAP_PROCESS_ERROR;
  const clap_audio_buffer_t& in = process->audio_inputs[0];
  const clap_audio_buffer_t& out = process->audio_outputs[0];
  if (in.channel_count != self->mChannels || out.channel_count != self->mChannels)
    return CLAP_PROCESS_ERROR;
  uint32_t next = 0;
  // Events due at or before sample i are applied before it is computed, so a gain change at time
  // 40 affects sample 40 onward. With gain 0.5 and invert on, the factor is -0.5 and an input of
  // 0.8 becomes -0.4.
  for (uint32_t i = 0; i < process->frames_count; ++i)
  {
    ApplyParamEvents(self, process->in_events, i, next);
    const double factor = self->mGain * (self->mInvert >= 0.5 ? -1.0 : 1.0);
    for (uint32_t c = 0; c < self->mChannels; ++c)
    {
      // The output buffer decides the width, and the input is read at the same width.
      if (out.data64)
        out.data64[c][i] = in.data64[c][i] * factor;
      else
        out.data32[c][i] = static_cast<float>(in.data32[c][i] * factor);
    }
  }
  return CLAP_PROCESS_CONTINUE;
}

// Six extensions are offered; there is no GUI.
const void* GetExtension(const clap_plugin_t*, const char* id)
{
  if (!std::strcmp(id, CLAP_EXT_PARAMS))
    return &kParams;
  if (!std::strcmp(id, CLAP_EXT_STATE))
    return &kState;
  if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS))
    return &kPorts;
  if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS_CONFIG))
    return &kConfigs;
  if (!std::strcmp(id, CLAP_EXT_PRESET_LOAD))
    return &kPresetLoad;
  if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT))
    return &kTimerSupport;
  return nullptr;
}

void OnMainThread(const clap_plugin_t*) {}

// --- plug-in factory
uint32_t FactoryCount(const clap_plugin_factory_t*)
{
  return 1;
}

const clap_plugin_descriptor_t* FactoryDescriptor(const clap_plugin_factory_t*, uint32_t index)
{
  return index == 0 ? &kDescriptor : nullptr;
}

// Needs a host and this plug-in's id. A failed allocation returns null rather than throwing. The
// host extensions are fetched later, in Init.
const clap_plugin_t* FactoryCreate(const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
  if (!host || !id || std::strcmp(id, kPluginId) != 0)
    return nullptr;
  auto* self = new (std::nothrow) GainPlugin();
  if (!self)
    return nullptr;
  self->mHost = host;
  self->mPlugin = {&kDescriptor,    self,           Init,  Destroy, Activate,     Deactivate,
                   StartProcessing, StopProcessing, Reset, Process, GetExtension, OnMainThread};
  return &self->mPlugin;
}

const clap_plugin_factory_t kFactory = {FactoryCount, FactoryDescriptor, FactoryCreate};

// --- preset discovery: one provider, the presets above inside the plug-in
const clap_preset_discovery_provider_descriptor_t kProviderDesc = {CLAP_VERSION_INIT, kPluginId,
                                                                   "Test Gain presets", "Moxbar tests"};

// One per PresetFactoryCreate call, freed in ProviderDestroy.
struct Provider
{
  clap_preset_discovery_provider_t mProvider;      // record handed to the indexer
  const clap_preset_discovery_indexer_t* mIndexer; // the indexer
};

bool ProviderInit(const clap_preset_discovery_provider_t* provider)
{
  auto* self = static_cast<Provider*>(provider->provider_data);
  // A single built-in location of kind plugin with no path: the same pair that ProviderMetadata
  // and PresetFromLocation accept.
  const clap_preset_discovery_location_t location = {CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Built in",
                                                     CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
  return self->mIndexer->declare_location(self->mIndexer, &location);
}

void ProviderDestroy(const clap_preset_discovery_provider_t* provider)
{
  delete static_cast<Provider*>(provider->provider_data);
}

// Each preset is opened with its name and key, then tagged with this plug-in's id and as factory
// content; if the indexer refuses a preset, the walk stops and reports failure.
bool ProviderMetadata(const clap_preset_discovery_provider_t*, uint32_t kind, const char* location,
                      const clap_preset_discovery_metadata_receiver_t* receiver)
{
  if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location)
    return false;
  const clap_universal_plugin_id_t id = {"clap", kPluginId};
  for (const Preset& preset : kPresets)
  {
    if (!receiver->begin_preset(receiver, preset.mName, preset.mKey))
      return false;
    receiver->add_plugin_id(receiver, &id);
    receiver->set_flags(receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
  }
  return true;
}

const void* ProviderExtension(const clap_preset_discovery_provider_t*, const char*)
{
  return nullptr;
}

uint32_t PresetFactoryCount(const clap_preset_discovery_factory_t*)
{
  return 1;
}

const clap_preset_discovery_provider_descriptor_t*
PresetFactoryDescriptor(const clap_preset_discovery_factory_t*, uint32_t index)
{
  return index == 0 ? &kProviderDesc : nullptr;
}

const clap_preset_discovery_provider_t* PresetFactoryCreate(const clap_preset_discovery_factory_t*,
                                                            const clap_preset_discovery_indexer_t* indexer,
                                                            const char* id)
{
  // The provider is created under the same id as the plug-in, matching kProviderDesc.
  if (!indexer || !id || std::strcmp(id, kPluginId) != 0)
    return nullptr;
  auto* self = new (std::nothrow) Provider();
  if (!self)
    return nullptr;
  self->mIndexer = indexer;
  self->mProvider = {&kProviderDesc,   self, ProviderInit, ProviderDestroy, ProviderMetadata,
                     ProviderExtension};
  return &self->mProvider;
}

const clap_preset_discovery_factory_t kPresetFactory = {PresetFactoryCount, PresetFactoryDescriptor,
                                                        PresetFactoryCreate};

bool EntryInit(const char* path)
{
  // Any non-empty path is accepted; a null or empty path makes loading fail.
  return path && *path;
}

void EntryDeinit() {}

// Two factories are served: plug-ins and preset discovery.
const void* EntryFactory(const char* id)
{
  if (!std::strcmp(id, CLAP_PLUGIN_FACTORY_ID))
    return &kFactory;
  if (!std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID))
    return &kPresetFactory;
  return nullptr;
}
} // namespace

// The exported symbol a host loader looks up after opening the module.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, EntryInit, EntryDeinit,
                                                               EntryFactory};
