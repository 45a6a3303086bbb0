#include "StripPainter.h"

#include <algorithm>
#include <cmath>

#include "PanelLayout.h"
#include "Palette.h"
#include "Shapes.h"

using shapes::RoundRect;

namespace
{

// Notes count semitones above 55 Hz, so 0 is an A.
bool IsSharp(int note)
{
  const int k = ((note % 12) + 12) % 12;
  return k == 1 || k == 4 || k == 6 || k == 9 || k == 11;
}

} // namespace

void StripPainter::Keyboard(cairo_t* cr)
{
  using namespace layout;
  const double top = kKeyboard.t, bottom = kKeyboard.b;
  cairo_rectangle(cr, kKeyboard.l, top, kKeyboard.r - kKeyboard.l, bottom - top);
  SetColour(cr, palette::kRecess);
  cairo_fill(cr);

  for (int n = kFirstNote; n <= kLastNote; ++n)
  {
    const double x = KeyX(n);
    const bool sharp = IsSharp(n);
    const Rgb base = sharp ? palette::kBlackKey : palette::kWhiteKey;
    cairo_pattern_t* p = cairo_pattern_create_linear(0, top, 0, bottom);
    AddStop(p, 0.0, Mix(base, palette::kRecess, 0.35));
    AddStop(p, 0.25, base);
    AddStop(p, 1.0, Mix(base, Rgb{255, 255, 255}, sharp ? 0.03 : 0.08));
    cairo_rectangle(cr, x, top, kKeyW, bottom - top);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // The line between columns, brighter where an octave starts (C).
    const bool octave = ((n % 12) + 12) % 12 == 3;
    cairo_rectangle(cr, x, top, 1, bottom - top);
    SetColour(cr, octave ? palette::kLabelDim : palette::kKeyGap, octave ? 0.55 : 1.0);
    cairo_fill(cr);
  }
  // Closing line after the last key.
  cairo_rectangle(cr, KeyX(kLastNote) + kKeyW, top, 1, bottom - top);
  SetColour(cr, palette::kKeyGap);
  cairo_fill(cr);
}

void StripPainter::BarTrack(cairo_t* cr)
{
  using namespace layout;
  const double w = kBar.r - kBar.l, h = kBar.b - kBar.t;
  RoundRect(cr, kBar.l, kBar.t, w, h, 4.0);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, kBar.t, 0, kBar.b);
  AddStop(p, 0.0, palette::kEdgeDark);
  AddStop(p, 0.3, Mix(palette::kRecess, palette::kPanelBottom, 0.3));
  AddStop(p, 1.0, Mix(palette::kRecess, palette::kPanelBottom, 0.6));
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);

  // Marks at the A notes (110, 220, 440, 880, 1760 Hz) where the bar puts them.
  for (int n = 12; n <= 60; n += 12)
  {
    const double x = BarX(n) + 0.5;
    cairo_move_to(cr, x, kBar.t + 2);
    cairo_line_to(cr, x, kBar.t + 6);
    cairo_move_to(cr, x, kBar.b - 6);
    cairo_line_to(cr, x, kBar.b - 2);
  }
  cairo_set_line_width(cr, 1.0);
  SetColour(cr, palette::kLabelDim, 0.8);
  cairo_stroke(cr);
}

void StripPainter::Glow(cairo_t* cr, double w, double h)
{
  // Strongest in the middle of the key, never fading out entirely, so that
  // the whole column reads as lit.
  const Rgb& g = palette::kGlow;
  const double peak = std::max({g.r, g.g, g.b}) / 255.0;
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  const int steps = 12;
  for (int i = 0; i <= steps; ++i)
  {
    const double t = static_cast<double>(i) / steps;
    const double d = (t - 0.55) / 0.42;
    const double level = 0.45 + 0.55 * std::exp(-d * d);
    cairo_pattern_add_color_stop_rgba(p, t, g.r / 255.0 / peak, g.g / 255.0 / peak, g.b / 255.0 / peak,
                                      peak * level);
  }
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void StripPainter::BarCaps(cairo_t* cr, double w, double h, double capW)
{
  const Rgb& fill = palette::kAccent;
  RoundRect(cr, 0, 0, w, h, 4.0);
  cairo_set_source_rgba(cr, fill.r / 255.0, fill.g / 255.0, fill.b / 255.0, 190.0 / 255.0);
  cairo_fill(cr);
  // Bright edges that mark the span's ends.
  const double edge = capW * 0.4;
  RoundRect(cr, 1.0, 2.0, edge, h - 4.0, edge / 2);
  RoundRect(cr, w - 1.0 - edge, 2.0, edge, h - 4.0, edge / 2);
  SetColour(cr, palette::kAccentHot);
  cairo_fill(cr);
}
