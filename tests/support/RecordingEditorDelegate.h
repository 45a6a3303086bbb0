#pragma once
// An editor delegate for toolkit tests: a few parameters, the editor's size
// limits (216 x 83 to 1950 x 750), and a record of every resize request and
// parameter gesture the editor sends.
#include "igraphics/IGEditorDelegate.h"
#include "iplug/IParam.h"

#include <memory>
#include <string>
#include <vector>

namespace moxbar_test
{

struct ResizeRequest
{
  int width;
  int height;
  bool needsPlatformResize;
};

struct GestureEvent
{
  char kind; // 'b' begin, 'v' value, 'e' end
  int paramIdx;
  double value; // normalised, for 'v'
};

class RecordingEditorDelegate : public iplug::igraphics::IGEditorDelegate
{
public:
  explicit RecordingEditorDelegate(int nParams = 2)
  {
    SetSizeConstraints(216, 1950, 83, 750);
    for (int i = 0; i < nParams; ++i)
    {
      mParams.emplace_back(new iplug::IParam());
      mParams.back()->InitDouble(("p" + std::to_string(i)).c_str(), 0.25, 0.0, 1.0, 0.001);
    }
  }

  iplug::IParam* GetParam(int idx) override
  {
    return idx >= 0 && idx < NParams() ? mParams[static_cast<size_t>(idx)].get() : nullptr;
  }
  const iplug::IParam* GetParam(int idx) const override
  {
    return idx >= 0 && idx < NParams() ? mParams[static_cast<size_t>(idx)].get() : nullptr;
  }
  int NParams() const override { return static_cast<int>(mParams.size()); }

  bool EditorResizeFromUI(int w, int h, bool needsPlatformResize) override
  {
    mResizes.push_back({w, h, needsPlatformResize});
    return needsPlatformResize ? mHostAccepts : true;
  }
  void BeginInformHostOfParamChangeFromUI(int idx) override { mGestures.push_back({'b', idx, 0.0}); }
  void SendParameterValueFromUI(int idx, double v) override
  {
    mGestures.push_back({'v', idx, v});
    if (auto* p = GetParam(idx))
      p->SetNormalized(v);
  }
  void EndInformHostOfParamChangeFromUI(int idx) override { mGestures.push_back({'e', idx, 0.0}); }

  // Requests that asked the host for a window size.
  std::vector<ResizeRequest> HostRequests() const
  {
    std::vector<ResizeRequest> out;
    for (const auto& r : mResizes)
      if (r.needsPlatformResize)
        out.push_back(r);
    return out;
  }

  std::vector<std::unique_ptr<iplug::IParam>> mParams;
  std::vector<ResizeRequest> mResizes;
  std::vector<GestureEvent> mGestures;
  bool mHostAccepts = true;
};

} // namespace moxbar_test
