// Pixel checks of the drawing primitives on small images: filled shapes,
// additive blending arithmetic, bitmap frames from generated PNG and JPEG
// files, the stock bitmap control's frame rule, and the PNG writer.
#include "igraphics/IBKnobControl.h"
#include "igraphics/IBitmapBase.h"
#include "igraphics/IBitmapControl.h"
#include "igraphics/IGraphics.h"
#include "igraphics/ImageDecoder.h"
#include "igraphics/ResourceLocator.h"
#include "support/RecordingEditorDelegate.h"

#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace iplug::igraphics;
using moxbar_test::RecordingEditorDelegate;

namespace
{

// Pixels are read as 0xAARRGGBB: 'a' is the top byte, then 'r' and 'g'. Any other letter, 'b'
// included, gives the low byte. For example 0xFF6432C8 gives r 100, g 50, b 200.
int Ch(uint32_t px, char c)
{
  switch (c)
  {
  case 'a':
    return static_cast<int>(px >> 24);
  case 'r':
    return static_cast<int>((px >> 16) & 0xFF);
  case 'g':
    return static_cast<int>((px >> 8) & 0xFF);
  default:
    return static_cast<int>(px & 0xFF);
  }
}

// A control that runs a drawing function.
class LambdaControl : public IControl
{
public:
  // The function runs with the context each time the control draws. The rectangle only sets the
  // control's bounds.
  LambdaControl(const IRECT& r, std::function<void(IGraphics&)> fn) : IControl(r), mFn(std::move(fn)) {}
  void Draw(IGraphics& g) override { mFn(g); }
  std::function<void(IGraphics&)> mFn;
};

// Adding the process id keeps parallel test processes from overwriting each other's files under
// /tmp.
std::string TempPath(const char* name)
{
  return "/tmp/moxbar_gfx_" + std::to_string(getpid()) + "_" + name;
}

// Writes a PNG of one column per frame colour stacked vertically: frame k is
// an 4 x 3 block of colours[k] (opaque).
std::string WriteFramesPNG(const char* name, const std::vector<uint32_t>& colours)
{
  // The surface is 4 wide and 3 rows per colour, so three colours give 4 x 9. Each block is
  // painted with set_source_rgb, so the alpha byte of the colour is ignored and the block is
  // opaque. The caller removes the returned file.
  const int w = 4, fh = 3;
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, fh * static_cast<int>(colours.size()));
  cairo_t* cr = cairo_create(s);
  for (size_t k = 0; k < colours.size(); ++k)
  {
    const uint32_t c = colours[k];
    cairo_set_source_rgb(cr, Ch(c, 'r') / 255.0, Ch(c, 'g') / 255.0, Ch(c, 'b') / 255.0);
    cairo_rectangle(cr, 0, fh * static_cast<double>(k), w, fh);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  const std::string path = TempPath(name);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  return path;
}

class DrawTest : public ::testing::Test
{
protected:
  // Fresh 16 x 8 view at draw scale 1. The delegate gets size limits of 1 to 4096 in each
  // direction.
  DrawTest() : g(dlg, 16, 8, 0, 1.f) { dlg.SetSizeConstraints(1, 4096, 1, 4096); }
  // Each call first removes the earlier controls, so only the given function draws over the whole
  // view. After DrawAll the pixels can be read with GetPixel.
  void Paint(std::function<void(IGraphics&)> fn)
  {
    g.RemoveAllControls();
    g.AttachControl(new LambdaControl(g.GetBounds(), std::move(fn)));
    g.DrawAll();
  }
  RecordingEditorDelegate dlg;
  IGraphics g;
};

// IRECT(2, 1, 5, 4) fills x 2..4 and y 1..3: the right and bottom edges are exclusive.
TEST_F(DrawTest, FillRectCoversExactlyItsPixels)
{
  Paint(
      [](IGraphics& gr)
      {
        gr.FillRect(COLOR_WHITE, gr.GetBounds());
        gr.FillRect(IColor(255, 255, 0, 0), IRECT(2, 1, 5, 4));
      });
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
    {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
      const uint32_t px = g.GetPixel(x, y);
      EXPECT_EQ(px, inside ? 0xFFFF0000u : 0xFFFFFFFFu) << x << "," << y;
    }
}

// At scale 2 the window is 32 wide, and GetPixel reads view pixels. The logical rect (1,1)-(2,2)
// lands on view pixels 2..3 on both axes.
TEST_F(DrawTest, DrawScaleIsATransform)
{
  g.Resize(16, 8, 2.f, false);
  Paint(
      [](IGraphics& gr)
      {
        gr.FillRect(COLOR_BLACK, gr.GetBounds());
        gr.FillRect(IColor(255, 0, 255, 0), IRECT(1, 1, 2, 2));
      });
  EXPECT_EQ(g.WindowWidth(), 32);
  EXPECT_EQ(g.GetPixel(1, 1), 0xFF000000u);
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 4; ++x)
      EXPECT_EQ(g.GetPixel(x, y), 0xFF00FF00u);
  EXPECT_EQ(g.GetPixel(4, 4), 0xFF000000u);
}

TEST_F(DrawTest, AdditiveBlendAddsTheWeightedSource)
{
  // The path is split into folder and name so that the bitmap is found through the search path.
  // The search paths are cleared right after so later tests start without them.
  const std::string path = WriteFramesPNG("add.png", {0xFF6432C8u}); // R 100, G 50, B 200
  const std::string dir = path.substr(0, path.rfind('/'));
  ResourceLocator::AddSearchPath(dir);
  IBitmap bmp = g.LoadBitmap(path.substr(dir.size() + 1).c_str());
  ResourceLocator::ClearSearchPaths();
  ASSERT_TRUE(bmp.IsValid());
  Paint(
      [&](IGraphics& gr)
      {
        gr.FillRect(IColor(255, 40, 220, 10), gr.GetBounds());
        IBlend half(EBlend::Add, 0.5f);
        gr.DrawBitmap(bmp, IRECT(0, 0, 4, 3), 1, &half);
        IBlend full(EBlend::Add, 1.f);
        gr.DrawBitmap(bmp, IRECT(8, 0, 12, 3), 1, &full);
      });
  // At weight 0.5 the source adds half of (100, 50, 200) to (40, 220, 10), giving about (90, 245,
  // 110). The tolerance of 1 allows for rounding.
  const uint32_t halfPx = g.GetPixel(1, 1);
  EXPECT_NEAR(Ch(halfPx, 'r'), 40 + 50, 1);
  EXPECT_NEAR(Ch(halfPx, 'g'), 220 + 25, 1);
  EXPECT_NEAR(Ch(halfPx, 'b'), 10 + 100, 1);
  // At full weight the sums are 140, 270 and 210. Green is clipped to 255.
  const uint32_t fullPx = g.GetPixel(9, 1);
  EXPECT_EQ(Ch(fullPx, 'r'), 140);
  EXPECT_EQ(Ch(fullPx, 'g'), 255); // saturates
  EXPECT_EQ(Ch(fullPx, 'b'), 210);
  EXPECT_EQ(g.GetPixel(5, 5), 0xFF28DC0Au); // untouched background
  std::remove(path.c_str());
}

// Two opaque rectangles meeting on the middle of a view pixel (x = 2.5 at
// draw scale 1): one over the other lets the background through that pixel;
// added inside a group their halves fill it, and the group lands on the view.
TEST_F(DrawTest, AGroupAddsAbuttingShapesWithoutTheBackgroundBetween)
{
  // The same two half-pixel rectangles are drawn twice, first without a group and then inside one.
  // Only the seam pixel at x 2, which each rectangle half covers, is expected to differ.
  const IColor blue(255, 0, 0, 200);
  for (bool grouped : {false, true})
  {
    Paint(
        [&](IGraphics& gr)
        {
          gr.FillRect(COLOR_WHITE, gr.GetBounds());
          if (grouped)
            gr.BeginGroup();
          gr.FillRect(blue, IRECT(0, 0, 2.5f, 4));
          const IBlend add(EBlend::Add);
          gr.FillRect(blue, IRECT(2.5f, 0, 5, 4), grouped ? &add : nullptr);
          if (grouped)
            gr.EndGroup();
        });
    const uint32_t seam = g.GetPixel(2, 1);
    EXPECT_GE(Ch(seam, 'b'), 199) << grouped;
    if (grouped)
    {
      EXPECT_EQ(Ch(seam, 'r'), 0);
    }
    else
    {
      EXPECT_GT(Ch(seam, 'r'), 40); // white shows through
    }
    // Away from the seam both runs agree: x 4 is solid blue 200 and x 6 is the white background.
    EXPECT_EQ(g.GetPixel(4, 1), 0xFF0000C8u) << grouped;
    EXPECT_EQ(g.GetPixel(6, 1), 0xFFFFFFFFu) << grouped;
  }
}

// A group left open by one control is ended after its Draw: it reaches the
// view and the next control draws as usual.
TEST_F(DrawTest, AGroupLeftOpenIsEndedAfterItsControl)
{
  // The first control opens a group and never closes it. The second control's green must still
  // land on the view.
  g.RemoveAllControls();
  g.AttachControl(new LambdaControl(g.GetBounds(),
                                    [](IGraphics& gr)
                                    {
                                      gr.FillRect(COLOR_WHITE, gr.GetBounds());
                                      gr.BeginGroup();
                                      gr.FillRect(IColor(255, 255, 0, 0), IRECT(0, 0, 4, 4));
                                    }));
  g.AttachControl(new LambdaControl(g.GetBounds(), [](IGraphics& gr)
                                    { gr.FillRect(IColor(255, 0, 255, 0), IRECT(8, 0, 12, 4)); }));
  g.DrawAll();
  EXPECT_EQ(g.GetPixel(1, 1), 0xFFFF0000u);
  EXPECT_EQ(g.GetPixel(9, 1), 0xFF00FF00u);
  EXPECT_EQ(g.GetPixel(6, 6), 0xFFFFFFFFu);
  // A second redraw after the stray EndGroup must still report that it drew and show the same
  // green.
  g.EndGroup(); // nothing open: no effect
  g.SetAllControlsDirty();
  EXPECT_TRUE(g.DrawIfDirty());
  EXPECT_EQ(g.GetPixel(9, 1), 0xFF00FF00u);
}

// W and H describe the whole 4 x 9 strip, while FW and FH describe one 4 x 3 frame.
TEST_F(DrawTest, BitmapFramesAreVerticalSlices)
{
  const std::vector<uint32_t> colours = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  const std::string path = WriteFramesPNG("frames.png", colours);
  IBitmap bmp = g.LoadBitmap(path.c_str(), 3);
  ASSERT_TRUE(bmp.IsValid());
  EXPECT_EQ(bmp.W(), 4);
  EXPECT_EQ(bmp.H(), 9);
  EXPECT_EQ(bmp.FW(), 4);
  EXPECT_EQ(bmp.FH(), 3);
  for (int frame = 1; frame <= 3; ++frame)
  {
    // Bounds larger than a frame still show one frame only.
    Paint(
        [&](IGraphics& gr)
        {
          gr.FillRect(COLOR_BLACK, gr.GetBounds());
          // The frame is placed at the bounds' top-left, (2,2). It covers x 2..5 and y 2..4, so
          // (3,5) and (6,3) stay black.
          gr.DrawBitmap(bmp, IRECT(2, 2, 16, 8), frame);
        });
    EXPECT_EQ(g.GetPixel(3, 3), colours[static_cast<size_t>(frame - 1)]) << frame;
    EXPECT_EQ(g.GetPixel(5, 4), colours[static_cast<size_t>(frame - 1)]) << frame;
    EXPECT_EQ(g.GetPixel(3, 5), 0xFF000000u) << frame; // below the frame
    EXPECT_EQ(g.GetPixel(6, 3), 0xFF000000u) << frame; // right of it
  }
  // A region from a source offset: the last row of frame 1 and first of frame 2.
  Paint(
      [&](IGraphics& gr)
      {
        gr.FillRect(COLOR_BLACK, gr.GetBounds());
        // The destination is 2 x 2, so only x 0..1 and y 0..1 are painted and (2,0) stays black.
        gr.DrawBitmap(bmp, IRECT(0, 0, 2, 2), 2, 2, nullptr);
      });
  EXPECT_EQ(g.GetPixel(0, 0), colours[0]);
  EXPECT_EQ(g.GetPixel(1, 1), colours[1]);
  EXPECT_EQ(g.GetPixel(2, 0), 0xFF000000u);
  std::remove(path.c_str());
}

// A picture and its @2x file in a fresh folder: frames of colours[k], w x h
// each at 1x; the @2x file has blue + 1 and a 2-pixel white column at
// logical x = 1 (a 1-pixel white column in the 1x file).
struct ScaledPictures
{
  // Writes the 1x file at w x h per frame and the @2x file at twice that, or twiceW wide when
  // given. mkdtemp gives a fresh folder per object. The destructor clears all search paths and
  // deletes the folder.
  ScaledPictures(const char* name, int w, int h, const std::vector<uint32_t>& colours, int twiceW = -1)
  {
    char tmpl[] = "/tmp/moxbar_gfx2x_XXXXXX";
    dir = mkdtemp(tmpl);
    file = name;
    for (int k = 1; k <= 2; ++k)
    {
      // twiceW lets a test write a @2x file whose width is not double, such as 7 instead of 8.
      const int ww = k == 2 && twiceW > 0 ? twiceW : w * k;
      cairo_surface_t* s =
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ww, h * k * static_cast<int>(colours.size()));
      cairo_t* cr = cairo_create(s);
      for (size_t f = 0; f < colours.size(); ++f)
      {
        const uint32_t c = colours[f];
        // Adding (k - 1) to blue makes the @2x colours one blue step higher, for example
        // 0xFF204061 against 0xFF204060, so pixel checks can tell which file was drawn.
        cairo_set_source_rgb(cr, Ch(c, 'r') / 255.0, Ch(c, 'g') / 255.0, (Ch(c, 'b') + (k - 1)) / 255.0);
        cairo_rectangle(cr, 0, static_cast<double>(f) * h * k, ww, h * k);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // The white column starts at x = k and is k wide. That is pixel 1 in the 1x file and
        // pixels 2..3 in the @2x file, which is logical x 1 in both.
        cairo_rectangle(cr, k, static_cast<double>(f) * h * k, k, h * k);
        cairo_fill(cr);
      }
      cairo_destroy(cr);
      const std::string base = file.substr(0, file.rfind('.'));
      cairo_surface_write_to_png(s, (dir + "/" + (k == 1 ? file : base + "@2x.png")).c_str());
      cairo_surface_destroy(s);
    }
    ResourceLocator::AddSearchPath(dir);
  }
  ~ScaledPictures()
  {
    ResourceLocator::ClearSearchPaths();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string dir;
  std::string file;
};

TEST_F(DrawTest, AboveScaleOneTheTwiceSizeFileIsLoadedWithTheLogicalSize)
{
  // At scale 1.25 the @2x file is chosen, yet W, H and FH stay the 1x logical sizes (4, 6 and 3)
  // and the resource name stays the 1x name.
  ScaledPictures pics("pic.png", 4, 3, {0xFF204060u, 0xFF604020u});
  IBitmap at1 = g.LoadBitmap("pic.png", 2);
  EXPECT_EQ(at1.GetScale(), 1);
  g.Resize(16, 8, 1.25f, false);
  IBitmap at125 = g.LoadBitmap("pic.png", 2);
  ASSERT_TRUE(at125.IsValid());
  EXPECT_EQ(at125.GetScale(), 2);
  EXPECT_EQ(at125.W(), 4); // logical: the 1x file's size
  EXPECT_EQ(at125.H(), 6);
  EXPECT_EQ(at125.FH(), 3);
  EXPECT_EQ(at125.GetResourceName(), "pic.png");
  // A fourth argument forces the scale either way: 1 while at 1.25, and 2 while at 1.
  EXPECT_EQ(g.LoadBitmap("pic.png", 2, false, 1).GetScale(), 1); // an explicit target scale
  g.Resize(16, 8, 1.f, false);
  EXPECT_EQ(g.LoadBitmap("pic.png", 2, false, 2).GetScale(), 2);
  EXPECT_EQ(g.LoadBitmap("pic.png", 2).GetScale(), 1);
}

TEST_F(DrawTest, ATwiceSizeFileOfAnotherSizeOrAMissingOneIsNotUsed)
{
  // The @2x file is 7 wide instead of 8, so at scale 2 the 1x file is used instead.
  ScaledPictures wrong("odd.png", 4, 3, {0xFF204060u}, 7); // 7 pixels wide, not 8
  g.Resize(16, 8, 2.f, false);
  EXPECT_EQ(g.LoadBitmap("odd.png").GetScale(), 1);
  EXPECT_EQ(g.LoadBitmap("odd.png").W(), 4);
  const std::string only1x = WriteFramesPNG("only1x.png", {0xFF101010u});
  EXPECT_EQ(g.LoadBitmap(only1x.c_str()).GetScale(), 1);
  std::remove(only1x.c_str());
  // Without its 1x file a picture does not load, whatever the scale.
  std::remove((wrong.dir + "/odd.png").c_str());
  RecordingEditorDelegate d;
  IGraphics fresh(d, 16, 8, 0, 2.f);
  EXPECT_FALSE(fresh.LoadBitmap("odd.png").IsValid());
}

// At draw scale 2 a @2x bitmap maps one to one onto view pixels: its
// 1-pixel (logical) white column is two sharp pixels, its neighbours exact.
TEST_F(DrawTest, ATwiceSizeBitmapIsPixelExactAtScaleTwo)
{
  ScaledPictures pics("sharp.png", 4, 3, {0xFF204060u, 0xFF604020u});
  g.Resize(16, 8, 2.f, false);
  IBitmap bmp = g.LoadBitmap("sharp.png", 2);
  ASSERT_EQ(bmp.GetScale(), 2);
  // Frame 2 is 0xFF604020, which is blue 0x21 in the @2x file. The white column is logical x 4,
  // view 8..9. The frame spans view rows 4..9, so rows 3 and 10 stay black.
  Paint([&](IGraphics& gr) { gr.DrawBitmap(bmp, IRECT(3, 2, 7, 5), 2); });
  // Logical x 3..7 are view pixels 6..13; the white column is logical 4.
  const int y = 7;
  EXPECT_EQ(g.GetPixel(5, y), 0xFF000000u);
  EXPECT_EQ(g.GetPixel(6, y), 0xFF604021u);
  EXPECT_EQ(g.GetPixel(7, y), 0xFF604021u);
  EXPECT_EQ(g.GetPixel(8, y), 0xFFFFFFFFu);
  EXPECT_EQ(g.GetPixel(9, y), 0xFFFFFFFFu);
  EXPECT_EQ(g.GetPixel(10, y), 0xFF604021u);
  EXPECT_EQ(g.GetPixel(13, y), 0xFF604021u);
  EXPECT_EQ(g.GetPixel(14, y), 0xFF000000u);
  EXPECT_EQ(g.GetPixel(8, 3), 0xFF000000u); // above the frame
  EXPECT_EQ(g.GetPixel(8, 4), 0xFFFFFFFFu);
  EXPECT_EQ(g.GetPixel(8, 9), 0xFFFFFFFFu);
  EXPECT_EQ(g.GetPixel(8, 10), 0xFF000000u); // below: frame 1 of the strip is not shown
}

// A bitmap held from an earlier scale is drawn from the file that suits the
// current one, and drawn at scale 1 from the 1x file again.
TEST_F(DrawTest, AHeldBitmapIsDrawnFromTheFileForTheCurrentScale)
{
  // The bitmap was loaded at scale 1. Drawn at scale 2 it shows the @2x colour and a white column
  // at view 2..3.
  ScaledPictures pics("held.png", 4, 3, {0xFF204060u});
  IBitmap held = g.LoadBitmap("held.png");
  ASSERT_EQ(held.GetScale(), 1);
  g.Resize(16, 8, 2.f, false);
  Paint([&](IGraphics& gr) { gr.DrawBitmap(held, IRECT(0, 0, 4, 3), 1); });
  EXPECT_EQ(g.GetPixel(0, 0), 0xFF204061u); // the @2x colour
  EXPECT_EQ(g.GetPixel(4, 0), 0xFF204061u);
  EXPECT_EQ(g.GetPixel(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(g.GetPixel(3, 0), 0xFFFFFFFFu);
  // Loaded at scale 2 and drawn at scale 1, it shows the 1x colour and white at x 1 only.
  IBitmap twice = g.LoadBitmap("held.png");
  g.Resize(16, 8, 1.f, false);
  Paint([&](IGraphics& gr) { gr.DrawBitmap(twice, IRECT(0, 0, 4, 3), 1); });
  EXPECT_EQ(g.GetPixel(0, 0), 0xFF204060u);
  EXPECT_EQ(g.GetPixel(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(g.GetPixel(2, 0), 0xFF204060u);
}

// Stock bitmap controls reload their bitmap when the draw scale crosses 1:
// on a resize outside a drag-resize at once, during one at its end.
TEST_F(DrawTest, StockBitmapControlsReloadWhenTheScaleCrossesOne)
{
  // Both stock controls switch to the @2x file once the scale goes from 1 to 1.5, and back at 1.
  // The control rect stays one 4 x 3 frame at (1,1).
  ScaledPictures pics("stock.png", 4, 3, {0xFF204060u, 0xFF604020u});
  g.RemoveAllControls();
  auto* ctrl = static_cast<IBitmapControl*>(
      g.AttachControl(new IBitmapControl(1.f, 1.f, g.LoadBitmap("stock.png", 2))));
  auto* knob = static_cast<IBKnobControl*>(
      g.AttachControl(new IBKnobControl(8.f, 1.f, g.LoadBitmap("stock.png", 2), kNoParameter)));
  EXPECT_EQ(ctrl->GetBitmap().GetScale(), 1);
  g.Resize(16, 8, 1.5f, false);
  EXPECT_EQ(ctrl->GetBitmap().GetScale(), 2);
  EXPECT_EQ(knob->GetBitmap().GetScale(), 2);
  EXPECT_EQ(ctrl->GetRECT(), IRECT(1, 1, 5, 4)); // logical sizes unchanged
  g.Resize(16, 8, 1.f, false);
  EXPECT_EQ(ctrl->GetBitmap().GetScale(), 1);
  // While a drag-resize is running the reload waits, and EndDragResize applies it to both
  // controls.
  g.StartDragResize();
  g.Resize(16, 8, 2.f, true);
  EXPECT_EQ(ctrl->GetBitmap().GetScale(), 1); // not yet
  g.EndDragResize();
  EXPECT_EQ(ctrl->GetBitmap().GetScale(), 2);
  EXPECT_EQ(knob->GetBitmap().GetScale(), 2);
}

// One case: a value, a frame count and the expected frame, numbered from 1.
struct FrameRow
{
  double value;
  int frames;
  int expected;
};

// What the case tried, in failure messages and test names.
void PrintTo(const FrameRow& c, std::ostream* os)
{
  *os << "value " << c.value << " of " << c.frames << " frames";
}

// Parameterised fixture: each row of the table below runs as its own case.
class FrameForValue : public ::testing::TestWithParam<FrameRow>
{
};

TEST_P(FrameForValue, RoundsToTheNearestFrame)
{
  const FrameRow& r = GetParam();
  EXPECT_EQ(IBitmapBase::FrameForValue(r.value, r.frames), r.expected);
}

// The rows fit round(value * (frames - 1)) + 1, clamped to 1..frames. For example 0.5 of 136 gives
// 67.5, which rounds to 68, plus 1 is 69. -0.2 clamps to 1, and 1.7 clamps to 4.
INSTANTIATE_TEST_SUITE_P(Rule, FrameForValue,
                         ::testing::Values(FrameRow{0.0, 2, 1}, FrameRow{0.49, 2, 1}, FrameRow{0.5, 2, 2},
                                           FrameRow{1.0, 2, 2}, FrameRow{0.0, 136, 1}, FrameRow{0.5, 136, 69},
                                           FrameRow{1.0, 136, 136}, FrameRow{1.0 / 3.0, 4, 2},
                                           FrameRow{2.0 / 3.0, 4, 3}, FrameRow{-0.2, 4, 1},
                                           FrameRow{1.7, 4, 4}, FrameRow{0.7, 1, 1}));

// The control's rect comes from its position and one frame: (3,2) plus 4 x 3 gives IRECT(3, 2, 7,
// 5).
TEST_F(DrawTest, BitmapControlShowsTheFrameOfItsValue)
{
  const std::vector<uint32_t> colours = {0xFF101010u, 0xFFF0F0F0u};
  const std::string path = WriteFramesPNG("lamp.png", colours);
  IBitmap bmp = g.LoadBitmap(path.c_str(), 2);
  g.RemoveAllControls();
  auto* lamp = static_cast<IBitmapControl*>(g.AttachControl(new IBitmapControl(3.f, 2.f, bmp)));
  EXPECT_EQ(lamp->GetRECT(), IRECT(3, 2, 7, 5));
  g.DrawAll();
  EXPECT_EQ(g.GetPixel(4, 3), colours[0]);
  lamp->SetValue(1.0);
  lamp->SetDirty(false);
  // After the value change, the dirty area reported is just the control's rect. Drawing it shows
  // frame 2 and leaves nothing dirty.
  IRECT dirty;
  ASSERT_TRUE(g.IsDirty(dirty));
  EXPECT_EQ(dirty, IRECT(3, 2, 7, 5));
  g.Draw(dirty);
  EXPECT_EQ(g.GetPixel(4, 3), colours[1]);
  EXPECT_FALSE(g.IsDirty(dirty));
  std::remove(path.c_str());
}

// A missing file attaches nothing and returns nullptr. A file that loads goes in at index 0 with
// no tag and the image's 4 x 3 size, so the controls added before it draw over it.
TEST_F(DrawTest, BackgroundIsInsertedFirstAndOnlyWhenItLoads)
{
  const std::string path = WriteFramesPNG("bg.png", {0xFF203040u});
  g.RemoveAllControls();
  g.AttachControl(new LambdaControl(IRECT(8, 0, 16, 8),
                                    [](IGraphics& gr) { gr.FillRect(COLOR_WHITE, IRECT(8, 0, 16, 8)); }));
  EXPECT_EQ(g.AttachBackground("/nonexistent/bg.png"), nullptr);
  EXPECT_EQ(g.NControls(), 1);
  IControl* bg = g.AttachBackground(path.c_str());
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(g.NControls(), 2);
  EXPECT_EQ(g.GetControl(0), bg);
  EXPECT_EQ(bg->GetTag(), kNoTag);
  EXPECT_EQ(bg->GetRECT(), IRECT(0, 0, 4, 3));
  g.DrawAll();
  EXPECT_EQ(g.GetPixel(1, 1), 0xFF203040u);
  EXPECT_EQ(g.GetPixel(9, 1), 0xFFFFFFFFu); // drawn over the background
  std::remove(path.c_str());
}

// libjpeg writes an 8 x 4 RGB image, grey 128 in every channel, at quality 100.
TEST(ImageDecoderTest, DecodesJpegAndRefusesGarbage)
{
  const std::string path = TempPath("grey.jpg");
  {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 8;
    c.image_height = 4;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(8 * 3, 128);
    for (int y = 0; y < 4; ++y)
    {
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
  }
  // The decoded image is opaque. Red may differ by 2 because JPEG is lossy.
  auto s = ImageDecoder::DecodeFile(path);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(s.get()), 8);
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s.get()));
  EXPECT_EQ(Ch(px[0], 'a'), 255);
  EXPECT_NEAR(Ch(px[0], 'r'), 128, 2);

  // Truncated and foreign files give no image and no crash.
  FILE* f = fopen(path.c_str(), "r+b");
  ASSERT_EQ(ftruncate(fileno(f), 40), 0);
  fclose(f);
  EXPECT_EQ(ImageDecoder::DecodeFile(path), nullptr);
  f = fopen(path.c_str(), "wb");
  fputs("not an image at all", f);
  fclose(f);
  EXPECT_EQ(ImageDecoder::DecodeFile(path), nullptr);
  EXPECT_EQ(ImageDecoder::DecodeFile("/nonexistent/x.png"), nullptr);
  std::remove(path.c_str());
}

// Two frames give a 4 x 6 PNG, which is then cut to 50 bytes.
TEST(ImageDecoderTest, TruncatedPngIsRefused)
{
  const std::string path = WriteFramesPNG("cut.png", {0xFF0000FFu, 0xFF00FF00u});
  FILE* f = fopen(path.c_str(), "r+b");
  ASSERT_EQ(ftruncate(fileno(f), 50), 0);
  fclose(f);
  EXPECT_EQ(ImageDecoder::DecodeFile(path), nullptr);
  std::remove(path.c_str());
}

// The triangle with corners (0,8), (8,0) and (8,8) covers (7,7) and leaves (1,1) black. The
// radius-3 rounded rect leaves its corner pixel mostly bare but fills its straight left edge.
TEST_F(DrawTest, TriangleAndRoundRectStayInsideTheirShapes)
{
  Paint(
      [](IGraphics& gr)
      {
        gr.FillRect(COLOR_BLACK, gr.GetBounds());
        // Lower-right half of the square (0,0)-(8,8).
        gr.FillTriangle(COLOR_WHITE, 0, 8, 8, 0, 8, 8);
        gr.FillRoundRect(IColor(255, 255, 0, 0), IRECT(9, 0, 16, 8), 3.f);
      });
  EXPECT_EQ(g.GetPixel(7, 7), 0xFFFFFFFFu);
  EXPECT_EQ(g.GetPixel(1, 1), 0xFF000000u);
  EXPECT_EQ(g.GetPixel(12, 4), 0xFFFF0000u);
  EXPECT_LT(Ch(g.GetPixel(9, 0), 'r'), 40);  // rounded corner nearly empty
  EXPECT_EQ(Ch(g.GetPixel(9, 4), 'r'), 255); // straight edge fully covered
}

// Round trip: the written file decodes to 16 pixels wide with its first pixel 0xFF010203.
TEST_F(DrawTest, WritesThePictureAsPNG)
{
  Paint([](IGraphics& gr) { gr.FillRect(IColor(255, 1, 2, 3), gr.GetBounds()); });
  const std::string path = TempPath("out.png");
  ASSERT_TRUE(g.WritePNG(path.c_str()));
  auto back = ImageDecoder::DecodeFile(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(back.get()), 16);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(back.get()))[0], 0xFF010203u);
  std::remove(path.c_str());
}

// With no search paths a bare name is not found. A search path that does not exist is passed over
// for the next one. A full path is found without any search path, and a folder is refused.
TEST(ResourceLocatorTest, SearchPathsComeFirstThenPlainPaths)
{
  const std::string path = WriteFramesPNG("locate.png", {0xFF000000u});
  const std::string dir = path.substr(0, path.rfind('/'));
  const std::string name = path.substr(dir.size() + 1);
  std::string found;
  ResourceLocator::ClearSearchPaths();
  EXPECT_FALSE(ResourceLocator::Locate(name, found));
  ResourceLocator::AddSearchPath("/nonexistent");
  ResourceLocator::AddSearchPath(dir);
  ASSERT_TRUE(ResourceLocator::Locate(name, found));
  EXPECT_EQ(found, path);
  ResourceLocator::ClearSearchPaths();
  EXPECT_TRUE(ResourceLocator::Locate(path, found));
  EXPECT_FALSE(ResourceLocator::Locate(dir, found)); // a folder is no resource
  // Beside the running module: "<name>-resources" then "resources".
  const auto folders = ResourceLocator::SearchFolders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_NE(folders[0].find("igraphics_draw_test-resources"), std::string::npos);
  std::remove(path.c_str());
}

// MOXBAR_BINARY_DIR comes from the build. A font that fails to load returns false.
TEST(FontTest, LoadsTheRobotoFontAndDrawsText)
{
  RecordingEditorDelegate dlg;
  IGraphics g(dlg, 60, 20, 0, 1.f);
  ResourceLocator::AddSearchPath(MOXBAR_BINARY_DIR "/Moxbar-resources");
  const bool loaded = g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  ResourceLocator::ClearSearchPaths();
  ASSERT_TRUE(loaded) << "Roboto-Regular.ttf missing from the build's resources";
  EXPECT_FALSE(g.LoadFont("Nothing", "no-such-font.ttf"));
  float w = 0, h = 0;
  // At 12 px the string "125%" is expected to measure between 20 and 40 px wide.
  ASSERT_TRUE(g.MeasureText(IText(12.f, COLOR_WHITE, "Roboto-Regular"), "125%", w, h));
  EXPECT_GT(w, 20.f);
  EXPECT_LT(w, 40.f);
  g.AttachControl(new LambdaControl(g.GetBounds(),
                                    [](IGraphics& gr)
                                    {
                                      gr.FillRect(COLOR_BLACK, gr.GetBounds());
                                      gr.DrawText(IText(12.f, COLOR_WHITE, "Roboto-Regular", EAlign::Near),
                                                  "88", IRECT(0, 0, 30, 20));
                                    }));
  g.DrawAll();
  // Counts bright pixels left and right of x 20. "88" drawn near-aligned in the 0..30 box must
  // light only the left side.
  int lit = 0, litRight = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x)
      if (Ch(g.GetPixel(x, y), 'r') > 128)
        (x < 20 ? lit : litRight)++;
  EXPECT_GT(lit, 10); // near-aligned text starts at the left
  EXPECT_EQ(litRight, 0);
}

} // namespace
