/*
 * Behaviour shared by every control. The mouse handlers do nothing by default, except that a
 * double-click resets a linked control. Mouse-over tracking asks for a redraw only when the state
 * changes. Values are clamped to 0..1. A changed value reaches the delegate and the peer controls
 * through SetDirty(true). Values pushed from the delegate redraw through SetDirty(false), so they
 * are never sent back.
 */
#include "igraphics/IControl.h"

#include "igraphics/IGEditorDelegate.h"
#include "igraphics/IGraphics.h"
#include "iplug/IParam.h"

#include <algorithm>
#include <cmath>

namespace iplug
{
namespace igraphics
{

IControl::IControl(const IRECT& bounds, int paramIdx)
    : mRECT(bounds), mTargetRECT(bounds), mParamIdx(paramIdx)
{
}

void IControl::OnMouseDown(float, float, const IMouseMod&) {}
void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}
void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}
void IControl::OnMsgFromDelegate(int, int, const void*) {}

void IControl::OnMouseDblClick(float, float, const IMouseMod&)
{
  // Unlinked controls ignore a double-click. Linked ones reset, and SetValueToDefault then
  // notifies the delegate and the peer controls.
  if (mParamIdx > kNoParameter)
    SetValueToDefault();
}

void IControl::OnMouseOver(float, float, const IMouseMod&)
{
  const bool wasOver = mMouseIsOver;
  mMouseIsOver = true;
  if (!wasOver)
    SetDirty(false);
}

void IControl::OnMouseOut()
{
  if (mMouseIsOver)
    SetDirty(false);
  mMouseIsOver = false;
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
  // The comparison is exact, so a value equal to the current one causes no redraw. SetDirty(false)
  // keeps a value that came from the delegate from being sent back to it.
  if (GetValue(valIdx) != value)
  {
    SetValue(value, valIdx);
    SetDirty(false);
  }
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
  mDirty = true;
  // With triggerAction false, or with no linked parameter, only the redraw flag is set.
  if (!triggerAction || mParamIdx <= kNoParameter)
    return;
  if (IGEditorDelegate* dlg = GetDelegate())
    dlg->SendParameterValueFromUI(mParamIdx, mValue);
  if (mGraphics)
    mGraphics->UpdatePeers(this, valIdx < 0 ? 0 : valIdx);
}

void IControl::SetValue(double value, int)
{
  // Values are normalised; NaN would poison every later draw and gesture.
  if (std::isnan(value))
    return;
  // Out-of-range values are clamped, so 1.3 stores 1 and -0.2 stores 0.
  mValue = std::min(1.0, std::max(0.0, value));
}

double IControl::GetValue(int) const
{
  return mValue;
}

int IControl::GetParamIdx(int) const
{
  return mParamIdx;
}

const IParam* IControl::GetParam(int valIdx) const
{
  const int paramIdx = GetParamIdx(valIdx);
  if (paramIdx <= kNoParameter)
    return nullptr;
  const IGEditorDelegate* dlg = GetDelegate();
  return dlg ? dlg->GetParam(paramIdx) : nullptr;
}

void IControl::SetParamIdx(int paramIdx, int)
{
  mParamIdx = paramIdx;
}

double IControl::GetDefault(int) const
{
  if (mParamIdx > kNoParameter)
    if (IGEditorDelegate* dlg = GetDelegate())
      if (const IParam* param = dlg->GetParam(mParamIdx))
        return param->GetDefault(true);
  return mValue;
}

void IControl::SetValueToDefault(int valIdx)
{
  // A negative valIdx reads the default for index 0 but still reaches SetDirty as given.
  SetValue(GetDefault(valIdx < 0 ? 0 : valIdx));
  SetDirty(true, valIdx);
}

void IControl::Hide(bool hide)
{
  mHide = hide;
  SetDirty(false);
}

void IControl::SetDisabled(bool disable)
{
  mDisabled = disable;
  SetDirty(false);
}

IGEditorDelegate* IControl::GetDelegate() const
{
  return mGraphics ? mGraphics->GetDelegate() : nullptr;
}

} // namespace igraphics
} // namespace iplug
