/*
 * Turns pointer drags and wheel steps into knob value changes. A press records the current value
 * as the drag's track, each drag step adds the travel over the drag bounds divided by the gearing,
 * and the wheel adds a fixed step.
 */
#include "igraphics/IKnobControlBase.h"

#include <algorithm>

namespace iplug
{
namespace igraphics
{

// A zero or negative gearing falls back to DEFAULT_GEARING, so the drag divisions below never
// divide by zero or reverse direction.
IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction, double gearing)
    : IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing > 0.0 ? gearing : DEFAULT_GEARING)
{
}

void IKnobControlBase::OnMouseDown(float, float, const IMouseMod&)
{
  mMouseDown = true;
  mMouseDragValue = GetValue();
}

void IKnobControlBase::OnMouseUp(float, float, const IMouseMod&)
{
  mMouseDown = false;
}

void IKnobControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
  const IRECT drag = GetKnobDragBounds();
  const double gearing = mod.C ? mGearing * 10.0 : mGearing;
  double delta = 0.0;
  if (mDirection == EDirection::Vertical)
  {
    if (drag.H() <= 0.f)
      return;
    // Example: height 100, gearing 4 and dY -50 give delta 50/100/4 = 0.125.
    delta = -static_cast<double>(dY) / static_cast<double>(drag.H()) / gearing;
  }
  else
  {
    if (drag.W() <= 0.f)
      return;
    delta = static_cast<double>(dX) / static_cast<double>(drag.W()) / gearing;
  }
  // The track is clamped too, so a drag back from beyond an end moves at once.
  mMouseDragValue = std::min(1.0, std::max(0.0, mMouseDragValue + delta));
  SetValue(mMouseDragValue);
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
  const double step = mod.C ? 0.001 : 0.01;
  SetValue(GetValue() + step * static_cast<double>(d));
  SetDirty(true);
}

} // namespace igraphics
} // namespace iplug
