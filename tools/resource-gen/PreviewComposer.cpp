/*
 * Builds preview images of the whole editor from the generated pictures. A Composer renders every
 * table picture once at its scale. Compose then pastes chosen frames onto a full-size canvas at
 * the layout's positions, with sample values for lamps, read-out knobs and their digits, switches,
 * the selector, a bar span and lit keys, and finishes with the version label. WritePreviews does
 * this at scale 1 and 2 and also writes two enlarged halves of the 1x result, stopping at the
 * first failed write.
 */
#include "PreviewComposer.h"

#include <cmath>
#include <map>
#include <memory>

#include "Fonts.h"
#include "PanelLayout.h"
#include "PngWriter.h"
#include "ResourcePictures.h"

namespace
{

class Composer
{
public:
  explicit Composer(int scale) : mScale(scale), mCanvas(layout::kWidth, layout::kHeight, scale)
  {
    // Each picture is rendered once here and looked up by name; at() throws for a name not in the
    // table.
    for (const auto& p : ResourcePictures::Table())
      mPictures[p.name] = Entry{&p, ResourcePictures::Render(p, scale)};
  }

  // Frame (0-based) of a picture with its top-left corner at (x, y), logical.
  void Frame(const std::string& name, int frame, double x, double y,
             cairo_operator_t op = CAIRO_OPERATOR_OVER, double alpha = 1.0)
  {
    const Entry& e = mPictures.at(name);
    // Frame f of a vertical strip starts f frame heights down.
    Part(name, 0, frame * e.picture->frameH, e.picture->frameW, e.picture->frameH, x, y, op, alpha);
  }

  // A region of a picture in logical pixels, drawn 1:1 in device pixels.
  void Part(const std::string& name, int sx, int sy, int w, int h, double x, double y,
            cairo_operator_t op = CAIRO_OPERATOR_OVER, double alpha = 1.0)
  {
    const Entry& e = mPictures.at(name);
    const int s = mScale;
    cairo_t* cr = mCanvas.Context();
    cairo_save(cr);
    // Working in device pixels: the position is multiplied by the scale and rounded, so source
    // pixels land one to one.
    cairo_identity_matrix(cr);
    const double dx = std::round(x * s), dy = std::round(y * s);
    cairo_rectangle(cr, dx, dy, w * s, h * s);
    cairo_clip(cr);
    // Offsets the whole picture so its point (sx, sy) falls at (dx, dy); the clip keeps only the
    // requested region.
    cairo_set_source_surface(cr, e.canvas->Surface(), dx - sx * s, dy - sy * s);
    cairo_set_operator(cr, op);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
  }

  void Fill(double l, double t, double r, double b, double a, double red, double green, double blue)
  {
    cairo_t* cr = mCanvas.Context();
    // Unlike Part, this keeps the context's current transform.
    cairo_rectangle(cr, l, t, r - l, b - t);
    cairo_set_source_rgba(cr, red, green, blue, a);
    cairo_fill(cr);
  }

  cairo_t* Context() { return mCanvas.Context(); }
  cairo_surface_t* Surface() { return mCanvas.Surface(); }

private:
  struct Entry
  {
    const ResourcePictures::Picture* picture = nullptr;
    std::unique_ptr<Canvas> canvas;
  };
  int mScale;
  Canvas mCanvas;
  std::map<std::string, Entry> mPictures;
};

int KnobFrame(double value)
{
  // Maps 0..1 onto the 136 knob frames, rounding: 0.5 gives 68 and 0.85 gives 115.
  return static_cast<int>(135 * value + 0.5);
}

// The read-out knob: digits, then its knob frame.
void ReadoutKnob(Composer& c, int x, double value, double dbValue, bool decibels)
{
  using namespace layout;
  const double top = kReadoutKnobY - kReadoutAbove;
  // A decibel value uses its magnitude over ten, so -30 gives 3.0 and the digits 3 and 0.
  double v = decibels ? std::fabs(dbValue) * 0.1 : value;
  const int count = decibels ? 2 : 4;
  for (int i = 0; i < count; ++i)
  {
    // Each pass takes the whole part as one digit and shifts the fraction up: 0.75 gives 0, 7, 5,
    // 0.
    const int digit = static_cast<int>(v);
    // Digits are clamped to the 0..9 frames.
    c.Frame("numbers", digit < 0 ? 0 : (digit > 9 ? 9 : digit),
            x + (decibels ? kDbDigitX[i] : kValueDigitX[i]), top);
    v = (v - std::floor(v)) * 10;
  }
  c.Frame("knobstack", KnobFrame(value), x, kReadoutKnobY);
}

double FreqNote(double hz)
{
  // Semitones above 55 Hz: 440 Hz gives 36, the note KeyX places at 275.
  return 12.0 * std::log2(hz / 55.0);
}

int BarOffset(double hz)
{
  const int w = static_cast<int>(layout::kBar.r - layout::kBar.l);
  // Notes 10..70 map onto the bar's 381 pixels: 220 Hz is note 24, giving 381 * 14 / 60 = 88.9,
  // truncated to 88; 1760 Hz is note 60, giving 317. Out-of-range values are held at the bar's
  // ends.
  const int x = static_cast<int>(w * ((FreqNote(hz) - 10) / 60));
  return x < 0 ? 0 : (x > w ? w : x);
}

void Compose(Composer& c)
{
  using namespace layout;
  c.Frame("bg", 0, 0, 0);
  // Red shows frame 0, unlit, and green frame 1, lit.
  c.Frame("led-red", 0, kRedLamp.x, kRedLamp.y);
  c.Frame("led-grn", 1, kGreenLamp.x, kGreenLamp.y);
  ReadoutKnob(c, kFxLevelX, 0.75, 0, false);
  ReadoutKnob(c, kResonanceX, 0.123, 0, false);
  ReadoutKnob(c, kThresholdX, 0.5, -30, true);
  ReadoutKnob(c, kAttackX, 0.0, 0, false);
  ReadoutKnob(c, kReleaseX, 1.0, 0, false);
  c.Frame("knobstack", KnobFrame(0.85), kHighFreqKnob.x, kHighFreqKnob.y);
  c.Frame("knobstack", KnobFrame(0.3), kLowFreqKnob.x, kLowFreqKnob.y);
  c.Frame("button", 1, kFilterTypeSwitch.x, kFilterTypeSwitch.y);
  c.Frame("button", 0, kCpuKillerSwitch.x, kCpuKillerSwitch.y);
  c.Frame("button", 1, kLimitSwitch.x, kLimitSwitch.y);
  // Frame 2 paints the selector with 3 segments.
  c.Frame("no-of-res-buttons", 2, kSelector.x, kSelector.y);

  // The bar for 220..1760 Hz: caps and the control's translucent fill.
  const double x0 = kBar.l + BarOffset(220), x1 = kBar.l + BarOffset(1760);
  // The left cap comes from the picture's first 5 columns and starts at x0.
  c.Part("freq-bar", 0, 0, kBarCapW, kBarPictureH, x0, kBar.t);
  // The fill lies between the caps, with the accent colour at alpha 190/255.
  c.Fill(x0 + kBarCapW, kBar.t, x1 - kBarCapW, kBar.t + kBarPictureH, 190 / 255.0, 110 / 255.0, 170 / 255.0,
         210 / 255.0);
  // The right cap comes from the picture's last 5 columns and ends at x1.
  c.Part("freq-bar", kBarPictureW - kBarCapW, 0, kBarCapW, kBarPictureH, x1 - kBarCapW, kBar.t);

  // Sounding notes on white and black keys, at several levels.
  const struct
  {
    int note;
    double level;
  } notes[] = {{24, 1.0}, {28, 0.8}, {31, 0.6}, {36, 1.0}, {37, 0.5}, {43, 0.3}, {52, 1.0}, {54, 1.0}};
  for (const auto& n : notes)
    c.Frame("glow", 0, KeyX(n.note), kKeyboard.t, CAIRO_OPERATOR_ADD, n.level);

  // The version label as the layout draws it.
  cairo_t* cr = c.Context();
  Fonts::Use(cr, Fonts::Weight::Regular, 10.0);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  // The baseline centres the font's ascent-to-descent box in the label's rectangle, whose middle
  // is at y 99.5.
  cairo_move_to(cr, kVersionLabel.l,
                (kVersionLabel.t + kVersionLabel.b) / 2 + 0.5 * (fe.ascent - fe.descent));
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_show_text(cr, "v4.1.2");
}

// The left and right halves of the 1x picture enlarged four times with
// hard pixel edges, to judge what 100 % really shows.
bool WriteDetails(const std::string& folder, cairo_surface_t* oneX)
{
  const int zoom = 4, halfW = layout::kWidth / 2;
  for (int half : {0, 1})
  {
    Canvas detail(halfW, layout::kHeight, zoom);
    cairo_t* cr = detail.Context();
    // Shifting the source left by half the width brings the right half to the origin.
    cairo_set_source_surface(cr, oneX, -half * halfW, 0);
    // Nearest filtering keeps each source pixel a hard block when enlarged, instead of blurring
    // it.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    if (!PngWriter::Write(folder + (half ? "/preview-right-x4.png" : "/preview-left-x4.png"),
                          detail.Surface()))
      return false;
  }
  return true;
}

} // namespace

bool PreviewComposer::WritePreviews(const std::string& folder)
{
  for (int scale : {1, 2})
  {
    Composer c(scale);
    Compose(c);
    if (!PngWriter::Write(folder + (scale == 2 ? "/preview@2x.png" : "/preview.png"), c.Surface()))
      return false;
    // The enlarged halves are written from the 1x surface only.
    if (scale == 1 && !WriteDetails(folder, c.Surface()))
      return false;
  }
  return true;
}
