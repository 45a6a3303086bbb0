// The whole editor on a Moxbar, opened headless through the editor delegate:
// the controls the layout attaches, the frequency bar's first range and its
// pointer across openings, the activity and note records delivered by the
// plug-in's idle call, parameter changes from the host reaching the
// controls, gestures towards the host, the drawn pixels at draw scales
// 1 and 2 (stand-in pictures whose colours name what was drawn), and the one
// line that says when pictures are missing.
#include "HeadlessMoxbar.h"
#include "IRasterScaleCornerDragControl.h"
#include "MoxbarFreqBarControl.h"
#include "MoxbarKeyboardControl.h"
#include "MoxbarLEDControl.h"
#include "MoxbarResKnobControl.h"
#include "MoxbarResNumControl.h"
#include "PanelPictures.h"
#include "igraphics/IBKnobControl.h"
#include "igraphics/IBSwitchControl.h"
#include "igraphics/ITextControl.h"
#include "platform/clap_test_host.h"
#include "support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace iplug::igraphics;
using moxbar_test::HeadlessMoxbar;
using moxbar_test::PanelPictures;
namespace colours = moxbar_test::panel_colours;

namespace
{

struct ExpectedControl
{
  const std::type_info& type;
  int tag;
  int param;
  IRECT rect;
};

// The control list of an opened editor, in attachment (= drawing) order. The
// corner grip's rectangle is its own geometry at draw scale 1.
const std::vector<ExpectedControl>& ExpectedControls()
{
  static const std::vector<ExpectedControl> table = {
      {typeid(IBitmapControl), kNoTag, kNoParameter, IRECT(0, 0, 650, 250)},
      {typeid(MoxbarLEDControl), kCtrlTagLED, kNoParameter, IRECT(110, 211, 124, 225)},
      {typeid(MoxbarLEDControl), kCtrlTagLEDGreen, kNoParameter, IRECT(181, 211, 195, 225)},
      {typeid(MoxbarResKnobControl), kNoTag, kFxLevel, IRECT(284, 116, 339, 229)},
      {typeid(MoxbarResKnobControl), kNoTag, kResonance, IRECT(206, 116, 261, 229)},
      {typeid(MoxbarResKnobControl), kNoTag, kThreshold, IRECT(126, 116, 181, 229)},
      {typeid(MoxbarResKnobControl), kNoTag, kAttack, IRECT(363, 116, 418, 229)},
      {typeid(MoxbarResKnobControl), kNoTag, kRelease, IRECT(442, 116, 497, 229)},
      {typeid(IBKnobControl), kNoTag, kHighFreq, IRECT(20, 36, 75, 91)},
      {typeid(IBKnobControl), kNoTag, kLowFreq, IRECT(20, 119, 75, 174)},
      {typeid(IBSwitchControl), kNoTag, kFilterType, IRECT(588, 190, 606, 220)},
      {typeid(IBSwitchControl), kNoTag, kCPUKiller, IRECT(19, 194, 37, 224)},
      {typeid(IBSwitchControl), kNoTag, kLimit, IRECT(551, 190, 569, 220)},
      {typeid(MoxbarResNumControl), kNoTag, kResonators, IRECT(537, 140, 633, 162)},
      {typeid(MoxbarFreqBarControl), kNoTag, kNoParameter, IRECT(124, 92, 505, 114)},
      {typeid(MoxbarKeyboardControl), kCtrlTagKeyboard, kNoParameter, IRECT(118, 21, 508, 91)},
      {typeid(ITextControl), kNoTag, kNoParameter, IRECT(532, 93, 582, 106)},
      {typeid(IRasterScaleCornerDragControl), kNoTag, kNoParameter, IRECT(539, 139, 649, 249)},
  };
  return table;
}

constexpr int kFxKnob = 3, kThresholdKnob = 5, kSelector = 13, kBar = 14, kStrip = 15, kGrip = 17;

class PanelTest : public ::testing::Test
{
protected:
  PanelTest() : plug(Pictures().Dir()) {}
  // Written once for all tests of the file.
  static PanelPictures& Pictures()
  {
    static PanelPictures pictures;
    return pictures;
  }

  IGraphics& Open()
  {
    ui = plug.Open();
    EXPECT_NE(ui, nullptr);
    return *ui;
  }
  // Draws the whole editor (files for a new scale found on the way).
  void Draw()
  {
    plug.WithResources([&] { ui->DrawAll(); });
  }
  uint32_t Px(int x, int y) const { return ui->GetPixel(x, y) | 0xFF000000u; }
  template <typename T> T& Control(int idx) const { return dynamic_cast<T&>(*ui->GetControl(idx)); }
  // Every control linked to a parameter shows that parameter's value.
  void ExpectControlsFollowTheParameters() const
  {
    for (int i = 0; i < ui->NControls(); ++i)
    {
      const IControl* c = ui->GetControl(i);
      if (c->GetParamIdx() > kNoParameter)
      {
        EXPECT_DOUBLE_EQ(c->GetValue(), plug.GetParam(c->GetParamIdx())->GetNormalized()) << "control " << i;
      }
    }
  }

  HeadlessMoxbar plug;
  IGraphics* ui = nullptr;
};

TEST_F(PanelTest, OpeningAttachesTheControlsInOrderWithTheirTagsAndRectangles)
{
  IGraphics& g = Open();
  const auto& expected = ExpectedControls();
  ASSERT_EQ(g.NControls(), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i)
  {
    const IControl& c = *g.GetControl(static_cast<int>(i));
    EXPECT_EQ(typeid(c), expected[i].type) << i;
    EXPECT_EQ(c.GetTag(), expected[i].tag) << i;
    EXPECT_EQ(c.GetParamIdx(), expected[i].param) << i;
    EXPECT_EQ(c.GetRECT(), expected[i].rect) << i;
  }
  EXPECT_TRUE(g.MouseOverEnabled());
  // Both lamps listen for the core's activity tag; only the green one is lit high.
  EXPECT_EQ(Control<MoxbarLEDControl>(1).mListenTag, kCtrlTagLED);
  EXPECT_FALSE(Control<MoxbarLEDControl>(1).mLitWhenHigh);
  EXPECT_EQ(Control<MoxbarLEDControl>(2).mListenTag, kCtrlTagLED);
  EXPECT_TRUE(Control<MoxbarLEDControl>(2).mLitWhenHigh);
  // Read-out knobs take the mouse on the knob only; dB read-out on threshold alone.
  for (int i = 3; i <= 7; ++i)
  {
    const auto& knob = Control<MoxbarResKnobControl>(i);
    EXPECT_EQ(knob.GetTargetRECT(), IRECT(knob.GetRECT().L, 174, knob.GetRECT().R, 229)) << i;
    EXPECT_EQ(knob.mDbReadout, i == kThresholdKnob) << i;
    EXPECT_EQ(knob.GetGearing(), 10.0);
    EXPECT_EQ(knob.GetDirection(), EDirection::Vertical);
  }
  for (int i = 8; i <= 9; ++i)
    EXPECT_EQ(Control<IBKnobControl>(i).GetGearing(), 10.0);
  EXPECT_STREQ(Control<ITextControl>(16).GetStr(), "v4.1.2");
  EXPECT_EQ(Control<ITextControl>(16).GetText().mAlign, EAlign::Near);
  EXPECT_EQ(Control<ITextControl>(16).GetText().mSize, 10.f);
  EXPECT_EQ(plug.mFreqBarControl, &Control<MoxbarFreqBarControl>(kBar));
  // Every image found: frames as the pictures are drawn.
  EXPECT_EQ(Control<IBitmapControl>(0).GetBitmap().N(), 1);
  EXPECT_EQ(Control<MoxbarResKnobControl>(kFxKnob).NFrames(), 136);
  EXPECT_EQ(Control<MoxbarResKnobControl>(kFxKnob).mDigits.N(), 10);
  EXPECT_EQ(Control<MoxbarResNumControl>(kSelector).NFrames(), 4);
}

TEST_F(PanelTest, ReopeningAtAKeptScaleKeepsTheLogicalLayout)
{
  Open().Resize(650, 250, 1.5f, true);
  plug.CloseWindow();
  IGraphics& g = Open();
  EXPECT_EQ(g.GetDrawScale(), 1.5f);
  EXPECT_EQ(g.Width(), 650);
  const auto& expected = ExpectedControls();
  ASSERT_EQ(g.NControls(), static_cast<int>(expected.size()));
  for (size_t i = 0; i + 1 < expected.size(); ++i)
    EXPECT_EQ(g.GetControl(static_cast<int>(i))->GetRECT(), expected[i].rect) << i;
  // The grip's control rectangle at 1.5, built from the logical bounds.
  const IRECT grip = g.GetControl(kGrip)->GetRECT();
  EXPECT_NEAR(grip.L, 576.33f, 0.01f);
  EXPECT_EQ(grip.R, 649.f);
}

TEST_F(PanelTest, CloseAndReopenLeaveTheBarPointerOnTheNewBar)
{
  Open();
  EXPECT_NE(plug.mFreqBarControl, nullptr);
  plug.CloseWindow();
  EXPECT_EQ(plug.mFreqBarControl, nullptr);
  plug.SetParam(kLowFreq, 440.0); // no editor: only the pending block changes
  EXPECT_EQ(plug.mFreqBarControl, nullptr);
  IGraphics& g = Open();
  ASSERT_EQ(plug.mFreqBarControl, g.GetControl(kBar));
  EXPECT_EQ(plug.mFreqBarControl->mLoX, 165); // first range from the stored values
  plug.SetParam(kHighFreq, 880.0);
  EXPECT_EQ(plug.mFreqBarControl->mHiX, 241);
}

struct FixUpCase
{
  double low, high;           // stored parameter values
  double fixedLow, fixedHigh; // the range the bar is given
};

// What the case tried, in failure messages and test names.
void PrintTo(const FixUpCase& c, std::ostream* os)
{
  *os << "stored " << c.low << " to " << c.high;
}

class PanelFirstRange : public PanelTest, public ::testing::WithParamInterface<FixUpCase>
{
};

TEST_P(PanelFirstRange, FollowsTheStoredValuesAfterTheFixUp)
{
  const FixUpCase& c = GetParam();
  plug.GetParam(kLowFreq)->Set(c.low);
  plug.GetParam(kHighFreq)->Set(c.high);
  Open();
  MoxbarFreqBarControl expected{IBitmap()};
  expected.SetRange(c.fixedLow, c.fixedHigh);
  const MoxbarFreqBarControl& bar = Control<MoxbarFreqBarControl>(kBar);
  EXPECT_EQ(bar.mLoX, expected.mLoX);
  EXPECT_EQ(bar.mHiX, expected.mHiX);
}

INSTANTIATE_TEST_SUITE_P(StoredValues, PanelFirstRange,
                         ::testing::Values(FixUpCase{500, 400, 500, 501}, FixUpCase{1000, 1000, 1000, 1001},
                                           FixUpCase{3227.9, 3227.9, 3226.9, 3227.9},
                                           FixUpCase{95.2, 3227.9, 95.2, 3227.9},
                                           FixUpCase{220, 880, 220, 880}));

TEST_F(PanelTest, AReversedStoredPairIsWidenedUpwardNotAveraged)
{
  plug.GetParam(kLowFreq)->Set(500.0);
  plug.GetParam(kHighFreq)->Set(400.0);
  Open();
  // 500..501 Hz sits at pixel 179; the raw reversed pair would centre on 166.
  EXPECT_EQ(Control<MoxbarFreqBarControl>(kBar).mLoX, 174);
  EXPECT_EQ(Control<MoxbarFreqBarControl>(kBar).mHiX, 184);
}

// One activity record through the plug-in's idle call reaches both lamps.
TEST_F(PanelTest, EachActivityRecordSwitchesBothLamps)
{
  Open();
  Draw();
  const uint32_t redUnlit = colours::Lamp(false, false).Pixel(), redLit = colours::Lamp(false, true).Pixel();
  const uint32_t greenUnlit = colours::Lamp(true, false).Pixel(),
                 greenLit = colours::Lamp(true, true).Pixel();
  EXPECT_EQ(Px(117, 218), redUnlit); // both start at value 0
  EXPECT_EQ(Px(188, 218), greenUnlit);
  for (float value : {1.f, 0.f, 1.f})
  {
    LEDRecord led;
    led.controlTag = kCtrlTagLED;
    led.values[0] = value;
    ASSERT_TRUE(plug.mLEDSender.PushData(led));
    plug.OnIdle();
    EXPECT_EQ(Control<MoxbarLEDControl>(1).GetValue(), value > 0.5f ? 0.0 : 1.0) << value;
    EXPECT_EQ(Control<MoxbarLEDControl>(2).GetValue(), value > 0.5f ? 1.0 : 0.0) << value;
    ASSERT_TRUE(ui->DrawIfDirty());
    EXPECT_EQ(Px(117, 218), value > 0.5f ? redUnlit : redLit) << value;
    EXPECT_EQ(Px(188, 218), value > 0.5f ? greenLit : greenUnlit) << value;
    EXPECT_EQ(Px(110, 211), value > 0.5f ? redUnlit : redLit); // the whole frame
    EXPECT_EQ(Px(194, 224), value > 0.5f ? greenLit : greenUnlit);
  }
}

TEST_F(PanelTest, ANoteRecordGlowsAtItsKeyAdditively)
{
  Open();
  Draw();
  NoteRecord notes;
  std::memset(static_cast<void*>(&notes), 0, sizeof(notes));
  notes.controlTag = kCtrlTagKeyboard;
  notes.channelCount = 1;
  notes.values[0] = NoteCont{36.0, 440.0, 1.0};
  ASSERT_TRUE(plug.mNoteSender.PushData(notes));
  plug.OnIdle();
  ASSERT_TRUE(ui->DrawIfDirty());
  const moxbar_test::Rgb bg = colours::Background(), glow = colours::Glow();
  const uint32_t lit = moxbar_test::Rgb{bg.r + glow.r, bg.g + glow.g, bg.b + glow.b}.Pixel();
  for (int y : {21, 50, 90})
  {
    EXPECT_EQ(Px(274, y), bg.Pixel()) << y;
    for (int x = 275; x < 281; ++x)
      EXPECT_EQ(Px(x, y), lit) << x << "," << y;
    EXPECT_EQ(Px(281, y), bg.Pixel()) << y;
  }
  EXPECT_EQ(Px(277, 20), bg.Pixel()); // the strip's height only
  EXPECT_EQ(Px(277, 91), bg.Pixel());
}

TEST_F(PanelTest, TheBarSpanFor440HzIsTenPixelsOfCaps)
{
  Open();
  plug.SetParam(kLowFreq, 440.0);
  plug.SetParam(kHighFreq, 440.0); // fixed up to 440..441
  Draw();
  const int y = 100;
  EXPECT_EQ(Px(124 + 159, y), colours::Background().Pixel());
  for (int x = 124 + 160; x < 124 + 165; ++x)
    EXPECT_EQ(Px(x, y), colours::LeftCap().Pixel()) << x;
  for (int x = 124 + 165; x < 124 + 170; ++x)
    EXPECT_EQ(Px(x, y), colours::RightCap().Pixel()) << x;
  EXPECT_EQ(Px(124 + 170, y), colours::Background().Pixel());
  EXPECT_EQ(Px(124 + 165, 91), colours::Background().Pixel());
  EXPECT_EQ(Px(124 + 165, 92), colours::RightCap().Pixel());
  EXPECT_EQ(Px(124 + 165, 113), colours::RightCap().Pixel());
}

// The shipped bar picture: along the 440 Hz span's middle row no pixel is a
// dip below both its neighbours (the seam where the caps meet inside a view
// pixel would be one), at every snap scale.
TEST(PanelBarSpan, TheMinimumSpanHasNoSeamAtAnySnapScale)
{
  for (int percent : {100, 125, 150, 175, 200})
  {
    HeadlessMoxbar plug; // the build's resources
    IGraphics* g = plug.Open();
    ASSERT_NE(g, nullptr);
    plug.SetParam(kLowFreq, 440.0);
    plug.SetParam(kHighFreq, 440.0);
    ASSERT_EQ(plug.mFreqBarControl->mLoX, 160);
    ASSERT_EQ(plug.mFreqBarControl->mHiX, 170);
    const float s = static_cast<float>(percent) / 100.f;
    plug.WithResources(
        [&]
        {
          g->Resize(650, 250, s, true);
          g->DrawAll();
        });
    auto level = [&](int x)
    {
      const uint32_t p = g->GetPixel(x, static_cast<int>(103.f * s));
      return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
    };
    const int first = static_cast<int>(std::ceil(284.f * s)) + 1;
    const int last = static_cast<int>(std::floor(294.f * s)) - 2;
    for (int x = first; x <= last; ++x)
      EXPECT_GE(level(x), std::min(level(x - 1), level(x + 1)) - 3) << percent << " %, view x " << x;
  }
}

TEST_F(PanelTest, ReadoutsShowTheParameterValuesDigitByDigit)
{
  Open();
  plug.GetParam(kFxLevel)->Set(0.123);
  plug.SendParameterValueFromDelegate(kFxLevel, plug.GetParam(kFxLevel)->GetNormalized(), true);
  plug.GetParam(kThreshold)->Set(-43.0);
  plug.SendParameterValueFromDelegate(kThreshold, plug.GetParam(kThreshold)->GetNormalized(), true);
  Draw();
  const int fxDigits[] = {0, 1, 2, 2};
  const int fxOffsets[] = {7, 23, 34, 45};
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(Px(284 + fxOffsets[i], 116), colours::Digit(fxDigits[i]).Pixel()) << i;
    EXPECT_EQ(Px(284 + fxOffsets[i] + 9, 129), colours::Digit(fxDigits[i]).Pixel()) << i;
  }
  EXPECT_EQ(Px(284 + 17, 120), colours::Background().Pixel()); // the gap shows the background
  EXPECT_EQ(Px(126 + 27 + 5, 122), colours::Digit(4).Pixel());
  EXPECT_EQ(Px(126 + 38 + 5, 122), colours::Digit(2).Pixel());
  EXPECT_EQ(Px(126 + 10, 122), colours::Background().Pixel()); // no third digit in dB mode
  // The knob frame for 0.123: trunc(135 x 0.123 + 0.5) + 1 = 18.
  EXPECT_EQ(Px(300, 200), colours::KnobFrame(18).Pixel());
}

// How the editor comes to draw scale 2.
enum class ScaleRoute
{
  HostSize,  // the host sets the window size
  GripDrag,  // the user drags the corner grip and it snaps
  KeptScale, // reopened at the scale of the last opening
};

// What the case tried, in failure messages and test names.
void PrintTo(ScaleRoute c, std::ostream* os)
{
  *os << (c == ScaleRoute::HostSize ? "host size" : c == ScaleRoute::GripDrag ? "grip drag" : "kept scale");
}

class PanelAtScaleTwo : public PanelTest, public ::testing::WithParamInterface<ScaleRoute>
{
protected:
  void ReachScaleTwo()
  {
    Open();
    Draw(); // everything loaded and drawn at 1x first
    plug.WithResources(
        [&]
        {
          switch (GetParam())
          {
          case ScaleRoute::HostSize:
            plug.OnParentWindowResize(1300, 500);
            break;
          case ScaleRoute::GripDrag:
          {
            IMouseInfo p;
            p.x = 640.f;
            p.y = 240.f;
            ui->OnMouseDown({p});
            p.x = 1230.f; // the pointer's travel at scale 1.9: released there, it snaps to 2
            p.y = 456.f;
            ui->OnMouseDrag({p});
            p.x = 647.f;
            p.y = 240.f;
            ui->OnMouseUp({p});
            break;
          }
          case ScaleRoute::KeptScale:
            ui->Resize(650, 250, 2.f, true);
            plug.CloseWindow();
            Open();
            break;
          }
        });
    ASSERT_EQ(ui->GetDrawScale(), 2.f);
  }
};

TEST_P(PanelAtScaleTwo, EveryPictureIsDrawnFromItsTwiceSizeFile)
{
  ReachScaleTwo();
  plug.GetParam(kFxLevel)->Set(0.5);
  plug.SendParameterValueFromDelegate(kFxLevel, 0.5, true);
  LEDRecord led;
  led.controlTag = kCtrlTagLED;
  led.values[0] = 1.f;
  plug.mLEDSender.PushData(led);
  NoteRecord notes;
  std::memset(static_cast<void*>(&notes), 0, sizeof(notes));
  notes.controlTag = kCtrlTagKeyboard;
  notes.channelCount = 1;
  notes.values[0] = NoteCont{36.0, 440.0, 1.0};
  plug.mNoteSender.PushData(notes);
  plug.OnIdle();
  Draw();
  ASSERT_EQ(ui->WindowWidth(), 1300);
  // The stock bitmap controls hold their @2x files; the product's controls
  // keep what they were given and are drawn from the @2x files all the same.
  for (int i = 0; i < ui->NControls(); ++i)
  {
    if (auto* b = dynamic_cast<IBitmapBase*>(ui->GetControl(i)))
    {
      EXPECT_EQ(b->GetBitmap().GetScale(), 2) << i;
    }
  }
  const moxbar_test::Rgb bg = colours::Background().At2x();
  // The 1-pixel line of the background stays two sharp pixels.
  EXPECT_EQ(Px(599, 20), bg.Pixel());
  EXPECT_EQ(Px(600, 20), colours::Line().At2x().Pixel());
  EXPECT_EQ(Px(601, 20), colours::Line().At2x().Pixel());
  EXPECT_EQ(Px(602, 20), bg.Pixel());
  // Stock controls, reloaded, and the product's kept pictures alike.
  EXPECT_EQ(Px(2 * 117, 2 * 218), colours::Lamp(false, false).At2x().Pixel());
  EXPECT_EQ(Px(2 * 188, 2 * 218), colours::Lamp(true, true).At2x().Pixel());
  EXPECT_EQ(Px(2 * 300, 2 * 200), colours::KnobFrame(69).At2x().Pixel());
  EXPECT_EQ(Px(2 * 600, 2 * 200), colours::Button(2).At2x().Pixel()); // filter type: low-pass
  EXPECT_EQ(Px(2 * 620, 2 * 150), colours::Selector(4).At2x().Pixel());
  for (int i = 0; i < 4; ++i)
  {
    const int left = 2 * (284 + std::vector<int>{7, 23, 34, 45}[static_cast<size_t>(i)]);
    EXPECT_EQ(Px(left, 2 * 116), colours::Digit(i == 1 ? 5 : 0).At2x().Pixel()) << i;
    EXPECT_EQ(Px(left + 19, 2 * 116 + 27), colours::Digit(i == 1 ? 5 : 0).At2x().Pixel()) << i;
    EXPECT_EQ(Px(left - 1, 2 * 116 + 10), bg.Pixel()) << i;
  }
  EXPECT_EQ(Px(2 * 124, 2 * 100), colours::LeftCap().At2x().Pixel()); // full range: caps at both ends
  EXPECT_EQ(Px(2 * 505 - 1, 2 * 100), colours::RightCap().At2x().Pixel());
  const moxbar_test::Rgb glow = colours::Glow().At2x();
  EXPECT_EQ(Px(2 * 275, 2 * 50), (moxbar_test::Rgb{bg.r + glow.r, bg.g + glow.g, bg.b + glow.b}.Pixel()));
  EXPECT_EQ(Px(2 * 275 - 1, 2 * 50), bg.Pixel());
  EXPECT_EQ(Px(2 * 281, 2 * 50), bg.Pixel());
}

INSTANTIATE_TEST_SUITE_P(Routes, PanelAtScaleTwo,
                         ::testing::Values(ScaleRoute::HostSize, ScaleRoute::GripDrag,
                                           ScaleRoute::KeptScale));

// The pictures that ship: at draw scale 2 nothing is drawn from a 1x file.
TEST(PanelResources, AtScaleTwoEveryBitmapHasItsTwiceSizeFile)
{
  HeadlessMoxbar plug; // the build's resources
  IGraphics* g = plug.Open();
  ASSERT_NE(g, nullptr);
  plug.WithResources([&] { g->Resize(650, 250, 2.f, true); });
  std::vector<IBitmap> drawn;
  for (int i = 0; i < g->NControls(); ++i)
  {
    IControl* c = g->GetControl(i);
    if (auto* b = dynamic_cast<IBitmapBase*>(c))
      drawn.push_back(b->GetBitmap());
    if (auto* k = dynamic_cast<MoxbarResKnobControl*>(c))
      drawn.push_back(k->mDigits);
    if (auto* bar = dynamic_cast<MoxbarFreqBarControl*>(c))
      drawn.push_back(bar->mBarBitmap);
    if (auto* strip = dynamic_cast<MoxbarKeyboardControl*>(c))
      drawn.push_back(strip->mGlow);
  }
  ASSERT_EQ(drawn.size(), 1u + 2u + 5u * 2u + 2u + 3u + 1u + 1u + 1u);
  plug.WithResources(
      [&]
      {
        for (const IBitmap& b : drawn)
        {
          ASSERT_TRUE(b.IsValid());
          EXPECT_EQ(g->ForDrawScale(b).GetScale(), 2) << b.GetResourceName();
        }
      });
}

// ---------------------------------------------------------------------------
// Missing pictures: the editor opens all the same and says so once

struct MissingCase
{
  const char* mName;                   // test name suffix
  bool mFolderExists;                  // false: the resources folder is missing
  std::vector<const char*> mRemoved;   // pictures taken out of the folder
  int mControls;                       // controls attached at opening
  std::vector<const char*> mMentioned; // texts the line must hold, besides the folder
};

void PrintTo(const MissingCase& c, std::ostream* os)
{
  *os << (c.mFolderExists ? "folder present" : "no folder") << ", " << c.mRemoved.size()
      << " pictures removed";
}

class PanelMissingPictures : public ::testing::TestWithParam<MissingCase>
{
};

TEST_P(PanelMissingPictures, OpensAndSaysItOnceNamingTheFolder)
{
  const MissingCase& c = GetParam();
  moxbar_test::TempFolder temp;
  ASSERT_FALSE(temp.Path().empty());
  const std::string folder = temp.Path() + "/Moxbar-resources";
  if (c.mFolderExists)
  {
    std::filesystem::copy(MOXBAR_BINARY_DIR "/Moxbar-resources", folder);
    for (const char* name : c.mRemoved)
      ASSERT_TRUE(std::filesystem::remove(folder + "/" + name)) << name;
  }
  HeadlessMoxbar plug(folder);
  ::testing::internal::CaptureStderr();
  IGraphics* g = plug.Open();
  // Drawing and a rescale load pictures again, and say nothing more.
  if (g)
    plug.WithResources(
        [&]
        {
          g->DrawAll();
          g->Resize(650, 250, 2.f, true);
          g->DrawAll();
        });
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->NControls(), c.mControls);
  if (c.mMentioned.empty() && c.mFolderExists)
  {
    EXPECT_EQ(said, "");
    return;
  }
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_EQ(said.rfind("Moxbar: ", 0), 0u) << said;
  EXPECT_NE(said.find("\"" + folder + "\""), std::string::npos) << said;
  for (const char* text : c.mMentioned)
    EXPECT_NE(said.find(text), std::string::npos) << text << " in " << said;
  plug.CloseWindow();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PanelMissingPictures,
    ::testing::Values(MissingCase{"AllFound", true, {}, 18, {}},
                      MissingCase{"NoFolder", false, {}, 17, {"editor pictures not found"}},
                      MissingCase{"TwoPicturesGone", true, {"bg.png", "glow.png"}, 17, {"bg.png, glow.png"}},
                      MissingCase{"OnlyATwiceSizeFileGone", true, {"glow@2x.png"}, 18, {}}),
    [](const ::testing::TestParamInfo<MissingCase>& param) { return param.param.mName; });

// ---------------------------------------------------------------------------
// The settled picture depends on the scale alone, not on the way there

// One step of the way to a scale.
struct ScaleStep
{
  enum Kind
  {
    GripSnap,     // a grip drag released near `to`, which it snaps to
    ShiftRelease, // a grip drag released at `to` with Shift: no snap
    DoubleClick,  // a double click on the grip: back to 1
    HostSize,     // the host sets the window size `to` x 650 by `to` x 250
  } kind;
  float to;
};

struct ScalePath
{
  const char* name;
  std::vector<ScaleStep> steps;
  int percent; // where the steps settle
};

void PrintTo(const ScalePath& path, std::ostream* os)
{
  *os << path.name;
}

// Pixels (view size) where a channel differs by more than one level.
int PixelsApart(const IGraphics& a, const IGraphics& b)
{
  if (a.WindowWidth() != b.WindowWidth() || a.WindowHeight() != b.WindowHeight())
    return a.WindowWidth() * a.WindowHeight();
  int apart = 0;
  for (int y = 0; y < a.WindowHeight(); ++y)
    for (int x = 0; x < a.WindowWidth(); ++x)
    {
      const uint32_t p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 1)
        {
          ++apart;
          break;
        }
    }
  return apart;
}

// Editors on the shipped pictures, drawn after every step as the frame timer
// draws them, the pointer gone after each gesture so the grip is idle.
class PanelScalePath : public ::testing::TestWithParam<ScalePath>
{
protected:
  static void Drag(IGraphics& g, float to, bool shift)
  {
    // Inside the grip's hit square at every scale up to 4.
    IMouseInfo p;
    p.x = 646.f;
    p.y = 246.f;
    p.ms = IMouseMod(true);
    g.OnMouseDown({p});
    const float from = g.GetDrawScale();
    for (int i = 1; i <= 4; ++i)
    {
      // The drag-resize scales by the pointer's distance from the origin
      // against the press's: this position gives the scale wanted.
      const float s = from + (to - from) * static_cast<float>(i) / 4.f;
      IMouseInfo q = p;
      q.x = s * 646.f / g.GetDrawScale();
      q.y = s * 246.f / g.GetDrawScale();
      q.ms.S = shift;
      g.OnMouseDrag({q});
      g.DrawIfDirty();
    }
    p.ms.S = shift;
    g.OnMouseUp({p});
    g.OnMouseOut();
    g.DrawIfDirty();
  }

  static void Take(HeadlessMoxbar& plug, IGraphics& g, const ScaleStep& step)
  {
    switch (step.kind)
    {
    case ScaleStep::GripSnap:
      Drag(g, step.to + 0.04f, false);
      EXPECT_EQ(g.GetDrawScale(), step.to);
      break;
    case ScaleStep::ShiftRelease:
      Drag(g, step.to, true);
      EXPECT_NEAR(g.GetDrawScale(), step.to, 0.001f);
      break;
    case ScaleStep::DoubleClick:
      g.OnMouseDblClick(646.f, 246.f, IMouseMod(true));
      g.OnMouseOut();
      g.DrawIfDirty();
      EXPECT_EQ(g.GetDrawScale(), 1.f);
      break;
    case ScaleStep::HostSize:
      plug.OnParentWindowResize(static_cast<int>(650.f * step.to), static_cast<int>(250.f * step.to));
      g.DrawIfDirty();
      break;
    }
  }
};

// Two new editors at a percentage: one opened at the scale (as a kept or
// stored scale opens it), one sized to that window by its host.
struct FreshPanels
{
  explicit FreshPanels(int percent)
  {
    const float s = static_cast<float>(percent) / 100.f;
    openedGraphics = opened.Open();
    sizedGraphics = sized.Open();
    if (!openedGraphics || !sizedGraphics)
      return;
    opened.WithResources(
        [&]
        {
          openedGraphics->Resize(650, 250, s, true);
          openedGraphics->DrawAll();
        });
    sized.WithResources(
        [&]
        {
          sized.OnParentWindowResize(static_cast<int>(650.f * s), static_cast<int>(250.f * s));
          sizedGraphics->DrawAll();
        });
  }

  HeadlessMoxbar opened, sized;
  IGraphics* openedGraphics = nullptr;
  IGraphics* sizedGraphics = nullptr;
};

TEST(PanelFreshAtAPercentage, OpenedAtTheScaleOrSizedByTheHostLooksTheSame)
{
  for (int percent : {100, 125, 150, 175, 200})
  {
    const FreshPanels fresh(percent);
    ASSERT_TRUE(fresh.openedGraphics && fresh.sizedGraphics);
    EXPECT_EQ(fresh.sizedGraphics->GetDrawScale(), static_cast<float>(percent) / 100.f) << percent;
    EXPECT_EQ(PixelsApart(*fresh.openedGraphics, *fresh.sizedGraphics), 0) << percent << " %";
  }
}

TEST_P(PanelScalePath, SettlesOnTheSamePictureAsAFreshEditor)
{
  const ScalePath& path = GetParam();
  HeadlessMoxbar plug;
  IGraphics* g = plug.Open();
  ASSERT_NE(g, nullptr);
  plug.WithResources(
      [&]
      {
        g->DrawAll();
        for (const ScaleStep& step : path.steps)
          Take(plug, *g, step);
      });
  ASSERT_FALSE(g->mDragResizing);
  ASSERT_EQ(g->WindowWidth(), static_cast<int>(6.5f * static_cast<float>(path.percent)));
  ASSERT_EQ(g->WindowHeight(), static_cast<int>(2.5f * static_cast<float>(path.percent)));

  const FreshPanels fresh(path.percent);
  ASSERT_TRUE(fresh.openedGraphics && fresh.sizedGraphics);
  EXPECT_EQ(PixelsApart(*g, *fresh.openedGraphics), 0)
      << "against an editor opened at " << path.percent << " %";
  EXPECT_EQ(PixelsApart(*g, *fresh.sizedGraphics), 0) << "against an editor sized by its host";
}

using S = ScaleStep;
INSTANTIATE_TEST_SUITE_P(
    Paths, PanelScalePath,
    ::testing::Values(ScalePath{"GripTo200Then125", {{S::GripSnap, 2.f}, {S::GripSnap, 1.25f}}, 125},
                      ScalePath{"GripTo175Then150", {{S::GripSnap, 1.75f}, {S::GripSnap, 1.5f}}, 150},
                      ScalePath{"HostAt200DoubleClickThenGripTo175",
                                {{S::HostSize, 2.f}, {S::DoubleClick, 1.f}, {S::GripSnap, 1.75f}},
                                175},
                      ScalePath{"HostAt150ThenGripTo125", {{S::HostSize, 1.5f}, {S::GripSnap, 1.25f}}, 125},
                      ScalePath{"HostAt125", {{S::HostSize, 1.25f}}, 125},
                      ScalePath{"GripTo200ThenHostAt125", {{S::GripSnap, 2.f}, {S::HostSize, 1.25f}}, 125},
                      ScalePath{
                          "ShiftReleaseThenHostAt175", {{S::ShiftRelease, 1.37f}, {S::HostSize, 1.75f}}, 175},
                      ScalePath{"HostAt175ThenGripTo125AndHostEcho",
                                {{S::HostSize, 1.75f}, {S::GripSnap, 1.25f}, {S::HostSize, 1.25f}},
                                125},
                      ScalePath{"ShiftReleaseThenGripTo175",
                                {{S::ShiftRelease, 1.62f}, {S::GripSnap, 1.75f}, {S::HostSize, 1.75f}},
                                175},
                      ScalePath{"GripTo200ThenDoubleClick", {{S::GripSnap, 2.f}, {S::DoubleClick, 1.f}}, 100},
                      ScalePath{"HostAt125DoubleClickThenHostAt175",
                                {{S::HostSize, 1.25f}, {S::DoubleClick, 1.f}, {S::HostSize, 1.75f}},
                                175}),
    [](const ::testing::TestParamInfo<ScalePath>& row) { return std::string(row.param.name); });

// A press on the grip at 100 % reads the @2x pictures there and then, not
// in the first drag step above 100 %: after the press no file can be found,
// and the drag still settles on the picture of a fresh editor at 150 %.
TEST(PanelGripPress, ReadsTheTwiceSizePicturesBeforeTheDragNeedsThem)
{
  HeadlessMoxbar plug;
  IGraphics* g = plug.Open();
  ASSERT_NE(g, nullptr);
  IMouseInfo press;
  press.x = 646.f; // inside the grip's hit square
  press.y = 246.f;
  press.ms = IMouseMod(true);
  plug.WithResources(
      [&]
      {
        g->DrawAll();
        g->OnMouseDown({press});
      });
  ASSERT_TRUE(g->mDragResizing);
  IMouseInfo step = press;
  step.x = 1.54f * 646.f;
  step.y = 1.54f * 246.f;
  g->OnMouseDrag({step});
  g->DrawIfDirty();
  g->OnMouseUp({press});
  g->OnMouseOut();
  g->DrawIfDirty();
  ASSERT_EQ(g->GetDrawScale(), 1.5f);
  const FreshPanels fresh(150);
  ASSERT_TRUE(fresh.openedGraphics);
  EXPECT_EQ(PixelsApart(*g, *fresh.openedGraphics), 0);
}

// ---------------------------------------------------------------------------
// Redrawing what changed

struct RegionCase
{
  const char* name;
  float scale;
};

void PrintTo(const RegionCase& c, std::ostream* os)
{
  *os << c.name;
}

// Pixels (view size) that differ at all.
int PixelsDiffering(const IGraphics& a, const IGraphics& b)
{
  if (a.WindowWidth() != b.WindowWidth() || a.WindowHeight() != b.WindowHeight())
    return a.WindowWidth() * a.WindowHeight();
  int differing = 0;
  for (int y = 0; y < a.WindowHeight(); ++y)
    for (int x = 0; x < a.WindowWidth(); ++x)
      differing += a.GetPixel(x, y) != b.GetPixel(x, y) ? 1 : 0;
  return differing;
}

class PanelRegionRedraw : public ::testing::TestWithParam<RegionCase>
{
protected:
  // Notes at fractional keys, one lamp switched, a knob turned: what the
  // frame timer redraws while music plays.
  static void Change(HeadlessMoxbar& plug, int step)
  {
    NoteRecord notes;
    std::memset(static_cast<void*>(&notes), 0, sizeof(notes));
    notes.controlTag = kCtrlTagKeyboard;
    notes.channelCount = 3;
    notes.values[0] = NoteCont{20.3 + step, 0.0, 0.8};
    notes.values[1] = NoteCont{36.0 + 0.7 * step, 0.0, 0.55};
    notes.values[2] = NoteCont{52.45, 0.0, 0.3 + 0.1 * step};
    plug.mNoteSender.PushData(notes);
    LEDRecord led;
    led.controlTag = kCtrlTagLED;
    led.values[0] = step % 2 ? 1.f : 0.f;
    plug.mLEDSender.PushData(led);
    plug.OnIdle();
    plug.SetParam(kAttack, 0.1 + 0.13 * step);
  }
};

// A frame that repaints only the changed controls leaves the same pixels as
// a whole new drawing of the editor in the same state, at any draw scale.
TEST_P(PanelRegionRedraw, EqualsTheWholeDrawing)
{
  HeadlessMoxbar redrawn, whole;
  IGraphics* r = redrawn.Open();
  IGraphics* w = whole.Open();
  ASSERT_TRUE(r && w);
  const float s = GetParam().scale;
  for (int step = 0; step < 4; ++step)
  {
    redrawn.WithResources(
        [&]
        {
          if (step == 0)
          {
            r->Resize(650, 250, s, true);
            r->DrawAll();
          }
          Change(redrawn, step);
          r->DrawIfDirty();
        });
    whole.WithResources(
        [&]
        {
          if (step == 0)
            w->Resize(650, 250, s, true);
          Change(whole, step);
          w->DrawAll();
        });
    EXPECT_EQ(PixelsDiffering(*r, *w), 0) << "after step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, PanelRegionRedraw,
                         ::testing::Values(RegionCase{"At100", 1.f}, RegionCase{"At125", 1.25f},
                                           RegionCase{"At137", 1.37f}, RegionCase{"At150", 1.5f},
                                           RegionCase{"At175", 1.75f}, RegionCase{"At200", 2.f}),
                         [](const ::testing::TestParamInfo<RegionCase>& row)
                         { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Parameters from the host and gestures towards it

using testhost::InputEvents;
using testhost::OutputEvents;

TEST_F(PanelTest, HostValuesReachTheControlsOnTheNextIdleTick)
{
  Open();
  InputEvents in;
  in.AddParamValue(0, kFxLevel, 0.25);   // doubles travel normalised
  in.AddParamValue(0, kResonators, 2.0); // stepped kinds in plain units
  in.AddParamValue(0, kFilterType, 0.0);
  in.AddParamValue(0, kCPUKiller, 1.0);
  in.AddParamValue(0, kLowFreq, 0.3);
  plug.paramsFlush(&in.mList, nullptr);
  EXPECT_NE(Control<MoxbarResKnobControl>(kFxKnob).GetValue(), 0.25);
  // The bar moves at once on the main thread; the knobs on the idle tick.
  MoxbarFreqBarControl expected{IBitmap()};
  expected.SetRange(plug.GetParam(kLowFreq)->Value(), plug.GetParam(kHighFreq)->Value());
  EXPECT_EQ(plug.mFreqBarControl->mLoX, expected.mLoX);
  EXPECT_GT(plug.mFreqBarControl->mLoX, 0);
  plug.OnTimer();
  EXPECT_EQ(Control<MoxbarResKnobControl>(kFxKnob).GetValue(), 0.25);
  EXPECT_DOUBLE_EQ(Control<MoxbarResNumControl>(kSelector).GetValue(), 1.0 / 3.0);
  ExpectControlsFollowTheParameters();
}

TEST_F(PanelTest, AutomationOffTheMainThreadMovesTheBarOnlyFromIdle)
{
  Open();
  const int before = plug.mFreqBarControl->mHiX;
  InputEvents in;
  in.AddParamValue(0, kHighFreq, 0.5);
  std::thread audio([&] { plug.paramsFlush(&in.mList, nullptr); });
  audio.join();
  EXPECT_EQ(plug.mFreqBarControl->mHiX, before); // not touched off the main thread
  plug.OnTimer();
  EXPECT_LT(plug.mFreqBarControl->mHiX, before);
  ExpectControlsFollowTheParameters();
}

TEST_F(PanelTest, PresetsAndStatesReachTheControlsAtOnce)
{
  Open();
  ASSERT_TRUE(plug.presetLoadFromLocation(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "3"));
  ExpectControlsFollowTheParameters();
  const std::vector<double> state = {0.1, 2, 0, 0.2, -12, 0.3, 0.4, 300, 600, 1, 0};
  std::vector<uint8_t> bytes(state.size() * sizeof(double));
  std::memcpy(bytes.data(), state.data(), bytes.size());
  testhost::MemoryIStream stream(bytes);
  ASSERT_TRUE(plug.stateLoad(&stream.mStream));
  ExpectControlsFollowTheParameters();
  EXPECT_DOUBLE_EQ(Control<MoxbarResKnobControl>(kFxKnob).GetValue(), 0.1);
  MoxbarFreqBarControl expected{IBitmap()};
  expected.SetRange(300, 600);
  EXPECT_EQ(plug.mFreqBarControl->mLoX, expected.mLoX);
  EXPECT_EQ(plug.mFreqBarControl->mHiX, expected.mHiX);
}

std::vector<IMouseInfo> At(float x, float y, float dY = 0.f)
{
  IMouseInfo p;
  p.x = x;
  p.y = y;
  p.dY = dY;
  return {p};
}

TEST_F(PanelTest, TurningAKnobSendsTheHostAGesture)
{
  IGraphics& g = Open();
  const double before = plug.GetParam(kFxLevel)->GetNormalized();
  g.OnMouseDown(At(311, 200));
  g.OnMouseDrag(At(311, 189, -11.f)); // 11 px up over a 55 px knob, gearing 10: +0.02
  g.OnMouseDrag(At(311, 178, -11.f));
  g.OnMouseUp(At(311, 178));
  OutputEvents out;
  plug.paramsFlush(nullptr, &out.mList);
  ASSERT_EQ(out.mCount, 4);
  EXPECT_EQ(out.mEvents[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(out.mEvents[1].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_NEAR(out.mEvents[1].value, before + 0.02, 1e-9);
  EXPECT_NEAR(out.mEvents[2].value, before + 0.04, 1e-9);
  EXPECT_EQ(out.mEvents[3].type, CLAP_EVENT_PARAM_GESTURE_END);
  for (int i = 0; i < out.mCount; ++i)
    EXPECT_EQ(out.mEvents[i].paramId, static_cast<clap_id>(kFxLevel));
  EXPECT_NEAR(plug.GetParam(kFxLevel)->GetNormalized(), before + 0.04, 1e-9);
  EXPECT_NEAR(plug.mPending.fxLevel.load(), plug.GetParam(kFxLevel)->Value(), 1e-12);

  // A press on the digits above the knob does not reach it.
  g.OnMouseDown(At(311, 120));
  g.OnMouseUp(At(311, 120));
  OutputEvents none;
  plug.paramsFlush(nullptr, &none.mList);
  EXPECT_EQ(none.mCount, 0);
}

struct SegmentPress
{
  float x;        // editor x of the press
  int resonators; // selected count
};

// What the case tried, in failure messages and test names.
void PrintTo(const SegmentPress& c, std::ostream* os)
{
  *os << "press at x " << c.x;
}

class PanelSelector : public PanelTest, public ::testing::WithParamInterface<SegmentPress>
{
};

TEST_P(PanelSelector, APressSelectsItsQuarterAndTellsTheHost)
{
  IGraphics& g = Open();
  g.OnMouseDown(At(GetParam().x, 150));
  g.OnMouseUp(At(GetParam().x, 150));
  EXPECT_EQ(plug.GetParam(kResonators)->Value(), GetParam().resonators);
  OutputEvents out;
  plug.paramsFlush(nullptr, &out.mList);
  ASSERT_EQ(out.mCount, 3);
  EXPECT_EQ(out.mEvents[1].value, GetParam().resonators); // stepped: plain units
  EXPECT_EQ(out.mEvents[2].type, CLAP_EVENT_PARAM_GESTURE_END);
}

// Segments of 24 pixels from x = 537.
INSTANTIATE_TEST_SUITE_P(Edges, PanelSelector,
                         ::testing::Values(SegmentPress{537.f, 1}, SegmentPress{560.9f, 1},
                                           SegmentPress{561.f, 2}, SegmentPress{584.9f, 2},
                                           SegmentPress{585.f, 3}, SegmentPress{609.f, 4},
                                           SegmentPress{632.9f, 4}));

} // namespace
