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
  if (!mBitmap.IsValid())
    return;
  const IRECT frameRect =
      mRECT.GetCentredInside(static_cast<float>(mBitmap.FW()), static_cast<float>(mBitmap.FH()));
  g.DrawBitmap(mBitmap, frameRect, CurrentFrame(), &mBlend);
}

} // namespace igraphics
} // namespace iplug
