// The activity lamp's record handling and the resonator-count selector's
// segments, on controls attached to a small headless context.
#include "MoxbarEditorMessages.h"
#include "MoxbarLEDControl.h"
#include "MoxbarResNumControl.h"
#include "igraphics/IGraphics.h"
#include "iplug/ISender.h"
#include "support/MemoryBitmap.h"
#include "support/RecordingEditorDelegate.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace iplug::igraphics;
using moxbar_test::MemoryBitmap;
using moxbar_test::RecordingEditorDelegate;

namespace
{

struct LampCase
{
  const char* what;
  int msgTag;
  int dataSize; // bytes handed over (the buffer holds 64)
  int ctrlTag;  // tag in the record
  float value;  // value in the record
  bool litWhenHigh;
  double expected; // lamp value afterwards; it starts at 0.5 to see "unchanged"
};

// A two-frame lamp listening for the activity records, as the layout has it.
MoxbarLEDControl* AttachLamp(IGraphics& g, bool litWhenHigh)
{
  auto* lamp = new MoxbarLEDControl(10.f, 10.f, MemoryBitmap(2, 14, 14));
  lamp->mListenTag = kCtrlTagLED;
  lamp->mLitWhenHigh = litWhenHigh;
  g.AttachControl(lamp, kCtrlTagLED);
  return lamp;
}

// What the case tried, in failure messages and test names.
void PrintTo(const LampCase& c, std::ostream* os)
{
  *os << c.what;
}

class LampRecord : public ::testing::TestWithParam<LampCase>
{
};

TEST_P(LampRecord, SetsTheLampOnlyFromItsOwnRecords)
{
  const LampCase& c = GetParam();
  RecordingEditorDelegate dlg;
  IGraphics g(dlg, 100, 100);
  MoxbarLEDControl* lamp = AttachLamp(g, c.litWhenHigh);
  EXPECT_EQ(lamp->GetValue(), 0.0);
  lamp->SetValue(0.5);
  g.DrawAll();

  unsigned char bytes[64];
  std::memset(bytes, 0x7F, sizeof(bytes)); // what lies beyond the record
  iplug::ISenderData<1, float> record;
  record.controlTag = c.ctrlTag;
  record.values[0] = c.value;
  std::memcpy(bytes, &record, sizeof(record));
  lamp->OnMsgFromDelegate(c.msgTag, c.dataSize, bytes);
  EXPECT_EQ(lamp->GetValue(), c.expected);
  IRECT dirty;
  EXPECT_EQ(g.IsDirty(dirty), c.expected != 0.5) << "redrawn only when a record counted";
  EXPECT_TRUE(dlg.mGestures.empty()); // never a parameter action
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Records, LampRecord,
    ::testing::Values(LampCase{"high lights green", 0, 16, kCtrlTagLED, 1.f, true, 1.0},
                      LampCase{"high darkens red", 0, 16, kCtrlTagLED, 1.f, false, 0.0},
                      LampCase{"low lights red", 0, 16, kCtrlTagLED, 0.f, false, 1.0},
                      LampCase{"0.5 is high", 0, 16, kCtrlTagLED, 0.5f, true, 1.0},
                      LampCase{"0.4999 is low", 0, 16, kCtrlTagLED, 0.4999f, true, 0.0},
                      LampCase{"NaN is low", 0, 16, kCtrlTagLED, kNaN, true, 0.0},
                      LampCase{"NaN lights red", 0, 16, kCtrlTagLED, kNaN, false, 1.0},
                      LampCase{"message tag 1 ignored", 1, 16, kCtrlTagLED, 1.f, true, 0.5},
                      LampCase{"no data ignored", 0, 0, kCtrlTagLED, 1.f, true, 0.5},
                      LampCase{"negative size ignored", 0, -16, kCtrlTagLED, 1.f, true, 0.5},
                      LampCase{"another tag ignored", 0, 16, kCtrlTagKeyboard, 1.f, true, 0.5},
                      LampCase{"green's own tag ignored", 0, 16, kCtrlTagLEDGreen, 1.f, true, 0.5},
                      // 4 bytes: the tag only; the value reads as 0.
                      LampCase{"4 bytes, lit when low", 0, 4, kCtrlTagLED, 1.f, false, 1.0},
                      LampCase{"4 bytes, lit when high", 0, 4, kCtrlTagLED, 1.f, true, 0.0},
                      // 64 bytes: the first 16 only.
                      LampCase{"64 bytes", 0, 64, kCtrlTagLED, 1.f, true, 1.0}),
    [](const ::testing::TestParamInfo<LampCase>& row)
    {
      std::string name = row.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name;
    });

struct RepeatedLampCase
{
  bool litWhenHigh;
  float value; // of both records
};

// What the case tried, in failure messages.
void PrintTo(const RepeatedLampCase& c, std::ostream* os)
{
  *os << "value " << c.value << (c.litWhenHigh ? ", lit when high" : ", lit when low");
}

class LampRepeat : public ::testing::TestWithParam<RepeatedLampCase>
{
};

// The core sends a record with every block: the same state twice asks for
// one redraw only.
TEST_P(LampRepeat, TheSameRecordAgainAsksForNoRedraw)
{
  const RepeatedLampCase& c = GetParam();
  RecordingEditorDelegate dlg;
  IGraphics g(dlg, 100, 100);
  MoxbarLEDControl* lamp = AttachLamp(g, c.litWhenHigh);
  lamp->SetValue(0.5); // neither frame's value: the first record counts
  g.DrawAll();
  iplug::ISenderData<1, float> record;
  record.controlTag = kCtrlTagLED;
  record.values[0] = c.value;
  IRECT dirty;
  lamp->OnMsgFromDelegate(kSenderMsgTag, static_cast<int>(sizeof(record)), &record);
  EXPECT_TRUE(g.IsDirty(dirty));
  g.DrawAll();
  const double shown = lamp->GetValue();
  record.values[0] = c.value >= 0.5f ? 0.75f : 0.25f; // another value on the same side
  lamp->OnMsgFromDelegate(kSenderMsgTag, static_cast<int>(sizeof(record)), &record);
  EXPECT_FALSE(g.IsDirty(dirty));
  EXPECT_EQ(lamp->GetValue(), shown);
}

INSTANTIATE_TEST_SUITE_P(States, LampRepeat,
                         ::testing::Values(RepeatedLampCase{true, 1.f}, RepeatedLampCase{true, 0.f},
                                           RepeatedLampCase{false, 1.f}, RepeatedLampCase{false, 0.f}),
                         [](const ::testing::TestParamInfo<RepeatedLampCase>& row)
                         {
                           return std::string(row.param.value >= 0.5f ? "High" : "Low") +
                                  (row.param.litWhenHigh ? "LitWhenHigh" : "LitWhenLow");
                         });

struct SegmentCase
{
  float dx;     // press position from the left edge
  double value; // selected value: position / 3
};

// What the case tried, in failure messages and test names.
void PrintTo(const SegmentCase& c, std::ostream* os)
{
  *os << "press at " << c.dx;
}

class SelectorSegments : public ::testing::TestWithParam<SegmentCase>
{
};

// A selector 120 pixels wide: segments of 30.
TEST_P(SelectorSegments, APressSelectsItsQuarter)
{
  RecordingEditorDelegate dlg(1);
  IGraphics g(dlg, 300, 100);
  auto* selector = static_cast<MoxbarResNumControl*>(
      g.AttachControl(new MoxbarResNumControl(50.f, 20.f, MemoryBitmap(4, 120, 22), 0)));
  ASSERT_EQ(selector->GetRECT(), IRECT(50, 20, 170, 42));
  selector->SetValue(0.5);
  // Right button and modifiers make no difference; y is not used.
  selector->OnMouseDown(50.f + GetParam().dx, 500.f, IMouseMod(false, true, true, true));
  EXPECT_DOUBLE_EQ(selector->GetValue(), GetParam().value);
  EXPECT_EQ(selector->CurrentFrame(), static_cast<int>(std::lround(GetParam().value * 3.0)) + 1);
  ASSERT_EQ(dlg.mGestures.size(), 1u); // the value goes to the parameter
  EXPECT_EQ(dlg.mGestures[0].kind, 'v');
  EXPECT_DOUBLE_EQ(dlg.mGestures[0].value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Edges, SelectorSegments,
                         ::testing::Values(SegmentCase{0.f, 0.0}, SegmentCase{29.9f, 0.0},
                                           SegmentCase{30.f, 1.0 / 3.0}, SegmentCase{59.9f, 1.0 / 3.0},
                                           SegmentCase{60.f, 2.0 / 3.0}, SegmentCase{90.f, 1.0},
                                           SegmentCase{119.9f, 1.0}, SegmentCase{120.f, 1.0},
                                           SegmentCase{500.f, 1.0}, SegmentCase{-0.1f, 0.0},
                                           SegmentCase{-45.f, 0.0}));

} // namespace
