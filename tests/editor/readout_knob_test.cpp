// The read-out knob: its rectangles, the knob frame for a value, and the
// digits drawn (decoded from the stand-in pictures, whose digit frames have
// a colour each).
#include "MoxbarResKnobControl.h"
#include "PanelPictures.h"
#include "igraphics/IGraphics.h"
#include "support/RecordingEditorDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace iplug::igraphics;
using moxbar_test::RecordingEditorDelegate;
namespace colours = moxbar_test::panel_colours;

namespace
{

constexpr float kX = 100.f, kY = 80.f; // knob position; digits from y = 22

class ReadoutKnob : public ::testing::Test
{
protected:
  ReadoutKnob() : g(dlg, 200, 150)
  {
    // Parameter 0: a threshold in dB, -60..0.
    dlg.mParams[0]->InitDouble("threshold", -30.0, -60.0, 0.0, 0.1);
  }
  static const moxbar_test::PanelPictures& Pictures()
  {
    static moxbar_test::PanelPictures pictures;
    return pictures;
  }
  IBitmap Load(const char* name, int frames)
  {
    return g.LoadBitmap((Pictures().Dir() + "/" + name).c_str(), frames);
  }
  MoxbarResKnobControl& Attach(bool db, int param = 0, bool withDigits = true)
  {
    knob = static_cast<MoxbarResKnobControl*>(g.AttachControl(new MoxbarResKnobControl(
        kX, kY, Load("knobstack.png", 136), withDigits ? Load("numbers.png", 10) : IBitmap(), param, db)));
    return *knob;
  }
  // Digits drawn at the given offsets, -1 where no digit was drawn.
  std::vector<int> Digits(const std::vector<int>& offsets)
  {
    g.DrawAll();
    std::vector<int> out;
    for (int off : offsets)
    {
      const uint32_t px =
          g.GetPixel(static_cast<int>(kX) + off + 5, static_cast<int>(kY) - 58 + 7) | 0xFF000000u;
      int digit = -1;
      for (int d = 0; d < 10; ++d)
        if (px == colours::Digit(d).Pixel())
          digit = d;
      out.push_back(digit);
    }
    return out;
  }

  RecordingEditorDelegate dlg;
  IGraphics g;
  MoxbarResKnobControl* knob = nullptr;
};

TEST_F(ReadoutKnob, TheControlSpansDigitsAndKnobButOnlyTheKnobTakesTheMouse)
{
  MoxbarResKnobControl& k = Attach(false);
  EXPECT_EQ(k.GetRECT(), IRECT(100, 22, 155, 135));
  EXPECT_EQ(k.GetTargetRECT(), IRECT(100, 80, 155, 135));
  EXPECT_EQ(k.mKnobRect, k.GetTargetRECT());
  EXPECT_EQ(k.mReadoutTop, 22.f);
  EXPECT_FALSE(k.IsHit(120, 30)); // on the digits
  EXPECT_TRUE(k.IsHit(120, 100)); // on the knob
  // The drag reference is the knob: 55 px of travel at gearing 10 is 0.1.
  g.OnMouseDown({IMouseInfo{120, 100, 0, 0, IMouseMod()}});
  g.OnMouseDrag({IMouseInfo{120, 45, 0, -55, IMouseMod()}});
  EXPECT_NEAR(k.GetValue(), 0.0 + 0.1, 1e-12);
}

struct FrameCase
{
  double value;
  int frame;
};

// What the case tried, in failure messages and test names.
void PrintTo(const FrameCase& c, std::ostream* os)
{
  *os << "value " << c.value;
}

class ReadoutKnobFrame : public ReadoutKnob, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(ReadoutKnobFrame, DrawsTheFrameForItsValueAtTheKnob)
{
  MoxbarResKnobControl& k = Attach(false);
  k.SetValue(GetParam().value);
  EXPECT_EQ(k.KnobFrame(), GetParam().frame);
  g.DrawAll();
  EXPECT_EQ(g.GetPixel(100, 80) | 0xFF000000u, colours::KnobFrame(GetParam().frame).Pixel());
  EXPECT_EQ(g.GetPixel(154, 134) | 0xFF000000u, colours::KnobFrame(GetParam().frame).Pixel());
  EXPECT_EQ(g.GetPixel(155, 100), 0xFF000000u); // not centred: nothing right of the knob
}

INSTANTIATE_TEST_SUITE_P(Values, ReadoutKnobFrame,
                         ::testing::Values(FrameCase{0.0, 1}, FrameCase{0.5, 69}, FrameCase{1.0, 136},
                                           FrameCase{0.123, 18}, FrameCase{1.0 / 270.0, 2}));

TEST_F(ReadoutKnob, AOneFrameKnobAlwaysDrawsFrameOne)
{
  RecordingEditorDelegate d;
  IGraphics one(d, 200, 150);
  auto* k = static_cast<MoxbarResKnobControl*>(
      one.AttachControl(new MoxbarResKnobControl(kX, kY, Load("glow.png", 1), IBitmap(), 0, false)));
  k->SetValue(0.8);
  EXPECT_EQ(k->KnobFrame(), 1);
}

struct ReadoutCase
{
  bool db;
  double value; // normalised value, or the parameter's dB value
  std::vector<int> digits;
};

// What the case tried, in failure messages and test names.
void PrintTo(const ReadoutCase& c, std::ostream* os)
{
  *os << (c.db ? "dB value " : "value ") << c.value;
}

class ReadoutDigits : public ReadoutKnob, public ::testing::WithParamInterface<ReadoutCase>
{
};

TEST_P(ReadoutDigits, ShowTruncatedDigitsOfTheValue)
{
  const ReadoutCase& c = GetParam();
  MoxbarResKnobControl& k = Attach(c.db);
  if (c.db)
  {
    dlg.mParams[0]->Set(c.value);
    k.SetValue(dlg.mParams[0]->GetNormalized());
  }
  else
  {
    k.SetValue(c.value);
  }
  const std::vector<int> offsets = c.db ? std::vector<int>{27, 38} : std::vector<int>{7, 23, 34, 45};
  EXPECT_EQ(Digits(offsets), c.digits);
  // Nothing between or around the digits: the gaps show what lies below.
  EXPECT_EQ(g.GetPixel(static_cast<int>(kX) + (c.db ? 26 : 18), 29), 0xFF000000u);
}

INSTANTIATE_TEST_SUITE_P(Values, ReadoutDigits,
                         ::testing::Values(ReadoutCase{false, 0.0, {0, 0, 0, 0}},
                                           ReadoutCase{false, 0.5, {0, 5, 0, 0}},
                                           ReadoutCase{false, 1.0, {1, 0, 0, 0}},
                                           ReadoutCase{false, 0.123, {0, 1, 2, 2}},
                                           ReadoutCase{true, -30.0, {3, 0}}, ReadoutCase{true, -25.5, {2, 5}},
                                           ReadoutCase{true, 0.0, {0, 0}}, ReadoutCase{true, -60.0, {6, 0}},
                                           ReadoutCase{true, -43.0, {4, 2}}));

TEST_F(ReadoutKnob, DbReadoutWithoutAParameterShowsZeroZero)
{
  Attach(true, kNoParameter);
  knob->SetValue(0.7);
  EXPECT_EQ(Digits({27, 38}), (std::vector<int>{0, 0}));
}

TEST_F(ReadoutKnob, WithoutDigitsTheKnobIsStillDrawn)
{
  Attach(false, 0, false);
  knob->SetValue(1.0);
  EXPECT_EQ(Digits({7, 23, 34, 45}), (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_EQ(g.GetPixel(120, 100) | 0xFF000000u, colours::KnobFrame(136).Pixel());
}

} // namespace
