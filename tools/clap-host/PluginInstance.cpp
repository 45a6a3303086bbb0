/*
 * Wraps one created CLAP plug-in: the constructor picks a descriptor from the module's factory,
 * then creates and initialises the plug-in, and the destructor deactivates and destroys it. The
 * other methods reach the plug-in's extensions through GetExtension and give an empty list,
 * nullopt or false when one is missing, so a caller treats absence as an ordinary result. mActive
 * follows activation; selecting a port configuration and flushing parameters are refused while it
 * is set, so they must come before Activate.
 */
#include "PluginInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "BlockProcessor.h"
#include "HostError.h"
#include "MemoryStreams.h"

namespace
{
// Copies a fixed-size, possibly unterminated name field.
std::string FieldText(const char* field, size_t capacity)
{
  // strnlen stops at capacity, so a field that fills its array without a NUL gives at most
  // capacity characters.
  return std::string(field, strnlen(field, capacity));
}
} // namespace

PluginInstance::PluginInstance(const ClapModule& module, const std::string& pluginId) : mHost(new ClapHost)
{
  const clap_plugin_factory_t* factory = module.PluginFactory();
  if (!factory)
    throw HostError("'" + module.Path() + "' offers no plug-in factory");
  const uint32_t count = factory->get_plugin_count(factory);
  const clap_plugin_descriptor_t* chosen = nullptr;
  // An empty id takes the first descriptor with a non-null id; otherwise the first whose id
  // matches.
  for (uint32_t i = 0; i < count && !chosen; ++i)
  {
    const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, i);
    if (desc && desc->id && (pluginId.empty() || pluginId == desc->id))
      chosen = desc;
  }
  if (!chosen)
  {
    if (pluginId.empty())
      throw HostError("'" + module.Path() + "' contains no plug-in");
    throw HostError("unknown plug-in id '" + pluginId + "' in '" + module.Path() + "'");
  }
  mPlugin = factory->create_plugin(factory, mHost->Record(), chosen->id);
  if (!mPlugin)
    throw HostError(std::string("plug-in '") + chosen->id + "' could not be created");
  mHost->AttachPlugin(mPlugin);
  if (!mPlugin->init(mPlugin))
  {
    // The constructor throws next, so the destructor will not run; the plug-in has to be destroyed
    // here.
    mPlugin->destroy(mPlugin);
    mPlugin = nullptr;
    throw HostError(std::string("plug-in '") + chosen->id + "' failed to initialise");
  }
}

PluginInstance::~PluginInstance()
{
  if (!mPlugin)
    return;
  // Deactivate does nothing when inactive, so this only deactivates a plug-in left active.
  Deactivate();
  mPlugin->destroy(mPlugin);
}

std::vector<ParamInfo> PluginInstance::Params() const
{
  std::vector<ParamInfo> result;
  auto* params = GetExtension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  if (!params)
    return result;
  const uint32_t count = params->count(mPlugin);
  for (uint32_t i = 0; i < count; ++i)
  {
    clap_param_info_t info{};
    // Entries whose info cannot be read are skipped, so the result may be shorter than count.
    if (!params->get_info(mPlugin, i, &info))
      continue;
    ParamInfo param;
    param.mId = info.id;
    param.mName = FieldText(info.name, sizeof info.name);
    param.mModule = FieldText(info.module, sizeof info.module);
    param.mMin = info.min_value;
    param.mMax = info.max_value;
    param.mDefault = info.default_value;
    param.mFlags = info.flags;
    result.push_back(param);
  }
  return result;
}

ParamInfo PluginInstance::FindParam(const std::string& nameOrId) const
{
  // Names are tried first: a parameter named "7" is found before the one whose id is 7.
  const std::vector<ParamInfo> params = Params();
  for (const ParamInfo& param : params)
    if (param.mName == nameOrId)
      return param;
  // Not a name: maybe a decimal id.
  if (!nameOrId.empty() && nameOrId.find_first_not_of("0123456789") == std::string::npos)
  {
    errno = 0;
    const unsigned long long id = std::strtoull(nameOrId.c_str(), nullptr, 10);
    for (const ParamInfo& param : params)
      if (errno == 0 && param.mId == id)
        return param;
  }
  throw HostError("unknown parameter '" + nameOrId + "'");
}

std::optional<double> PluginInstance::ParamValue(clap_id id) const
{
  auto* params = GetExtension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  double value = 0.0;
  if (!params || !params->get_value(mPlugin, id, &value))
    return std::nullopt;
  return value;
}

std::optional<std::string> PluginInstance::ValueToText(clap_id id, double value) const
{
  auto* params = GetExtension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  char text[256] = {};
  // value_to_text and text_to_value may be null in the record, so each is checked before the call.
  if (!params || !params->value_to_text || !params->value_to_text(mPlugin, id, value, text, sizeof text))
    return std::nullopt;
  return FieldText(text, sizeof text);
}

std::optional<double> PluginInstance::TextToValue(clap_id id, const std::string& text) const
{
  auto* params = GetExtension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  double value = 0.0;
  if (!params || !params->text_to_value || !params->text_to_value(mPlugin, id, text.c_str(), &value))
    return std::nullopt;
  return value;
}

bool PluginInstance::FlushParamValues(const std::vector<std::pair<clap_id, double>>& values)
{
  auto* params = GetExtension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  // Returns false, sending nothing, when there is no params extension, no flush callback, or the
  // plug-in is active.
  if (!params || !params->flush || mActive)
    return false;
  // The processor's event list and sink are reused; no audio runs here.
  BlockProcessor events;
  // Configure is given values.size(); each value is queued at time 0, and one Flush delivers them
  // all.
  events.Configure({}, {}, 0, false, static_cast<uint32_t>(values.size()));
  for (const auto& value : values)
    events.QueueParamValue(value.first, value.second, 0);
  events.Flush(params, mPlugin);
  return true;
}

std::optional<std::vector<uint8_t>> PluginInstance::SaveState() const
{
  auto* state = GetExtension<clap_plugin_state_t>(CLAP_EXT_STATE);
  if (!state)
    return std::nullopt;
  MemoryOutStream out;
  // The bytes are returned only when save reports success, so output from a failed save is
  // dropped.
  if (!state->save(mPlugin, out.Stream()))
    return std::nullopt;
  return out.Bytes();
}

bool PluginInstance::LoadState(const std::vector<uint8_t>& bytes) const
{
  auto* state = GetExtension<clap_plugin_state_t>(CLAP_EXT_STATE);
  if (!state)
    return false;
  // With the default chunk, one read can return the whole vector; load's result is returned as
  // given.
  MemoryInStream in(bytes);
  return state->load(mPlugin, in.Stream());
}

bool PluginInstance::LoadPreset(uint32_t locationKind, const char* location, const char* loadKey) const
{
  auto* presetLoad = GetExtension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
  // The compatibility id is asked only when the plug-in does not answer the main preset-load id.
  if (!presetLoad)
    presetLoad = GetExtension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD_COMPAT);
  if (!presetLoad || !presetLoad->from_location)
    return false;
  return presetLoad->from_location(mPlugin, locationKind, location, loadKey);
}

std::vector<AudioPortInfo> PluginInstance::AudioPorts(bool isInput) const
{
  std::vector<AudioPortInfo> result;
  auto* ports = GetExtension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
  if (!ports)
    return result;
  const uint32_t count = ports->count(mPlugin, isInput);
  for (uint32_t i = 0; i < count; ++i)
  {
    clap_audio_port_info_t info{};
    if (!ports->get(mPlugin, i, isInput, &info))
      continue;
    AudioPortInfo port;
    port.mId = info.id;
    port.mName = FieldText(info.name, sizeof info.name);
    port.mChannels = info.channel_count;
    port.mFlags = info.flags;
    // A null port_type becomes empty text.
    port.mPortType = info.port_type ? info.port_type : "";
    result.push_back(port);
  }
  return result;
}

std::vector<PortConfigInfo> PluginInstance::PortConfigs() const
{
  std::vector<PortConfigInfo> result;
  auto* configs = GetExtension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
  if (!configs)
    return result;
  const uint32_t count = configs->count(mPlugin);
  for (uint32_t i = 0; i < count; ++i)
  {
    clap_audio_ports_config_t info{};
    if (!configs->get(mPlugin, i, &info))
      continue;
    PortConfigInfo config;
    config.mId = info.id;
    config.mName = FieldText(info.name, sizeof info.name);
    config.mInputPorts = info.input_port_count;
    config.mOutputPorts = info.output_port_count;
    // Without a main port the width is 0, which UseChannelCount never matches for a nonzero count.
    config.mMainInChannels = info.has_main_input ? info.main_input_channel_count : 0;
    config.mMainOutChannels = info.has_main_output ? info.main_output_channel_count : 0;
    result.push_back(config);
  }
  return result;
}

bool PluginInstance::SelectPortConfig(clap_id configId) const
{
  auto* configs = GetExtension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
  // select is called only with the extension present and the plug-in inactive.
  return configs && !mActive && configs->select(mPlugin, configId);
}

bool PluginInstance::UseChannelCount(uint32_t channels) const
{
  auto mainWidth = [this](bool isInput) -> uint32_t
  {
    const std::vector<AudioPortInfo> ports = AudioPorts(isInput);
    return ports.empty() ? 0 : ports.front().mChannels;
  };
  // For 2 channels: main ports already 2 in and 2 out return true at once; otherwise the first
  // configuration with 2/2 main widths that selects is used, and the ports are read again to
  // confirm it. A missing main port counts as 0 channels.
  if (mainWidth(true) == channels && mainWidth(false) == channels)
    return true;
  for (const PortConfigInfo& config : PortConfigs())
    if (config.mMainInChannels == channels && config.mMainOutChannels == channels &&
        SelectPortConfig(config.mId))
      return mainWidth(true) == channels && mainWidth(false) == channels;
  return false;
}

std::optional<uint32_t> PluginInstance::TailFrames() const
{
  auto* tail = GetExtension<clap_plugin_tail_t>(CLAP_EXT_TAIL);
  if (!tail)
    return std::nullopt;
  // The frame count is returned as the plug-in reports it.
  return tail->get(mPlugin);
}

bool PluginInstance::Activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
  if (mActive)
    return true;
  // mActive takes activate's result, so a failed activate can be tried again, and after success
  // later calls return true without calling the plug-in.
  mActive = mPlugin->activate(mPlugin, sampleRate, minFrames, maxFrames);
  return mActive;
}

void PluginInstance::Deactivate()
{
  if (!mActive)
    return;
  mPlugin->deactivate(mPlugin);
  mActive = false;
}
