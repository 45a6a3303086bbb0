// The frequency-range bar: pitch window to pixel span on its fixed
// rectangle (381 pixels wide), with clamping and the 10-pixel minimum.
#include "MoxbarFreqBarControl.h"
#include "igraphics/IGraphics.h"
#include "support/RecordingEditorDelegate.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

using namespace iplug::igraphics;

namespace
{

struct SpanCase
{
  double lowHz, highHz;
  int loX, hiX;
};

// What the case tried, in failure messages and test names.
void PrintTo(const SpanCase& c, std::ostream* os)
{
  *os << c.lowHz << " to " << c.highHz << " Hz";
}

class FreqBarSpan : public ::testing::TestWithParam<SpanCase>
{
};

TEST_P(FreqBarSpan, MapsTheRangeToPixels)
{
  const SpanCase& c = GetParam();
  MoxbarFreqBarControl bar{IBitmap()};
  bar.ClearDirty();
  bar.SetRange(c.lowHz, c.highHz);
  EXPECT_EQ(bar.mLoX, c.loX);
  EXPECT_EQ(bar.mHiX, c.hiX);
  EXPECT_TRUE(bar.IsDirty());
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Ranges, FreqBarSpan,
    ::testing::Values(SpanCase{95.2, 3227.9, 0, 381}, // the parameters' full range
                      SpanCase{110, 3000, 12, 376}, SpanCase{220, 880, 88, 241},
                      SpanCase{440, 1760, 165, 317}, SpanCase{50, 5000, 0, 381}, // clamped
                      SpanCase{440, 440, 160, 170}, SpanCase{95.2, 95.2, 0, 10},
                      SpanCase{3227.9, 3227.9, 371, 381},
                      SpanCase{1000, 900, 244, 254},    // reversed: 255 and 244
                      SpanCase{kNaN, kNaN, 371, 381})); // no pitch: the top, not undefined

// Single positions: 110, 220, 440, 880, 1760, 3000 Hz and the clamped ends.
TEST(FreqBar, SinglePositionsFollowTheSemitoneScale)
{
  const std::pair<double, int> table[] = {{110, 12},   {220, 88},   {440, 165}, {880, 241},
                                          {1760, 317}, {3000, 376}, {50, 0},    {5000, 381}};
  for (const auto& row : table)
  {
    // As one end of a span at least 10 pixels wide, against the other end.
    MoxbarFreqBarControl bar{IBitmap()};
    if (row.second <= 371)
    {
      bar.SetRange(row.first, 3227.9);
      EXPECT_EQ(bar.mLoX, row.second) << row.first;
    }
    if (row.second >= 10)
    {
      bar.SetRange(95.2, row.first);
      EXPECT_EQ(bar.mHiX, row.second) << row.first;
    }
  }
}

TEST(FreqBar, StartsAtZeroToTenOnItsFixedRectangle)
{
  MoxbarFreqBarControl bar{IBitmap()};
  EXPECT_EQ(bar.mLoX, 0);
  EXPECT_EQ(bar.mHiX, 10);
  EXPECT_EQ(bar.GetRECT(), IRECT(124, 92, 505, 114));
  EXPECT_EQ(bar.GetTargetRECT(), bar.GetRECT());
  EXPECT_EQ(bar.GetParamIdx(), kNoParameter);
}

// Ninety-nine and 108 pixels (9 apart) become 98 to 108; 10 apart stay.
TEST(FreqBar, NarrowSpansWidenAroundTheTruncatedMean)
{
  // Notes for pixel p: 10 + 60 p / 381, a hair inside the pixel.
  auto hz = [](double pixel) { return 55.0 * std::pow(2.0, (10.0 + 60.0 * (pixel + 0.01) / 381.0) / 12.0); };
  MoxbarFreqBarControl bar{IBitmap()};
  bar.SetRange(hz(99), hz(108));
  EXPECT_EQ(bar.mLoX, 98);
  EXPECT_EQ(bar.mHiX, 108);
  bar.SetRange(hz(99), hz(109));
  EXPECT_EQ(bar.mLoX, 99);
  EXPECT_EQ(bar.mHiX, 109);
  bar.SetRange(hz(378), hz(380)); // the mean is kept 5 pixels from the right end
  EXPECT_EQ(bar.mLoX, 371);
  EXPECT_EQ(bar.mHiX, 381);
}

TEST(FreqBar, WithoutABitmapDrawsNothing)
{
  moxbar_test::RecordingEditorDelegate dlg;
  IGraphics g(dlg, 650, 250);
  auto* bar = static_cast<MoxbarFreqBarControl*>(g.AttachControl(new MoxbarFreqBarControl(IBitmap())));
  bar->SetRange(95.2, 3227.9);
  g.DrawAll();
  for (int x = 124; x < 505; x += 20)
    EXPECT_EQ(g.GetPixel(x, 100), 0xFF000000u) << x; // the cleared view only
}

// A bar picture of 20 x 22 whose two caps (5 columns each) are one opaque
// colour and whose middle is another, which a span never shows.
IBitmap CapsPicture()
{
  std::shared_ptr<cairo_surface_t> s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 22),
                                     cairo_surface_destroy);
  cairo_t* cr = cairo_create(s.get());
  cairo_set_source_rgb(cr, 88 / 255.0, 133 / 255.0, 164 / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
  cairo_rectangle(cr, 5, 0, 10, 22);
  cairo_fill(cr);
  cairo_destroy(cr);
  return IBitmap(s, 1, false, "caps-only-in-memory");
}

struct SeamCase
{
  double hz;   // low = high: the 10-pixel minimum span
  int percent; // draw scale
  int loX;     // the span's left end on the bar
};

void PrintTo(const SeamCase& c, std::ostream* os)
{
  *os << c.hz << " Hz at " << c.percent << " %";
}

class FreqBarMinimumSpan : public ::testing::TestWithParam<SeamCase>
{
};

// Across the caps every view pixel they cover whole is their colour: the
// pixel where they meet (inside a view pixel at 125, 150 and 175 %) shows
// no background between them.
TEST_P(FreqBarMinimumSpan, DrawsItsCapsWithoutASeam)
{
  const SeamCase& c = GetParam();
  const float s = static_cast<float>(c.percent) / 100.f;
  moxbar_test::RecordingEditorDelegate dlg;
  IGraphics g(dlg, 650, 250, 18, s);
  auto* bar = static_cast<MoxbarFreqBarControl*>(g.AttachControl(new MoxbarFreqBarControl(CapsPicture())));
  bar->SetRange(c.hz, c.hz);
  ASSERT_EQ(bar->mLoX, c.loX);
  ASSERT_EQ(bar->mHiX, c.loX + 10);
  g.DrawAll();
  const float left = (124.f + static_cast<float>(c.loX)) * s, right = left + 10.f * s;
  const int first = static_cast<int>(std::ceil(left)), last = static_cast<int>(std::floor(right)) - 1;
  ASSERT_GE(last - first, 8);
  for (int y : {static_cast<int>(std::ceil(92.f * s)), static_cast<int>(103.f * s),
                static_cast<int>(std::floor(114.f * s)) - 1})
    for (int x = first; x <= last; ++x)
    {
      const uint32_t p = g.GetPixel(x, y);
      EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 88, 1) << x << "," << y;
      EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 133, 1) << x << "," << y;
      EXPECT_NEAR(static_cast<int>(p & 0xFF), 164, 1) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, FreqBarMinimumSpan,
                         ::testing::Values(SeamCase{440, 100, 160}, SeamCase{440, 125, 160},
                                           SeamCase{440, 150, 160}, SeamCase{440, 175, 160},
                                           SeamCase{440, 200, 160}, SeamCase{95.2, 125, 0},
                                           SeamCase{95.2, 150, 0}, SeamCase{95.2, 175, 0},
                                           SeamCase{3227.9, 150, 371}, SeamCase{3227.9, 175, 371}),
                         [](const ::testing::TestParamInfo<SeamCase>& row) {
                           return "At" + std::to_string(row.param.percent) + "From" +
                                  std::to_string(row.param.loX);
                         });

} // namespace
