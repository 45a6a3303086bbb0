#pragma once
#include <cairo.h>

// Seven-segment digits in the style of a backlit LCD: lit segments over
// faint unlit ones. One digit fills a 10 x 14 cell; its strokes are two
// pixels wide on whole pixels, so they stay sharp at 100 %.
class SegmentDigits
{
public:
  // Faint segments, then the lit segments of digit (0..9), in the cell
  // whose top-left corner is (x, y).
  static void DrawDigit(cairo_t* cr, double x, double y, int digit);
  // The middle segment alone, lit: a minus sign.
  static void DrawMinus(cairo_t* cr, double x, double y);
  // A lit decimal point centred at (cx, cy).
  static void DrawPoint(cairo_t* cr, double cx, double cy);
};
