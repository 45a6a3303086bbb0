#include "MoxbarResKnobControl.h"

#include "igraphics/IGraphics.h"
#include "iplug/IParam.h"

#include <cmath>

using namespace iplug::igraphics;

namespace
{
constexpr float kReadoutAbove = 58.f; // digits' top above the knob's top
constexpr float kNormalisedOffsets[] = {7.f, 23.f, 34.f, 45.f};
constexpr float kDbOffsets[] = {27.f, 38.f};
} // namespace

MoxbarResKnobControl::MoxbarResKnobControl(float x, float y, const IBitmap& knob, const IBitmap& digits,
                                           int paramIdx, bool dbReadout)
    : IBKnobControl(x, y, knob, paramIdx, EDirection::Vertical, 10.0), mDigits(digits), mReadoutTop(y - kReadoutAbove),
      mKnobRect(x, y, x + static_cast<float>(knob.FW()), y + static_cast<float>(knob.FH())), mDbReadout(dbReadout)
{
  SetRECT(IRECT(x, y - kReadoutAbove, mKnobRect.R, mKnobRect.B));
  SetTargetRECT(mKnobRect);
}

int MoxbarResKnobControl::KnobFrame() const
{
  const int n = NFrames();
  if (n < 2)
    return 1;
  // The value is kept within 0..1, so d stays within 0..n - 0.5.
  const int d = static_cast<int>(static_cast<double>(n - 1) * GetValue() + 0.5);
  if (d < 0)
    return 1;
  return d + 1 < n ? d + 1 : n;
}

void MoxbarResKnobControl::Draw(IGraphics& g)
{
  DrawReadout(g);
  // Drawn at the knob's own rectangle, not centred in the control's.
  g.DrawBitmap(mBitmap, mKnobRect, KnobFrame(), &mBlend);
}

void MoxbarResKnobControl::DrawReadout(IGraphics& g)
{
  if (!mDigits.IsValid())
    return;
  double v = 0.0;
  if (mDbReadout)
  {
    const iplug::IParam* param = GetParam(0);
    v = param ? std::fabs(param->Value()) * 0.1 : 0.0;
  }
  else
  {
    v = GetValue();
  }
  const float w = static_cast<float>(mDigits.FW());
  const float h = static_cast<float>(mDigits.FH());
  const float* offsets = mDbReadout ? kDbOffsets : kNormalisedOffsets;
  const int count = mDbReadout ? 2 : 4;
  for (int i = 0; i < count; ++i)
  {
    // Truncated toward zero; values beyond the digits draw the end frames
    // (tested before converting, so no value is converted out of range).
    int digit = 0;
    if (v >= 9.0)
      digit = 9;
    else if (v > 0.0)
      digit = static_cast<int>(v);
    const float left = mRECT.L + offsets[i];
    g.DrawBitmap(mDigits, IRECT(left, mReadoutTop, left + w, mReadoutTop + h), digit + 1, nullptr);
    v = (v - std::floor(v)) * 10.0;
  }
}
