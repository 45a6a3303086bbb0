/*
 * Constructs and draws a bitmap control. The x, y constructor sizes the rectangle to one frame at
 * that point, each draw centres the frame for the current value, and a rescale reloads the bitmap
 * once the control has a UI.
 */
#include "igraphics/IBitmapControl.h"

#include "igraphics/IGraphics.h"

namespace iplug
{
namespace igraphics
{

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx, EBlend blend)
    : IControl(IRECT(x, y, x + static_cast<float>(bitmap.FW()), y + static_cast<float>(bitmap.FH())),
               paramIdx),
      IBitmapBase(bitmap, IBlend(blend))
{
}

IBitmapControl::IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EBlend blend)
    : IControl(bounds, paramIdx), IBitmapBase(bitmap, IBlend(blend))
{
}

void IBitmapControl::Draw(IGraphics& g)
{
  DrawFrameCentred(g, mRECT, CurrentFrame());
}

void IBitmapControl::OnRescale()
{
  if (IGraphics* g = GetUI())
    ReloadBitmapFor(*g);
}

} // namespace igraphics
} // namespace iplug
