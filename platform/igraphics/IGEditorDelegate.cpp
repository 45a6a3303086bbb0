/*
 * Runs the editor's life cycle: it creates the graphics context through the stored callbacks, lays
 * it out and reapplies the size and scale kept from the last closing. It also routes messages and
 * parameter values from the plug-in to the open context's controls. Each call does nothing while
 * no context is open.
 */
#include "igraphics/IGEditorDelegate.h"

#include "igraphics/HostWindowFit.h"
#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"
#include "iplug/IParam.h"

namespace iplug
{
namespace igraphics
{

IGEditorDelegate::IGEditorDelegate() = default;

IGEditorDelegate::~IGEditorDelegate() = default;

IGraphics* IGEditorDelegate::CreateGraphics()
{
  return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr;
}

void IGEditorDelegate::LayoutUI(IGraphics* pGraphics)
{
  if (mLayoutFunc && pGraphics)
    mLayoutFunc(pGraphics);
}

void* IGEditorDelegate::OpenWindow(void* pParent)
{
  // Any open editor is closed first, and closing records its size and scale for reuse below.
  CloseWindow();
  IGraphics* graphics = CreateGraphics();
  if (!graphics)
    return nullptr;
  mGraphics.reset(graphics);
  void* view = graphics->OpenWindow(pParent);
  if (!view)
  {
    // When the view cannot be made, the new context is destroyed and nothing is kept. The size
    // remembered from an earlier closing stays.
    mGraphics.reset();
    return nullptr;
  }
  LayoutUI(graphics);
  // mLastScale is above 0 only after an earlier closing, so a reopened editor gets back its last
  // size and scale. The opening-scale callback is used only when nothing was kept and the host has
  // no size pending.
  if (mLastScale > 0.f)
    graphics->Resize(mLastWidth, mLastHeight, mLastScale, true);
  else if (mOpeningScaleFunc && !HostSizePending())
  {
    const float scale = mOpeningScaleFunc();
    if (scale > 0.f)
      graphics->Resize(graphics->Width(), graphics->Height(), scale, true);
  }
  OnUIOpen();
  return view;
}

bool IGEditorDelegate::ShowEditorWindow(bool visible)
{
  if (!mGraphics)
    return false;
  mGraphics->ShowWindow(visible);
  return true;
}

void IGEditorDelegate::CloseWindow()
{
  if (!mGraphics)
    return;
  OnUIClose();
  // These are read before the context is closed and reset, while it still holds them.
  mLastWidth = mGraphics->Width();
  mLastHeight = mGraphics->Height();
  mLastScale = mGraphics->GetDrawScale();
  mGraphics->CloseWindow();
  mGraphics.reset();
}

void IGEditorDelegate::OnParentWindowResize(int width, int height)
{
  if (mGraphics)
    HostWindowFit::Apply(*mGraphics, width, height);
}

void IGEditorDelegate::SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* pData)
{
  if (!mGraphics)
    return;
  if (IControl* control = mGraphics->GetControlWithTag(ctrlTag))
    control->OnMsgFromDelegate(msgTag, dataSize, pData);
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  if (!mGraphics)
    return;
  if (!normalized)
  {
    const IParam* param = GetParam(paramIdx);
    if (!param)
      return;
    // A plain value is converted by its parameter. An unknown index drops the value.
    value = param->ToNormalized(value);
  }
  mGraphics->UpdateControlsFromParam(paramIdx, value);
}

} // namespace igraphics
} // namespace iplug
