#pragma once
// The audio side of a plug-in: sample rate and maximum block size given at
// activation, the channel layouts of the Config ("1-1 2-2") and, per block,
// which channels of each direction the host connected. OnReset runs after
// activation and on a host reset, never during a block; ProcessBlock once
// per block on the audio thread with one pointer per channel of the current
// layout.

#include "IPlugConstants.h"
#include "IPlugStructs.h"

#include <vector>

namespace iplug
{

class IPlugProcessor
{
public:
  struct ChannelIOConfig
  {
    int mNInputs;  // input channels
    int mNOutputs; // output channels
  };

  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor();
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  virtual void OnReset() {}
  // Default: connected inputs pass to the outputs of the same index.
  virtual void ProcessBlock(sample** inputs, sample** outputs, int nFrames);

  double GetSampleRate() const { return mSampleRate; }
  int GetBlockSize() const { return mBlockSize; }

  int NChannelsConnected(ERoute direction) const;
  bool IsChannelConnected(ERoute direction, int chIdx) const;
  const std::vector<IChannelData>& GetChannelData(ERoute direction) const
  {
    return direction == kInput ? mInChannels : mOutChannels;
  }

  // Channel layouts parsed from the Config's string; malformed entries, and
  // layouts of more than kMaxChannelsPerLayout channels a side, are skipped.
  static constexpr int kMaxChannelsPerLayout = 32;
  int NIOConfigs() const { return static_cast<int>(mIOConfigs.size()); }
  const ChannelIOConfig& GetIOConfig(int idx) const { return mIOConfigs[idx]; }
  int MaxNChannels(ERoute direction) const;
  static std::vector<ChannelIOConfig> ParseChannelIOStr(const char* str);

protected:
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  void SetBlockSize(int blockSize) { mBlockSize = blockSize; }
  // Channels 0..count-1 of the direction's list: connection flags set from
  // the mask bits (bit i: channel i). Never allocates.
  void SetChannelConnections(ERoute direction, int count, unsigned connectedMask);

private:
  double mSampleRate = 44100.0;               // Hz, set at activation
  int mBlockSize = 0;                         // maximum frames per block, set at activation
  std::vector<ChannelIOConfig> mIOConfigs;    // layouts, in the string's order
  std::vector<IChannelData> mInChannels;      // sized to the widest layout at construction
  std::vector<IChannelData> mOutChannels;     // sized to the widest layout at construction
  int mNInConnected = 0;                      // connected inputs this block
  int mNOutConnected = 0;                     // connected outputs this block
};

} // namespace iplug
