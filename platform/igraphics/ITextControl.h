#pragma once
// A line of text in a rectangle, over an optional background colour (not
// drawn when fully transparent). With setBoundsBasedOnStr the rectangle
// shrinks to the text's measured size around its centre on attachment.
#include "igraphics/IColor.h"
#include "igraphics/IControl.h"
#include "igraphics/IText.h"

#include <string>

namespace iplug
{
namespace igraphics
{

class ITextControl : public IControl
{
public:
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = IText(),
               const IColor& bgColor = COLOR_TRANSPARENT, bool setBoundsBasedOnStr = false);

  void Draw(IGraphics& g) override;
  void OnInit() override;
  void SetStr(const char* str);
  const char* GetStr() const { return mStr.c_str(); }
  const IText& GetText() const { return mText; }

protected:
  std::string mStr;          // the text shown
  IText mText;               // its style
  IColor mBGColor;           // background fill
  bool mSetBoundsBasedOnStr; // fit the rectangle to the text
};

} // namespace igraphics
} // namespace iplug
