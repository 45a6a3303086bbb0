// The frequency-range bar: pitch window to pixel span on its fixed
// rectangle (381 pixels wide), with clamping and the 10-pixel minimum.
#include "MoxbarFreqBarControl.h"
#include "igraphics/IGraphics.h"
#include "support/RecordingEditorDelegate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

} // namespace
