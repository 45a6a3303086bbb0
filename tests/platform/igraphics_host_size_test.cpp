// A window size set by the host becomes the draw scale that reproduces it
// exactly, or, when none does, the editor's logical size at scale 1.
#include "igraphics/HostWindowFit.h"
#include "igraphics/IGraphics.h"
#include "support/RecordingEditorDelegate.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace iplug::igraphics;
using moxbar_test::RecordingEditorDelegate;

namespace
{

struct HostSizeRow
{
  int hostW, hostH;       // size the host sets
  float startScale;       // draw scale before
  float expectedScale;    // draw scale after
  int logicalW, logicalH; // logical size after
};

// What the case tried, in failure messages and test names.
void PrintTo(const HostSizeRow& c, std::ostream* os)
{
  *os << c.hostW << " x " << c.hostH << " from scale " << c.startScale;
}

class HostWindowSize : public ::testing::TestWithParam<HostSizeRow>
{
};

TEST_P(HostWindowSize, BecomesTheScaleThatReproducesIt)
{
  const HostSizeRow& row = GetParam();
  RecordingEditorDelegate dlg;
  IGraphics g(dlg, 650, 250, 18, 1.f);
  g.Resize(650, 250, row.startScale, false);
  dlg.mResizes.clear();

  HostWindowFit::Apply(g, row.hostW, row.hostH);

  EXPECT_EQ(g.GetDrawScale(), row.expectedScale); // exact: the float the search picked
  EXPECT_EQ(g.Width(), row.logicalW);
  EXPECT_EQ(g.Height(), row.logicalH);
  EXPECT_TRUE(dlg.HostRequests().empty()); // the host started this resize
  if (row.logicalW == 650)
  {
    // The editor's own request at this scale equals the host's size.
    EXPECT_EQ(g.WindowWidth(), row.hostW);
    EXPECT_EQ(g.WindowHeight(), row.hostH);
  }
}

INSTANTIATE_TEST_SUITE_P(Editor650x250, HostWindowSize,
                         ::testing::Values(HostSizeRow{650, 250, 1.0f, 1.0f, 650, 250},
                                           HostSizeRow{975, 375, 1.0f, 1.5f, 650, 250},
                                           HostSizeRow{975, 375, 1.5f, 1.5f, 650, 250},
                                           // A whole percentage that fits goes before the ratio.
                                           HostSizeRow{812, 312, 1.0f, 1.25f, 650, 250},
                                           HostSizeRow{1137, 437, 1.0f, 1.75f, 650, 250},
                                           HostSizeRow{1137, 437, 2.0f, 1.75f, 650, 250},
                                           // 1.25 gives 812 x 312: only the ratio fits 813 x 312.
                                           HostSizeRow{813, 312, 1.0f, 813.f / 650.f, 650, 250},
                                           HostSizeRow{329, 126, 1.0f, 0.50615388f, 650, 250},
                                           HostSizeRow{559, 214, 1.0f, 0.85999995f, 650, 250},
                                           HostSizeRow{325, 125, 1.0f, 0.5f, 650, 250},
                                           HostSizeRow{800, 250, 1.0f, 1.0f, 800, 250},
                                           HostSizeRow{300, 100, 1.0f, 1.0f, 300, 100},
                                           HostSizeRow{2700, 1000, 1.0f, 1.0f, 1950, 750},
                                           HostSizeRow{2600, 1200, 1.3f, 1.0f, 1950, 750}));

TEST(HostWindowSizeCandidates, NeighboursOfTheRatioDecideTheCloseCases)
{
  RecordingEditorDelegate dlg;
  IGraphics g(dlg, 650, 250, 18, 1.f);
  // 329 / 650 lands a hair low: 650 x s1 truncates to 328.
  const float s1 = 329.f / 650.f;
  EXPECT_FLOAT_EQ(s1, 0.50615382f);
  EXPECT_FALSE(HostWindowFit::Fits(g, s1, 329, 126));
  EXPECT_FALSE(HostWindowFit::Fits(g, std::nextafterf(s1, 0.f), 329, 126));
  EXPECT_TRUE(HostWindowFit::Fits(g, std::nextafterf(s1, 1.f), 329, 126));
  // 0.86 as a float gives 250 x s = 215.
  EXPECT_FALSE(HostWindowFit::Fits(g, 214.f / 250.f, 559, 214));
  // Outside the limits nothing fits, whatever the arithmetic.
  EXPECT_FALSE(HostWindowFit::Fits(g, 0.49f, 318, 122));
}

TEST(HostWindowSizeCandidates, ReopenedAtAHostScaleTheEditorsOwnRequestMatches)
{
  RecordingEditorDelegate dlg;
  IGraphics g(dlg, 650, 250, 18, 1.f);
  HostWindowFit::Apply(g, 559, 214);
  const float s = g.GetDrawScale();
  // Re-applying that scale (as on reopening) changes nothing and asks nothing.
  dlg.mResizes.clear();
  g.Resize(650, 250, s, true);
  EXPECT_TRUE(dlg.mResizes.empty());
}

} // namespace
