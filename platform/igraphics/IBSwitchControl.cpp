/*
 * Bitmap switch; each press moves the value to the next frame's state.
 */
#include "igraphics/IBSwitchControl.h"

namespace iplug
{
namespace igraphics
{

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
    : IBitmapControl(x, y, bitmap, paramIdx)
{
}

IBSwitchControl::IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx)
    : IBitmapControl(bounds, bitmap, paramIdx)
{
}

void IBSwitchControl::OnMouseDown(float, float, const IMouseMod&)
{
  const int n = NFrames();
  // A single frame has no other state, and n - 1 would divide by zero.
  if (n < 2)
    return;
  // CurrentFrame is 1-based, so taking it modulo n gives the next 0-based state: with n = 3, frame
  // 1 gives 1 (value 0.5), and frame 3 gives 0.
  const int next = CurrentFrame() % n; // 0-based index of the next frame
  SetValue(static_cast<double>(next) / static_cast<double>(n - 1));
  SetDirty(true);
}

} // namespace igraphics
} // namespace iplug
