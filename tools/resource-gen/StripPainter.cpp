#include "StripPainter.h"

#include <algorithm>
#include <cmath>

#include "Palette.h"
#include "PanelLayout.h"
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

  // Piano-roll lanes above, a row of keys along the bottom.
  const double keysTop = bottom - kKeyRowH;
  for (int n = kFirstNote; n <= kLastNote; ++n)
  {
    const double x = KeyX(n);
    const bool sharp = IsSharp(n);
    const Rgb lane = sharp ? palette::kBlackLane : palette::kWhiteLane;
    cairo_pattern_t* p = cairo_pattern_create_linear(0, top, 0, keysTop);
    AddStop(p, 0.0, Mix(lane, palette::kRecess, 0.5));
    AddStop(p, 0.25, lane);
    AddStop(p, 1.0, lane);
    cairo_rectangle(cr, x, top, kKeyW, keysTop - top);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);

    const Rgb key = sharp ? palette::kBlackKey : palette::kWhiteKey;
    p = cairo_pattern_create_linear(0, keysTop, 0, bottom);
    AddStop(p, 0.0, Mix(key, Rgb{0, 0, 0}, 0.25));
    AddStop(p, 0.3, key);
    AddStop(p, 1.0, Mix(key, Rgb{0, 0, 0}, sharp ? 0.0 : 0.12));
    cairo_rectangle(cr, x, keysTop, kKeyW, bottom - keysTop);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);

    // Two white notes side by side (B-C, E-F) need a line between them; an
    // octave starts at each C, marked the whole height.
    if (!sharp && n > kFirstNote && !IsSharp(n - 1))
    {
      const bool octave = ((n % 12) + 12) % 12 == 3;
      cairo_rectangle(cr, x, octave ? top : keysTop, 1, bottom - (octave ? top : keysTop));
      SetColour(cr, palette::kKeyGap, octave ? 1.0 : 0.7);
      cairo_fill(cr);
    }
  }
  // The key row's top edge.
  cairo_rectangle(cr, KeyX(kFirstNote), keysTop, KeyX(kLastNote) + kKeyW - KeyX(kFirstNote), 1);
  SetColour(cr, palette::kKeyGap, 0.9);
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
