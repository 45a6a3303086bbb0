#pragma once
// A Moxbar whose editor opens without a window: the toolkit's own graphics
// context (the headless view) instead of the X11 one, made by the same
// callback slot and laid out by the product's layout, opened and closed
// through the editor delegate as a host's gui calls do. Resources come from
// the folder given (searched first) or else from the build's
// Moxbar-resources folder.
#include "igraphics/IGraphics.h"
#include "igraphics/ResourceLocator.h"
#include "plugin/MoxbarTestRig.h"

#include <string>

namespace moxbar_test
{

class HeadlessMoxbar : public Moxbar
{
public:
  explicit HeadlessMoxbar(const std::string& resources = MOXBAR_BINARY_DIR "/Moxbar-resources")
      : Moxbar(MakeInfo()), mResources(resources)
  {
    mMakeGraphicsFunc = [this]()
    { return new iplug::igraphics::IGraphics(*this, kEditorWidth, kEditorHeight, 18, 1.f); };
    // Opens at scale 1 whatever the user chose, and stores no choice.
    mOpeningScaleFunc = nullptr;
    mScaleChosenFunc = nullptr;
  }

  // Opens the editor (the layout reads the resources now) and returns its
  // context, or null.
  iplug::igraphics::IGraphics* Open()
  {
    iplug::igraphics::ResourceLocator::AddSearchPath(mResources);
    void* view = OpenWindow(nullptr);
    iplug::igraphics::ResourceLocator::ClearSearchPaths();
    return view ? GetUI() : nullptr;
  }

  // Runs fn with the resources searchable (for loads after opening: a
  // rescale, or a draw that needs the @2x file).
  template <typename Fn> void WithResources(Fn fn)
  {
    iplug::igraphics::ResourceLocator::AddSearchPath(mResources);
    fn();
    iplug::igraphics::ResourceLocator::ClearSearchPaths();
  }

  // A parameter changed on the main thread as by the host: the core's hook,
  // then the open editor's controls.
  void SetParam(int idx, double plainValue)
  {
    GetParam(idx)->Set(plainValue);
    OnParamChange(idx);
    SendParameterValueFromDelegate(idx, GetParam(idx)->GetNormalized(), true);
  }

  std::string mResources; // folder searched for the editor's files
};

} // namespace moxbar_test
