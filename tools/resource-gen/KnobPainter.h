#pragma once
#include <cairo.h>

// One frame of the knob strip: a dark knob with a light position mark in a
// groove whose accent arc is lit from the minimum to the value. The knob
// travels 300 degrees, from down-left (minimum) through the top to
// down-right (maximum); frame i of n shows the value i / (n - 1).
class KnobPainter
{
public:
  static constexpr double kTravelDegrees = 300.0;

  // Draws the knob for value 0..1 in the size x size square at (0, 0).
  static void Paint(cairo_t* cr, double size, double value);
};
