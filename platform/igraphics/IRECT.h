#pragma once
// A rectangle in logical pixels: left, top, right, bottom. A point is inside
// when L <= x < R and T <= y < B, so an empty or all-zero rectangle holds
// nothing and neighbouring rectangles never both contain a point.
#include <algorithm>

namespace iplug
{
namespace igraphics
{

struct IRECT
{
  float L = 0.f; // left edge
  float T = 0.f; // top edge
  float R = 0.f; // right edge (exclusive)
  float B = 0.f; // bottom edge (exclusive)

  IRECT() = default;
  IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return 0.5f * (L + R); }
  float MH() const { return 0.5f * (T + B); }
  bool Empty() const { return !(R > L) || !(B > T); }

  bool Contains(float x, float y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }
  bool Intersects(const IRECT& o) const
  {
    return !Empty() && !o.Empty() && L < o.R && o.L < R && T < o.B && o.T < B;
  }

  // Smallest rectangle holding both; an empty operand is ignored.
  IRECT Union(const IRECT& o) const
  {
    if (Empty())
      return o;
    if (o.Empty())
      return *this;
    return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
  }

  IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }

  // A w x h rectangle with the same centre.
  IRECT GetCentredInside(float w, float h) const
  {
    const float l = MW() - 0.5f * w;
    const float t = MH() - 0.5f * h;
    return IRECT(l, t, l + w, t + h);
  }

  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }
};

} // namespace igraphics
} // namespace iplug
