/*
 * Parses the Config's layout string into channel layouts, sizes each direction's channel list once
 * to the widest layout, records per block which channels the host connected, and by default copies
 * each connected input to the output of the same index or silences it. SetChannelConnections runs
 * before ProcessBlock so the counts and flags describe the current block.
 */
#include "IPlugProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace iplug
{

std::vector<IPlugProcessor::ChannelIOConfig> IPlugProcessor::ParseChannelIOStr(const char* str)
{
  std::vector<ChannelIOConfig> configs;
  // A null string yields no layouts, so both channel lists stay empty.
  if (!str)
    return configs;
  std::istringstream words(str);
  std::string word;
  while (words >> word)
  {
    const auto dash = word.find('-');
    // A word needs text on both sides of its first dash: "2-" and "-2" are skipped.
    if (dash == std::string::npos || dash == 0 || dash + 1 >= word.size())
      continue;
    const std::string in = word.substr(0, dash);
    const std::string out = word.substr(dash + 1);
    // Digits only, at most two, so "+1-1" and "100-2" are skipped and atoi cannot overflow; "0-2"
    // is kept.
    if (in.find_first_not_of("0123456789") != std::string::npos ||
        out.find_first_not_of("0123456789") != std::string::npos || in.size() > 2 ||
        out.size() > 2)
      continue;
    const int nIn = std::atoi(in.c_str());
    const int nOut = std::atoi(out.c_str());
    // A channel's connection flag is one bit of a 32-bit mask.
    if (nIn > kMaxChannelsPerLayout || nOut > kMaxChannelsPerLayout)
      continue;
    configs.push_back({nIn, nOut});
  }
  return configs;
}

IPlugProcessor::IPlugProcessor(const Config& config)
: mIOConfigs(ParseChannelIOStr(config.channelIOStr))
{
  // Sized once here so SetChannelConnections only rewrites flags; "1-1 2-2" gives two slots per
  // direction.
  mInChannels.resize(static_cast<size_t>(MaxNChannels(kInput)));
  mOutChannels.resize(static_cast<size_t>(MaxNChannels(kOutput)));
}

IPlugProcessor::~IPlugProcessor() = default;

int IPlugProcessor::MaxNChannels(ERoute direction) const
{
  int maxChannels = 0;
  for (const ChannelIOConfig& c : mIOConfigs)
    maxChannels = std::max(maxChannels, direction == kInput ? c.mNInputs : c.mNOutputs);
  return maxChannels;
}

void IPlugProcessor::ProcessBlock(sample** inputs, sample** outputs, int nFrames)
{
  const int nOut = NChannelsConnected(kOutput);
  for (int c = 0; c < nOut; ++c)
  {
    if (!IsChannelConnected(kOutput, c) || !outputs[c])
      continue;
    // memmove also copes with an input buffer that is the output buffer itself.
    if (IsChannelConnected(kInput, c) && inputs[c])
      std::memmove(outputs[c], inputs[c], sizeof(sample) * static_cast<size_t>(nFrames));
    else
      std::memset(outputs[c], 0, sizeof(sample) * static_cast<size_t>(nFrames));
  }
}

int IPlugProcessor::NChannelsConnected(ERoute direction) const
{
  return direction == kInput ? mNInConnected : mNOutConnected;
}

bool IPlugProcessor::IsChannelConnected(ERoute direction, int chIdx) const
{
  const std::vector<IChannelData>& list = GetChannelData(direction);
  return chIdx >= 0 && chIdx < static_cast<int>(list.size()) && list[chIdx].mConnected;
}

void IPlugProcessor::SetChannelConnections(ERoute direction, int count, unsigned connectedMask)
{
  std::vector<IChannelData>& list = direction == kInput ? mInChannels : mOutChannels;
  int connected = 0;
  for (int i = 0; i < static_cast<int>(list.size()); ++i)
  {
    // Example: count 2 and mask 0b101 connect channel 0 only, since channel 2 lies past count. The
    // list holds at most 32 channels, so the shift stays defined.
    list[i].mConnected = i < count && (connectedMask & (1u << i)) != 0;
    connected += list[i].mConnected ? 1 : 0;
  }
  (direction == kInput ? mNInConnected : mNOutConnected) = connected;
}

} // namespace iplug
