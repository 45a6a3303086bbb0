#pragma once
// The pitch window ("low freq" to "high freq") as a lit span on a bar above
// the keyboard strip: note 10 at the bar's left edge, 60 semitones across its
// width, note 70 at the right edge. The span is the bitmap's first 5 columns
// (left cap) and last 5 columns (right cap) with a translucent fill between,
// never narrower than 10 pixels. No parameter, no mouse; the plug-in core
// sets the range, on the main thread. mBarBitmap is kept as given (the
// toolkit draws it from the file that suits the draw scale).
#include "igraphics/IBitmap.h"
#include "igraphics/IControl.h"

#include <cstdint>

class MoxbarFreqBarControl : public iplug::igraphics::IControl
{
public:
  explicit MoxbarFreqBarControl(const iplug::igraphics::IBitmap& bitmap);
  ~MoxbarFreqBarControl() override = default;

  // Clamps both to 95.2..3227.9 Hz and maps them to pixels; a span narrower
  // than 10 pixels (a reversed one too) becomes 10 pixels around its mean.
  void SetRange(double lowHz, double highHz);
  void Draw(iplug::igraphics::IGraphics& g) override;

  iplug::igraphics::IBitmap mBarBitmap; // cap bitmap, one frame
  int32_t mLoX = 0;                     // left end of the span, pixels from the control's left edge
  int32_t mHiX = 10;                    // right end of the span, pixels from the control's left edge
};
