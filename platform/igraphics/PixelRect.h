#pragma once
// A rectangle of view pixels: columns [x, x + w), rows [y, y + h). Empty
// when either side is not positive.
#include <algorithm>

namespace iplug
{
namespace igraphics
{

struct PixelRect
{
  int x = 0; // left column
  int y = 0; // top row
  int w = 0; // columns
  int h = 0; // rows

  int R() const { return x + w; } // right edge (exclusive)
  int B() const { return y + h; } // bottom edge (exclusive)
  bool Empty() const { return w <= 0 || h <= 0; }

  // The part inside [0, width) x [0, height); empty when none is.
  PixelRect ClippedTo(int width, int height) const
  {
    const int l = std::max(0, x), t = std::max(0, y);
    const int r = std::min(width, R()), b = std::min(height, B());
    return r > l && b > t ? PixelRect{l, t, r - l, b - t} : PixelRect{};
  }
  // Overlapping or sharing an edge.
  bool Touches(const PixelRect& o) const { return x <= o.R() && o.x <= R() && y <= o.B() && o.y <= B(); }
  PixelRect Bounding(const PixelRect& o) const
  {
    const int l = std::min(x, o.x), t = std::min(y, o.y);
    return PixelRect{l, t, std::max(R(), o.R()) - l, std::max(B(), o.B()) - t};
  }
  bool operator==(const PixelRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

} // namespace igraphics
} // namespace iplug
