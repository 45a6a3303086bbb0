#pragma once
// Editor delegate of the GUI toolkit: owns the open editor's graphics
// context, built by the two callbacks the product installs (make the
// context, lay it out), and carries the plug-in's messages and parameter
// values to its controls.
//
// Opening: OpenWindow -> CreateGraphics (make callback) -> the context's
// OpenWindow (empties its controls, creates the view) -> LayoutUI (layout
// callback) -> the size and draw scale of the last opening re-applied ->
// OnUIOpen (every parameter value to its controls). Closing: OnUIClose
// first, then the size and scale are remembered and the context destroyed.
// A chosen scale therefore lasts as long as the instance. The first opening
// of an instance that the host does not size takes the product's opening
// scale instead, when it has one. While no editor is open nothing is
// delivered. Main thread only.
#include "iplug/IEditorDelegate.h"

#include <functional>
#include <memory>

namespace iplug
{
namespace igraphics
{

class IGraphics;

class IGEditorDelegate : public IEditorDelegate
{
public:
  IGEditorDelegate();
  ~IGEditorDelegate() override;

  bool EditorAvailable() const override { return true; }
  void* OpenWindow(void* pParent) override;
  void CloseWindow() override;
  // Kept for reference only: the view draws 1:1 in pixels and its scale
  // comes from the editor's own corner grip, so the host's is not applied.
  bool SetScreenScale(double scale) override
  {
    mScreenScale = scale;
    return false;
  }
  bool ShowEditorWindow(bool visible) override;
  // The host set the window size: becomes a draw scale (or logical size).
  void OnParentWindowResize(int width, int height) override;
  void OnUIOpen() override { IEditorDelegate::OnUIOpen(); }
  void OnUIClose() override {}

  // Delivers at once to the control registered under ctrlTag.
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize = 0,
                                  const void* pData = nullptr) override;
  // Moves every control linked to paramIdx to the value.
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

  // The callbacks; each does nothing when none is stored.
  IGraphics* CreateGraphics();
  void LayoutUI(IGraphics* pGraphics);

  // The open editor's context, null while closed.
  IGraphics* GetUI() const { return mGraphics.get(); }
  double GetScreenScale() const { return mScreenScale; }

  // The context tells this when a drag-resize of the user has settled on a
  // new draw scale.
  void OnDrawScaleChosen(float scale)
  {
    if (mScaleChosenFunc)
      mScaleChosenFunc(scale);
  }

  std::function<IGraphics*()> mMakeGraphicsFunc; // creates the editor's graphics context
  std::function<void(IGraphics*)> mLayoutFunc;   // attaches the controls to a new context
  // Draw scale of an opening with nothing kept and no host size; a result
  // that is not above 0 keeps the context's own.
  std::function<float()> mOpeningScaleFunc;
  std::function<void(float)> mScaleChosenFunc; // told each scale the user settles on

private:
  std::unique_ptr<IGraphics> mGraphics; // the open editor's context
  int mLastWidth = 0;                   // logical size at the last closing, 0 = never opened
  int mLastHeight = 0;
  float mLastScale = 0.f;    // draw scale at the last closing
  double mScreenScale = 1.0; // host's screen scale (the view ignores it: 1:1 pixels)
};

} // namespace igraphics
} // namespace iplug
