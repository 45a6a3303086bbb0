#include "MoxbarResNumControl.h"

void MoxbarResNumControl::OnMouseDown(float x, float, const iplug::igraphics::IMouseMod&)
{
  // Single precision, as the segment edges are defined.
  const float segment = (mRECT.R - mRECT.L) * 0.25f;
  const float position = (x - mRECT.L) / segment;
  // Truncation toward zero, then clamped to 0..3; tested before converting so
  // that no value (NaN, huge) is converted out of range.
  int i = 0;
  if (position >= 3.f)
    i = 3;
  else if (position > 0.f)
    i = static_cast<int>(position);
  SetValue(i / 3.0);
  SetDirty(true);
}
