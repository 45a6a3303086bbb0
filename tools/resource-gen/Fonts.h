#pragma once
#include <cairo.h>

// Debian's Roboto (Regular for labels, Medium for the product name) as
// cairo faces, with fixed rendering options so that every run draws the
// same pixels: grey anti-aliasing, light hinting, whole-pixel advances.
class Fonts
{
public:
  enum class Weight
  {
    Regular,
    Medium
  };
  enum class Align
  {
    Left,
    Centre,
    Right
  };

  // The faces are loaded once and kept for the program's life; null when a
  // font file is missing.
  static cairo_font_face_t* Face(Weight weight);

  // Selects the face, size and options on the context.
  static void Use(cairo_t* cr, Weight weight, double size);

  // Logical width of the text as the context would set it.
  static double Advance(cairo_t* cr, const char* text);
};
