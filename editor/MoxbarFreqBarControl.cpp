#include "MoxbarFreqBarControl.h"

#include "MoxbarParams.h"
#include "NoteScale.h"
#include "igraphics/IGraphics.h"

#include <algorithm>

using namespace iplug::igraphics;

namespace
{
const IRECT kBarRect(124.f, 92.f, 505.f, 114.f);
const IColor kSpanFill(190, 110, 170, 210);
constexpr int kCapWidth = 5;

// Below the range gives its bottom, anything else (NaN too) at most its top.
double ClampHz(double hz)
{
  if (hz < kMinFreqHz)
    return kMinFreqHz;
  return hz < kMaxFreqHz ? hz : kMaxFreqHz;
}

// Pixel of a note on a bar w pixels wide, truncated and clamped to 0..w.
int32_t NoteX(double note, int32_t w)
{
  const double x = static_cast<double>(w) * ((note - 10.0) / 60.0);
  if (!(x > 0.0))
    return 0;
  if (x >= static_cast<double>(w))
    return w;
  return static_cast<int32_t>(x);
}
} // namespace

MoxbarFreqBarControl::MoxbarFreqBarControl(const IBitmap& bitmap) : IControl(kBarRect), mBarBitmap(bitmap) {}

void MoxbarFreqBarControl::SetRange(double lowHz, double highHz)
{
  const double nLo = FreqNote(ClampHz(lowHz));
  const double nHi = FreqNote(ClampHz(highHz));
  const int32_t w = static_cast<int32_t>(mRECT.R - mRECT.L);
  mLoX = NoteX(nLo, w);
  mHiX = NoteX(nHi, w);
  if (mHiX - mLoX <= 9)
  {
    const int32_t sum = mLoX + mHiX;
    const int32_t centre = sum < 10 ? 5 : std::min(sum / 2, w - 5);
    mLoX = centre - 5;
    mHiX = centre + 5;
  }
  SetDirty(false);
}

void MoxbarFreqBarControl::Draw(IGraphics& g)
{
  if (!mBarBitmap.IsValid())
    return;
  const float t = mRECT.T;
  const float fh = static_cast<float>(mBarBitmap.FH());
  const int fw = mBarBitmap.FW();
  const float x0 = mRECT.L + static_cast<float>(mLoX);
  const float x1 = mRECT.L + static_cast<float>(mHiX);
  const IRECT leftCap(x0, t, x0 + kCapWidth, t + fh);
  const IRECT rightCap(x1 - kCapWidth, t, x1, t + fh);
  if (leftCap.R == rightCap.L)
  {
    // The caps meet inside a view pixel at most draw scales (at 1.5 on its
    // half); drawn one over the other, the background would show through
    // that pixel as a dark seam. Added in one layer, their shares fill it.
    const IBlend add(EBlend::Add);
    g.BeginGroup();
    g.DrawBitmap(mBarBitmap, leftCap, 0, 0, nullptr);
    g.DrawBitmap(mBarBitmap, rightCap, fw - kCapWidth, 0, &add);
    g.EndGroup();
    return;
  }
  g.DrawBitmap(mBarBitmap, leftCap, 0, 0, nullptr);
  g.FillRect(kSpanFill, IRECT(x0 + kCapWidth, t, x1 - kCapWidth, t + fh), nullptr);
  g.DrawBitmap(mBarBitmap, rightCap, fw - kCapWidth, 0, nullptr);
}
