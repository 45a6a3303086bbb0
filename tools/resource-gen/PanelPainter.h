#pragma once
#include <cairo.h>
#include <string>
#include <vector>

#include "Fonts.h"
#include "Palette.h"
#include "PanelLayout.h"

// The editor background: the panel, the display with the keyboard strip
// and the bar's track, the read-out windows, the name plate and a label
// for every control. Labels stay outside every control's rectangle; the
// painter remembers where each one went so that this can be checked.
class PanelPainter
{
public:
  struct Label
  {
    std::string text; // as drawn
    layout::Rect ink; // the text's ink, logical pixels
  };

  void Paint(cairo_t* cr);
  const std::vector<Label>& Labels() const { return mLabels; }

private:
  void Panel(cairo_t* cr);
  void Display(cairo_t* cr);
  void NamePlate(cairo_t* cr);
  void RangePlate(cairo_t* cr);
  void KnobPlate(cairo_t* cr, int knobX);
  void RaisedPlate(cairo_t* cr, double l, double t, double r, double b);
  void ReadoutWindow(cairo_t* cr, int knobX, bool decibels);
  void ControlLabels(cairo_t* cr);
  // Draws text with its horizontal anchor at x and its baseline at y.
  void Text(cairo_t* cr, const std::string& text, double x, double y, Fonts::Align align, double size,
            const Rgb& colour, Fonts::Weight weight = Fonts::Weight::Regular);

  std::vector<Label> mLabels; // every text drawn by the last Paint
};
