#pragma once
// A knob drawn from a bitmap strip: the frame for its value (as
// IBitmapControl) drawn in its rectangle, one frame at (x, y).
#include "igraphics/IBitmapBase.h"
#include "igraphics/IKnobControlBase.h"

namespace iplug
{
namespace igraphics
{

class IBKnobControl : public IKnobControlBase, public IBitmapBase
{
public:
  IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx,
                EDirection direction = EDirection::Vertical, double gearing = DEFAULT_GEARING);
  IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx,
                EDirection direction = EDirection::Vertical, double gearing = DEFAULT_GEARING);

  void Draw(IGraphics& g) override;
  // Reloads the bitmap for the new draw scale (its @2x file above scale 1).
  void OnRescale() override;
  int CurrentFrame() const { return FrameForValue(GetValue(), NFrames()); }
};

} // namespace igraphics
} // namespace iplug
