#pragma once
// The "resonators" selector: a four-frame bitmap (frame k shows k
// resonators) linked to the parameter. A press in one quarter of the width
// selects that position (0..3, value i / 3), whatever the button, modifiers
// or height; presses left or right of the control clamp to the ends.
#include "igraphics/IBitmapControl.h"

class MoxbarResNumControl : public iplug::igraphics::IBitmapControl
{
public:
  using IBitmapControl::IBitmapControl;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
};
