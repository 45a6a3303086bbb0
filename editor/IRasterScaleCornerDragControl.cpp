/*
 * Implements the corner grip that scales the editor. Its geometry is kept at a constant size on
 * screen by dividing logical sizes by the draw scale in UpdateGeometry, which runs on attachment,
 * rescale and resize. A press records the draw scale in mScaleAtDown and starts the context's
 * drag-resize. A release compares against that value and, if a snap is due, leaves the target in
 * the context's mPendingSnapScale rather than resizing itself. Draw and LabelShown read the same
 * state, so the label appears exactly when a release would snap.
 */
#include "IRasterScaleCornerDragControl.h"

#include "igraphics/IGraphics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace iplug
{
namespace igraphics
{
namespace
{

constexpr float kScaleEpsilon = 0.0001f; // scales closer than this count as equal
constexpr float kMinScale = 0.0001f;     // guards the divisions by the draw scale
constexpr float kLabelReach = 72.f;      // room left of and above the hit square for the label

// A square of side 2c - 2 that stops one pixel inside the bottom-right corner; for bounds ending
// at R = 600, B = 400 and c = 20 it is (561, 361, 599, 399).
IRECT GripSquare(const IRECT& bounds, float c)
{
  return IRECT(bounds.R - 2.f * c + 1.f, bounds.B - 2.f * c + 1.f, bounds.R - 1.f, bounds.B - 1.f);
}

} // namespace

IRasterScaleCornerDragControl::IRasterScaleCornerDragControl(const IRECT& bounds, float cornerSize,
                                                             std::initializer_list<float> scales,
                                                             const IColor& idleColor,
                                                             const IColor& hoverColor,
                                                             const IColor& dragColor, const IText& labelText)
    : IRasterScaleCornerDragControl(bounds, cornerSize, std::vector<float>(scales), idleColor, hoverColor,
                                    dragColor, labelText)
{
}

IRasterScaleCornerDragControl::IRasterScaleCornerDragControl(const IRECT& bounds, float cornerSize,
                                                             const std::vector<float>& scales,
                                                             const IColor& idleColor,
                                                             const IColor& hoverColor,
                                                             const IColor& dragColor, const IText& labelText)
    : IControl(GripSquare(bounds, cornerSize)), mCornerSize(cornerSize), mLabelText(labelText),
      mIdleColor(idleColor), mHoverColor(hoverColor), mDragColor(dragColor), mScales(scales)
{
  std::sort(mScales.begin(), mScales.end());
  // Until attachment the triangle is the half-size square at the corner of the given bounds (c =
  // 20 gives 581..599); UpdateGeometry replaces it.
  mTriangleRect = GripSquare(bounds, 0.5f * cornerSize);
}

void IRasterScaleCornerDragControl::UpdateGeometry()
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  // The clamp keeps the divisions below finite when the context reports a zero or negative scale.
  const float s = std::max(kMinScale, g->GetDrawScale());
  const float W = static_cast<float>(g->Width());
  const float H = static_cast<float>(g->Height());
  // With W = 600, H = 400, c = 20 and s = 2, a = 10, b = 20 and m = 36, giving a triangle of (591,
  // 391, 599, 399), a hit square of (581, 381, 599, 399) and a control rectangle of (545, 345,
  // 599, 399).
  const float a = (1.f / s) * mCornerSize;
  const float b = (2.f / s) * mCornerSize;
  const float m = (1.f / s) * kLabelReach;
  mTriangleRect = IRECT(W - a + 1.f, H - a + 1.f, W - 1.f, H - 1.f);
  mHitRect = IRECT(W - b + 1.f, H - b + 1.f, W - 1.f, H - 1.f);
  // The control rectangle reaches m further left and up so the label is inside the drawn area,
  // while IsHit still answers only for mHitRect.
  SetTargetAndDrawRECTs(IRECT(W - b + 1.f - m, H - b + 1.f - m, W - 1.f, H - 1.f));
}

void IRasterScaleCornerDragControl::OnRescale()
{
  UpdateGeometry();
}

void IRasterScaleCornerDragControl::OnResize()
{
  UpdateGeometry();
}

void IRasterScaleCornerDragControl::OnAttached()
{
  // Mouse-over tracking is needed for OnMouseOver and OnMouseOut to swap the cursor and for the
  // hover colour.
  if (IGraphics* g = GetUI())
    g->EnableMouseOver(true);
  UpdateGeometry();
}

bool IRasterScaleCornerDragControl::IsHit(float x, float y) const
{
  return mHitRect.Contains(x, y);
}

float IRasterScaleCornerDragControl::NearestScale(float v) const
{
  float best = v;
  float bestDist = FLT_MAX;
  for (const float e : mScales)
  {
    const float d = std::fabs(v - e);
    if (d < bestDist)
    {
      best = e;
      bestDist = d;
    }
    else if (std::fabs(d - bestDist) <= kScaleEpsilon && e < best)
    {
      best = e;
      bestDist = d;
    }
  }
  return best;
}

void IRasterScaleCornerDragControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // The previous cursor is saved only on the first over event; a later save would store the resize
  // cursor itself.
  if (!mHovering)
    if (IGraphics* g = GetUI())
      mSavedCursor = static_cast<int>(g->SetMouseCursor(ECursor::SIZENWSE));
  mHovering = true;
  IControl::OnMouseOver(x, y, mod);
}

void IRasterScaleCornerDragControl::OnMouseOut()
{
  if (mHovering)
    if (IGraphics* g = GetUI())
      g->SetMouseCursor(static_cast<ECursor>(mSavedCursor));
  mHovering = false;
  IControl::OnMouseOut();
}

void IRasterScaleCornerDragControl::OnMouseDown(float, float, const IMouseMod& mod)
{
  IGraphics* g = GetUI();
  // A right-button press neither records a scale nor starts a resize.
  if (mod.R || !g)
    return;
  mScaleAtDown = g->GetDrawScale();
  g->StartDragResize();
}

void IRasterScaleCornerDragControl::OnMouseUp(float, float, const IMouseMod& mod)
{
  IGraphics* g = GetUI();
  if (mod.S || !g)
    return;
  const float cur = g->GetDrawScale();
  // The negated test also skips a NaN difference, and a click that did not change the scale never
  // snaps.
  if (!(std::fabs(cur - mScaleAtDown) > kScaleEpsilon))
    return;
  // Released at 1.37 with the layout's list, 1.25 is 0.12 away and 1.5 is 0.13 away, so 1.25 is
  // requested.
  const float target = NearestScale(cur);
  if (std::fabs(target - cur) > kScaleEpsilon)
    g->mPendingSnapScale = target;
}

void IRasterScaleCornerDragControl::OnMouseDblClick(float, float, const IMouseMod&)
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  g->StartDragResize();
  // Keeps the logical size and sets scale 1, inside the same start and end calls a drag uses.
  g->Resize(g->Width(), g->Height(), 1.f, true);
  g->EndDragResize();
}

float IRasterScaleCornerDragControl::LabelUnit() const
{
  const IGraphics* g = GetUI();
  const float s = std::max(kMinScale, g ? g->GetDrawScale() : 1.f);
  return 1.f / s;
}

bool IRasterScaleCornerDragControl::LabelShown() const
{
  const IGraphics* g = GetUI();
  // Mirrors OnMouseUp's conditions, with mNoSnap taking the place of Shift, so the label shows
  // only while a release would snap.
  return g && g->mDragResizing && !g->mNoSnap && std::fabs(g->GetDrawScale() - mScaleAtDown) > kScaleEpsilon;
}

IRECT IRasterScaleCornerDragControl::LabelRect() const
{
  const float u = LabelUnit();
  const float L = mTriangleRect.L;
  const float T = mTriangleRect.T;
  // A 58 by 20 box lying 8 units left of and above the triangle; its 66-unit reach stays within
  // the 72 units added in UpdateGeometry.
  return IRECT(L - 58.f * u - 8.f * u, T - 20.f * u - 8.f * u, L - 8.f * u, T - 8.f * u);
}

void IRasterScaleCornerDragControl::Draw(IGraphics& g)
{
  const IColor& color = g.mDragResizing ? mDragColor : (GetMouseIsOver() ? mHoverColor : mIdleColor);
  const IRECT& t = mTriangleRect;
  // The right angle sits at the bottom-right corner.
  g.FillTriangle(color, t.L, t.B, t.R, t.T, t.R, t.B);

  if (!LabelShown())
    return;
  // The label shows the snap target, not the live scale; 1.25 prints as "125%".
  const float target = NearestScale(g.GetDrawScale());
  const float u = LabelUnit();
  const IRECT label = LabelRect();
  char str[16];
  std::snprintf(str, sizeof(str), "%d%%", static_cast<int>(std::lroundf(target * 100.f)));
  g.FillRoundRect(IColor(220, 24, 24, 24), label, 4.f * u);
  g.DrawRoundRect(IColor(220, 255, 255, 255), label, 4.f * u, nullptr, 1.f);
  IText text = mLabelText;
  // Multiplying by u keeps the text 12 pixels high on screen at any scale.
  text.mSize = 12.f * u;
  g.DrawText(text, str, label);
}

} // namespace igraphics
} // namespace iplug
