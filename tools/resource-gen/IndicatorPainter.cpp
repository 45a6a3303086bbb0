/*
 * Paints the lamp, toggle switch and count selector as cairo paths in logical units from the
 * origin. Each builds its picture back to front: a bezel or housing, a recessed area, the lit or
 * unlit part, then highlights and outlines. Shades between palette colours come from Mix. Selector
 * selects its font on the context and leaves it selected after returning.
 */
#include "IndicatorPainter.h"

#include <cmath>
#include <string>

#include "Fonts.h"
#include "Shapes.h"

using shapes::FillVertical;
using shapes::kPi;
using shapes::RoundRect;

void IndicatorPainter::Lamp(cairo_t* cr, double size, const Rgb& lit, const Rgb& dark, bool on)
{
  // c is the centre and every ring is cut a margin inside it; for size 14 the bezel radius is 6.8,
  // the recess 5.6 and the dome 4.8.
  const double c = size / 2;
  // Bezel ring: shaded at the top, lit at the bottom, as sunk in the panel.
  cairo_arc(cr, c, c, c - 0.2, 0, 2 * kPi);
  FillVertical(cr, 0, size, palette::kEdgeDark, palette::kEdgeLight);
  cairo_arc(cr, c, c, c - 1.4, 0, 2 * kPi);
  SetColour(cr, palette::kRecess);
  cairo_fill(cr);

  const double r = c - 2.2;
  // The gradient starts from a small circle up and left of centre and ends at the dome's edge, so
  // the dome looks lit from the top left.
  cairo_pattern_t* dome = cairo_pattern_create_radial(c - 1.2, c - 1.4, 0.5, c, c, r);
  if (on)
  {
    // Lit: a pale tint at the hot spot, the lamp colour through the middle, darkening toward the
    // dark colour at the rim.
    AddStop(dome, 0.0, Mix(lit, Rgb{255, 255, 255}, 0.65));
    AddStop(dome, 0.45, lit);
    AddStop(dome, 1.0, Mix(lit, dark, 0.45));
  }
  else
  {
    // Unlit: the dark colour with a hint of the lit one, shading toward black at the edge.
    AddStop(dome, 0.0, Mix(dark, lit, 0.22));
    AddStop(dome, 1.0, Mix(dark, Rgb{0, 0, 0}, 0.35));
  }
  cairo_arc(cr, c, c, r, 0, 2 * kPi);
  cairo_set_source(cr, dome);
  cairo_fill(cr);
  cairo_pattern_destroy(dome);

  if (on)
  {
    // Light spilling onto the bezel.
    cairo_set_line_width(cr, 1.3);
    cairo_arc(cr, c, c, c - 1.5, 0, 2 * kPi);
    SetColour(cr, lit, 0.45);
    cairo_stroke(cr);
  }
  // Specular highlight.
  cairo_save(cr);
  // cairo_restore does not clear the path, so the ellipse built in this squashed frame survives
  // and is filled after the matrix is restored.
  cairo_translate(cr, c - 1.6, c - 2.1);
  cairo_scale(cr, 1.0, 0.65);
  cairo_arc(cr, 0, 0, 1.9, 0, 2 * kPi);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, on ? 0.75 : 0.22);
  cairo_fill(cr);
}

void IndicatorPainter::Switch(cairo_t* cr, double w, double h, bool on)
{
  // Housing plate.
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 3.5);
  FillVertical(cr, 0, h, Mix(palette::kPanelTop, palette::kKnobTop, 0.5), palette::kKnobBottom);
  // Rebuilt for the outline, half a pixel in so a 1-pixel line falls on whole pixels at scale 1.
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 3.5);
  cairo_set_line_width(cr, 1.0);
  SetColour(cr, palette::kEdgeDark);
  cairo_stroke(cr);

  // Slot; when on, lit from inside where the lever has left it.
  const double slotX = 5, slotW = w - 10, slotY = 3.5, slotH = h - 7;
  RoundRect(cr, slotX, slotY, slotW, slotH, 2.5);
  SetColour(cr, palette::kRecess);
  cairo_fill(cr);
  if (on)
  {
    // The glow covers the slot's lower half, one pixel in from its sides and bottom, grading from
    // a half-transparent accent at the middle to the hot accent at the bottom.
    RoundRect(cr, slotX + 1, slotY + slotH / 2, slotW - 2, slotH / 2 - 1, 1.8);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, slotY + slotH / 2, 0, slotY + slotH);
    AddStop(p, 0.0, palette::kAccent, 0.55);
    AddStop(p, 1.0, palette::kAccentHot);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }

  // Lever: a ridged metal cap at the top (on) or the bottom (off).
  const double leverH = 12.5;
  // On, the lever starts 2 from the top; off, it ends 2 above the bottom, so h = 40 gives ly =
  // 25.5.
  const double ly = on ? 2.0 : h - 2.0 - leverH;
  // A dark copy one pixel lower is filled first as the lever's shadow.
  RoundRect(cr, 2.0, ly + 1.0, w - 4.0, leverH, 2.5);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
  cairo_fill(cr);
  RoundRect(cr, 2.0, ly, w - 4.0, leverH, 2.5);
  FillVertical(cr, ly, ly + leverH, Rgb{206, 211, 218}, Rgb{120, 126, 136});
  cairo_set_line_width(cr, 0.8);
  for (int i = 0; i < 3; ++i)
  {
    // Three ridges at 3.5, 6.2 and 8.9 below the lever's top, all inside its 12.5 height; they are
    // stroked together after the loop.
    const double y = ly + 3.5 + 2.7 * i;
    cairo_move_to(cr, 4.5, y);
    cairo_line_to(cr, w - 4.5, y);
  }
  cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
  cairo_stroke(cr);
  // Rebuilt because the ridges' stroke consumed the path.
  RoundRect(cr, 2.0, ly, w - 4.0, leverH, 2.5);
  cairo_set_line_width(cr, 0.8);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_stroke(cr);
}

void IndicatorPainter::Selector(cairo_t* cr, double w, double h, int segments, int count)
{
  // Segments share the width equally and each is inset by 1, leaving a 2-pixel gap between
  // neighbours.
  const double segW = w / segments;
  Fonts::Use(cr, Fonts::Weight::Medium, 11.0);
  for (int i = 0; i < segments; ++i)
  {
    // Segments count from 0, so count 3 lights the first three, labelled 1 to 3, and count 0
    // lights none.
    const bool lit = i < count;
    const double x = i * segW;
    RoundRect(cr, x + 1.0, 1.0, segW - 2.0, h - 2.0, 3.0);
    SetColour(cr, palette::kEdgeDark);
    cairo_fill(cr);
    // Half a pixel inside the dark shape just filled, which is left showing as a thin border.
    RoundRect(cr, x + 1.5, 1.5, segW - 3.0, h - 3.0, 2.6);
    if (lit)
      FillVertical(cr, 1.5, h - 1.5, palette::kAccentHot, palette::kAccent);
    else
      FillVertical(cr, 1.5, h - 1.5, Mix(palette::kPanelTop, palette::kKnobTop, 0.4), palette::kKnobBottom);
    // Top edge catch-light.
    cairo_move_to(cr, x + 4.0, 2.0);
    cairo_line_to(cr, x + segW - 4.0, 2.0);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.5 : 0.12);
    cairo_stroke(cr);

    const std::string digit = std::to_string(i + 1);
    cairo_text_extents_t te;
    cairo_text_extents(cr, digit.c_str(), &te);
    // Centred by the advance across and by half the glyph's ink height down, rounded to whole
    // pixels to keep the digits sharp.
    cairo_move_to(cr, std::round(x + segW / 2 - te.x_advance / 2), std::round(h / 2 + te.height / 2));
    SetColour(cr, lit ? palette::kPlateText : palette::kLabel);
    cairo_show_text(cr, digit.c_str());
  }
}
