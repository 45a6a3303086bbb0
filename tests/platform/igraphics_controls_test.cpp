// Stock controls through the graphics context's mouse entry points: knob
// drags, wheel and double click, switch stepping, parameter gestures, tag
// registration, capture and peers.
#include "igraphics/IBKnobControl.h"
#include "igraphics/IBSwitchControl.h"
#include "igraphics/IGraphics.h"
#include "igraphics/ITextControl.h"
#include "support/MemoryBitmap.h"
#include "support/RecordingEditorDelegate.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <memory>

using namespace iplug::igraphics;
using moxbar_test::GestureEvent;
using moxbar_test::RecordingEditorDelegate;

namespace
{

IBitmap MakeBitmap(int n, int w, int h)
{
  return moxbar_test::MemoryBitmap(n, w, h);
}

std::vector<IMouseInfo> At(float x, float y, float dX = 0.f, float dY = 0.f, IMouseMod mod = IMouseMod(true))
{
  IMouseInfo p;
  p.x = x;
  p.y = y;
  p.dX = dX;
  p.dY = dY;
  p.ms = mod;
  return {p};
}

class ControlsTest : public ::testing::Test
{
protected:
  ControlsTest() : g(dlg, 650, 250, 18, 1.f) {}
  RecordingEditorDelegate dlg;
  IGraphics g;
};

// The gesture log is expected to hold exactly one begin ('b'), one value ('v') for each drag that
// moved, and one end ('e'), all for parameter 0. The delegate's parameter ends at the last dragged
// value.
TEST_F(ControlsTest, KnobDragIsOneGestureWithValuesFromTheGearing)
{
  // 50 px tall knob, gearing 10: 500 px of travel for the full range.
  auto* knob = static_cast<IBKnobControl*>(
      g.AttachControl(new IBKnobControl(20.f, 36.f, MakeBitmap(136, 40, 50), 0, EDirection::Vertical, 10.0)));
  knob->SetValue(0.5);
  g.OnMouseDown(At(40, 60));
  g.OnMouseDrag(At(40, 10, 0, -50)); // 50 px up: +0.1
  EXPECT_NEAR(knob->GetValue(), 0.6, 1e-9);
  g.OnMouseDrag(At(40, 60, 0, 25)); // 25 px down: -0.05
  EXPECT_NEAR(knob->GetValue(), 0.55, 1e-9);
  g.OnMouseDrag(At(40, 60, 0, 0)); // no motion: not delivered
  g.OnMouseUp(At(40, 60));
  ASSERT_EQ(dlg.mGestures.size(), 4u);
  EXPECT_EQ(dlg.mGestures[0].kind, 'b');
  EXPECT_EQ(dlg.mGestures[1].kind, 'v');
  EXPECT_NEAR(dlg.mGestures[1].value, 0.6, 1e-9);
  EXPECT_EQ(dlg.mGestures[2].kind, 'v');
  EXPECT_EQ(dlg.mGestures[3].kind, 'e');
  for (const GestureEvent& e : dlg.mGestures)
    EXPECT_EQ(e.paramIdx, 0);
  EXPECT_NEAR(dlg.GetParam(0)->GetNormalized(), 0.55, 1e-9);
}

// Parameter 1, same 500 px of travel. Dragging 5000 px up overshoots the range and must clamp at
// exactly 1.0.
TEST_F(ControlsTest, KnobStopsAtItsEndsAndControlGivesFineSteps)
{
  auto* knob =
      g.AttachControl(new IBKnobControl(0.f, 0.f, MakeBitmap(10, 40, 50), 1, EDirection::Vertical, 10.0));
  g.OnMouseDown(At(10, 10));
  g.OnMouseDrag(At(10, 10, 0, -5000));
  EXPECT_EQ(knob->GetValue(), 1.0);
  // At normal gearing 50 px down would take off 0.1. At ten times finer it takes off 0.01, so 1.0
  // becomes 0.99.
  g.OnMouseDrag(At(10, 10, 0, 50, IMouseMod(true, false, false, true))); // Control: 10x finer
  EXPECT_NEAR(knob->GetValue(), 0.99, 1e-9);
  g.OnMouseUp(At(10, 10));
}

// A wheel delta of 2 moves 0.9 to 0.92, which is 0.01 per wheel unit. The double click resets to
// the default.
TEST_F(ControlsTest, WheelAndDoubleClickAreWrappedInGestures)
{
  auto* knob = g.AttachControl(new IBKnobControl(0.f, 0.f, MakeBitmap(10, 40, 50), 1));
  knob->SetValue(0.9);
  g.OnMouseWheel(10, 10, IMouseMod(), 2.f);
  EXPECT_NEAR(knob->GetValue(), 0.92, 1e-9);
  EXPECT_TRUE(g.OnMouseDblClick(10, 10, IMouseMod(true)));
  EXPECT_NEAR(knob->GetValue(), 0.25, 1e-9); // the parameter's default, normalised
  // The wheel and the double click each produce their own begin, value and end triple, so six
  // entries in that order.
  ASSERT_EQ(dlg.mGestures.size(), 6u);
  const char expected[] = {'b', 'v', 'e', 'b', 'v', 'e'};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(dlg.mGestures[i].kind, expected[i]);
  EXPECT_FALSE(g.OnMouseDblClick(400, 200, IMouseMod(true))); // nothing there
}

// Three-frame switch on parameter 0. It starts on frame 1, each press and release advances one
// frame, and after frame 3 it wraps to 1.
TEST_F(ControlsTest, SwitchStepsThroughItsFramesAndWraps)
{
  auto* sw = static_cast<IBSwitchControl*>(
      g.AttachControl(new IBSwitchControl(588.f, 190.f, MakeBitmap(3, 20, 10), 0)));
  EXPECT_EQ(sw->CurrentFrame(), 1);
  const int frames[] = {2, 3, 1, 2};
  for (int f : frames)
  {
    g.OnMouseDown(At(590, 195));
    g.OnMouseUp(At(590, 195));
    EXPECT_EQ(sw->CurrentFrame(), f);
  }
  // Four steps leave it on frame 2 of 3, which normalises to (2 - 1) / (3 - 1) = 0.5.
  EXPECT_NEAR(dlg.GetParam(0)->GetNormalized(), 0.5, 1e-9);

  // A two-frame switch on parameter 1. Here presses alone flip its value, 0 to 1 and back to 0,
  // with no release between them.
  auto* two = static_cast<IBSwitchControl*>(
      g.AttachControl(new IBSwitchControl(19.f, 194.f, MakeBitmap(2, 20, 10), 1)));
  g.OnMouseDown(At(20, 195));
  EXPECT_EQ(two->GetValue(), 1.0);
  g.OnMouseDown(At(20, 195));
  EXPECT_EQ(two->GetValue(), 0.0);
}

// A second control with an already used tag is refused with nullptr and is not counted. The first
// one stays registered under the tag.
TEST_F(ControlsTest, ATagRegistersOnce)
{
  IControl* first = g.AttachControl(new ITextControl(IRECT(0, 0, 10, 10), "a"), 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(g.AttachControl(new ITextControl(IRECT(0, 0, 10, 10), "b"), 1), nullptr);
  EXPECT_EQ(g.NControls(), 1);
  EXPECT_EQ(g.GetControlWithTag(1), first);
  EXPECT_NE(g.AttachControl(new ITextControl(IRECT(0, 0, 10, 10), "c"), 2), nullptr);
  EXPECT_NE(g.AttachControl(new ITextControl(IRECT(0, 0, 10, 10), "d")), nullptr); // untagged: any number
  EXPECT_NE(g.AttachControl(new ITextControl(IRECT(0, 0, 10, 10), "e")), nullptr);
  EXPECT_EQ(g.NControls(), 4);
}

// Pushing a value for parameter 0 updates both knobs on parameter 0, leaves the parameter 1 knob
// at 0 and records no gesture.
TEST_F(ControlsTest, ParameterValuesReachEveryLinkedControl)
{
  auto* a = g.AttachControl(new IBKnobControl(0.f, 0.f, MakeBitmap(10, 40, 50), 0));
  auto* b = g.AttachControl(new IBKnobControl(100.f, 0.f, MakeBitmap(10, 40, 50), 0));
  auto* other = g.AttachControl(new IBKnobControl(200.f, 0.f, MakeBitmap(10, 40, 50), 1));
  g.UpdateControlsFromParam(0, 0.75);
  EXPECT_EQ(a->GetValue(), 0.75);
  EXPECT_EQ(b->GetValue(), 0.75);
  EXPECT_EQ(other->GetValue(), 0.0);
  EXPECT_TRUE(dlg.mGestures.empty()); // pushing a value is no edit
  // A drag on one moves its peer on the same parameter.
  g.OnMouseDown(At(10, 10));
  g.OnMouseDrag(At(10, 10, 0, -20));
  EXPECT_EQ(b->GetValue(), a->GetValue());
  g.OnMouseUp(At(10, 10));
}

// The press captures the knob, so drags and the release outside its bounds still go to it, and the
// release frees the capture.
TEST_F(ControlsTest, ReleaseGoesToTheControlThatTookThePress)
{
  auto* knob = g.AttachControl(new IBKnobControl(0.f, 0.f, MakeBitmap(10, 40, 50), 0));
  g.OnMouseDown(At(10, 10));
  EXPECT_EQ(g.GetCapturedControl(0), knob);
  g.OnMouseDrag(At(300, 200, 0, -10)); // outside the knob: still the knob's drag
  EXPECT_GT(knob->GetValue(), 0.0);
  g.OnMouseUp(At(300, 200));
  EXPECT_EQ(g.GetCapturedControl(0), nullptr);
  EXPECT_EQ(dlg.mGestures.back().kind, 'e');
  // An ordinary resize (no drag-resize) drops any capture.
  g.OnMouseDown(At(10, 10));
  g.Resize(650, 250, 1.5f, false);
  EXPECT_EQ(g.GetCapturedControl(0), nullptr);
}

// A requested scale of 7 comes back as 4. A 5000 x 10 request ends at 1950 x 83, that is three
// times the 650 width and about a third of the 250 height.
TEST_F(ControlsTest, ResizeClampsTheScaleAndConstrainsTheLogicalSize)
{
  g.Resize(650, 250, 7.f, true);
  EXPECT_EQ(g.GetDrawScale(), 4.f);
  g.Resize(5000, 10, 1.f, true);
  EXPECT_EQ(g.Width(), 1950);
  EXPECT_EQ(g.Height(), 83);
  const size_t n = dlg.mResizes.size();
  // Asking for the size already in force sends no further resize request to the delegate.
  g.Resize(1950, 83, 1.f, true); // nothing changes: no request
  EXPECT_EQ(dlg.mResizes.size(), n);
}

// Mouse-over routing is off until EnableMouseOver(true). Before that, OnMouseOver reports false
// and the control never sees the hover.
TEST_F(ControlsTest, MouseOverIsRoutedOnlyWhenEnabled)
{
  auto* knob = g.AttachControl(new IBKnobControl(0.f, 0.f, MakeBitmap(10, 40, 50), 0));
  EXPECT_FALSE(g.OnMouseOver(10, 10, IMouseMod()));
  EXPECT_FALSE(knob->GetMouseIsOver());
  g.EnableMouseOver(true);
  EXPECT_TRUE(g.OnMouseOver(10, 10, IMouseMod()));
  EXPECT_TRUE(knob->GetMouseIsOver());
  // OnMouseOut clears both the control's hover flag and the context's hovered control.
  g.OnMouseOut();
  EXPECT_FALSE(knob->GetMouseIsOver());
  EXPECT_EQ(g.GetMouseOverControl(), nullptr);
}

} // namespace
