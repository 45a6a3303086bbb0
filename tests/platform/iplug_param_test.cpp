// Parameter kinds, shapes, rounding and texts; preset slots and the state format.
#include "iplug/IPlug.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

constexpr double kE = 2.718281828459045;

// With exponent e, normalised 0.5 maps to 95.2 + 0.5^e × (3227.9 − 95.2); 0.5^e is about 0.152,
// which gives about 95.2 + 476.0 = 571.2 Hz, far below the middle of the range.
TEST(IParam, PowerCurveMapsHalfTravelToTheLowFrequencies)
{
  iplug::IParam p;
  p.InitDouble("low freq", 95.2, 95.2, 3227.9, 1.0, "Hz", 0, "", iplug::IParam::ShapePowCurve(kE));
  EXPECT_NEAR(p.FromNormalized(0.5), 95.2 + std::pow(0.5, kE) * 3132.7, 1e-9);
  EXPECT_NEAR(p.FromNormalized(0.5), 571.2, 0.05);
  EXPECT_EQ(p.FromNormalized(0.0), 95.2);
  EXPECT_EQ(p.FromNormalized(1.0), 3227.9);
  // Running a value through the curve and then its inverse gives back the same normalised value.
  EXPECT_NEAR(p.ToNormalized(p.FromNormalized(0.3)), 0.3, 1e-12);
  // A step of 1.0 gives no decimals, and a unit given as text ("Hz") is reported as the custom
  // unit kind.
  EXPECT_EQ(p.GetDisplayPrecision(), 0);
  EXPECT_EQ(p.Unit(), iplug::kUnitCustom);
}

TEST(IParam, DoublesClampButAreNotRoundedToTheStep)
{
  iplug::IParam p;
  p.InitDouble("fx level", 0.75, 0.0, 1.0, 0.001);
  EXPECT_EQ(p.Value(), 0.75);
  // Values between steps are kept as given; only the range limits apply.
  EXPECT_EQ(p.Set(0.12345), 0.12345);
  EXPECT_EQ(p.Set(1.5), 1.0);
  EXPECT_EQ(p.Set(-0.1), 0.0);
  // Three decimals follow from the step 0.001, so 0.0004 is shown as 0.000.
  EXPECT_EQ(p.GetDisplayPrecision(), 3);
  EXPECT_EQ(p.GetDisplay(0.0004), "0.000");
  EXPECT_FALSE(p.IsStepped());
}

struct StepCase
{
  double in;
  double out;
};

// What the case tried, in failure messages and test names.
void PrintTo(const StepCase& c, std::ostream* os)
{
  *os << "in " << c.in;
}

class IParamIntRounding : public ::testing::TestWithParam<StepCase>
{
};

TEST_P(IParamIntRounding, RoundsHalvesAwayFromZeroThenClamps)
{
  iplug::IParam p;
  // In the range 1..4, 2.5 goes to 3 and 1.5 to 2 (away from zero, not to even), while 0.4 rounds
  // to 0 and is then clamped up to 1.
  p.InitInt("resonators", 4, 1, 4);
  EXPECT_EQ(p.Set(GetParam().in), GetParam().out);
  EXPECT_EQ(p.Value(), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Values, IParamIntRounding,
                         ::testing::Values(StepCase{2.6, 3}, StepCase{2.5, 3}, StepCase{2.49, 2},
                                           StepCase{9, 4}, StepCase{0.4, 1}, StepCase{-3, 1},
                                           StepCase{1.5, 2}, StepCase{3.5, 4}));

TEST(IParam, SteppedNegativeHalvesRoundAwayFromZero)
{
  iplug::IParam p;
  p.InitInt("n", 0, -5, 5);
  // Rounding is symmetric about zero: −2.5 goes to −3, not −2.
  EXPECT_EQ(p.Set(-2.5), -3.0);
  EXPECT_EQ(p.Set(-2.4), -2.0);
}

TEST(IParam, EnumTextsSetOneByOne)
{
  iplug::IParam p;
  // A default of 1 with two entries gives the range 0..1; the texts are attached per index
  // afterwards.
  p.InitEnum("filter type", 1, 2);
  p.SetDisplayText(0, "all pass");
  p.SetDisplayText(1, "low pass");
  EXPECT_EQ(p.GetMin(), 0.0);
  EXPECT_EQ(p.GetMax(), 1.0);
  EXPECT_EQ(p.Value(), 1.0);
  EXPECT_EQ(p.GetDisplay(), "low pass");
  EXPECT_EQ(p.GetDisplay(0.0), "all pass");
  double v = -1;
  // Text lookup ignores case: "All Pass" finds "all pass".
  EXPECT_TRUE(p.StringToValue("All Pass", &v));
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(p.NDisplayTexts(), 2);
}

TEST(IParam, EnumTextsGivenAtInit)
{
  iplug::IParam p;
  p.InitEnum("shape", 0, 3, "", 0, "", "sine", "saw", "square");
  EXPECT_EQ(p.GetDisplay(2.0), "square");
  EXPECT_EQ(p.GetMax(), 2.0);
}

TEST(IParam, BoolShowsOnAndOff)
{
  iplug::IParam p;
  p.InitBool("limit", true, "", 0, "", "off", "on");
  EXPECT_EQ(p.GetDisplay(), "on");
  // Stepped values round, so 0.4 becomes 0, the off state.
  EXPECT_EQ(p.Set(0.4), 0.0);
  EXPECT_EQ(p.GetDisplay(), "off");
  EXPECT_TRUE(p.IsStepped());
  EXPECT_EQ(p.Type(), iplug::IParam::kTypeBool);
}

TEST(IParam, LabelFollowsTheValueAndParsesBack)
{
  iplug::IParam p;
  p.InitDouble("threshold", -30.0, -60.0, 0.0, 0.1, "dB");
  EXPECT_EQ(p.GetDisplay(), "-30.0 dB");
  EXPECT_EQ(p.GetDisplay(false), "-30.0");
  double v = 0;
  // Surrounding spaces and the matching unit are accepted, and -70 parses but is clamped to the
  // minimum; a foreign unit or a non-finite text is refused.
  EXPECT_TRUE(p.StringToValue("  -12.5 dB ", &v));
  EXPECT_EQ(v, -12.5);
  EXPECT_TRUE(p.StringToValue("-70", &v));
  EXPECT_EQ(v, -60.0);
  EXPECT_FALSE(p.StringToValue("-12 Hz", &v));
  EXPECT_FALSE(p.StringToValue("inf", &v));
}

// Hosts built on toolkits that set the user's locale must still see "0.750".
TEST(IParam, TextsIgnoreTheProcessLocale)
{
  // Copied into a string because the text that setlocale returns may be overwritten by the next
  // call.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no de_DE.UTF-8 locale (tools/install-deps.sh generates it)";
  iplug::IParam p;
  p.InitDouble("fx level", 0.75, 0.0, 1.0, 0.001);
  const std::string text = p.GetDisplay();
  double v = 0;
  const bool parsedDot = p.StringToValue("0.25", &v);
  // Restored before any check, so later tests in the process run under the previous numeric
  // locale.
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(text, "0.750");
  EXPECT_TRUE(parsedDot);
  EXPECT_EQ(v, 0.25);
}

TEST(IParam, NonFiniteValuesFallBackToTheDefault)
{
  iplug::IParam p;
  p.InitDouble("x", 0.25, 0.0, 1.0, 0.01);
  p.Set(0.9);
  // A NaN gives the default 0.25, not the 0.9 held before; an infinite normalised input does the
  // same.
  EXPECT_EQ(p.Set(std::nan("")), 0.25);
  EXPECT_EQ(p.FromNormalized(INFINITY), 0.25);
}

// ---------------------------------------------------------------------------

iplug::Config TwoParamConfig(int nPresets)
{
  // Two parameters with nPresets preset slots; the remaining arguments are the same for every test
  // here.
  return iplug::Config(2, nPresets, "2-2", "P", "P", "M", 0x10203, 1, 2, 0, false, false, false,
                       false, 0, false, 100, 50, 10, 200, 5, 100, false, "", "");
}

class TwoParamPlug : public iplug::IPlugAPIBase
{
public:
  explicit TwoParamPlug(int nPresets) : iplug::IPlugAPIBase(TwoParamConfig(nPresets))
  {
    GetParam(0)->InitDouble("a", 0.5, 0.0, 1.0, 0.01);
    GetParam(1)->InitInt("b", 2, 1, 4);
  }
  // Records the index of each parameter whose change is reported, in order.
  void OnParamChange(int idx) override { mChanged.push_back(idx); }
  std::vector<int> mChanged;
};

TEST(IPluginBase, PresetsFillTheNextFreeSlotAndStoreValuesAsGiven)
{
  TwoParamPlug plug(4);
  EXPECT_EQ(plug.NPresets(), 4);
  // Slots fill in order: Default takes 0, Loud 1 and Soft 2, which leaves 3 free.
  plug.MakeDefaultPreset("Default", 1);
  plug.MakePreset("Loud", 1.5, 9); // stored unclamped
  plug.MakePreset("Soft", 0.1, 1);
  EXPECT_STREQ(plug.GetPresetName(0), "Default");
  EXPECT_STREQ(plug.GetPresetName(1), "Loud");
  EXPECT_TRUE(plug.IsPresetMade(2));
  EXPECT_FALSE(plug.IsPresetMade(3));
  EXPECT_FALSE(plug.IsPresetMade(4));
  EXPECT_EQ(plug.GetPresetValues(1)[0], 1.5);
  EXPECT_EQ(plug.GetPresetValues(1)[1], 9.0);
  // Extra takes slot 3; with all four slots made, Overflow has nowhere to go.
  plug.MakePreset("Extra", 0.2, 2);
  plug.MakePreset("Overflow", 0.3, 3); // no free slot: ignored
  EXPECT_STREQ(plug.GetPresetName(3), "Extra");

  EXPECT_TRUE(plug.RestorePreset(1));
  EXPECT_EQ(plug.GetParam(0)->Value(), 1.0); // clamped when applied
  EXPECT_EQ(plug.GetParam(1)->Value(), 4.0);
  // Applying a preset reports both parameters, in index order.
  EXPECT_EQ(plug.mChanged, (std::vector<int>{0, 1}));
  // Index 7 is past the four slots, so this returns false.
  EXPECT_FALSE(plug.RestorePreset(7));
}

TEST(IPluginBase, DefaultPresetKeepsTheCurrentValues)
{
  TwoParamPlug plug(2);
  plug.GetParam(0)->Set(0.3);
  // A null name is stored as "Empty", and a count of 2 fills both slots with the current values,
  // so slot 1 holds 0.3.
  plug.MakeDefaultPreset(nullptr, 2);
  EXPECT_STREQ(plug.GetPresetName(1), "Empty");
  EXPECT_EQ(plug.GetPresetValues(1)[0], 0.3);
}

TEST(IPluginBase, StateIsLittleEndianDoublesInIndexOrder)
{
  TwoParamPlug plug(0);
  plug.GetParam(0)->Set(0.75);
  uint8_t bytes[16];
  // Eight bytes for each of the two parameters.
  ASSERT_EQ(plug.StateSize(), 16);
  plug.SerializeState(bytes);
  const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0xE8, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40};
  EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
  plug.GetParam(0)->Set(0.1);
  // Loading the saved bytes brings back 0.75 over the 0.1 set since; a short buffer or a null
  // pointer is refused.
  EXPECT_TRUE(plug.LoadState(bytes, 16));
  EXPECT_EQ(plug.GetParam(0)->Value(), 0.75);
  EXPECT_FALSE(plug.LoadState(bytes, 15));
  EXPECT_FALSE(plug.LoadState(nullptr, 16));
}

TEST(IPlugProcessor, ChannelStringGivesTheLayouts)
{
  const auto configs = iplug::IPlugProcessor::ParseChannelIOStr("1-1 2-2");
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs[0].mNInputs, 1);
  EXPECT_EQ(configs[1].mNOutputs, 2);
  // Only one entry parses here: malformed entries are skipped rather than making the whole string
  // fail.
  EXPECT_EQ(iplug::IPlugProcessor::ParseChannelIOStr("x-1 2- 0-2").size(), 1u);
  // Connection flags are 32-bit masks: wider layouts are refused.
  const auto wide = iplug::IPlugProcessor::ParseChannelIOStr("33-2 2-33 32-32");
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].mNInputs, 32);
  EXPECT_TRUE(iplug::IPlugProcessor::ParseChannelIOStr(nullptr).empty());
}

TEST(IEditorDelegate, ConstrainClampsOnlySizesOutsideTheLimits)
{
  TwoParamPlug plug(0);
  int w = 150, h = 60;
  // 150 x 60 lies within the limits, so it is left unchanged and false is returned; 500 x 1 comes
  // back as 200 x 5 with true, and the editor's own size of 100 x 50 is not touched.
  EXPECT_FALSE(plug.ConstrainEditorResize(w, h));
  EXPECT_EQ(w, 150);
  w = 500;
  h = 1;
  EXPECT_TRUE(plug.ConstrainEditorResize(w, h));
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(plug.GetEditorWidth(), 100);
  EXPECT_EQ(plug.GetEditorHeight(), 50);
}

} // namespace
