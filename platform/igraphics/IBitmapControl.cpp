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
  if (!mBitmap.IsValid())
    return;
  const IRECT frameRect =
      mRECT.GetCentredInside(static_cast<float>(mBitmap.FW()), static_cast<float>(mBitmap.FH()));
  g.DrawBitmap(mBitmap, frameRect, CurrentFrame(), &mBlend);
}

} // namespace igraphics
} // namespace iplug
