#pragma once
#include <cairo.h>

#include "Palette.h"

// The small bitmap controls: the activity lamps, the toggle switch and the
// resonator-count selector. Each paints one frame at (0, 0).
class IndicatorPainter
{
public:
  // A round lamp in a size x size square, lit or unlit.
  static void Lamp(cairo_t* cr, double size, const Rgb& lit, const Rgb& dark, bool on);
  // A vertical toggle in a w x h box: lever up and a lit slot when on.
  static void Switch(cairo_t* cr, double w, double h, bool on);
  // Segments 1..count lit: frame k shows k resonators as a bar of k lit
  // segments out of `segments`.
  static void Selector(cairo_t* cr, double w, double h, int segments, int count);
};
