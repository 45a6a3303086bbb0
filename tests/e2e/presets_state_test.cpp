// Factory presets as a host's preset browser finds and loads them, and the
// saved state: its layout, its round trip and what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MemoryStreams.h"
#include "MoxbarHostFixture.h"

using namespace e2e;

namespace
{
// Listed in slot order, so a preset's index is its load key; slot 11 deliberately repeats slot 8's
// name.
const char* const kPresetNames[17] = {"Default",
                                      "Drum Break",
                                      "Drum Stutter",
                                      "Gritty Chords Velocity",
                                      "Hairy Popsicle",
                                      "Low Glow",
                                      "Noise Ghosts",
                                      "One Note Samba",
                                      "Piano in the Cave",
                                      "Porta Lead Delicacy",
                                      "Put Me on Delay",
                                      "Piano in the Cave",
                                      "Rock Organ Throbber",
                                      "Snare Variator",
                                      "Strings Decor",
                                      "Talking Bass",
                                      "Under Water"};

// Plain values in parameter order, as the state stores them, not the host's normalised ones. For
// example, threshold 0.5 normalised is -30 dB, and low freq 0 is 95.2 Hz, its minimum.
const std::vector<double> kDefaults = {0.75, 4, 1, 0.75, -30, 0.125, 0.375, 95.2, 3227.9, 0, 1};

// On a failed save this records a non-fatal failure and returns an empty vector, so the caller's
// comparison fails instead of reading a missing value.
std::vector<double> SavedValues(MoxbarInstance& moxbar)
{
  const std::optional<std::vector<uint8_t>> state = moxbar.Plugin().SaveState();
  EXPECT_TRUE(state.has_value());
  return state ? StateValues(*state) : std::vector<double>();
}

// A fresh instance per key, so no earlier preset's values can show through.
std::vector<double> LoadPreset(const char* key)
{
  MoxbarInstance moxbar;
  EXPECT_TRUE(moxbar.Plugin().LoadPreset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key)) << key;
  return SavedValues(moxbar);
}

// One plugin-kind location with no path, flagged as factory content. Each of the 17 presets
// carries its decimal index as load key and the plugin's id with the "clap:" prefix.
TEST(MoxbarPresets, DiscoveryListsSeventeenFactoryPresetsWithKeysInSlotOrder)
{
  PresetIndex index;
  index.Scan(Module());
  ASSERT_EQ(index.Locations().size(), 1u);
  EXPECT_EQ(index.Locations()[0].mName, "Factory Presets");
  EXPECT_EQ(index.Locations()[0].mKind, static_cast<uint32_t>(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN));
  EXPECT_FALSE(index.Locations()[0].mHasLocation);
  EXPECT_EQ(index.Locations()[0].mFlags, static_cast<uint32_t>(CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT));

  const std::vector<PresetEntry>& presets = index.Presets();
  ASSERT_EQ(presets.size(), 17u);
  for (size_t i = 0; i < presets.size(); ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(presets[i].mName, kPresetNames[i]);
    EXPECT_TRUE(presets[i].mHasLoadKey);
    EXPECT_EQ(presets[i].mLoadKey, std::to_string(i));
    ASSERT_EQ(presets[i].mPluginIds.size(), 1u);
    EXPECT_EQ(presets[i].mPluginIds[0], "clap:" + PluginId());
    EXPECT_EQ(presets[i].mFlags, static_cast<uint32_t>(CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT));
  }
}

TEST(MoxbarPresets, LoadingByKeySetsThePresetsPlainValues)
{
  EXPECT_EQ(LoadPreset("0"), kDefaults);
  EXPECT_EQ(LoadPreset("11"), LoadPreset("8")) << "slot 11 repeats slot 8";
  const std::vector<double> gritty = LoadPreset("3");
  ASSERT_EQ(gritty.size(), 11u);
  // The stored 95 lies under low freq's 95.2 minimum and is clamped up; 3227 is inside the range
  // and kept as stored.
  EXPECT_EQ(gritty[7], 95.2) << "the stored 95 is clamped";
  EXPECT_EQ(gritty[8], 3227.0);
  const std::vector<double> snare = LoadPreset("13");
  ASSERT_EQ(snare.size(), 11u);
  const std::vector<double> expected = {0.439, 1, 1, 0.548, -34, 0, 0.769, 225, 652, 0, 0};
  EXPECT_EQ(snare, expected);
}

TEST(MoxbarPresets, MalformedOrUnknownKeysAreRefusedAndChangeNothing)
{
  MoxbarInstance moxbar;
  // Preset 13 first, so the before-values differ from the defaults and a refused load that reset
  // them would show.
  ASSERT_TRUE(moxbar.Plugin().LoadPreset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "13"));
  const std::vector<double> before = SavedValues(moxbar);
  // The keys in order: one past the last slot, negative, leading zero, empty, trailing junk, and a
  // number beyond any integer width.
  for (const char* key : {"17", "-1", "01", "", "1x", "99999999999999999999"})
    EXPECT_FALSE(moxbar.Plugin().LoadPreset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key)) << key;
  EXPECT_FALSE(moxbar.Plugin().LoadPreset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr));
  EXPECT_FALSE(moxbar.Plugin().LoadPreset(CLAP_PRESET_DISCOVERY_LOCATION_FILE, nullptr, "1"));
  EXPECT_FALSE(moxbar.Plugin().LoadPreset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "/tmp/x", "1"));
  EXPECT_EQ(SavedValues(moxbar), before);
}

// A host built on the standard asks for the stable id, an older one for the
// draft's; no other spelling is answered.
struct PresetLoadId
{
  const char* mLabel; // test name
  const char* mId;    // what the host asks for
  bool mAnswered;     // the plug-in hands out its preset-load extension
};

// What the case tried, in failure messages and test names.
void PrintTo(const PresetLoadId& c, std::ostream* os)
{
  *os << c.mLabel;
}

class MoxbarPresetLoadIds : public ::testing::TestWithParam<PresetLoadId>
{
};

// Both answered ids must hand back a working from_location, checked by loading slot 13 and
// comparing its plain values.
TEST_P(MoxbarPresetLoadIds, OnlyTheStableAndTheCompatibilityIdAnswer)
{
  MoxbarInstance moxbar;
  const clap_plugin_t* raw = moxbar.Raw();
  const auto* load = static_cast<const clap_plugin_preset_load_t*>(raw->get_extension(raw, GetParam().mId));
  if (!GetParam().mAnswered)
  {
    EXPECT_EQ(load, nullptr);
    return;
  }
  ASSERT_NE(load, nullptr);
  ASSERT_TRUE(load->from_location(raw, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "13"));
  const std::vector<double> snare = {0.439, 1, 1, 0.548, -34, 0, 0.769, 225, 652, 0, 0};
  EXPECT_EQ(SavedValues(moxbar), snare);
}

// The generator uses mLabel as the test name, so labels must be unique and valid in a gtest name.
INSTANTIATE_TEST_SUITE_P(Ids, MoxbarPresetLoadIds,
                         ::testing::Values(PresetLoadId{"Stable", "clap.preset-load/2", true},
                                           PresetLoadId{"Compatibility", "clap.preset-load.draft/2", true},
                                           PresetLoadId{"Unversioned", "clap.preset-load", false},
                                           PresetLoadId{"FirstVersion", "clap.preset-load/1", false},
                                           PresetLoadId{"FirstDraft", "clap.preset-load.draft/1", false},
                                           PresetLoadId{"StableDraftSpelling", "clap.preset-load/draft-2",
                                                        false}),
                         [](const ::testing::TestParamInfo<PresetLoadId>& param)
                         { return std::string(param.param.mLabel); });

// 11 doubles at 8 bytes each make 88 bytes.
TEST(MoxbarState, DefaultStateIsElevenLittleEndianDoubles)
{
  MoxbarInstance moxbar;
  const std::optional<std::vector<uint8_t>> state = moxbar.Plugin().SaveState();
  ASSERT_TRUE(state.has_value());
  ASSERT_EQ(state->size(), 88u);
  // Byte by byte, so the byte order is checked too.
  std::vector<uint8_t> expected;
  for (double value : kDefaults)
  {
    uint64_t bits;
    // memcpy takes the double's bit pattern without aliasing issues. Shifting by 8*b then emits
    // the lowest byte first, which is little-endian whatever the test machine's own order.
    std::memcpy(&bits, &value, 8);
    for (int b = 0; b < 8; ++b)
      expected.push_back(static_cast<uint8_t>(bits >> (8 * b)));
  }
  EXPECT_EQ(*state, expected);
}

// Resonators 2.6 rounds to 3 and, at 9, clamps to its maximum 4. Resonance 1.5 clamps to 1.
// Threshold -70 clamps to -60. High freq 1000 lies in range and is kept.
TEST(MoxbarState, LoadRoundsSteppedValuesAndClampsEveryValue)
{
  MoxbarInstance moxbar;
  std::vector<double> values = kDefaults;
  values[1] = 2.6;  // resonators
  values[3] = 1.5;  // resonance
  values[4] = -70;  // threshold
  values[8] = 1000; // high freq
  ASSERT_TRUE(moxbar.Plugin().LoadState(StateBytes(values)));
  std::vector<double> expected = values;
  expected[1] = 3;
  expected[3] = 1;
  expected[4] = -60;
  EXPECT_EQ(SavedValues(moxbar), expected);
  // The host sees the change too ("resonators" in its plain range).
  EXPECT_EQ(moxbar.Plugin().ParamValue(1).value_or(-1), 3.0);

  values[1] = 9;
  ASSERT_TRUE(moxbar.Plugin().LoadState(StateBytes(values)));
  EXPECT_EQ(SavedValues(moxbar)[1], 4.0);
}

// The first instance's state, from preset 6 plus fx level set to 0.3 by the host, is saved and the
// instance destroyed. A second instance must load it and save it back byte for byte.
TEST(MoxbarState, SavedStateLoadsIntoAFreshInstance)
{
  std::vector<uint8_t> saved;
  {
    MoxbarInstance first;
    ASSERT_TRUE(first.Plugin().LoadPreset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "6"));
    ASSERT_TRUE(first.Plugin().FlushParamValues({{0, 0.3}}));
    saved = first.Plugin().SaveState().value_or(std::vector<uint8_t>());
  }
  ASSERT_EQ(saved.size(), 88u);
  EXPECT_DOUBLE_EQ(StateValues(saved)[0], 0.3) << "fx level set through the host";
  MoxbarInstance second;
  ASSERT_TRUE(second.Plugin().LoadState(saved));
  EXPECT_EQ(second.Plugin().SaveState().value_or(std::vector<uint8_t>()), saved);
}

TEST(MoxbarState, StateReadInSmallPiecesLoadsTheSame)
{
  // A host's stream may return fewer bytes than asked for.
  MoxbarInstance moxbar;
  std::vector<double> values = kDefaults;
  values[0] = 0.5;
  values[10] = 0;
  const std::vector<uint8_t> bytes = StateBytes(values);
  // The 5 caps each read. If every read returns at most 5 bytes, the 88 bytes arrive over 18
  // reads, the last with 3. The last value is changed so a short final read would show.
  MemoryInStream in(bytes, 5);
  auto* state = moxbar.Plugin().GetExtension<clap_plugin_state_t>(CLAP_EXT_STATE);
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->load(moxbar.Raw(), in.Stream()));
  EXPECT_EQ(SavedValues(moxbar), values);
}

struct BadState
{
  const char* mLabel;          // test name
  std::vector<uint8_t> mBytes; // what the host hands over
};

// What the case tried, in failure messages and test names.
void PrintTo(const BadState& c, std::ostream* os)
{
  *os << c.mLabel << ", " << c.mBytes.size() << " bytes";
}

// The default state with one value replaced, so the bad value is the only thing wrong.
std::vector<uint8_t> WithValue(size_t index, double value)
{
  std::vector<double> values = kDefaults;
  values[index] = value;
  return StateBytes(values);
}

class MoxbarBadState : public ::testing::TestWithParam<BadState>
{
};

TEST_P(MoxbarBadState, IsRefusedAndLeavesTheParametersAlone)
{
  MoxbarInstance moxbar;
  // Preset 2 first, so the values that must survive the refused load are not the defaults.
  ASSERT_TRUE(moxbar.Plugin().LoadPreset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "2"));
  const std::vector<double> before = SavedValues(moxbar);
  EXPECT_FALSE(moxbar.Plugin().LoadState(GetParam().mBytes));
  EXPECT_EQ(SavedValues(moxbar), before);
}

// Truncates or zero-pads the default state. 176 bytes is two states' length, but the second half
// is zeros.
std::vector<uint8_t> Resized(size_t size)
{
  std::vector<uint8_t> bytes = StateBytes(kDefaults);
  bytes.resize(size, 0);
  return bytes;
}

// MinusInfinityLast puts the bad value in the final slot. A loader that applied values while
// checking them would already have changed the first ten, which the test forbids.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoxbarBadState,
    ::testing::Values(BadState{"Empty", {}}, BadState{"OneByteShort", Resized(87)},
                      BadState{"OneByteLong", Resized(89)}, BadState{"TwoStates", Resized(176)},
                      BadState{"NaN", WithValue(3, std::nan(""))},
                      BadState{"Infinity", WithValue(7, std::numeric_limits<double>::infinity())},
                      BadState{"MinusInfinityLast", WithValue(10, -std::numeric_limits<double>::infinity())}),
    [](const ::testing::TestParamInfo<BadState>& param) { return std::string(param.param.mLabel); });
} // namespace
