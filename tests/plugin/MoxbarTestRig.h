#pragma once
// Test rig for the plug-in core: a do-nothing CLAP host, a Moxbar with the
// processor's activation values and connection flags settable, and a record
// of every delivery to the editor, plus small signal helpers.

#include <cmath>
#include <cstring>
#include <vector>

#include "Moxbar.h"
#include "MoxbarConfig.h"
#include "MoxbarEntry.h"

namespace moxbar_test
{
inline const void* NoHostExtension(const clap_host*, const char*) { return nullptr; }
inline void NoHostRequest(const clap_host*) {}

inline const clap_host kFakeHost = {CLAP_VERSION_INIT, nullptr, "test host", "tests", "", "1.0",
                                    NoHostExtension, NoHostRequest, NoHostRequest, NoHostRequest};

inline const char* kFeatures[] = {"audio-effect", "filter", "stereo", nullptr};
inline const clap_plugin_descriptor kTestDescriptor = {
  CLAP_VERSION_INIT, MOXBAR_PLUGIN_ID, "Moxbar", "Pellquist Audio", "", "", "", "4.1.2", "", kFeatures};

inline iplug::InstanceInfo MakeInfo(bool presetDiscovery = false)
{
  return iplug::InstanceInfo{&kTestDescriptor, &kFakeHost, presetDiscovery};
}

struct Delivery
{
  int ctrlTag; // control tag the record was sent to
  int msgTag; // message tag
  std::vector<unsigned char> bytes; // the record as delivered
};

class TestMoxbar : public Moxbar
{
public:
  TestMoxbar() : Moxbar(MakeInfo()) {}

  // What the wrapper does at activation: rate, maximum block, all channels
  // of the layout connected, then OnReset.
  void Activate(double sampleRate, int maxBlock, int nIn = 2, int nOut = 2)
  {
    SetSampleRate(sampleRate);
    SetBlockSize(maxBlock);
    Connect(nIn, nOut, ~0u, ~0u);
    OnReset();
  }

  void Connect(int nIn, int nOut, unsigned inMask, unsigned outMask)
  {
    SetChannelConnections(iplug::kInput, nIn, inMask);
    SetChannelConnections(iplug::kOutput, nOut, outMask);
  }

  using iplug::IPlugProcessor::SetBlockSize;
  using iplug::IPlugProcessor::SetSampleRate;

  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data) override
  {
    const auto* p = static_cast<const unsigned char*>(data);
    mDeliveries.push_back(Delivery{ctrlTag, msgTag, std::vector<unsigned char>(p, p + dataSize)});
  }

  // Sets a parameter as the host or editor would and runs the hook.
  void SetParam(int idx, double plainValue)
  {
    GetParam(idx)->Set(plainValue);
    OnParamChange(idx);
  }

  std::vector<Delivery> mDeliveries; // every record delivered by OnIdle, in order
};

// A stereo block of host buffers.
struct StereoBuffers
{
  explicit StereoBuffers(int n) : inL(n, 0.0), inR(n, 0.0), outL(n, 0.0), outR(n, 0.0) {}
  std::vector<double> inL, inR, outL, outR;
  double* ins[2];
  double* outs[2];
  double** In()
  {
    ins[0] = inL.data();
    ins[1] = inR.data();
    return ins;
  }
  double** Out()
  {
    outs[0] = outL.data();
    outs[1] = outR.data();
    return outs;
  }
};

// A sine of the given frequency, phase continuing from sample index start.
inline void FillSine(std::vector<double>& buf, double hz, double rate, double amp, long start = 0)
{
  const double w = 2.0 * 3.14159265358979323846 * hz / rate;
  for (size_t i = 0; i < buf.size(); ++i)
    buf[i] = amp * std::sin(w * static_cast<double>(start + static_cast<long>(i)));
}

// Runs total samples of a stereo sine through the plug-in in blocks.
inline void RunSine(Moxbar& plug, double hz, double rate, double amp, int total, int block, long& pos)
{
  StereoBuffers b(block);
  for (int done = 0; done < total; done += block)
  {
    FillSine(b.inL, hz, rate, amp, pos);
    b.inR = b.inL;
    plug.ProcessBlock(b.In(), b.Out(), block);
    pos += block;
  }
}
} // namespace moxbar_test
