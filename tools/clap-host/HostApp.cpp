#include "HostApp.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "AudioFile.h"
#include "ClapModule.h"
#include "FileIO.h"
#include "HostError.h"
#include "PluginInstance.h"
#include "PresetIndex.h"
#include "Renderer.h"

namespace
{
// Misuse of the command line, reported with exit code 2.
class UsageError : public HostError
{
public:
  explicit UsageError(const std::string& message) : HostError(message) {}
};

struct RenderOptions
{
  std::string mPluginPath;                                  // the .clap bundle
  std::string mInputPath;                                   // audio to render
  std::string mOutputPath;                                  // where the result goes
  std::string mPluginId;                                    // empty: the bundle's first plug-in
  uint32_t mBlockSize = 512;                                // frames per process call
  double mTailSeconds = 2.0;                                // rendering after the input ends
  std::optional<std::string> mPreset;                       // load key or name
  std::vector<std::pair<std::string, std::string>> mParams; // name or id, value
  std::optional<std::string> mLoadState;                    // state file to load first
  std::optional<std::string> mSaveState;                    // state file to write after
  bool mQuiet = false;                                      // no progress, no summary
};

// A full decimal number (surrounding blanks allowed), nothing else.
std::optional<double> ParseNumber(const std::string& text)
{
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin)
    return std::nullopt;
  while (*end == ' ' || *end == '\t')
    ++end;
  if (*end != '\0')
    return std::nullopt;
  return value;
}

std::string FormatNumber(double value)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

RenderOptions ParseRender(const std::vector<std::string>& args)
{
  RenderOptions options;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i)
  {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string&
    {
      if (i + 1 >= args.size())
        throw UsageError("option " + arg + " needs a value");
      return args[++i];
    };
    if (arg == "--plugin-id")
      options.mPluginId = value();
    else if (arg == "--block-size")
    {
      const std::optional<double> size = ParseNumber(value());
      if (!size || *size < 1 || *size > 16384 || std::floor(*size) != *size)
        throw UsageError("block size must be a whole number from 1 to 16384");
      options.mBlockSize = static_cast<uint32_t>(*size);
    }
    else if (arg == "--tail")
    {
      const std::optional<double> tail = ParseNumber(value());
      if (!tail || !std::isfinite(*tail) || *tail < 0 || *tail > 600)
        throw UsageError("tail must be a number of seconds from 0 to 600");
      options.mTailSeconds = *tail;
    }
    else if (arg == "--preset")
      options.mPreset = value();
    else if (arg == "--param")
    {
      const std::string& setting = value();
      const size_t equals = setting.find('=');
      if (equals == std::string::npos || equals == 0)
        throw UsageError("--param needs NAME=VALUE, got '" + setting + "'");
      options.mParams.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
    }
    else if (arg == "--load-state")
      options.mLoadState = value();
    else if (arg == "--save-state")
      options.mSaveState = value();
    else if (arg == "--quiet")
      options.mQuiet = true;
    else if (arg.size() > 1 && arg[0] == '-')
      throw UsageError("unknown option " + arg);
    else
      positional.push_back(arg);
  }
  if (positional.size() != 3)
    throw UsageError("render needs PLUGIN INPUT OUTPUT");
  options.mPluginPath = positional[0];
  options.mInputPath = positional[1];
  options.mOutputPath = positional[2];
  return options;
}

// The value to give the plug-in for VALUE: a number in the parameter's
// range, or a text that the plug-in parses into one.
double ResolveParamValue(const PluginInstance& plugin, const ParamInfo& param, const std::string& text)
{
  std::optional<double> value = ParseNumber(text);
  if (!value)
  {
    value = plugin.TextToValue(param.mId, text);
    if (!value)
      throw HostError("cannot read '" + text + "' as a value of parameter '" + param.mName + "'");
  }
  if (!std::isfinite(*value) || *value < param.mMin || *value > param.mMax)
    throw HostError("value " + text + " is out of range for parameter '" + param.mName + "' (" +
                    FormatNumber(param.mMin) + " to " + FormatNumber(param.mMax) + ")");
  return *value;
}

std::string QuotedOrNone(const std::optional<std::string>& text)
{
  return text ? "\"" + *text + "\"" : std::string("(no text)");
}

// Draws "[#####.....]  45%" in place on a terminal.
class ProgressBar
{
public:
  ProgressBar(FILE* to, bool enabled) : mTo(to), mEnabled(enabled) {}
  void Show(uint64_t done, uint64_t total)
  {
    if (!mEnabled || total == 0)
      return;
    const int percent = static_cast<int>(100 * done / total);
    if (percent == mShown)
      return;
    mShown = percent;
    const int width = 40;
    const int filled = percent * width / 100;
    std::fprintf(mTo, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(width - filled), '.').c_str(), percent);
    std::fflush(mTo);
  }
  void Clear()
  {
    if (mEnabled && mShown >= 0)
      std::fprintf(mTo, "\r%*s\r", 48, "");
  }

private:
  FILE* mTo;       // the terminal
  bool mEnabled;   // draw at all
  int mShown = -1; // percentage on screen
};
} // namespace

void HostApp::PrintUsage(FILE* to) const
{
  std::fprintf(to, "usage: clap-host list PLUGIN.clap\n"
                   "       clap-host render PLUGIN.clap INPUT OUTPUT [options]\n"
                   "\n"
                   "render reads a mono or stereo WAV, FLAC or AIFF file and writes the result in the\n"
                   "same format with 32-bit float samples (24-bit for FLAC), at the input's sample rate.\n"
                   "  --plugin-id ID       plug-in of the bundle to use (default: the first)\n"
                   "  --block-size N       frames per process call, 1 to 16384 (default 512)\n"
                   "  --tail SECONDS       keep processing after the input ends (default 2)\n"
                   "  --load-state FILE    load a saved state before processing\n"
                   "  --preset KEY|NAME    then load a factory preset, by load key or name\n"
                   "  --param NAME=VALUE   then set a parameter, by name or id; VALUE is a number in the\n"
                   "                       range 'list' shows, or a text such as \"571 Hz\" (repeatable)\n"
                   "  --save-state FILE    save the state after processing\n"
                   "  --quiet              no progress bar and no summary\n");
}

int HostApp::Run(const std::vector<std::string>& args)
{
  try
  {
    if (args.empty() || args[0] == "--help" || args[0] == "-h")
    {
      PrintUsage(args.empty() ? mErr : mOut);
      return args.empty() ? 2 : 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "list")
      return List(rest);
    if (args[0] == "render")
      return Render(rest);
    throw UsageError("unknown command '" + args[0] + "' (use list or render)");
  }
  catch (const UsageError& error)
  {
    std::fprintf(mErr, "clap-host: %s (see clap-host --help)\n", error.what());
    return 2;
  }
  catch (const std::exception& error)
  {
    std::fprintf(mErr, "clap-host: error: %s\n", error.what());
    return 1;
  }
}

int HostApp::List(const std::vector<std::string>& args)
{
  if (args.size() != 1)
    throw UsageError("list needs exactly one PLUGIN");
  ClapModule module;
  module.Init(args[0]);
  const clap_version_t version = module.Entry()->clap_version;
  std::fprintf(mOut, "bundle: %s (CLAP %u.%u.%u)\n", args[0].c_str(), version.major, version.minor,
               version.revision);

  const clap_plugin_factory_t* factory = module.PluginFactory();
  const uint32_t count = factory ? factory->get_plugin_count(factory) : 0;
  std::fprintf(mOut, "plug-ins: %u\n", count);
  for (uint32_t i = 0; i < count; ++i)
  {
    const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, i);
    if (!desc || !desc->id)
      continue;
    auto text = [](const char* s) { return s ? s : "(none)"; };
    std::fprintf(mOut, "\nplug-in %u: %s\n", i + 1, text(desc->name));
    std::fprintf(mOut, "  id:          %s\n", desc->id);
    std::fprintf(mOut, "  vendor:      %s\n", text(desc->vendor));
    std::fprintf(mOut, "  version:     %s\n", text(desc->version));
    std::fprintf(mOut, "  description: %s\n", text(desc->description));
    std::fprintf(mOut, "  url:         %s\n", text(desc->url));
    std::fprintf(mOut, "  manual url:  %s\n", text(desc->manual_url));
    std::fprintf(mOut, "  support url: %s\n", text(desc->support_url));
    std::string features;
    for (const char* const* feature = desc->features; feature && *feature; ++feature)
      features += (features.empty() ? "" : ", ") + std::string(*feature);
    std::fprintf(mOut, "  features:    %s\n", features.c_str());

    PluginInstance plugin(module, desc->id);
    for (bool isInput : {true, false})
    {
      const std::vector<AudioPortInfo> ports = plugin.AudioPorts(isInput);
      std::fprintf(mOut, "  audio %s: %zu\n", isInput ? "inputs" : "outputs", ports.size());
      for (const AudioPortInfo& port : ports)
        std::fprintf(mOut, "    port %u \"%s\": %u channel%s%s%s%s\n", port.mId, port.mName.c_str(),
                     port.mChannels, port.mChannels == 1 ? "" : "s",
                     port.mPortType.empty() ? "" : (", " + port.mPortType).c_str(),
                     (port.mFlags & CLAP_AUDIO_PORT_IS_MAIN) ? ", main" : "",
                     (port.mFlags & CLAP_AUDIO_PORT_SUPPORTS_64BITS) ? ", 64-bit" : "");
    }
    const std::vector<PortConfigInfo> configs = plugin.PortConfigs();
    std::fprintf(mOut, "  port configurations: %zu\n", configs.size());
    for (const PortConfigInfo& config : configs)
      std::fprintf(mOut, "    config %u \"%s\": %u in / %u out ports, main in %u ch, main out %u ch\n",
                   config.mId, config.mName.c_str(), config.mInputPorts, config.mOutputPorts,
                   config.mMainInChannels, config.mMainOutChannels);

    const std::vector<ParamInfo> params = plugin.Params();
    std::fprintf(mOut, "  parameters: %zu\n", params.size());
    for (const ParamInfo& param : params)
    {
      std::string flags;
      if (param.mFlags & CLAP_PARAM_IS_STEPPED)
        flags += " stepped";
      if (param.mFlags & CLAP_PARAM_IS_AUTOMATABLE)
        flags += " automatable";
      if (param.mFlags & CLAP_PARAM_IS_HIDDEN)
        flags += " hidden";
      if (param.mFlags & CLAP_PARAM_IS_READONLY)
        flags += " read-only";
      std::fprintf(mOut, "    %u \"%s\": %s to %s (%s to %s), default %s (%s)%s%s\n", param.mId,
                   param.mName.c_str(), FormatNumber(param.mMin).c_str(), FormatNumber(param.mMax).c_str(),
                   QuotedOrNone(plugin.ValueToText(param.mId, param.mMin)).c_str(),
                   QuotedOrNone(plugin.ValueToText(param.mId, param.mMax)).c_str(),
                   FormatNumber(param.mDefault).c_str(),
                   QuotedOrNone(plugin.ValueToText(param.mId, param.mDefault)).c_str(),
                   flags.empty() ? "" : ",", flags.c_str());
    }
  }

  PresetIndex presets;
  presets.Scan(module);
  std::fprintf(mOut, "\npreset locations: %zu\n", presets.Locations().size());
  for (const PresetLocation& location : presets.Locations())
    std::fprintf(mOut, "  \"%s\" (%s%s)\n", location.mName.c_str(),
                 location.mKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN ? "inside the plug-in" : "file ",
                 location.mKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN ? "" : location.mLocation.c_str());
  std::fprintf(mOut, "presets: %zu\n", presets.Presets().size());
  for (const PresetEntry& preset : presets.Presets())
  {
    std::string ids;
    for (const std::string& id : preset.mPluginIds)
      ids += (ids.empty() ? "" : ", ") + id;
    std::fprintf(mOut, "  key \"%s\": \"%s\" (for %s%s)\n", preset.mLoadKey.c_str(), preset.mName.c_str(),
                 ids.c_str(), (preset.mFlags & CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT) ? ", factory" : "");
  }
  return 0;
}

int HostApp::Render(const std::vector<std::string>& args)
{
  const RenderOptions options = ParseRender(args);

  ClapModule module;
  module.Init(options.mPluginPath);
  const AudioData input = ReadAudioFile(options.mInputPath);
  PluginInstance plugin(module, options.mPluginId);

  if (options.mLoadState)
  {
    const std::vector<uint8_t> state = ReadBinaryFile(*options.mLoadState);
    if (!plugin.LoadState(state))
      throw HostError("the plug-in refused the state in '" + *options.mLoadState + "'");
  }
  std::string presetName;
  if (options.mPreset)
  {
    PresetIndex presets;
    presets.Scan(module);
    const std::string pluginId = plugin.Descriptor()->id;
    std::optional<PresetEntry> preset = presets.Find(*options.mPreset);
    if (!preset)
      throw HostError("unknown preset '" + *options.mPreset + "'");
    if (!plugin.LoadPreset(preset->mLocationKind, preset->mHasLocation ? preset->mLocation.c_str() : nullptr,
                           preset->mHasLoadKey ? preset->mLoadKey.c_str() : nullptr))
      throw HostError("the plug-in refused to load preset '" + *options.mPreset + "'");
    presetName = preset->mName;
  }
  std::vector<std::pair<clap_id, double>> values;
  for (const auto& setting : options.mParams)
  {
    const ParamInfo param = plugin.FindParam(setting.first);
    values.emplace_back(param.mId, ResolveParamValue(plugin, param, setting.second));
  }
  if (!values.empty() && !plugin.FlushParamValues(values))
    throw HostError("the plug-in does not accept parameter changes");

  uint64_t tailFrames = static_cast<uint64_t>(std::llround(options.mTailSeconds * input.mSampleRate));
  // A plug-in that knows its tail is longer gets it, up to a minute.
  if (const std::optional<uint32_t> tail = plugin.TailFrames())
    if (*tail > tailFrames && *tail != UINT32_MAX)
      tailFrames = std::min<uint64_t>(*tail, 60ull * static_cast<uint64_t>(input.mSampleRate));

  Renderer renderer(options.mBlockSize, tailFrames);
  const double audioSeconds = static_cast<double>(input.Frames() + tailFrames) / input.mSampleRate;
  // A bar is worth drawing only for files that take a moment.
  ProgressBar bar(mErr, !options.mQuiet && isatty(fileno(mErr)) && audioSeconds > 20.0);
  const auto start = std::chrono::steady_clock::now();
  const AudioData output =
      renderer.Render(plugin, input, [&] { bar.Show(renderer.FramesDone(), renderer.TotalFrames()); });
  const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bar.Clear();

  // The state is taken before anything is written, so a refusal leaves no
  // file behind.
  std::optional<std::vector<uint8_t>> state;
  if (options.mSaveState)
  {
    state = plugin.SaveState();
    if (!state)
      throw HostError("the plug-in did not save its state");
  }
  WriteAudioFile(options.mOutputPath, output, input.mFormat);
  if (state)
    WriteBinaryFileAtomically(*options.mSaveState, *state);

  if (!options.mQuiet)
  {
    float peak = 0.0f;
    for (const std::vector<float>& channel : output.mChannels)
      for (float sample : channel)
        peak = std::max(peak, std::fabs(sample));
    char peakText[32];
    if (peak > 0.0f)
      std::snprintf(peakText, sizeof peakText, "%.1f dBFS", 20.0 * std::log10(peak));
    else
      std::snprintf(peakText, sizeof peakText, "-inf dBFS");
    const std::string through =
        std::string(plugin.Descriptor()->name ? plugin.Descriptor()->name : "plug-in") +
        (presetName.empty() ? "" : " (preset \"" + presetName + "\")");
    std::fprintf(mOut, "%s: %.2f s (%.2f s tail) at %d Hz through %s in %.2f s, %.1fx real time, peak %s\n",
                 options.mOutputPath.c_str(), audioSeconds,
                 static_cast<double>(tailFrames) / input.mSampleRate, input.mSampleRate, through.c_str(),
                 wallSeconds, wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0, peakText);
  }
  return 0;
}
