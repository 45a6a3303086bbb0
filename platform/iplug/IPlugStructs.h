#pragma once
// Construction records of a plug-in instance: what the entry hands in
// (InstanceInfo) and what the product declares about itself (Config).

#include "clap/host.h"
#include "clap/plugin.h"

namespace iplug
{

// Filled by the plug-in factory (or the preset provider) for every instance.
struct InstanceInfo
{
  const clap_plugin_descriptor* mDescriptor = nullptr; // becomes the clap_plugin record's desc
  const clap_host* mHost = nullptr;                    // the creating host
  bool mPresetDiscovery = false; // true for the preset provider's throw-away instance
};

// The product's compiled-in configuration, in the order the constructor takes it.
struct Config
{
  int nParams;
  int nPresets;
  const char* channelIOStr; // layouts separated by spaces, "in-out" each, e.g. "1-1 2-2"
  const char* pluginName;
  const char* productName;
  const char* mfrName;
  int vendorVersion; // major << 16 | minor << 8 | patch
  int uniqueID;      // four-character code, first character in the top byte
  int mfrID;
  int latency; // samples
  bool plugDoesMidiIn;
  bool plugDoesMidiOut;
  bool plugDoesMPE;
  bool plugDoesChunks;
  int plugType; // 0 effect
  bool plugHasUI;
  int plugWidth;
  int plugHeight;
  int plugMinWidth;
  int plugMaxWidth;
  int plugMinHeight;
  int plugMaxHeight;
  bool plugHostResize;
  const char* bundleID;
  const char* appGroupID;

  Config(int nParams_, int nPresets_, const char* channelIOStr_, const char* pluginName_,
         const char* productName_, const char* mfrName_, int vendorVersion_, int uniqueID_,
         int mfrID_, int latency_, bool plugDoesMidiIn_, bool plugDoesMidiOut_,
         bool plugDoesMPE_, bool plugDoesChunks_, int plugType_, bool plugHasUI_,
         int plugWidth_, int plugHeight_, int plugMinWidth_, int plugMaxWidth_,
         int plugMinHeight_, int plugMaxHeight_, bool plugHostResize_, const char* bundleID_,
         const char* appGroupID_)
  : nParams(nParams_), nPresets(nPresets_), channelIOStr(channelIOStr_),
    pluginName(pluginName_), productName(productName_), mfrName(mfrName_),
    vendorVersion(vendorVersion_), uniqueID(uniqueID_), mfrID(mfrID_), latency(latency_),
    plugDoesMidiIn(plugDoesMidiIn_), plugDoesMidiOut(plugDoesMidiOut_),
    plugDoesMPE(plugDoesMPE_), plugDoesChunks(plugDoesChunks_), plugType(plugType_),
    plugHasUI(plugHasUI_), plugWidth(plugWidth_), plugHeight(plugHeight_),
    plugMinWidth(plugMinWidth_), plugMaxWidth(plugMaxWidth_), plugMinHeight(plugMinHeight_),
    plugMaxHeight(plugMaxHeight_), plugHostResize(plugHostResize_), bundleID(bundleID_),
    appGroupID(appGroupID_)
  {
  }
};

// Connection state of one channel of one direction, refreshed every block.
struct IChannelData
{
  bool mConnected = false; // the host gave a buffer for this channel
};

} // namespace iplug
