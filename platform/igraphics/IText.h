#pragma once
// A text style: font id (as registered with IGraphics::LoadFont), size in
// logical pixels, colour, text-entry colours, angle and alignment inside the
// rectangle the text is drawn in. An empty or unknown font id draws with the
// first font that was loaded; before any font is loaded no text is drawn.
#include "igraphics/IColor.h"

#include <string>

namespace iplug
{
namespace igraphics
{

enum class EAlign
{
  Near,
  Center,
  Far
};
enum class EVAlign
{
  Top,
  Middle,
  Bottom
};

constexpr float DEFAULT_TEXT_SIZE = 14.f;

struct IText
{
  std::string mFont;                                    // font id
  float mSize = DEFAULT_TEXT_SIZE;                      // height in logical pixels
  IColor mFGColor = DEFAULT_TEXT_FGCOLOR;               // text colour
  IColor mTextEntryBGColor = DEFAULT_TEXTENTRY_BGCOLOR; // text-entry field background
  IColor mTextEntryFGColor = DEFAULT_TEXTENTRY_FGCOLOR; // text-entry field text
  float mAngle = 0.f;                                   // rotation in degrees (drawn unrotated)
  EAlign mAlign = EAlign::Center;                       // horizontal placement
  EVAlign mVAlign = EVAlign::Middle;                    // vertical placement

  IText() = default;
  IText(float size, const IColor& color, const char* fontID = nullptr, EAlign align = EAlign::Center,
        EVAlign valign = EVAlign::Middle, float angle = 0.f, const IColor& teBG = DEFAULT_TEXTENTRY_BGCOLOR,
        const IColor& teFG = DEFAULT_TEXTENTRY_FGCOLOR)
      : mFont(fontID ? fontID : ""), mSize(size), mFGColor(color), mTextEntryBGColor(teBG),
        mTextEntryFGColor(teFG), mAngle(angle), mAlign(align), mVAlign(valign)
  {
  }
};

} // namespace igraphics
} // namespace iplug
