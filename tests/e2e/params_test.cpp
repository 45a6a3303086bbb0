// What a host sees of the parameters: ids, names, ranges and defaults, and
// the value texts both ways.
#include <gtest/gtest.h>

#include <cmath>

#include "MoxbarHostFixture.h"

using namespace e2e;

namespace
{
TEST(MoxbarParams, ElevenParametersInIndexOrderWithTheirDefaults)
{
  MoxbarInstance moxbar;
  const std::vector<ParamInfo> params = moxbar.Plugin().Params();
  struct Expected
  {
    const char* mName; // host-visible name
    bool mStepped;     // integer, enumeration or boolean
    double mMin, mMax; // host range
    double mDefault;   // host default
  };
  // Doubles are shown normalised 0..1; the stepped kinds with their ranges.
  const Expected expected[] = {
      {"fx level", false, 0, 1, 0.75},  {"resonators", true, 1, 4, 4},   {"filter type", true, 0, 1, 1},
      {"resonance", false, 0, 1, 0.75}, {"threshold", false, 0, 1, 0.5}, {"attack", false, 0, 1, 0.125},
      {"release", false, 0, 1, 0.375},  {"low freq", false, 0, 1, 0},    {"high freq", false, 0, 1, 1},
      {"CPU killer", true, 0, 1, 0},    {"limit", true, 0, 1, 1},
  };
  ASSERT_EQ(params.size(), 11u);
  for (size_t i = 0; i < params.size(); ++i)
  {
    SCOPED_TRACE(expected[i].mName);
    EXPECT_EQ(params[i].mId, i);
    EXPECT_EQ(params[i].mName, expected[i].mName);
    EXPECT_EQ((params[i].mFlags & CLAP_PARAM_IS_STEPPED) != 0, expected[i].mStepped);
    EXPECT_EQ(params[i].mMin, expected[i].mMin);
    EXPECT_EQ(params[i].mMax, expected[i].mMax);
    EXPECT_NEAR(params[i].mDefault, expected[i].mDefault, 1e-12);
    const std::optional<double> value = moxbar.Plugin().ParamValue(params[i].mId);
    ASSERT_TRUE(value.has_value());
    EXPECT_NEAR(*value, expected[i].mDefault, 1e-12);
  }
  EXPECT_FALSE(moxbar.Plugin().ParamValue(11).has_value());
}

struct TextCase
{
  clap_id mId;       // parameter
  double mValue;     // host value
  const char* mText; // its text
};

// What the case tried, in failure messages and test names.
void PrintTo(const TextCase& c, std::ostream* os)
{
  *os << "param " << c.mId << " at " << c.mValue;
}

class MoxbarParamText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(MoxbarParamText, PrintsAndParsesBack)
{
  const TextCase& c = GetParam();
  MoxbarInstance moxbar;
  const std::optional<std::string> text = moxbar.Plugin().ValueToText(c.mId, c.mValue);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, c.mText);
  const std::optional<double> parsed = moxbar.Plugin().TextToValue(c.mId, c.mText);
  ASSERT_TRUE(parsed.has_value());
  // The text keeps the display precision only: it reads back to a value
  // that prints the same.
  EXPECT_EQ(moxbar.Plugin().ValueToText(c.mId, *parsed).value_or(""), c.mText);
}

INSTANTIATE_TEST_SUITE_P(Texts, MoxbarParamText,
                         ::testing::Values(TextCase{0, 0.75, "0.750"}, TextCase{4, 0.5, "-30.0 dB"},
                                           TextCase{7, 0.5, "571 Hz"}, TextCase{2, 1, "low pass"},
                                           TextCase{2, 0, "all pass"}, TextCase{10, 1, "on"},
                                           TextCase{9, 0, "off"}, TextCase{1, 3, "3"},
                                           TextCase{8, 1, "3228 Hz"}));

TEST(MoxbarParams, TextsParseToTheValuesTheyName)
{
  MoxbarInstance moxbar;
  PluginInstance& plugin = moxbar.Plugin();
  EXPECT_NEAR(plugin.TextToValue(0, "0.750").value_or(-1), 0.75, 1e-9);
  EXPECT_NEAR(plugin.TextToValue(4, "-30.0 dB").value_or(-1), 0.5, 1e-9);
  EXPECT_EQ(plugin.TextToValue(2, "low pass").value_or(-1), 1.0);
  EXPECT_EQ(plugin.TextToValue(2, "all pass").value_or(-1), 0.0);
  EXPECT_EQ(plugin.TextToValue(10, "on").value_or(-1), 1.0);
  EXPECT_EQ(plugin.TextToValue(10, "off").value_or(-1), 0.0);
  // "low freq" at normalised n is 95.2 + n^e x 3132.7 Hz; 571 Hz is just
  // under n = 0.5 (571.2 Hz).
  const double n = plugin.TextToValue(7, "571 Hz").value_or(-1);
  EXPECT_NEAR(95.2 + std::pow(n, M_E) * (3227.9 - 95.2), 571.0, 0.01);
  EXPECT_LT(n, 0.5);
  EXPECT_GT(n, 0.499);
}

TEST(MoxbarParams, UnknownIdsHaveNoTextOrValue)
{
  MoxbarInstance moxbar;
  EXPECT_FALSE(moxbar.Plugin().ValueToText(11, 0.5).has_value());
  EXPECT_FALSE(moxbar.Plugin().TextToValue(11, "0.5").has_value());
  EXPECT_FALSE(moxbar.Plugin().ValueToText(CLAP_INVALID_ID, 0.5).has_value());
}
} // namespace
