/*
 * Holds the table of every bitmap the editor loads and renders it. MakeTable gives each picture a
 * name, frame count, logical frame size and a painter that turns a frame index into a state or
 * value. Table builds the list once. Render paints every frame into one vertical strip at scale 1
 * or 2, and WriteAll writes each picture at both scales, stopping at the first failure.
 */
#include "ResourcePictures.h"

#include "IndicatorPainter.h"
#include "KnobPainter.h"
#include "Palette.h"
#include "PanelLayout.h"
#include "PanelPainter.h"
#include "PngWriter.h"
#include "SegmentDigits.h"
#include "StripPainter.h"

namespace
{

// Frame f shows the value f / 135, so frame 0 is the minimum and frame 135 the maximum.
constexpr int kKnobFrames = 136;
constexpr int kResonatorCounts = 4;

std::vector<ResourcePictures::Picture> MakeTable()
{
  using namespace layout;
  using P = ResourcePictures::Picture;
  std::vector<P> t;
  // A fresh painter each time, so its label list starts empty.
  t.push_back(P{"bg", 1, kWidth, kHeight, [](cairo_t* cr, int) { PanelPainter().Paint(cr); }});
  t.push_back(P{"led-red", 2, kLampSize, kLampSize, [](cairo_t* cr, int f) {
                  // Frame 1 is the lit lamp and frame 0 the dark one.
                  IndicatorPainter::Lamp(cr, kLampSize, palette::kRedLit, palette::kRedDark, f == 1);
                }});
  t.push_back(P{"led-grn", 2, kLampSize, kLampSize, [](cairo_t* cr, int f) {
                  IndicatorPainter::Lamp(cr, kLampSize, palette::kGreenLit, palette::kGreenDark, f == 1);
                }});
  t.push_back(P{"knobstack", kKnobFrames, kKnobSize, kKnobSize, [](cairo_t* cr, int f) {
                  KnobPainter::Paint(cr, kKnobSize, static_cast<double>(f) / (kKnobFrames - 1));
                }});
  t.push_back(
      P{"numbers", 10, kDigitW, kDigitH, [](cairo_t* cr, int f) { SegmentDigits::DrawDigit(cr, 0, 0, f); }});
  t.push_back(P{"button", 2, kSwitchW, kSwitchH,
                [](cairo_t* cr, int f) { IndicatorPainter::Switch(cr, kSwitchW, kSwitchH, f == 1); }});
  t.push_back(P{"no-of-res-buttons", kResonatorCounts, kSelectorW, kSelectorH, [](cairo_t* cr, int f) {
                  // Frame f shows f + 1 segments, so frames 0..3 show 1..4.
                  IndicatorPainter::Selector(cr, kSelectorW, kSelectorH, kSelectorSegments, f + 1);
                }});
  t.push_back(P{"freq-bar", 1, kBarPictureW, kBarPictureH,
                [](cairo_t* cr, int) { StripPainter::BarCaps(cr, kBarPictureW, kBarPictureH, kBarCapW); }});
  // One column the keyboard's full height, 70 pixels.
  t.push_back(P{"glow", 1, kKeyW, static_cast<int>(kKeyboard.b - kKeyboard.t),
                [](cairo_t* cr, int) { StripPainter::Glow(cr, kKeyW, kKeyboard.b - kKeyboard.t); }});
  return t;
}

} // namespace

const std::vector<ResourcePictures::Picture>& ResourcePictures::Table()
{
  static const std::vector<Picture> table = MakeTable();
  return table;
}

std::unique_ptr<Canvas> ResourcePictures::Render(const Picture& picture, int scale)
{
  // All frames are stacked: the knob strip is 55 by 55 * 136 = 7480 logical pixels.
  auto canvas = std::make_unique<Canvas>(picture.frameW, picture.frameH * picture.frames, scale);
  cairo_t* cr = canvas->Context();
  for (int f = 0; f < picture.frames; ++f)
  {
    // Each frame is clipped to its own cell, so no frame bleeds into the next.
    cairo_save(cr);
    // Moves the origin to frame f's cell, so each painter draws at (0, 0).
    cairo_translate(cr, 0, static_cast<double>(f) * picture.frameH);
    cairo_rectangle(cr, 0, 0, picture.frameW, picture.frameH);
    cairo_clip(cr);
    picture.paint(cr, f);
    cairo_restore(cr);
  }
  return canvas;
}

std::string ResourcePictures::FileName(const Picture& picture, int scale)
{
  return picture.name + (scale == 2 ? "@2x.png" : ".png");
}

bool ResourcePictures::WriteAll(const std::string& folder)
{
  for (const Picture& p : Table())
    for (int scale : {1, 2})
      if (!PngWriter::Write(folder + "/" + FileName(p, scale), Render(p, scale)->Surface()))
        return false;
  return true;
}
