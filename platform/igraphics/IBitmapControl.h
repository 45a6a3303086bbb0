#pragma once
// A control showing one frame of a bitmap, chosen from its value: frame
// clamp(1 + trunc(0.5 + value x (N - 1)), 1, N), centred in the control
// rectangle. Built at (x, y) its rectangle is one frame there.
#include "igraphics/IBitmapBase.h"
#include "igraphics/IControl.h"

namespace iplug
{
namespace igraphics
{

class IBitmapControl : public IControl, public IBitmapBase
{
public:
  IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter,
                 EBlend blend = EBlend::Default);
  IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter,
                 EBlend blend = EBlend::Default);

  void Draw(IGraphics& g) override;
  // Reloads the bitmap for the new draw scale (its @2x file above scale 1).
  void OnRescale() override;
  // The frame Draw shows now.
  int CurrentFrame() const { return FrameForValue(GetValue(), NFrames()); }
};

} // namespace igraphics
} // namespace iplug
