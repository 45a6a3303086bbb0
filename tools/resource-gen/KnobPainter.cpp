#include "KnobPainter.h"

#include <cmath>

#include "Palette.h"
#include "Shapes.h"

namespace
{

using shapes::kPi;

// Cairo angles: 0 points right and angles grow clockwise, so the minimum
// (down-left) is at 120 degrees.
double AngleFor(double value)
{
  const double startDeg = 90.0 + (360.0 - KnobPainter::kTravelDegrees) / 2.0;
  return (startDeg + KnobPainter::kTravelDegrees * value) * kPi / 180.0;
}

void Circle(cairo_t* cr, double cx, double cy, double r)
{
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
}

} // namespace

void KnobPainter::Paint(cairo_t* cr, double size, double value)
{
  const double c = size / 2;
  const double arcR = size * 0.435; // groove radius, 24 of 55
  const double bodyR = size * 0.33; // knob radius
  const double faceR = bodyR - 2.6;
  const double a0 = AngleFor(0.0);
  const double a = AngleFor(value);

  // Groove for the whole travel, then the lit part with a soft halo.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 3.4);
  cairo_arc(cr, c, c, arcR, a0, AngleFor(1.0));
  SetColour(cr, palette::kRecess);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1.0);
  cairo_arc(cr, c, c, arcR + 2.2, a0 + 0.02, AngleFor(1.0) - 0.02);
  SetColour(cr, palette::kEdgeLight, 0.35);
  cairo_stroke(cr);
  if (value > 0.0)
  {
    cairo_set_line_width(cr, 5.5);
    cairo_arc(cr, c, c, arcR, a0, a);
    SetColour(cr, palette::kAccent, 0.22);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.4);
    cairo_arc(cr, c, c, arcR, a0, a);
    SetColour(cr, palette::kAccent);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.9);
    cairo_arc(cr, c, c, arcR, a0, a);
    SetColour(cr, palette::kAccentHot, 0.8);
    cairo_stroke(cr);
  }

  // Drop shadow: a few widening translucent discs below the knob.
  for (int i = 3; i >= 1; --i)
  {
    Circle(cr, c, c + 1.6, bodyR + 0.7 * i);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.16);
    cairo_fill(cr);
  }

  // Body: lit from above.
  Circle(cr, c, c, bodyR);
  shapes::FillVertical(cr, c - bodyR, c + bodyR, palette::kKnobTop, palette::kKnobBottom);

  // Grip lines round the rim, turning with the knob.
  cairo_set_line_width(cr, 0.7);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (int i = 0; i < 36; ++i)
  {
    const double g = a + i * 2 * kPi / 36;
    cairo_move_to(cr, c + std::cos(g) * (faceR + 0.6), c + std::sin(g) * (faceR + 0.6));
    cairo_line_to(cr, c + std::cos(g) * (bodyR - 0.4), c + std::sin(g) * (bodyR - 0.4));
  }
  cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
  cairo_stroke(cr);

  // Rim highlight on the upper half.
  cairo_pattern_t* rim = cairo_pattern_create_linear(0, c - bodyR, 0, c + bodyR);
  cairo_pattern_add_color_stop_rgba(rim, 0.0, 1, 1, 1, 0.45);
  cairo_pattern_add_color_stop_rgba(rim, 0.5, 1, 1, 1, 0.0);
  cairo_set_line_width(cr, 0.8);
  Circle(cr, c, c, bodyR - 0.4);
  cairo_set_source(cr, rim);
  cairo_stroke(cr);
  cairo_pattern_destroy(rim);

  // Face: slightly dished, darker at the top.
  Circle(cr, c, c, faceR);
  shapes::FillVertical(cr, c - faceR, c + faceR, Mix(palette::kKnobBottom, palette::kKnobTop, 0.25),
                       Mix(palette::kKnobBottom, palette::kKnobTop, 0.7));
  cairo_set_line_width(cr, 0.8);
  Circle(cr, c, c, faceR);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_stroke(cr);

  // Position mark from near the centre to the rim.
  const double dx = std::cos(a), dy = std::sin(a);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 3.0);
  cairo_move_to(cr, c + dx * 5.5, c + dy * 5.5 + 0.6);
  cairo_line_to(cr, c + dx * (faceR - 1.2), c + dy * (faceR - 1.2) + 0.6);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 2.2);
  cairo_move_to(cr, c + dx * 5.5, c + dy * 5.5);
  cairo_line_to(cr, c + dx * (faceR - 1.2), c + dy * (faceR - 1.2));
  SetColour(cr, palette::kPointer);
  cairo_stroke(cr);
}
