// The corner grip together with the graphics context's drag-resize: geometry
// at each snap scale, snapping on release, Shift, double click, limits,
// cursor and label, all driven through the context's mouse entry points.
#include "IRasterScaleCornerDragControl.h"
#include "igraphics/IGraphics.h"
#include "support/RecordingEditorDelegate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace iplug::igraphics;
using moxbar_test::RecordingEditorDelegate;

namespace
{

// The editor's logical size; the grip sits in the bottom-right corner of this rectangle, so every
// expected coordinate below is measured back from 650 x 250.
constexpr int kW = 650;
constexpr int kH = 250;

IText LabelStyle()
{
  return IText(12.f, COLOR_WHITE, "Roboto-Regular", EAlign::Center, EVAlign::Middle);
}

// The grip spans the whole editor with a 20-unit triangle and the five snap scales listed by
// default; a test may pass another list, including an empty or unsorted one.
IRasterScaleCornerDragControl* MakeGrip(std::initializer_list<float> scales = {1.0f, 1.25f, 1.5f, 1.75f,
                                                                               2.0f})
{
  return new IRasterScaleCornerDragControl(IRECT(0, 0, kW, kH), 20.f, scales, COLOR_TRANSLUCENT, COLOR_BLACK,
                                           COLOR_BLACK, LabelStyle());
}

// A plain control filling the whole editor, so the grip is not alone.
class PanelControl : public IControl
{
public:
  // Fills the editor with grey 200, which the pixel checks read as the panel behind the label.
  PanelControl() : IControl(IRECT(0, 0, kW, kH)) {}
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 200, 200, 200), mRECT); }
};

class CornerGripTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A fresh context at scale 1 for each test, driven by the recording delegate, so each test's
    // host requests and resizes start empty.
    g = std::make_unique<IGraphics>(dlg, kW, kH, 18, 1.f);
    g->AttachControl(new PanelControl());
    grip = static_cast<IRasterScaleCornerDragControl*>(g->AttachControl(MakeGrip()));
    // Hooked after attaching, so only choices reported during the test itself reach `chosen`.
    dlg.mScaleChosenFunc = [this](float scale) { chosen.push_back(scale); };
  }

  static std::vector<IMouseInfo> Point(float x, float y, const IMouseMod& mod)
  {
    IMouseInfo p;
    p.x = x;
    p.y = y;
    p.ms = mod;
    return {p};
  }

  // Press inside the hit square at its centre (logical).
  void Press(const IMouseMod& mod = IMouseMod(true))
  {
    // At scale 1 the hit square is {611, 211, 649, 249}, so the press lands at (630, 230).
    const IRECT& h = grip->mHitRect;
    downX = h.MW();
    downY = h.MH();
    g->OnMouseDown(Point(downX, downY, mod));
  }

  // Moves the pointer to where, at the current draw scale, the drag-resize
  // step computes the given scale: the view hands over its position in view
  // points divided by the current scale.
  void DragToScale(float scale, const IMouseMod& mod = IMouseMod(true))
  {
    const float d = g->GetDrawScale();
    // Example: at draw scale 1 a drag to 1.3 sends (819, 299), that is (630 x 1.3, 230 x 1.3); at
    // another current scale the position is divided by it first.
    auto pts = Point(downX * scale / d, downY * scale / d, mod);
    pts[0].dX = 1.f;
    pts[0].dY = 1.f;
    g->OnMouseDrag(pts);
  }

  void Release(const IMouseMod& mod = IMouseMod(true))
  {
    const float d = g->GetDrawScale();
    // Multiplied by the draw scale, unlike the drag, so the release lands back on the pressed
    // point as the view sees it after the resize.
    g->OnMouseUp(Point(downX * d, downY * d, mod));
  }

  RecordingEditorDelegate dlg;
  std::unique_ptr<IGraphics> g;
  IRasterScaleCornerDragControl* grip = nullptr;
  float downX = 0.f;
  float downY = 0.f;
  std::vector<float> chosen; // scales the context reported as the user's choice
};

// Compares with a 0.01 tolerance because the rows hold two-decimal values of fractions such as 20
// / 1.5.
void ExpectRect(const IRECT& r, float l, float t, float rr, float b)
{
  EXPECT_NEAR(r.L, l, 0.01f);
  EXPECT_NEAR(r.T, t, 0.01f);
  EXPECT_NEAR(r.R, rr, 0.01f);
  EXPECT_NEAR(r.B, b, 0.01f);
}

// Expected grip geometry at one draw scale, in logical units: the triangle, hit square, control
// and label rectangles, plus the label's corner radius and text size.
struct GeometryRow
{
  float scale;
  IRECT triangle, hit, control, label;
  float radius, textSize;
};

// What the case tried, in failure messages and test names.
void PrintTo(const GeometryRow& c, std::ostream* os)
{
  *os << "scale " << c.scale;
}

class CornerGripGeometry : public CornerGripTest, public ::testing::WithParamInterface<GeometryRow>
{
};

TEST_P(CornerGripGeometry, FollowsTheDrawScale)
{
  const GeometryRow& row = GetParam();
  // Only the draw scale changes; the logical size stays 650 x 250, so the grip's rectangles shrink
  // as the scale grows.
  g->Resize(kW, kH, row.scale, false);
  ExpectRect(grip->mTriangleRect, row.triangle.L, row.triangle.T, row.triangle.R, row.triangle.B);
  ExpectRect(grip->mHitRect, row.hit.L, row.hit.T, row.hit.R, row.hit.B);
  ExpectRect(grip->GetRECT(), row.control.L, row.control.T, row.control.R, row.control.B);
  ExpectRect(grip->GetTargetRECT(), row.control.L, row.control.T, row.control.R, row.control.B);
  ExpectRect(grip->LabelRect(), row.label.L, row.label.T, row.label.R, row.label.B);
  // The rows expect LabelUnit to be 1 / scale: at 1.25, 4 / 1.25 = 3.2 and 12 / 1.25 = 9.6.
  EXPECT_NEAR(4.f * grip->LabelUnit(), row.radius, 0.01f);
  EXPECT_NEAR(12.f * grip->LabelUnit(), row.textSize, 0.01f);
}

// The triangle is a 20-pixel square in view pixels, so its side is 20 / scale logical units: at
// 1.25, 20 / 1.25 = 16 and L = 650 - 16 + 1 = 635. The hit square is 40 view pixels wide the same
// way: 650 - 32 + 1 = 619.
INSTANTIATE_TEST_SUITE_P(SnapScales, CornerGripGeometry,
                         ::testing::Values(GeometryRow{1.0f,
                                                       {631, 231, 649, 249},
                                                       {611, 211, 649, 249},
                                                       {539, 139, 649, 249},
                                                       {565, 203, 623, 223},
                                                       4,
                                                       12},
                                           GeometryRow{1.25f,
                                                       {635, 235, 649, 249},
                                                       {619, 219, 649, 249},
                                                       {561.40f, 161.40f, 649, 249},
                                                       {582.20f, 212.60f, 628.60f, 228.60f},
                                                       3.2f,
                                                       9.6f},
                                           GeometryRow{1.5f,
                                                       {637.67f, 237.67f, 649, 249},
                                                       {624.33f, 224.33f, 649, 249},
                                                       {576.33f, 176.33f, 649, 249},
                                                       {593.67f, 219.00f, 632.33f, 232.33f},
                                                       2.67f,
                                                       8},
                                           GeometryRow{1.75f,
                                                       {639.57f, 239.57f, 649, 249},
                                                       {628.14f, 228.14f, 649, 249},
                                                       {587, 187, 649, 249},
                                                       {601.86f, 223.57f, 635, 235},
                                                       2.29f,
                                                       6.86f},
                                           GeometryRow{2.0f,
                                                       {641, 241, 649, 249},
                                                       {631, 231, 649, 249},
                                                       {595, 195, 649, 249},
                                                       {608, 227, 637, 237},
                                                       2,
                                                       6}));

struct ReleaseRow
{
  float releaseAt;  // scale reached by the drag
  float labelScale; // snap target the label shows during the drag
  float finalScale; // draw scale after the release
  bool snaps;       // the release resized once more
};

// What the case tried, in failure messages and test names.
void PrintTo(const ReleaseRow& c, std::ostream* os)
{
  *os << "release at scale " << c.releaseAt;
}

class CornerGripRelease : public CornerGripTest, public ::testing::WithParamInterface<ReleaseRow>
{
};

TEST_P(CornerGripRelease, SnapsToTheNearestListedScale)
{
  const ReleaseRow& row = GetParam();
  Press();
  EXPECT_TRUE(g->mDragResizing);
  DragToScale(row.releaseAt);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), row.releaseAt);
  EXPECT_TRUE(grip->LabelShown());
  // The label shows the listed scale the release would snap to, while the draw scale itself still
  // follows the pointer.
  EXPECT_FLOAT_EQ(grip->NearestScale(g->GetDrawScale()), row.labelScale);
  const size_t requestsBefore = dlg.HostRequests().size();

  Release();
  EXPECT_FLOAT_EQ(g->GetDrawScale(), row.finalScale);
  // A snap waiting for the release must be cleared once it has been applied.
  EXPECT_EQ(g->mPendingSnapScale, 0.f);
  EXPECT_FALSE(g->mDragResizing);
  EXPECT_FALSE(g->mNoSnap);
  EXPECT_EQ(g->Width(), kW);
  EXPECT_EQ(g->Height(), kH);
  const auto requests = dlg.HostRequests();
  // The drag's own resizes are counted in requestsBefore; a snap adds exactly one more request,
  // and a release that is already on its target adds none.
  ASSERT_EQ(requests.size(), requestsBefore + (row.snaps ? 1u : 0u));
  EXPECT_EQ(requests.back().width, static_cast<int>(kW * row.finalScale));
  EXPECT_EQ(requests.back().height, static_cast<int>(kH * row.finalScale));
  // The settled scale, once, when it differs from the scale at the press.
  if (row.finalScale == 1.f)
    EXPECT_TRUE(chosen.empty());
  else
    EXPECT_EQ(chosen, std::vector<float>{row.finalScale});
}

// 1.375 lies halfway between 1.25 and 1.5 and snaps down, while 1.3751 snaps up; 1.25002 counts as
// already at 1.25, keeps its dragged value and sends no request; 0.7 and 2.6 go to the ends of the
// list.
INSTANTIATE_TEST_SUITE_P(
    FromScaleOne, CornerGripRelease,
    ::testing::Values(ReleaseRow{1.3f, 1.25f, 1.25f, true}, ReleaseRow{2.6f, 2.0f, 2.0f, true},
                      ReleaseRow{0.7f, 1.0f, 1.0f, true}, ReleaseRow{1.375f, 1.25f, 1.25f, true},
                      ReleaseRow{1.3751f, 1.5f, 1.5f, true}, ReleaseRow{1.25002f, 1.25f, 1.25002f, false},
                      ReleaseRow{1.62f, 1.5f, 1.5f, true}));

TEST_F(CornerGripTest, SnapTo1Point5AsksTheHostFor975By375)
{
  Press();
  DragToScale(1.62f);
  // During the drag the host is asked for the dragged size: trunc(650 x 1.62) = 1053.
  EXPECT_EQ(dlg.HostRequests().back().width, 1053);
  Release();
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.5f);
  EXPECT_EQ(dlg.HostRequests().back().width, 975);
  EXPECT_EQ(dlg.HostRequests().back().height, 375);
  EXPECT_EQ(g->WindowWidth(), 975);
  EXPECT_EQ(g->WindowHeight(), 375);
}

TEST_F(CornerGripTest, ShiftAtReleaseKeepsTheDraggedScale)
{
  Press();
  DragToScale(1.3f);
  Release(IMouseMod(true, false, true));
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.3f);
  EXPECT_FALSE(g->mDragResizing);
  EXPECT_EQ(chosen, std::vector<float>{g->GetDrawScale()});
}

TEST_F(CornerGripTest, ShiftDuringTheDragHidesTheLabelButTheReleaseDecides)
{
  Press();
  DragToScale(1.3f, IMouseMod(true, false, true));
  EXPECT_TRUE(g->mNoSnap);
  EXPECT_FALSE(grip->LabelShown());
  DragToScale(1.35f);
  EXPECT_FALSE(g->mNoSnap);
  EXPECT_TRUE(grip->LabelShown());
  DragToScale(1.3f, IMouseMod(true, false, true));
  EXPECT_TRUE(g->mNoSnap);
  Release(); // Shift up at the release: snaps
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.25f);
  EXPECT_FALSE(g->mNoSnap);
}

TEST_F(CornerGripTest, PressAndReleaseWithoutMotionNeverSnaps)
{
  // A scale set by the host resizes without being a user choice, so clearing the recorded resizes
  // leaves nothing but what the press and release cause.
  g->Resize(kW, kH, 1.1f, false); // set by the host
  dlg.mResizes.clear();
  Press();
  EXPECT_FALSE(grip->LabelShown());
  Release();
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.1f);
  EXPECT_TRUE(dlg.mResizes.empty());
  EXPECT_FALSE(g->mDragResizing);
  EXPECT_TRUE(chosen.empty()); // nothing new to remember
}

TEST_F(CornerGripTest, ASnapBackToTheStartingScaleIsNoNewChoice)
{
  g->Resize(kW, kH, 1.5f, false);
  Press();
  // 1.55 snaps back to 1.5, the scale at the press, so nothing new is reported as chosen.
  DragToScale(1.55f);
  Release();
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.5f);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(CornerGripTest, LabelWaitsUntilTheScaleHasMoved)
{
  Press();
  // A move of 0.00005 stays below the grip's threshold for showing the label, while 0.0002 passes
  // it.
  DragToScale(1.00005f);
  EXPECT_TRUE(g->mDragResizing);
  EXPECT_FALSE(grip->LabelShown());
  DragToScale(1.0002f);
  EXPECT_TRUE(grip->LabelShown());
}

TEST_F(CornerGripTest, RightButtonPressStartsNothing)
{
  Press(IMouseMod(false, true));
  EXPECT_FALSE(g->mDragResizing);
  // Without a drag-resize in progress, the drag is an ordinary drag and leaves the scale at 1.
  DragToScale(1.5f, IMouseMod(false, true));
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
  Release(IMouseMod(false, true));
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
}

TEST_F(CornerGripTest, DoubleClickReturnsToScaleOne)
{
  g->Resize(kW, kH, 1.75f, false);
  const IRECT h = grip->mHitRect;
  // The double click returns the editor to 1 even from 1.75, releases the capture and reports 1 as
  // the choice.
  EXPECT_TRUE(g->OnMouseDblClick(h.MW(), h.MH(), IMouseMod(true)));
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
  EXPECT_EQ(g->Width(), kW);
  EXPECT_EQ(g->Height(), kH);
  EXPECT_FALSE(g->mDragResizing);
  ASSERT_FALSE(dlg.HostRequests().empty());
  EXPECT_EQ(dlg.HostRequests().back().width, kW);
  EXPECT_EQ(dlg.HostRequests().back().height, kH);
  EXPECT_EQ(g->GetCapturedControl(0), nullptr);
  ExpectRect(grip->mHitRect, 611, 211, 649, 249);
  EXPECT_EQ(chosen, std::vector<float>{1.f});
}

TEST_F(CornerGripTest, DragStopsAtTheScaleLimits)
{
  Press();
  // Scales are clamped to the range 0.5..4: 9 gives 2600 x 1000, that is 650 x 4 by 250 x 4, and
  // 0.2 gives 0.5, while the logical size stays put.
  DragToScale(9.f);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 4.f);
  EXPECT_EQ(dlg.HostRequests().back().width, 2600);
  EXPECT_EQ(dlg.HostRequests().back().height, 1000);
  DragToScale(0.2f);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 0.5f);
  EXPECT_EQ(g->Width(), kW);
  EXPECT_EQ(g->Height(), kH);
}

TEST_F(CornerGripTest, CaptureSurvivesEveryResizeStep)
{
  Press();
  // Each step resizes the context, so the capture is checked after every one; if it were lost, the
  // release would not reach the grip and the final snap to 1.5 would not happen.
  for (float s : {1.1f, 1.4f, 1.9f, 1.62f})
  {
    DragToScale(s);
    EXPECT_EQ(g->GetCapturedControl(0), grip);
  }
  Release();
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.5f); // the grip's OnMouseUp ran
  EXPECT_EQ(g->GetCapturedControl(0), nullptr);
}

TEST_F(CornerGripTest, TwoPointerDragDuringResizeIsNotAResizeStep)
{
  Press();
  // Two touches that are both down, the first holding Shift, form a gesture rather than a resize
  // step, so neither the scale nor the Shift flag changes.
  std::vector<IMouseInfo> pts(2);
  pts[0].x = downX * 1.5f;
  pts[0].y = downY * 1.5f;
  pts[0].ms = IMouseMod(true, false, true, false, false, 0);
  pts[1] = pts[0];
  pts[1].ms.touchID = 1;
  g->OnMouseDrag(pts);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
  EXPECT_FALSE(g->mNoSnap);
}

TEST_F(CornerGripTest, EmptyListNeverSnapsAndLabelsTheCurrentScale)
{
  g->RemoveAllControls();
  // With an empty list NearestScale returns its input, and the release keeps the dragged 1.3.
  grip = static_cast<IRasterScaleCornerDragControl*>(g->AttachControl(MakeGrip({})));
  Press();
  DragToScale(1.3f);
  EXPECT_FLOAT_EQ(grip->NearestScale(g->GetDrawScale()), g->GetDrawScale());
  Release();
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.3f);
}

TEST_F(CornerGripTest, ScalesAreKeptSorted)
{
  auto* loose = MakeGrip({2.0f, 1.0f, 1.5f, 1.0f});
  EXPECT_EQ(loose->mScales, (std::vector<float>{1.0f, 1.0f, 1.5f, 2.0f}));
  // 1.25 lies equally far from 1.0 and 1.5; the smaller entry wins.
  EXPECT_FLOAT_EQ(loose->NearestScale(1.25f), 1.0f); // tie goes to the smaller entry
  delete loose;
}

TEST_F(CornerGripTest, HitSquareOnlyAfterAttachmentAndExcludesItsFarEdges)
{
  std::unique_ptr<IRasterScaleCornerDragControl> loose(MakeGrip());
  // An unattached grip has not computed its hit square, so it reports no hit anywhere, the corner
  // included.
  for (float x : {0.f, 611.f, 630.f, 648.f})
    for (float y : {0.f, 211.f, 230.f, 248.f})
      EXPECT_FALSE(loose->IsHit(x, y));

  EXPECT_TRUE(grip->IsHit(611.f, 211.f));
  // The hit square is half-open: its left and top edges at 611 and 211 hit, its right and bottom
  // edges at 649 do not.
  EXPECT_TRUE(grip->IsHit(648.9f, 248.9f));
  EXPECT_FALSE(grip->IsHit(649.f, 230.f));
  EXPECT_FALSE(grip->IsHit(630.f, 249.f));
  EXPECT_FALSE(grip->IsHit(600.f, 230.f)); // inside the control rectangle, outside the hit square
  EXPECT_TRUE(g->MouseOverEnabled());
}

TEST_F(CornerGripTest, CursorIsSetOnFirstEntryAndRestoredOnLeaving)
{
  g->SetMouseCursor(ECursor::HAND);
  const IRECT h = grip->mHitRect;
  g->OnMouseOver(h.MW(), h.MH(), IMouseMod());
  EXPECT_EQ(g->GetMouseCursor(), ECursor::SIZENWSE);
  // The cursor the host had before entering is kept as an int, so that leaving the grip can
  // restore it.
  EXPECT_EQ(grip->mSavedCursor, static_cast<int>(ECursor::HAND));
  g->OnMouseOver(h.MW() + 1.f, h.MH(), IMouseMod());
  EXPECT_EQ(grip->mSavedCursor, static_cast<int>(ECursor::HAND)); // not overwritten by its own cursor
  EXPECT_TRUE(grip->GetMouseIsOver());
  g->OnMouseOver(100.f, 100.f, IMouseMod());
  EXPECT_EQ(g->GetMouseCursor(), ECursor::HAND);
  EXPECT_FALSE(grip->mHovering);
  EXPECT_FALSE(grip->GetMouseIsOver());
}

TEST_F(CornerGripTest, ReleaseRefreshesTheMouseOverState)
{
  Press();
  DragToScale(1.62f);
  // The release lands away from the grip, so the hover state must be recomputed from the release
  // point instead of being left on the grip.
  g->OnMouseUp(Point(100.f, 100.f, IMouseMod(true)));
  EXPECT_NE(g->GetMouseOverControl(), grip);
  EXPECT_FALSE(grip->GetMouseIsOver());
}

// The label is drawn dark over the panel while dragging; the grip
// triangle takes the drag colour.
TEST_F(CornerGripTest, DrawsLabelAndTriangleWhileDragging)
{
  Press();
  DragToScale(1.3f);
  g->DrawAll();
  const float s = g->GetDrawScale();
  const IRECT label = grip->LabelRect();
  auto channel = [](uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); };
  // A point inside the label near its left edge, away from the text.
  const uint32_t inLabel =
      g->GetPixel(static_cast<int>((label.L + 2.f) * s), static_cast<int>(label.MH() * s));
  // The red channel (bits 16..23) is read throughout; the label's dark fill stays below 60, while
  // the panel gives 200 and the black triangle 0.
  EXPECT_LT(channel(inLabel, 16), 60);
  // Above the label: the panel's grey.
  const uint32_t above = g->GetPixel(static_cast<int>(label.MW() * s), static_cast<int>((label.T - 4.f) * s));
  EXPECT_EQ(channel(above, 16), 200);
  // Inside the triangle's lower right: black drag colour.
  const IRECT t = grip->mTriangleRect;
  const uint32_t tri = g->GetPixel(static_cast<int>((t.R - 2.f) * s), static_cast<int>((t.B - 2.f) * s));
  EXPECT_EQ(channel(tri, 16), 0);
  Release();
  g->DrawAll();
  // Idle again at 1.25: the label area shows the panel.
  const uint32_t after = g->GetPixel(static_cast<int>((label.L + 2.f) * s), static_cast<int>(label.MH() * s));
  EXPECT_EQ(channel(after, 16), 200);
}

} // namespace
