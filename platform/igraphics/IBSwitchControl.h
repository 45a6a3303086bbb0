#pragma once
// A switch drawn from a bitmap of N frames (N states). Each press steps to
// the next frame, from the last back to the first, and sends the value
// (state / (N - 1)) to the linked parameter.
#include "igraphics/IBitmapControl.h"

namespace iplug
{
namespace igraphics
{

class IBSwitchControl : public IBitmapControl
{
public:
  IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter);
  IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
};

} // namespace igraphics
} // namespace iplug
