#pragma once
#include <cairo.h>

// The display above the knobs: the keyboard strip and the frequency bar's
// track (both part of the background), the glow that lights a key and the
// bar's end caps.
class StripPainter
{
public:
  // Key columns of notes 10..70 and the empty ends of the strip's rectangle.
  static void Keyboard(cairo_t* cr);
  // The groove under the bar's rectangle, with marks at the A notes.
  static void BarTrack(cairo_t* cr);
  // The glow, w x h at (0, 0): premultiplied so that its colour is what the
  // additive blend adds to a key at full level, with alpha equal to its
  // strongest channel, so that drawn plainly it still reads as a glow.
  static void Glow(cairo_t* cr, double w, double h);
  // The bar picture, w x h: a pill in the bar's fill colour (A 190,
  // R 110, G 170, B 210) whose first and last capW columns are the caps,
  // each with a bright edge at the span's end.
  static void BarCaps(cairo_t* cr, double w, double h, double capW);
};
