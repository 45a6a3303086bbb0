/*
 * A static text label. The constructor makes it ignore the mouse, OnInit can shrink its rectangle
 * to the measured text once a UI is attached, and SetStr redraws only when the string really
 * changes.
 */
#include "igraphics/ITextControl.h"

#include "igraphics/IGraphics.h"

namespace iplug
{
namespace igraphics
{

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& bgColor,
                           bool setBoundsBasedOnStr)
    : IControl(bounds), mStr(str ? str : ""), mText(text), mBGColor(bgColor),
      mSetBoundsBasedOnStr(setBoundsBasedOnStr)
{
  SetIgnoreMouse(true);
}

void ITextControl::OnInit()
{
  if (!mSetBoundsBasedOnStr || !GetUI())
    return;
  float w = 0.f, h = 0.f;
  // Only a successful measurement moves the rectangle; otherwise the given bounds stay.
  if (GetUI()->MeasureText(mText, mStr.c_str(), w, h))
    SetTargetAndDrawRECTs(mRECT.GetCentredInside(w, h));
}

void ITextControl::SetStr(const char* str)
{
  const std::string s = str ? str : "";
  if (s == mStr)
    return;
  mStr = s;
  SetDirty(false);
}

void ITextControl::Draw(IGraphics& g)
{
  if (mBGColor.A > 0)
    g.FillRect(mBGColor, mRECT);
  g.DrawText(mText, mStr.c_str(), mRECT);
}

} // namespace igraphics
} // namespace iplug
