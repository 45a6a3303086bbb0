#pragma once
// The main knob: a bitmap strip knob with a row of digits from a second
// bitmap 58 pixels above the knob's top. The digits show the normalised value
// (one integer digit, a wider gap, three fraction digits) or, in dB mode, the
// absolute value of the linked parameter in dB (tens and units). Each digit
// is truncated from the double as computed, so 0.123 reads 0, 1, 2, 2.
//
// The control rectangle spans digits and knob (redrawn together); only the
// knob takes the mouse, whose handling is the stock bitmap knob's (vertical
// drag, gearing 10). OnRescale (the base's) reloads the knob strip; mDigits
// keeps the bitmap given at construction (the toolkit draws it from the file
// that suits the draw scale).
#include "igraphics/IBKnobControl.h"
#include "igraphics/IBitmap.h"
#include "igraphics/IRECT.h"

class MoxbarResKnobControl : public iplug::igraphics::IBKnobControl
{
public:
  MoxbarResKnobControl(float x, float y, const iplug::igraphics::IBitmap& knob,
                       const iplug::igraphics::IBitmap& digits, int paramIdx, bool dbReadout);
  ~MoxbarResKnobControl() override = default;

  void Draw(iplug::igraphics::IGraphics& g) override;
  // The digits alone; Draw calls it first.
  void DrawReadout(iplug::igraphics::IGraphics& g);
  // Frame of the knob strip that Draw shows now (1-based).
  int KnobFrame() const;

  iplug::igraphics::IBitmap mDigits; // digit bitmap: frame k + 1 shows the digit k
  float mReadoutTop;                 // top edge of the digits: y - 58
  iplug::igraphics::IRECT mKnobRect; // where the knob frame is drawn: one frame at (x, y)
  bool mDbReadout;                   // two-digit dB read-out instead of four normalised digits
};
