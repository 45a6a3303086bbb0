/*
 * Loads each Roboto file once, on first use, through a single FreeType library into a cairo face
 * kept for the program's life. Use selects a face and size on a context and applies one fixed set
 * of font options, so every run renders text alike; Advance then measures text with whatever the
 * context has selected.
 */
#include "Fonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{

cairo_font_face_t* LoadFace(const char* path)
{
  // Initialised on the first call only; if FreeType fails to start, it stays null and every later
  // load returns null.
  static FT_Library library = []
  {
    FT_Library lib = nullptr;
    return FT_Init_FreeType(&lib) == 0 ? lib : nullptr;
  }();
  FT_Face face = nullptr;
  // A missing or unreadable font file gives a null face, which Face hands on to its callers.
  if (!library || FT_New_Face(library, path, 0, &face) != 0)
    return nullptr;
  // The FreeType face lives as long as the program, like the cairo face.
  return cairo_ft_font_face_create_for_ft_face(face, 0);
}

} // namespace

cairo_font_face_t* Fonts::Face(Weight weight)
{
  // Function-local statics, so each file is opened once, on the first call, whichever weight is
  // asked for.
  static cairo_font_face_t* regular = LoadFace(MOXBAR_RESGEN_REGULAR_TTF);
  static cairo_font_face_t* medium = LoadFace(MOXBAR_RESGEN_MEDIUM_TTF);
  return weight == Weight::Medium ? medium : regular;
}

void Fonts::Use(cairo_t* cr, Weight weight, double size)
{
  cairo_set_font_face(cr, Face(weight));
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

double Fonts::Advance(cairo_t* cr, const char* text)
{
  cairo_text_extents_t te;
  cairo_text_extents(cr, text, &te);
  // The advance, not the ink width, so trailing spaces count and the pen position after the text
  // is known.
  return te.x_advance;
}
