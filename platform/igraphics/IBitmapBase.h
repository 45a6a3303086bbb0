#pragma once
// Mix-in for controls that draw a bitmap of N frames: holds the bitmap, its
// frame count and the blend used to draw it.
#include "igraphics/IBitmap.h"
#include "igraphics/IBlend.h"
#include "igraphics/IRECT.h"

namespace iplug
{
namespace igraphics
{

class IGraphics;

class IBitmapBase
{
public:
  explicit IBitmapBase(const IBitmap& bitmap, const IBlend& blend = IBlend()) : mBitmap(bitmap), mBlend(blend)
  {
  }
  virtual ~IBitmapBase() = default;

  const IBitmap& GetBitmap() const { return mBitmap; }
  int NFrames() const { return mBitmap.N(); }
  // Frame (1-based) shown for a normalised value:
  // clamp(1 + trunc(0.5 + value x (N - 1)), 1, N).
  static int FrameForValue(double value, int nFrames);

protected:
  // Loads the bitmap again from its file when the one held does not suit g's
  // draw scale (see IGraphics::LoadBitmap); keeps it when that fails or the
  // file now has another size.
  void ReloadBitmapFor(IGraphics& g);
  // Draws frame (1-based) centred in bounds; nothing while the bitmap is unset.
  void DrawFrameCentred(IGraphics& g, const IRECT& bounds, int frame) const;

protected:
  IBitmap mBitmap; // the frames
  IBlend mBlend;   // how they are drawn
};

} // namespace igraphics
} // namespace iplug
