/*
 * Builds a knob from a bitmap strip and draws the frame for its current value centred in its
 * rectangle. The x, y constructor sizes the rectangle to one frame, and the bounds constructor
 * keeps the given rectangle. OnRescale reloads the strip only once the knob is attached to a UI.
 */
#include "igraphics/IBKnobControl.h"

#include "igraphics/IGraphics.h"

namespace iplug
{
namespace igraphics
{

IBKnobControl::IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection direction,
                             double gearing)
    : IKnobControlBase(IRECT(x, y, x + static_cast<float>(bitmap.FW()), y + static_cast<float>(bitmap.FH())),
                       paramIdx, direction, gearing),
      IBitmapBase(bitmap)
{
}

IBKnobControl::IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EDirection direction,
                             double gearing)
    : IKnobControlBase(bounds, paramIdx, direction, gearing), IBitmapBase(bitmap)
{
}

void IBKnobControl::Draw(IGraphics& g)
{
  DrawFrameCentred(g, mRECT, CurrentFrame());
}

void IBKnobControl::OnRescale()
{
  if (IGraphics* g = GetUI())
    ReloadBitmapFor(*g);
}

} // namespace igraphics
} // namespace iplug
