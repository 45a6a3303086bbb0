#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ClapHost.h"
#include "ClapModule.h"
#include "clap/clap.h"

// What the host knows of one parameter.
struct ParamInfo
{
  clap_id mId = 0;     // host-visible parameter id
  std::string mName;   // display name
  std::string mModule; // module path, often empty
  double mMin = 0.0;   // range in the plug-in's own units
  double mMax = 0.0;
  double mDefault = 0.0;
  clap_param_info_flags mFlags = 0; // CLAP_PARAM_* flags
};

struct AudioPortInfo
{
  clap_id mId = 0;        // port id
  std::string mName;      // display name
  uint32_t mChannels = 0; // channel count
  uint32_t mFlags = 0;    // CLAP_AUDIO_PORT_* flags
  std::string mPortType;  // "mono", "stereo", or empty
};

struct PortConfigInfo
{
  clap_id mId = 0;               // configuration id
  std::string mName;             // display name
  uint32_t mInputPorts = 0;      // number of input ports
  uint32_t mOutputPorts = 0;     // number of output ports
  uint32_t mMainInChannels = 0;  // channels of the main input, 0 without one
  uint32_t mMainOutChannels = 0; // channels of the main output, 0 without one
};

// One created and initialised plug-in instance with its own host record.
// Everything here runs on the main thread; processing is BlockProcessor's.
// The instance is deactivated and destroyed with the object.
class PluginInstance
{
public:
  // Creates the plug-in with this id (the factory's first plug-in when the
  // id is empty) and calls its init. Throws HostError for an unknown id or
  // a plug-in that fails to create or initialise.
  PluginInstance(const ClapModule& module, const std::string& pluginId);
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  const clap_plugin_t* Plugin() const { return mPlugin; }
  ClapHost& Host() { return *mHost; }
  const clap_plugin_descriptor_t* Descriptor() const { return mPlugin->desc; }

  template <typename Extension> const Extension* GetExtension(const char* id) const
  {
    return static_cast<const Extension*>(mPlugin->get_extension(mPlugin, id));
  }

  // Parameters.
  std::vector<ParamInfo> Params() const;
  // By exact name first, then by decimal id; throws HostError when none.
  ParamInfo FindParam(const std::string& nameOrId) const;
  std::optional<double> ParamValue(clap_id id) const;
  std::optional<std::string> ValueToText(clap_id id, double value) const;
  std::optional<double> TextToValue(clap_id id, const std::string& text) const;

  // Sets parameter values through the params extension's flush, on the
  // main thread while the plug-in is inactive, so they hold from the first
  // processed sample and appear in a saved state. False without params.
  bool FlushParamValues(const std::vector<std::pair<clap_id, double>>& values);

  // State: nullopt / false when the plug-in has no state or refuses.
  std::optional<std::vector<uint8_t>> SaveState() const;
  bool LoadState(const std::vector<uint8_t>& bytes) const;

  // Loads a preset through the preset-load extension; false when refused or
  // when the plug-in has no such extension.
  bool LoadPreset(uint32_t locationKind, const char* location, const char* loadKey) const;

  // Audio ports and their configurations.
  std::vector<AudioPortInfo> AudioPorts(bool isInput) const;
  std::vector<PortConfigInfo> PortConfigs() const;
  bool SelectPortConfig(clap_id configId) const;
  // Picks the configuration whose main input and output have this many
  // channels, when the plug-in offers configurations and the current ports
  // differ; true when the main ports now have that width.
  bool UseChannelCount(uint32_t channels) const;

  // Tail in frames as the plug-in reports it, nullopt without the extension.
  std::optional<uint32_t> TailFrames() const;

  bool Activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
  void Deactivate();
  bool IsActive() const { return mActive; }

private:
  std::unique_ptr<ClapHost> mHost;        // host record this instance sees
  const clap_plugin_t* mPlugin = nullptr; // the created plug-in
  bool mActive = false;                   // between activate and deactivate
};
