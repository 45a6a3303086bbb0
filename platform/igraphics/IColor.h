#pragma once
// A colour as four 0..255 channels, alpha first (A, R, G, B), not premultiplied.

namespace iplug
{
namespace igraphics
{

struct IColor
{
  int A = 255; // opacity, 0 transparent .. 255 opaque
  int R = 0;   // red
  int G = 0;   // green
  int B = 0;   // blue

  IColor() = default;
  IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}

  bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
  bool operator!=(const IColor& o) const { return !(*this == o); }
};

const IColor COLOR_TRANSPARENT(0, 0, 0, 0);
const IColor COLOR_TRANSLUCENT(10, 0, 0, 0);
const IColor COLOR_BLACK(255, 0, 0, 0);
const IColor COLOR_WHITE(255, 255, 255, 255);
const IColor COLOR_GRAY(255, 127, 127, 127);
const IColor DEFAULT_TEXT_FGCOLOR = COLOR_BLACK;
const IColor DEFAULT_TEXTENTRY_BGCOLOR = COLOR_WHITE;
const IColor DEFAULT_TEXTENTRY_FGCOLOR = COLOR_BLACK;

} // namespace igraphics
} // namespace iplug
