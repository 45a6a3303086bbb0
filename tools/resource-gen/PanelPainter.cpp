/*
 * Paints the editor background in logical pixels: a gradient panel, one sunk display holding the
 * keyboard strip and the bar's track, the name plate, raised plates under the frequency knobs and
 * under each read-out knob, sunk digit windows, and the control labels. Later steps draw over
 * earlier ones, so the panel comes first, each plate comes before the window that sits on it, and
 * labels come last. Every text this file draws goes through Text, which records its ink rectangle
 * in mLabels; Paint clears that list first, so Labels() after a Paint holds exactly that paint's
 * text.
 */
#include "PanelPainter.h"

#include <cmath>

#include "Palette.h"
#include "SegmentDigits.h"
#include "Shapes.h"
#include "StripPainter.h"

using shapes::FillVertical;
using shapes::RoundRect;

namespace
{

constexpr double kLabelSize = 10.0;
// Shared by the five read-out knob labels and the limit and filter type switch labels, so all
// seven sit on one row.
constexpr double kKnobLabelBaseline = 242.0; // below the knobs' rectangles (bottom 229)

// A rectangle sunk into the panel: dark fill, shaded top edge, lit bottom edge.
void Recess(cairo_t* cr, double x, double y, double w, double h, double r, const Rgb& fill)
{
  // The shape one pixel larger on every side gets the dark-to-light edge gradient; the inner shape
  // filled over it leaves only a one-pixel rim, dark along the top and light along the bottom.
  RoundRect(cr, x - 1, y - 1, w + 2, h + 2, r + 1);
  FillVertical(cr, y - 1, y + h + 1, palette::kEdgeDark, palette::kEdgeLight);
  RoundRect(cr, x, y, w, h, r);
  SetColour(cr, fill);
  cairo_fill(cr);
}

} // namespace

void PanelPainter::Paint(cairo_t* cr)
{
  // Without this a second Paint would list every label twice.
  mLabels.clear();
  Panel(cr);
  Display(cr);
  NamePlate(cr);
  RangePlate(cr);
  // The plates go down before the read-out windows, which are sunk into them.
  for (int x :
       {layout::kThresholdX, layout::kResonanceX, layout::kFxLevelX, layout::kAttackX, layout::kReleaseX})
    KnobPlate(cr, x);
  for (int x : {layout::kResonanceX, layout::kFxLevelX, layout::kAttackX, layout::kReleaseX})
    ReadoutWindow(cr, x, false);
  // The threshold window alone is drawn as decibels, with a minus sign and two digits.
  ReadoutWindow(cr, layout::kThresholdX, true);
  ControlLabels(cr);
}

void PanelPainter::Panel(cairo_t* cr)
{
  using namespace layout;
  cairo_rectangle(cr, 0, 0, kWidth, kHeight);
  FillVertical(cr, 0, kHeight, palette::kPanelTop, palette::kPanelBottom);
  // Bevel: a catch-light along the top, a shade along the bottom.
  cairo_rectangle(cr, 0, 0, kWidth, 1);
  // A one-pixel line at 14 % white; the bottom line below is 50 % black.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.14);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, kHeight - 1, kWidth, 1);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_fill(cr);
}

void PanelPainter::Display(cairo_t* cr)
{
  using namespace layout;
  // One sunk display holds the note names, the keyboard and the bar.
  const double l = kKeyboard.l - 5, t = 6, r = kKeyboard.r + 5, b = kBar.b + 1;
  // With the keyboard at 118..508 and the bar's bottom at 114, the recess spans 113..513 across
  // and 6..115 down: 400 by 109 with corner radius 4.
  Recess(cr, l, t, r - l, b - t, 4, palette::kRecess);
  // The strips are painted after the recess fill so they sit on top of it.
  StripPainter::Keyboard(cr);
  StripPainter::BarTrack(cr);
  // Note names over the A columns.
  for (int n = 12; n <= 60; n += 12)
  {
    // Centre of an A column: note 12 gives 131 + 3 = 134 and the name A2 (12 / 12 + 1); the loop
    // ends at note 60, A6, and the baseline is 4 pixels above the keyboard.
    const double cx = KeyX(n) + kKeyW / 2.0;
    Text(cr, "A" + std::to_string(n / 12 + 1), cx, kKeyboard.t - 4, Fonts::Align::Centre, 9.0,
         palette::kLabelDim);
  }
}

void PanelPainter::NamePlate(cairo_t* cr)
{
  using namespace layout;
  // Here the plate runs from 520 to 642 across, level with the display from 6 to 115.
  const double l = kKeyboard.r + 12, t = 6, r = kWidth - 8, b = kBar.b + 1;
  // The same shape one pixel lower, at 50 % black, is a drop shadow under the plate.
  RoundRect(cr, l, t + 1, r - l, b - t, 4);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_fill(cr);
  RoundRect(cr, l, t, r - l, b - t, 4);
  FillVertical(cr, t, b, palette::kPlateTop, palette::kPlateBottom);
  // Inset by half a pixel so the one-pixel highlight stroke covers whole pixels.
  RoundRect(cr, l + 0.5, t + 0.5, r - l - 1, b - t - 1, 3.5);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
  cairo_stroke(cr);

  // Text column at the version label's left edge.
  const double x = kVersionLabel.l;
  // Set one pixel left of the column edge.
  Text(cr, "Moxbar", x - 1, 50, Fonts::Align::Left, 25.0, palette::kPlateText, Fonts::Weight::Medium);
  // Mixed 35 % toward the plate's bottom colour to read as secondary.
  Text(cr, "Pellquist Audio", x, 66, Fonts::Align::Left, 10.0,
       Mix(palette::kPlateText, palette::kPlateBottom, 0.35));
  // A dark line at y 78 over a light line at y 79 makes an engraved rule; its width is 642 - 10 -
  // 532 = 100.
  cairo_rectangle(cr, x, 78, r - 10 - x, 1);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
  cairo_fill(cr);
  cairo_rectangle(cr, x, 79, r - 10 - x, 1);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
  cairo_fill(cr);
}

// The two frequency knobs set one range: one plate holds both.
void PanelPainter::RangePlate(cairo_t* cr)
{
  using namespace layout;
  // Around both frequency knobs: 12..83 across and 6..180 down.
  const double l = kHighFreqKnob.x - 8, r = kHighFreqKnob.x + kKnobSize + 8;
  const double t = 6, b = kLowFreqKnob.y + kKnobSize + 6;
  RaisedPlate(cr, l, t, r, b);
}

void PanelPainter::RaisedPlate(cairo_t* cr, double l, double t, double r, double b)
{
  // Inset by half a pixel so the later one-pixel edge stroke lands on whole pixels.
  RoundRect(cr, l + 0.5, t + 0.5, r - l - 1, b - t - 1, 5);
  FillVertical(cr, t, b, Mix(palette::kPanelTop, Rgb{255, 255, 255}, 0.03), palette::kPanelBottom);
  // The fill consumed the path, so it is built again for the stroke.
  RoundRect(cr, l + 0.5, t + 0.5, r - l - 1, b - t - 1, 5);
  // The edge fades from faint white at the top to darker black at the bottom.
  cairo_pattern_t* edge = cairo_pattern_create_linear(0, t, 0, b);
  cairo_pattern_add_color_stop_rgba(edge, 0.0, 1, 1, 1, 0.10);
  cairo_pattern_add_color_stop_rgba(edge, 1.0, 0, 0, 0, 0.35);
  cairo_set_source(cr, edge);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  cairo_pattern_destroy(edge);
}

// A faintly raised plate under a read-out knob's rectangle ties its digits
// to its knob.
void PanelPainter::KnobPlate(cairo_t* cr, int knobX)
{
  using namespace layout;
  // From the digits' top to the knob's bottom: 116..229 down, the knob's 55 pixels across.
  RaisedPlate(cr, knobX, kReadoutKnobY - kReadoutAbove, knobX + kKnobSize, kReadoutKnobY + kKnobSize);
}

void PanelPainter::ReadoutWindow(cairo_t* cr, int knobX, bool decibels)
{
  using namespace layout;
  // The digits' top, 174 - 58 = 116 for every read-out.
  const double top = kReadoutKnobY - kReadoutAbove;
  if (decibels)
  {
    // The window runs from knobX + 15 to knobX + 50 and is 15 pixels high; the minus takes a digit
    // cell at knobX + 17, ahead of the digits at 27 and 38.
    const double l = knobX + 15, r = knobX + kDbDigitX[1] + kDigitW + 2;
    Recess(cr, l, top, r - l, kDigitH + 1, 2, palette::kRecess);
    SegmentDigits::DrawMinus(cr, knobX + 17, top);
  }
  else
  {
    // The window runs from knobX + 5 to knobX + 55; the point goes at knobX + 20, centred in the
    // six-pixel gap between the first digit (7..17) and the second (from 23).
    const double l = knobX + kValueDigitX[0] - 2, r = knobX + kValueDigitX[3] + kDigitW;
    Recess(cr, l, top, r - l, kDigitH + 1, 2, palette::kRecess);
    // Decimal point in the wide gap after the first digit.
    SegmentDigits::DrawPoint(cr, knobX + kValueDigitX[0] + kDigitW + 3, top + 12);
  }
}

void PanelPainter::ControlLabels(cairo_t* cr)
{
  using namespace layout;
  const Rgb& c = palette::kLabel;
  // Centres the text on the knob's middle, knobX + 27.5, on the shared baseline.
  auto underKnob = [&](const char* text, int knobX)
  { Text(cr, text, knobX + kKnobSize / 2.0, kKnobLabelBaseline, Fonts::Align::Centre, kLabelSize, c); };
  underKnob("threshold", kThresholdX);
  underKnob("resonance", kResonanceX);
  underKnob("fx level", kFxLevelX);
  underKnob("attack", kAttackX);
  underKnob("release", kReleaseX);

  const double freqX = kHighFreqKnob.x + kKnobSize / 2.0;
  // Each frequency label's baseline is 3 pixels above its knob's top.
  Text(cr, "high freq", freqX, kHighFreqKnob.y - 3, Fonts::Align::Centre, kLabelSize, c);
  Text(cr, "low freq", freqX, kLowFreqKnob.y - 3, Fonts::Align::Centre, kLabelSize, c);

  // Left-aligned 5 pixels right of the switch, with its baseline at 194 + 15 + 3.5 = 212.5, near
  // the switch's middle.
  Text(cr, "CPU killer", kCpuKillerSwitch.x + kSwitchW + 5, kCpuKillerSwitch.y + kSwitchH / 2.0 + 3.5,
       Fonts::Align::Left, kLabelSize, c);

  Text(cr, "resonators", kSelector.x + kSelectorW / 2.0, kSelector.y - 5, Fonts::Align::Centre, kLabelSize,
       c);

  Text(cr, "limit", kLimitSwitch.x + kSwitchW / 2.0, kKnobLabelBaseline, Fonts::Align::Centre, kLabelSize, c);
  Text(cr, "filter type", kFilterTypeSwitch.x + kSwitchW / 2.0 + 6, kKnobLabelBaseline, Fonts::Align::Centre,
       kLabelSize, c);
  // The filter type's positions: on (up) is 1, "low pass"; off (down) is 0, "all pass".
  const double px = kFilterTypeSwitch.x + kSwitchW + 4;
  // Both position words start at 610, with baselines at 199 near the switch's top and 218 near its
  // bottom.
  Text(cr, "low pass", px, kFilterTypeSwitch.y + 9, Fonts::Align::Left, 9.0, palette::kLabelDim);
  Text(cr, "all pass", px, kFilterTypeSwitch.y + kSwitchH - 2, Fonts::Align::Left, 9.0, palette::kLabelDim);

  // What the lamps mean: red lit while no resonator sounds, green while one does.
  Text(cr, "idle", kRedLamp.x + kLampSize / 2.0, kRedLamp.y - 4, Fonts::Align::Centre, 9.0,
       palette::kLabelDim);
  // The green lamp sits close to the threshold knob: its word keeps clear on the right.
  Text(cr, "ring", kGreenLamp.x + kLampSize / 2.0 + 2, kGreenLamp.y - 4, Fonts::Align::Centre, 9.0,
       palette::kLabelDim);
}

void PanelPainter::Text(cairo_t* cr, const std::string& text, double x, double y, Fonts::Align align,
                        double size, const Rgb& colour, Fonts::Weight weight)
{
  Fonts::Use(cr, weight, size);
  cairo_text_extents_t te;
  // Measured after the font is set, so the advance matches what is shown.
  cairo_text_extents(cr, text.c_str(), &te);
  double left = x;
  if (align == Fonts::Align::Centre)
    left = x - te.x_advance / 2;
  else if (align == Fonts::Align::Right)
    left = x - te.x_advance;
  // Rounding puts the glyph origin on a whole pixel.
  left = std::round(left);
  cairo_move_to(cr, left, y);
  SetColour(cr, colour);
  cairo_show_text(cr, text.c_str());
  // The ink box comes from the bearings measured from the rounded left and the baseline; y_bearing
  // is negative for ink above the baseline.
  mLabels.push_back(Label{text, layout::Rect{left + te.x_bearing, y + te.y_bearing,
                                             left + te.x_bearing + te.width, y + te.y_bearing + te.height}});
}
