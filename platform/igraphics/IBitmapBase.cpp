/*
 * Frame choice, scale-driven reloading and centred drawing shared by the bitmap controls.
 */
#include "igraphics/IBitmapBase.h"

#include "igraphics/IGraphics.h"

#include <cmath>

namespace iplug
{
namespace igraphics
{

int IBitmapBase::FrameForValue(double value, int nFrames)
{
  // Zero or negative frame counts still yield frame 1.
  if (nFrames < 1)
    return 1;
  // Adding 0.5 rounds to the nearest frame: with 5 frames, value 0.6 gives d = 2.9 and frame 3.
  const double d = 0.5 + value * static_cast<double>(nFrames - 1);
  // Out-of-range and NaN values land on the end frames instead of overflowing.
  if (!(d >= 0.0))
    return 1;
  if (d >= static_cast<double>(nFrames))
    return nFrames;
  const int frame = 1 + static_cast<int>(d);
  return frame > nFrames ? nFrames : frame;
}

void IBitmapBase::ReloadBitmapFor(IGraphics& g)
{
  // Nothing to reload without a file name, or when the held image already matches g's bitmap
  // scale.
  if (!mBitmap.IsValid() || mBitmap.GetResourceName().empty() || mBitmap.GetScale() == g.GetBitmapScale())
    return;
  const IBitmap reloaded =
      g.LoadBitmap(mBitmap.GetResourceName().c_str(), mBitmap.N(), mBitmap.GetFramesAreHorizontal());
  // Only a replacement of the same logical size is taken, so FW and FH, and rectangles built from
  // them, stay the same.
  if (reloaded.IsValid() && reloaded.W() == mBitmap.W() && reloaded.H() == mBitmap.H())
    mBitmap = reloaded;
}

void IBitmapBase::DrawFrameCentred(IGraphics& g, const IRECT& bounds, int frame) const
{
  if (!mBitmap.IsValid())
    return;
  const IRECT frameRect =
      bounds.GetCentredInside(static_cast<float>(mBitmap.FW()), static_cast<float>(mBitmap.FH()));
  g.DrawBitmap(mBitmap, frameRect, frame, &mBlend);
}

} // namespace igraphics
} // namespace iplug
