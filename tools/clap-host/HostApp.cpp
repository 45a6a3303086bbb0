#include "HostApp.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "AudioReader.h"
#include "AudioWriter.h"
#include "ClapModule.h"
#include "EditorWindow.h"
#include "FileIO.h"
#include "HostError.h"
#include "InterruptPipe.h"
#include "PendingFile.h"
#include "PluginInstance.h"
#include "PngFile.h"
#include "PresetIndex.h"
#include "PrivateXServer.h"
#include "Renderer.h"
#include "SndfileFormat.h"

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

struct EditorOptions
{
  std::string mPluginPath;            // the .clap bundle
  std::string mPluginId;              // empty: the bundle's first plug-in
  std::optional<std::string> mPreset; // load key or name
  double mScale = 1.0;                // snapshot: draw scale
  std::string mOutputPath;            // snapshot: the PNG file
  bool mHeadless = false;             // snapshot: private X server even with a display
  std::optional<std::string> mInput;  // snapshot: audio to play through the plug-in first
  std::optional<double> mAtSeconds;   // snapshot: how much of it (default: all)
};

// A saved state is a few dozen bytes; a file far larger is something else.
constexpr size_t kMaxStateBytes = 64 * 1024;

// Frames per process call when a snapshot plays an input first.
constexpr uint32_t kSnapshotBlockSize = 512;

// Draw scales the editor accepts (its scale limits).
constexpr double kMinSnapshotScale = 0.5;
constexpr double kMaxSnapshotScale = 4.0;

EditorOptions ParseEditor(const std::vector<std::string>& args, bool snapshot)
{
  EditorOptions options;
  bool haveScale = false;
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
    if (arg == "--id" || arg == "--plugin-id")
      options.mPluginId = value();
    else if (arg == "--preset")
      options.mPreset = value();
    else if (snapshot && arg == "--scale")
    {
      const std::optional<double> scale = ParseNumber(value());
      if (!scale || !std::isfinite(*scale) || *scale < kMinSnapshotScale || *scale > kMaxSnapshotScale)
        throw UsageError("scale must be a number from 0.5 to 4");
      options.mScale = *scale;
      haveScale = true;
    }
    else if (snapshot && arg == "--out")
      options.mOutputPath = value();
    else if (snapshot && arg == "--headless")
      options.mHeadless = true;
    else if (snapshot && arg == "--input")
      options.mInput = value();
    else if (snapshot && arg == "--at")
    {
      const std::optional<double> at = ParseNumber(value());
      if (!at || !std::isfinite(*at) || *at < 0)
        throw UsageError("--at must be a number of seconds, 0 or more");
      options.mAtSeconds = *at;
    }
    else if (arg.size() > 1 && arg[0] == '-')
      throw UsageError("unknown option " + arg);
    else
      positional.push_back(arg);
  }
  if (positional.size() != 1)
    throw UsageError(snapshot ? "snapshot needs exactly one PLUGIN" : "editor needs exactly one PLUGIN");
  options.mPluginPath = positional[0];
  if (snapshot && !haveScale)
    throw UsageError("snapshot needs --scale S");
  if (snapshot && options.mOutputPath.empty())
    throw UsageError("snapshot needs --out FILE.png");
  if (options.mAtSeconds && !options.mInput)
    throw UsageError("--at needs --input FILE");
  return options;
}

// Loads a factory preset by load key or name; returns its name.
std::string LoadPresetByKeyOrName(const ClapModule& module, const PluginInstance& plugin,
                                  const std::string& keyOrName)
{
  PresetIndex presets;
  presets.Scan(module);
  std::optional<PresetEntry> preset = presets.Find(keyOrName);
  if (!preset)
    throw HostError("unknown preset '" + keyOrName + "'");
  if (!plugin.LoadPreset(preset->mLocationKind, preset->mHasLocation ? preset->mLocation.c_str() : nullptr,
                         preset->mHasLoadKey ? preset->mLoadKey.c_str() : nullptr))
    throw HostError("the plug-in refused to load preset '" + keyOrName + "'");
  return preset->mName;
}

// The editor runs beside an activated plug-in, as in a host with the
// plug-in on a track: a common rate and block range.
void ActivateForEditor(PluginInstance& plugin)
{
  if (!plugin.Activate(48000.0, 1, 4096))
    throw HostError("the plug-in could not be activated");
}

std::string PluginTitle(const PluginInstance& plugin)
{
  const char* name = plugin.Descriptor()->name;
  return name && *name ? name : "plug-in";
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

// A file the run writes must not be one it reads, however spelled: the
// result would replace what it is made from. Checked before anything is
// read, so a refusal leaves every file as it was.
void RefuseToWriteOver(const std::string& written, const char* writtenName,
                       const std::vector<std::pair<std::string, const char*>>& reads)
{
  for (const auto& read : reads)
    if (IsSameFile(written, read.first))
      throw HostError(std::string(writtenName) + " '" + written + "' is the " + read.second + " '" +
                      read.first + "'; choose another path for the " + writtenName);
}

// The message for a snapshot's --at past the end of its input of `frames`.
std::string MomentBeyondTheEnd(double at, const std::string& path, uint64_t frames, int sampleRate)
{
  return "--at " + FormatNumber(at) + " lies beyond the end of '" + path + "' (" +
         FormatNumber(static_cast<double>(frames) / sampleRate) + " s)";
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
  // A run that ends in a message leaves no bar above it.
  ~ProgressBar() { Clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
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
    mShown = -1;
  }

private:
  FILE* mTo;       // the terminal
  bool mEnabled;   // draw at all
  int mShown = -1; // percentage on screen
};

// A render ended by a signal before its results were put in place.
class Interrupted : public HostError
{
public:
  Interrupted() : HostError("interrupted") {}
};

const char* SignalName(int signal)
{
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

// "'a'", "'a' and 'b'".
std::string QuotedList(const std::vector<std::string>& paths)
{
  std::string list;
  for (size_t i = 0; i < paths.size(); ++i)
    list += (i == 0 ? "'" : " and '") + paths[i] + "'";
  return list;
}

// The paths a render writes: the output, and the state when saved.
std::vector<std::string> RenderedPaths(const RenderOptions& options)
{
  std::vector<std::string> paths = {options.mOutputPath};
  if (options.mSaveState)
    paths.push_back(*options.mSaveState);
  return paths;
}

// What an interrupted render left: files as they were, a device or FIFO
// what it was sent.
std::string InterruptedBeforeCommit(const RenderOptions& options, int signal)
{
  std::vector<std::string> kept;
  std::vector<std::string> streamed;
  for (const std::string& path : RenderedPaths(options))
    (WritesInPlace(path) ? streamed : kept).push_back(path);
  std::string line = std::string("interrupted (") + SignalName(signal) + ")";
  if (!kept.empty())
    line += "; " + QuotedList(kept) + (kept.size() == 1 ? " is left as it was" : " are left as they were");
  if (!streamed.empty())
    line += "; " + QuotedList(streamed) + (streamed.size() == 1 ? " keeps" : " keep") + " what was sent";
  return line;
}
} // namespace

void HostApp::PrintUsage(FILE* to) const
{
  std::fprintf(
      to, "usage: clap-host list PLUGIN.clap\n"
          "       clap-host render PLUGIN.clap INPUT OUTPUT [options]\n"
          "       clap-host editor PLUGIN.clap [--id ID] [--preset KEY|NAME]\n"
          "       clap-host snapshot PLUGIN.clap --scale S --out FILE.png [--id ID] [--preset KEY|NAME]\n"
          "                          [--input AUDIO [--at SECONDS]] [--headless]\n"
          "\n"
          "render reads a mono or stereo audio file (WAV, FLAC, AIFF or another that libsndfile\n"
          "reads) and writes the result at its sample rate in the container that OUTPUT's\n"
          "extension names, in any case: .wav, .flac, .aif/.aiff/.aifc, .caf or .au, with 32-bit\n"
          "float samples (24-bit in FLAC). Lossy formats (.mp3, .m4a, .aac, .wma, .ogg, .opus,\n"
          "...) are refused. A name without such an extension, a FIFO and a device get the\n"
          "input's container.\n"
          "  --plugin-id ID       plug-in of the bundle to use (default: the first)\n"
          "  --block-size N       frames per process call, 1 to 16384 (default 512)\n"
          "  --tail SECONDS       keep processing after the input ends (default 2)\n"
          "  --load-state FILE    load a saved state before processing\n"
          "  --preset KEY|NAME    then load a factory preset, by load key or name\n"
          "  --param NAME=VALUE   then set a parameter, by name or id; VALUE is a number in the\n"
          "                       range 'list' shows, or a text such as \"571 Hz\" (repeatable)\n"
          "  --save-state FILE    save the state after processing\n"
          "  --quiet              no progress bar and no summary\n"
          "\n"
          "editor opens the plug-in's X11 editor in a window until the window is closed or\n"
          "Ctrl+C. snapshot writes a PNG of the editor drawn at scale S (0.5 to 4), on a\n"
          "private Xvfb when DISPLAY is not set or with --headless.\n"
          "  --id ID              plug-in of the bundle to use (default: the first)\n"
          "  --preset KEY|NAME    load a factory preset first, by load key or name\n"
          "  --input AUDIO        snapshot: play that file through the plug-in first, so the\n"
          "                       editor shows what the plug-in did at its end (or at --at)\n"
          "  --at SECONDS         snapshot: play only the input's first SECONDS\n");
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
      return RenderInterruptibly(rest);
    if (args[0] == "editor")
      return Editor(rest);
    if (args[0] == "snapshot")
      return Snapshot(rest);
    throw UsageError("unknown command '" + args[0] + "' (use list, render, editor or snapshot)");
  }
  catch (const UsageError& error)
  {
    std::fprintf(mErr, "clap-host: %s (see clap-host --help)\n", error.what());
    return 2;
  }
  catch (const std::bad_alloc&)
  {
    std::fprintf(mErr, "clap-host: error: not enough memory\n");
    return 1;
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

int HostApp::RenderInterruptibly(const std::vector<std::string>& args)
{
  // Until the render ends, SIGINT and SIGTERM are noted rather than fatal:
  // the run stops at its next step and removes what it made, and its
  // commit is never cut in two. Blocking calls fail instead of resuming,
  // so that a wait for a FIFO's peer ends too.
  InterruptPipe interrupt(InterruptPipe::BlockedCalls::Fail);
  try
  {
    return Render(args, interrupt);
  }
  catch (...)
  {
    // Whatever failed after a signal failed because of it.
    if (!interrupt.Signal())
      throw;
  }
  std::fprintf(mErr, "clap-host: %s\n",
               InterruptedBeforeCommit(ParseRender(args), interrupt.Signal()).c_str());
  return 128 + interrupt.Signal();
}

int HostApp::Render(const std::vector<std::string>& args, const InterruptPipe& interrupt)
{
  const RenderOptions options = ParseRender(args);
  if (options.mOutputPath.empty())
    throw HostError("the output path is empty");
  if (options.mSaveState && options.mSaveState->empty())
    throw HostError("the --save-state path is empty");
  // A name that promises a format the host does not write is refused
  // before anything is read; a device or FIFO takes the input's container.
  if (!WritesInPlace(options.mOutputPath))
    ContainerNamedBy(options.mOutputPath);
  std::vector<std::pair<std::string, const char*>> reads = {{options.mInputPath, "input file"},
                                                            {options.mPluginPath, "plug-in file"}};
  if (options.mSaveState)
    RefuseToWriteOver(*options.mSaveState, "--save-state file", reads);
  if (options.mLoadState)
    reads.emplace_back(*options.mLoadState, "--load-state file");
  RefuseToWriteOver(options.mOutputPath, "output", reads);
  if (options.mSaveState && IsSameDestination(*options.mSaveState, options.mOutputPath))
    throw HostError("--save-state file '" + *options.mSaveState + "' is the output '" + options.mOutputPath +
                    "'; choose another path for the --save-state file");
  // A file written to standard output is the stream: the summary goes
  // beside it, to the error stream.
  FILE* summaryTo = mOut;
  if (IsDescriptorOf(options.mOutputPath, fileno(mOut)) ||
      (options.mSaveState && IsDescriptorOf(*options.mSaveState, fileno(mOut))))
    summaryTo = mErr;
  // Every destination is made ready before anything is read, so one that
  // cannot take its file fails the run before any other is written.
  PendingFile outputFile(options.mOutputPath);
  std::optional<PendingFile> stateFile;
  if (options.mSaveState)
    stateFile.emplace(*options.mSaveState);

  ClapModule module;
  module.Init(options.mPluginPath);
  AudioReader input(options.mInputPath);
  PluginInstance plugin(module, options.mPluginId);

  if (options.mLoadState)
  {
    const std::vector<uint8_t> state = ReadSmallFile(*options.mLoadState, kMaxStateBytes, "a saved state");
    if (!plugin.LoadState(state))
      throw HostError("the plug-in refused the state in '" + *options.mLoadState + "'");
  }
  std::string presetName;
  if (options.mPreset)
    presetName = LoadPresetByKeyOrName(module, plugin, *options.mPreset);
  std::vector<std::pair<clap_id, double>> values;
  for (const auto& setting : options.mParams)
  {
    const ParamInfo param = plugin.FindParam(setting.first);
    values.emplace_back(param.mId, ResolveParamValue(plugin, param, setting.second));
  }
  if (!values.empty() && !plugin.FlushParamValues(values))
    throw HostError("the plug-in does not accept parameter changes");

  const int sampleRate = input.SampleRate();
  uint64_t tailFrames = static_cast<uint64_t>(std::llround(options.mTailSeconds * sampleRate));
  // A plug-in that knows its tail is longer gets it, up to a minute.
  if (const std::optional<uint32_t> tail = plugin.TailFrames())
    if (*tail > tailFrames && *tail != UINT32_MAX)
      tailFrames = std::min<uint64_t>(*tail, 60ull * static_cast<uint64_t>(sampleRate));

  // A device or FIFO gets the header before the first sample: the state
  // is saved to its temporary file first, so that a plug-in that cannot
  // save it, or a disk that cannot take it, fails the run before anything
  // goes out. Saved again after processing, should processing change it.
  std::optional<std::vector<uint8_t>> stateBefore;
  if (stateFile)
  {
    stateBefore = plugin.SaveState();
    if (!stateBefore)
      throw HostError("the plug-in did not save its state");
    if (!stateFile->InPlace())
      WriteWholeFile(stateFile->WritePath(), stateFile->Path(), *stateBefore);
  }
  const uint64_t expectedFrames = input.ExpectedFrames() > 0 ? input.ExpectedFrames() + tailFrames : 0;
  AudioWriter output(outputFile, sampleRate, input.Channels(), input.Format(), expectedFrames);
  Renderer renderer(options.mBlockSize, tailFrames);
  // A bar is worth drawing only for files that take a moment.
  const double expectedSeconds = (static_cast<double>(input.HeaderFrames()) + tailFrames) / sampleRate;
  ProgressBar bar(mErr, !options.mQuiet && isatty(fileno(mErr)) && expectedSeconds > 20.0);
  const auto start = std::chrono::steady_clock::now();
  const RenderResult result = renderer.Render(plugin, input, output,
                                              [&]
                                              {
                                                if (interrupt.Signal())
                                                  renderer.Stop();
                                                bar.Show(renderer.FramesDone(), renderer.TotalFrames());
                                              });
  const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bar.Clear();

  if (interrupt.Signal())
    throw Interrupted();

  // Both files are complete before either is put in place. A file output
  // is renamed last, so that any failure leaves it as it was; a device or
  // FIFO (sent its samples as they came, or a spooled file at Commit) is
  // finished before the state's rename, so that a failed stream leaves the
  // old state.
  if (stateFile)
  {
    const std::optional<std::vector<uint8_t>> state = plugin.SaveState();
    if (!state)
      throw HostError("the plug-in did not save its state");
    if (stateFile->InPlace() || *state != *stateBefore)
      WriteWholeFile(stateFile->WritePath(), stateFile->Path(), *state);
  }
  output.Finish();
  if (outputFile.InPlace())
    output.Commit();
  {
    // The renames go together: a signal from here on waits until both
    // files are in place, and one that came before keeps both as they were.
    const InterruptPipe::Held held;
    if (interrupt.Signal())
      throw Interrupted();
    if (stateFile)
      stateFile->Commit();
    if (!outputFile.InPlace())
      output.Commit();
  }
  if (const int signal = interrupt.Signal())
  {
    std::fprintf(mErr, "clap-host: interrupted (%s) once the results were in place: %s %s the new %s\n",
                 SignalName(signal), QuotedList(RenderedPaths(options)).c_str(),
                 options.mSaveState ? "are" : "is", options.mSaveState ? "ones" : "one");
    return 128 + signal;
  }
  // Said once the render has succeeded, so a failure stays one line.
  const std::string shortfall = input.Shortfall();
  if (!shortfall.empty())
    std::fprintf(mErr, "clap-host: warning: %s%s\n", shortfall.c_str(),
                 output.PaddedFrames() > 0
                     ? ("; '" + options.mOutputPath + "', whose header went first, ends in " +
                        std::to_string(output.PaddedFrames()) + " frames of silence")
                           .c_str()
                     : "");

  if (!options.mQuiet)
  {
    char peakText[32];
    if (result.mPeak > 0.0f)
      std::snprintf(peakText, sizeof peakText, "%.1f dBFS", 20.0 * std::log10(result.mPeak));
    else
      std::snprintf(peakText, sizeof peakText, "-inf dBFS");
    const std::string through =
        std::string(plugin.Descriptor()->name ? plugin.Descriptor()->name : "plug-in") +
        (presetName.empty() ? "" : " (preset \"" + presetName + "\")");
    const double audioSeconds = static_cast<double>(result.mFrames) / sampleRate;
    std::fprintf(
        summaryTo, "%s: %.2f s (%.2f s tail) at %d Hz through %s in %.2f s, %.1fx real time, peak %s\n",
        options.mOutputPath.c_str(), audioSeconds, static_cast<double>(tailFrames) / sampleRate, sampleRate,
        through.c_str(), wallSeconds, wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0, peakText);
  }
  return 0;
}

int HostApp::Editor(const std::vector<std::string>& args)
{
  const EditorOptions options = ParseEditor(args, false);
  ClapModule module;
  module.Init(options.mPluginPath);
  PluginInstance plugin(module, options.mPluginId);
  if (options.mPreset)
    LoadPresetByKeyOrName(module, plugin, *options.mPreset);
  ActivateForEditor(plugin);

  // Signals wait in a pipe until the loop sees them, so Ctrl+C ends the
  // editor through the same clean close as the window's close button.
  InterruptPipe interrupt;
  EditorWindow window(plugin);
  window.Open(PluginTitle(plugin));
  std::fprintf(mOut, "%s: editor open (%u x %u); close its window or press Ctrl+C to end\n",
               PluginTitle(plugin).c_str(), window.Width(), window.Height());
  std::fflush(mOut);
  const EditorWindow::EndReason end = window.Run(interrupt.Fd());
  window.Close();
  plugin.Deactivate();
  // Reported once the editor is closed and the plug-in deactivated; the
  // plug-in is destroyed on the way out.
  // A server gone, or the window killed with the host's connection: not a
  // close of the host's.
  const std::string ended = window.EndMessage(end);
  if (!ended.empty())
    throw HostError(ended);
  return 0;
}

int HostApp::Snapshot(const std::vector<std::string>& args)
{
  const EditorOptions options = ParseEditor(args, true);
  std::vector<std::pair<std::string, const char*>> reads = {{options.mPluginPath, "plug-in file"}};
  if (options.mInput)
    reads.emplace_back(*options.mInput, "input file");
  RefuseToWriteOver(options.mOutputPath, "--out file", reads);
  // Opened before anything starts, so a bad file costs nothing; played
  // from the file as it is read, so that memory does not grow with it.
  std::optional<AudioReader> input;
  std::optional<uint64_t> playFrames; // to the end when not given
  if (options.mInput)
  {
    input.emplace(*options.mInput);
    if (options.mAtSeconds)
    {
      playFrames = static_cast<uint64_t>(std::llround(*options.mAtSeconds * input->SampleRate()));
      // The header's length where it holds; a file cut short shows as it plays.
      if (input->ExpectedFrames() > 0 && *playFrames > input->ExpectedFrames())
        throw HostError(MomentBeyondTheEnd(*options.mAtSeconds, *options.mInput, input->ExpectedFrames(),
                                           input->SampleRate()));
    }
  }

  // Declared first so that it goes last: the plug-in's own X connection
  // must close before its server stops.
  PrivateXServer server;
  std::optional<ScopedEnvironment> display;
  ClapModule module;
  module.Init(options.mPluginPath);
  PluginInstance plugin(module, options.mPluginId);
  if (options.mPreset)
    LoadPresetByKeyOrName(module, plugin, *options.mPreset);

  // Before any server starts: a plug-in without an editor needs none.
  const auto* gui = plugin.GetExtension<clap_plugin_gui_t>(CLAP_EXT_GUI);
  if (!gui || !gui->is_api_supported || !gui->is_api_supported(plugin.Plugin(), CLAP_WINDOW_API_X11, false))
    throw HostError("the plug-in has no X11 editor that a host window can hold");
  // With an input the plug-in is activated at the input's rate when it plays.
  if (!input)
    ActivateForEditor(plugin);

  const char* existing = std::getenv("DISPLAY");
  if (options.mHeadless || !existing || !*existing)
  {
    // Room for a large editor at the origin.
    server.Start(2 * 1600, 2 * 1200);
    display.emplace("DISPLAY", server.DisplayName().c_str());
  }

  EditorWindow window(plugin);
  window.Open(PluginTitle(plugin), options.mScale);
  const uint32_t width = window.Width();
  const uint32_t height = window.Height();
  // A few frames of the editor's redraw timer, and its Expose handling.
  window.Serve(std::chrono::milliseconds(300), 6, std::chrono::seconds(5));
  uint64_t playedFrames = 0;
  if (input)
  {
    // As a host plays a track with the editor open: the editor hears from
    // the plug-in on the main thread meanwhile, then draws the last state.
    Renderer player(kSnapshotBlockSize, 0);
    playedFrames =
        player.Play(plugin, *input, playFrames,
                    [&] { window.Serve(std::chrono::milliseconds(0), 0, std::chrono::milliseconds(0)); });
    if (playFrames && playedFrames < *playFrames)
      throw HostError(
          MomentBeyondTheEnd(*options.mAtSeconds, *options.mInput, playedFrames, input->SampleRate()));
    window.Serve(std::chrono::milliseconds(300), 6, std::chrono::seconds(5));
  }

  uint32_t viewWidth = 0, viewHeight = 0;
  uint32_t editorWidth = 0, editorHeight = 0;
  const bool haveView = window.ViewSize(viewWidth, viewHeight);
  gui->get_size(plugin.Plugin(), &editorWidth, &editorHeight);
  // The window follows the editor's requests, so a size it did not keep
  // shows in all three.
  if (!haveView)
    throw HostError("the plug-in opened no editor view in the host's window");
  if (viewWidth != width || viewHeight != height || window.Width() != width || window.Height() != height ||
      editorWidth != width || editorHeight != height)
    throw HostError("the editor did not take the size " + std::to_string(width) + " x " +
                    std::to_string(height) + " for scale " + FormatNumber(options.mScale) + " (its view is " +
                    std::to_string(viewWidth) + " x " + std::to_string(viewHeight) + ")");
  const RgbImage image = window.Grab();
  window.Close();
  plugin.Deactivate();
  // A picture written to standard output is the stream: the summary goes
  // to the error stream then.
  FILE* summaryTo = IsDescriptorOf(options.mOutputPath, fileno(mOut)) ? mErr : mOut;
  WritePngFile(options.mOutputPath, image);
  std::string played;
  if (input)
    played = " after " + FormatNumber(static_cast<double>(playedFrames) / input->SampleRate()) + " s of " +
             *options.mInput;
  std::fprintf(summaryTo, "%s: %u x %u, editor of %s at scale %s%s\n", options.mOutputPath.c_str(), width,
               height, PluginTitle(plugin).c_str(), FormatNumber(options.mScale).c_str(), played.c_str());
  return 0;
}
