#pragma once
#include <cairo.h>

#include "Palette.h"

// Path and fill helpers shared by the painters.
namespace shapes
{
constexpr double kPi = 3.14159265358979323846;

inline void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Fills the current path with a top-to-bottom gradient.
inline void FillVertical(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom)
{
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  AddStop(p, 0.0, top);
  AddStop(p, 1.0, bottom);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}
} // namespace shapes
