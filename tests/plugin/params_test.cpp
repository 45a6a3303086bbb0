// Parameters, factory presets, saved state, the configuration handed to the
// framework, the parameter hand-over and the engine settings derived from it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "MoxbarTestRig.h"

using moxbar_test::TestMoxbar;

namespace
{
// Euler's number, the exponent both frequency parameters are expected to use for their power
// curve.
const double kE = 2.718281828459045;

// ---------------------------------------------------------------------------
// The parameter table as the host sees it.

struct ParamCase
{
  int index;
  const char* name;
  iplug::IParam::EParamType type;
  double defaultValue, minValue, maxValue, step;
  const char* label;
  // Selects whether a power-curve shape with exponent kE is expected, or a linear one.
  bool powCurve;
};

// What the case tried, in failure messages and test names.
void PrintTo(const ParamCase& c, std::ostream* os)
{
  *os << c.index << " " << c.name;
}

class ParamTableTest : public ::testing::TestWithParam<ParamCase>
{
protected:
  // A fresh instance for each case, so its value still equals its default.
  TestMoxbar plug;
};

// The exponent is compared exactly with kE, so the parameter must be declared with the same
// double.
TEST_P(ParamTableTest, DeclaredAsTabled)
{
  const ParamCase& c = GetParam();
  const iplug::IParam* p = plug.GetParam(c.index);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->GetName(), c.name);
  EXPECT_EQ(p->Type(), c.type);
  EXPECT_EQ(p->GetDefault(), c.defaultValue);
  EXPECT_EQ(p->Value(), c.defaultValue);
  EXPECT_EQ(p->GetMin(), c.minValue);
  EXPECT_EQ(p->GetMax(), c.maxValue);
  EXPECT_EQ(p->GetStep(), c.step);
  EXPECT_STREQ(p->GetLabel(), c.label);
  EXPECT_STREQ(p->GetGroup(), "");
  EXPECT_EQ(p->GetFlags(), 0);
  EXPECT_EQ(p->Unit(), iplug::kUnitCustom);
  EXPECT_EQ(p->GetShape().mKind, c.powCurve ? iplug::IParam::kShapePowCurve : iplug::IParam::kShapeLinear);
  if (c.powCurve)
  {
    EXPECT_EQ(p->GetShape().mExponent, kE);
  }
}

INSTANTIATE_TEST_SUITE_P(
  Moxbar, ParamTableTest,
  ::testing::Values(ParamCase{kFxLevel, "fx level", iplug::IParam::kTypeDouble, 0.75, 0, 1, 0.001, "", false},
                    ParamCase{kResonators, "resonators", iplug::IParam::kTypeInt, 4, 1, 4, 1, "", false},
                    ParamCase{kFilterType, "filter type", iplug::IParam::kTypeEnum, 1, 0, 1, 1, "", false},
                    ParamCase{kResonance, "resonance", iplug::IParam::kTypeDouble, 0.75, 0, 1, 0.001, "", false},
                    ParamCase{kThreshold, "threshold", iplug::IParam::kTypeDouble, -30, -60, 0, 0.1, "dB", false},
                    ParamCase{kAttack, "attack", iplug::IParam::kTypeDouble, 0.125, 0, 1, 0.001, "", false},
                    ParamCase{kRelease, "release", iplug::IParam::kTypeDouble, 0.375, 0, 1, 0.001, "", false},
                    ParamCase{kLowFreq, "low freq", iplug::IParam::kTypeDouble, 95.2, 95.2, 3227.9, 1, "Hz", true},
                    ParamCase{kHighFreq, "high freq", iplug::IParam::kTypeDouble, 3227.9, 95.2, 3227.9, 1, "Hz", true},
                    ParamCase{kCPUKiller, "CPU killer", iplug::IParam::kTypeBool, 0, 0, 1, 1, "", false},
                    ParamCase{kLimit, "limit", iplug::IParam::kTypeBool, 1, 0, 1, 1, "", false}));

// The two enum positions and both switches carry their display texts at 0 and 1.
TEST(ParamTextTest, SteppedParametersCarryTheirTexts)
{
  TestMoxbar plug;
  EXPECT_STREQ(plug.GetParam(kFilterType)->GetDisplayText(0), "all pass");
  EXPECT_STREQ(plug.GetParam(kFilterType)->GetDisplayText(1), "low pass");
  for (int idx : {kCPUKiller, kLimit})
  {
    EXPECT_STREQ(plug.GetParam(idx)->GetDisplayText(0), "off");
    EXPECT_STREQ(plug.GetParam(idx)->GetDisplayText(1), "on");
  }
}

// Worked: 3227.9 − 95.2 = 3132.7; 0.5^e ≈ 0.1520, and 0.1520 × 3132.7 ≈ 476.0; adding 95.2 gives ≈
// 571.2, the value the second check pins.
TEST(ParamTextTest, LowFreqAtHalfTravelFollowsThePowerCurve)
{
  TestMoxbar plug;
  const double expected = 95.2 + std::pow(0.5, kE) * 3132.7;
  EXPECT_NEAR(plug.GetParam(kLowFreq)->FromNormalized(0.5), expected, 1e-9);
  EXPECT_NEAR(expected, 571.2, 0.05);
}

// ---------------------------------------------------------------------------
// Configuration

TEST(ConfigTest, NewInstanceReportsItsConfiguration)
{
  // The version 0x40102 holds 4, 1 and 2 in its hex digits. The unique and vendor ids pack four
  // characters, first character highest. Host resizing is off, and two IO configs are declared,
  // one channel in and out and two in and out.
  TestMoxbar plug;
  EXPECT_EQ(plug.NParams(), 11);
  EXPECT_EQ(plug.NPresets(), 17);
  EXPECT_EQ(plug.GetLatency(), 0);
  EXPECT_STREQ(plug.GetPluginName(), "Moxbar");
  EXPECT_STREQ(plug.GetProductName(), "Moxbar");
  EXPECT_STREQ(plug.GetMfrName(), "Pellquist Audio");
  EXPECT_EQ(plug.GetPluginVersion(), 0x40102);
  EXPECT_EQ(plug.GetUniqueID(), ('M' << 24) | ('x' << 16) | ('b' << 8) | 'r');
  EXPECT_EQ(plug.GetMfrID(), ('P' << 24) | ('l' << 16) | ('q' << 8) | 't');
  EXPECT_TRUE(plug.HasUI());
  EXPECT_FALSE(plug.GetHostResizeEnabled());
  EXPECT_EQ(plug.GetEditorWidth(), 650);
  EXPECT_EQ(plug.GetEditorHeight(), 250);
  EXPECT_EQ(plug.GetMinWidth(), 216);
  EXPECT_EQ(plug.GetMaxWidth(), 1950);
  EXPECT_EQ(plug.GetMinHeight(), 83);
  EXPECT_EQ(plug.GetMaxHeight(), 750);
  ASSERT_EQ(plug.NIOConfigs(), 2);
  EXPECT_EQ(plug.GetIOConfig(0).mNInputs, 1);
  EXPECT_EQ(plug.GetIOConfig(0).mNOutputs, 1);
  EXPECT_EQ(plug.GetIOConfig(1).mNInputs, 2);
  EXPECT_EQ(plug.GetIOConfig(1).mNOutputs, 2);
}

// A new instance starts with the dirty flag set; Activate's apply clears it (see
// DefaultsDeriveTheTabledSettings). There is no frequency bar control until an editor exists.
TEST(ConfigTest, NewInstanceHasNoEditorAndEmptyBank)
{
  TestMoxbar plug;
  EXPECT_EQ(plug.mFreqBarControl, nullptr);
  EXPECT_EQ(plug.mNumRes, 0);
  EXPECT_TRUE(plug.mParamsDirty.load());
  EXPECT_EQ(plug.mScratchInL.GetSize(), 0);
  EXPECT_TRUE(plug.mMakeGraphicsFunc); // both editor callbacks installed
  EXPECT_TRUE(plug.mLayoutFunc);
}

// ---------------------------------------------------------------------------
// Factory presets and saved state

struct PresetRow
{
  int slot;
  const char* name;
  // One value per parameter, in parameter index order.
  double values[kNumParams]; // as applied: stepped rounded, all clamped
};

// What the case tried, in failure messages and test names.
void PrintTo(const PresetRow& c, std::ostream* os)
{
  *os << c.slot << " " << c.name;
}

class PresetTableTest : public ::testing::TestWithParam<PresetRow>
{
protected:
  TestMoxbar plug;
};

// Each value is compared exactly after RestorePreset, so rounding and clamping must happen on
// load.
TEST_P(PresetTableTest, LoadingThePresetAppliesItsValues)
{
  const PresetRow& row = GetParam();
  EXPECT_STREQ(plug.GetPresetName(row.slot), row.name);
  ASSERT_TRUE(plug.RestorePreset(row.slot));
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plug.GetParam(i)->Value(), row.values[i]) << "parameter " << i;
}

// 95 is stored and takes effect as 95.2.
INSTANTIATE_TEST_SUITE_P(
  Moxbar, PresetTableTest,
  ::testing::Values(
    PresetRow{0, "Default", {0.75, 4, 1, 0.75, -30, 0.125, 0.375, 95.2, 3227.9, 0, 1}},
    PresetRow{1, "Drum Break", {0.997, 2, 0, 0.558, -56.5, 0.012, 0.982, 96, 1246, 0, 1}},
    PresetRow{2, "Drum Stutter", {1, 4, 0, 0.057, -60, 0.178, 0.046, 96, 1246, 0, 1}},
    PresetRow{3, "Gritty Chords Velocity", {0.444, 4, 1, 0.88, -18, 0.328, 0.702, 95.2, 3227, 0, 1}},
    PresetRow{4, "Hairy Popsicle", {0.112, 4, 0, 0.924, -60, 0.001, 0.653, 95.2, 3227, 0, 1}},
    PresetRow{5, "Low Glow", {0.994, 1, 1, 0.781, -60, 0.304, 0.786, 99, 234, 0, 1}},
    PresetRow{6, "Noise Ghosts", {0.441, 4, 1, 0.915, -50.3, 0.245, 0.818, 428, 3227, 0, 1}},
    PresetRow{7, "One Note Samba", {0.097, 1, 1, 0.953, -50, 0.986, 0.89, 95.2, 3227, 0, 1}},
    PresetRow{8, "Piano in the Cave", {0.295, 4, 0, 0.899, -60, 0.024, 1, 95.2, 3227, 0, 1}},
    PresetRow{9, "Porta Lead Delicacy", {0.338, 1, 1, 0.614, -48.3, 0.2, 0.375, 95.2, 1602, 0, 1}},
    PresetRow{10, "Put Me on Delay", {0.293, 4, 1, 0.914, -30, 0.546, 0, 95.2, 3227, 0, 0}},
    PresetRow{11, "Piano in the Cave", {0.295, 4, 0, 0.899, -60, 0.024, 1, 95.2, 3227, 0, 1}},
    PresetRow{12, "Rock Organ Throbber", {0.294, 4, 0, 0, -46, 0.651, 0.006, 95.2, 3227, 0, 1}},
    PresetRow{13, "Snare Variator", {0.439, 1, 1, 0.548, -34, 0, 0.769, 225, 652, 0, 0}},
    PresetRow{14, "Strings Decor", {0.319, 4, 0, 0.339, -60, 0.062, 0.892, 253, 3227, 0, 1}},
    PresetRow{15, "Talking Bass", {0.134, 1, 0, 0.534, -60, 0, 0.33, 95.2, 215, 0, 1}},
    PresetRow{16, "Under Water", {0.725, 4, 1, 0.494, -46, 0.02, 0, 95.2, 3227, 0, 0}}));

// Every slot is made. Slot 3 stores 95.0 for the low frequency, below the 95.2 minimum, so stored
// values are not clamped and the clamp happens when the preset is applied. Slots 8 and 11 match
// value for value.
TEST(PresetStoreTest, PresetsAreStoredUnclampedAndSlotElevenRepeatsSlotEight)
{
  TestMoxbar plug;
  for (int i = 0; i < kNumPresets; ++i)
    EXPECT_TRUE(plug.IsPresetMade(i)) << i;
  EXPECT_EQ(plug.GetPresetValues(3)[kLowFreq], 95.0);
  const double* eight = plug.GetPresetValues(8);
  const double* eleven = plug.GetPresetValues(11);
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(eight[i], eleven[i]);
}

// Worked: 11 doubles × 8 bytes = 88. Each is read back with memcpy from offset 8·i in the
// machine's byte order.
TEST(StateTest, NewInstanceStateIsTheDefaultsAsDoubles)
{
  TestMoxbar plug;
  ASSERT_EQ(plug.StateSize(), 88);
  uint8_t state[88];
  plug.SerializeState(state);
  const double expected[kNumParams] = {0.75, 4, 1, 0.75, -30, 0.125, 0.375, 95.2, 3227.9, 0, 1};
  for (int i = 0; i < kNumParams; ++i)
  {
    double v;
    std::memcpy(&v, state + 8 * i, 8);
    EXPECT_EQ(v, expected[i]) << i;
  }
}

// Worked: 2.6 resonators becomes 3 (rounded) and −70 dB becomes −60 (clamped). The filter type 0,
// CPU killer 1 and limit 0 reach the pending block, and the load sets the dirty flag. A second
// load with 9 resonators clamps to 4.
TEST(StateTest, LoadedStateIsRoundedClampedAndHandedOver)
{
  TestMoxbar plug;
  double values[kNumParams] = {0.5, 2.6, 0, 0.5, -70, 0.5, 0.5, 300, 2000, 1, 0};
  uint8_t state[88];
  std::memcpy(state, values, sizeof(state));
  plug.mParamsDirty = false;
  ASSERT_TRUE(plug.LoadState(state, 88));
  EXPECT_EQ(plug.GetParam(kResonators)->Value(), 3.0);
  EXPECT_EQ(plug.GetParam(kThreshold)->Value(), -60.0);
  EXPECT_EQ(plug.mPending.resonators.load(), 3);
  EXPECT_EQ(plug.mPending.threshold.load(), -60.0);
  EXPECT_EQ(plug.mPending.filterType.load(), 0);
  EXPECT_TRUE(plug.mPending.cpuKiller.load());
  EXPECT_FALSE(plug.mPending.limit.load());
  EXPECT_TRUE(plug.mParamsDirty.load());

  values[kResonators] = 9;
  std::memcpy(state, values, sizeof(state));
  ASSERT_TRUE(plug.LoadState(state, 88));
  EXPECT_EQ(plug.GetParam(kResonators)->Value(), 4.0);
}

// Each of the 11 values shows up in the pending block, stepped ones as integers or booleans, and
// the dirty flag is set again.
TEST(StateTest, PresetLoadCallsTheHookElevenTimesAndFillsThePendingBlock)
{
  TestMoxbar plug;
  plug.mParamsDirty = false;
  ASSERT_TRUE(plug.RestorePreset(13)); // "Snare Variator"
  EXPECT_TRUE(plug.mParamsDirty.load());
  EXPECT_EQ(plug.mPending.fxLevel.load(), 0.439);
  EXPECT_EQ(plug.mPending.resonators.load(), 1);
  EXPECT_EQ(plug.mPending.filterType.load(), 1);
  EXPECT_EQ(plug.mPending.resonance.load(), 0.548);
  EXPECT_EQ(plug.mPending.threshold.load(), -34.0);
  EXPECT_EQ(plug.mPending.attack.load(), 0.0);
  EXPECT_EQ(plug.mPending.release.load(), 0.769);
  EXPECT_EQ(plug.mPending.lowFreq.load(), 225.0);
  EXPECT_EQ(plug.mPending.highFreq.load(), 652.0);
  EXPECT_FALSE(plug.mPending.cpuKiller.load());
  EXPECT_FALSE(plug.mPending.limit.load());
}

// ---------------------------------------------------------------------------
// Parameter hand-over

TEST(HandOverTest, OneChangeRewritesTheWholeBlock)
{
  TestMoxbar plug;
  plug.GetParam(kFxLevel)->Set(0.2); // changed without the hook
  plug.GetParam(kResonators)->Set(3);
  plug.GetParam(kCPUKiller)->Set(1);
  plug.mParamsDirty = false;
  plug.SetParam(kAttack, 0.5);
  EXPECT_TRUE(plug.mParamsDirty.load());
  EXPECT_EQ(plug.mPending.attack.load(), 0.5);
  EXPECT_EQ(plug.mPending.fxLevel.load(), 0.2);
  EXPECT_EQ(plug.mPending.resonators.load(), 3);
  EXPECT_TRUE(plug.mPending.cpuKiller.load());
  plug.SetParam(kCPUKiller, 0);
  EXPECT_FALSE(plug.mPending.cpuKiller.load());
}

// Only a frequency change made off the main thread is deferred: it sets the flag and still writes
// the pending block. The threads are joined before each check, and with no editor the control
// stays null. OnIdle clears the flag.
TEST(HandOverTest, FrequencyChangeOffTheMainThreadIsDeferredToIdle)
{
  TestMoxbar plug;
  plug.SetParam(kLowFreq, 300.0); // main thread: updated at once, nothing deferred
  EXPECT_FALSE(plug.mFreqBarUpdateDeferred.load());

  std::thread audio([&] { plug.SetParam(kAttack, 0.3); });
  audio.join();
  EXPECT_FALSE(plug.mFreqBarUpdateDeferred.load()); // not a frequency

  std::thread audio2([&] { plug.SetParam(kHighFreq, 1000.0); });
  audio2.join();
  EXPECT_TRUE(plug.mFreqBarUpdateDeferred.load());
  EXPECT_EQ(plug.mPending.highFreq.load(), 1000.0);
  EXPECT_EQ(plug.mFreqBarControl, nullptr);
  plug.OnIdle();
  EXPECT_FALSE(plug.mFreqBarUpdateDeferred.load());
}

struct WindowCase
{
  // The frequencies handed in, then the window expected after the fix-up.
  double low, high, expectLow, expectHigh;
};

// What the case tried, in failure messages and test names.
void PrintTo(const WindowCase& c, std::ostream* os)
{
  *os << c.low << " to " << c.high;
}

class PitchWindowTest : public ::testing::TestWithParam<WindowCase>
{
};

// Worked: 2000 and 1000 become 2000 and 2001, raising high to one above low. An equal pair at the
// top, 3227.9 and 3227.9, instead lowers low to 3226.9. The second half checks that the engine
// derives the same window from the two parameters after an apply.
TEST_P(PitchWindowTest, FixUpWidensAnEmptyWindow)
{
  const WindowCase& c = GetParam();
  double low = c.low, high = c.high;
  FixPitchWindow(low, high);
  EXPECT_EQ(low, c.expectLow);
  EXPECT_EQ(high, c.expectHigh);

  TestMoxbar plug; // the engine derives the same window
  plug.Activate(48000.0, 64);
  plug.SetParam(kLowFreq, c.low);
  plug.SetParam(kHighFreq, c.high);
  plug.ApplyPendingParameters();
  EXPECT_EQ(plug.mLowFreq, c.expectLow);
  EXPECT_EQ(plug.mHighFreq, c.expectHigh);
}

INSTANTIATE_TEST_SUITE_P(Moxbar, PitchWindowTest,
                         ::testing::Values(WindowCase{2000, 1000, 2000, 2001}, WindowCase{500, 400, 500, 501},
                                           WindowCase{300, 300, 300, 301},
                                           WindowCase{3227.9, 3227.9, 3226.9, 3227.9},
                                           WindowCase{3227.9, 1000, 3227.9, 3228.9},
                                           WindowCase{95.2, 3227.9, 95.2, 3227.9}));

// ---------------------------------------------------------------------------
// Engine settings

TEST(EngineSettingsTest, DefaultsDeriveTheTabledSettings)
{
  // Activate applies the pending block and clears the dirty flag. The times fit 10 + 490 × value:
  // attack 0.125 gives 71.25 ms, release 0.375 gives 193.75 ms. mCPUSave is true while the CPU
  // killer is off.
  TestMoxbar plug;
  plug.Activate(44100.0, 512);
  EXPECT_FALSE(plug.mParamsDirty.load());
  EXPECT_EQ(plug.mTargetRes, 4);
  EXPECT_EQ(plug.mFilterType, 1);
  EXPECT_EQ(plug.mResonance, 0.9665063509461096);
  EXPECT_NEAR(plug.mDetectThreshold, 0.01584893192461, 0.01584893192461 * 5e-13);
  EXPECT_EQ(plug.mAttackMs, 71.25);
  EXPECT_EQ(plug.mReleaseMs, 193.75);
  EXPECT_EQ(plug.mLowFreq, 95.2);
  EXPECT_EQ(plug.mHighFreq, 3227.9);
  EXPECT_TRUE(plug.mCPUSave);
  EXPECT_TRUE(plug.mLimit);
  EXPECT_EQ(plug.mFxLevel, 0.75);
}

struct ThresholdCase
{
  double dB, linear;
};

// What the case tried, in failure messages and test names.
void PrintTo(const ThresholdCase& c, std::ostream* os)
{
  *os << c.dB << " dB";
}

class ThresholdTest : public ::testing::TestWithParam<ThresholdCase>
{
};

// Worked: −30 dB is taken 6 dB lower, to −36 dB, and 10^(−36/20) ≈ 0.0158489. The tolerance is
// relative, 5e-13 of the expected value.
TEST_P(ThresholdTest, ThresholdBecomesALinearMagnitudeSixDbBelow)
{
  TestMoxbar plug;
  plug.Activate(48000.0, 64);
  plug.SetParam(kThreshold, GetParam().dB);
  plug.ApplyPendingParameters();
  EXPECT_NEAR(plug.mDetectThreshold, GetParam().linear, GetParam().linear * 5e-13);
}

// Each expected value is 10^((dB − 6)/20): for 0 dB this is 10^(−0.3) ≈ 0.501187.
INSTANTIATE_TEST_SUITE_P(Moxbar, ThresholdTest,
                         ::testing::Values(ThresholdCase{-60.0, 0.0005011872336273},
                                           ThresholdCase{0.0, 0.5011872336273},
                                           ThresholdCase{-30.0, 0.01584893192461}));

// The pending fields are written directly, not through SetParam, so the dirty flag has to be set
// by hand. Worked: 0 resonators becomes 1, 7 becomes 4, filter type 7 falls to 1 and 0 is kept; a
// resonance of −0.5 yields 0.75.
TEST(EngineSettingsTest, OutOfRangePendingValuesAreAbsorbed)
{
  TestMoxbar plug;
  plug.Activate(48000.0, 64);
  plug.mPending.resonators = 0;
  plug.mPending.filterType = 7;
  plug.mPending.resonance = -0.5;
  plug.mParamsDirty = true;
  plug.ApplyPendingParameters();
  EXPECT_EQ(plug.mTargetRes, 1);
  EXPECT_EQ(plug.mFilterType, 1);
  EXPECT_EQ(plug.mResonance, 0.75);
  plug.mPending.resonators = 7;
  plug.mPending.filterType = 0;
  plug.mParamsDirty = true;
  plug.ApplyPendingParameters();
  EXPECT_EQ(plug.mTargetRes, 4);
  EXPECT_EQ(plug.mFilterType, 0);
}

TEST(EngineSettingsTest, CPUKillerAndEnvelopeTimesReachSoundingResonators)
{
  TestMoxbar plug;
  plug.Activate(48000.0, 64);
  const double pitches[] = {200.0, 400.0};
  plug.UpdateRes(pitches, 2);
  plug.SetParam(kCPUKiller, 1);
  plug.SetParam(kAttack, 1.0);
  plug.SetParam(kRelease, 0.0);
  plug.SetParam(kResonance, 1.0);
  plug.ApplyPendingParameters();
  EXPECT_FALSE(plug.mCPUSave);
  for (int i = 0; i < 2; ++i)
  {
    const Res& r = plug.mRes[i];
    EXPECT_EQ(r.glide.mAttackMs, 6.0);
    EXPECT_EQ(r.glide.mReleaseMs, 6.0);
    EXPECT_EQ(r.env.mAttackMs, 500.0);
    EXPECT_EQ(r.env.mReleaseMs, 10.0);
    EXPECT_EQ(r.apL.mFeedback, 1.0);
    EXPECT_EQ(r.apR.mFeedback, 1.0);
    EXPECT_EQ(r.lpL.mResonance, 1.0);
    EXPECT_EQ(r.lpR.mResonance, 1.0);
  }
}

// A pending block written without the dirty flag is ignored: the level stays 0.75 until the flag
// is set and apply runs again.
TEST(EngineSettingsTest, ClearFlagLeavesAChangedBlockUnapplied)
{
  TestMoxbar plug;
  plug.Activate(48000.0, 64);
  plug.mPending.fxLevel = 0.1;
  plug.ApplyPendingParameters();
  EXPECT_EQ(plug.mFxLevel, 0.75);
  plug.mParamsDirty = true;
  plug.ApplyPendingParameters();
  EXPECT_EQ(plug.mFxLevel, 0.1);
}

// One 64-sample block leaves non-zero low-pass stages, and each all-pass state is set to the
// marker 0.125. Switching to filter type 0 zeroes the low-pass stages and output, but keeps the
// all-pass state, the envelope level and the glide.
TEST(EngineSettingsTest, SwitchingFilterTypeReinitialisesTheSoundingFilters)
{
  TestMoxbar plug;
  plug.Activate(48000.0, 64);
  const double pitches[] = {200.0, 400.0, 800.0};
  plug.UpdateRes(pitches, 3);
  std::vector<double> in(64, 0.3), outL(64), outR(64);
  plug.ApplyResonators(in.data(), in.data(), outL.data(), outR.data(), 64);
  for (int i = 0; i < 3; ++i)
  {
    plug.mRes[i].apL.mState = 0.125; // all-pass state to be kept
    ASSERT_NE(plug.mRes[i].lpL.mStage[0], 0.0);
  }
  const double envLevel = plug.mRes[1].env.mValue;
  const double glide = plug.mRes[1].glide.mEnv;
  plug.SetParam(kFilterType, 0);
  plug.ApplyPendingParameters();
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(plug.mRes[i].lpL.mStage[0], 0.0) << i;
    EXPECT_EQ(plug.mRes[i].lpR.mOutput, 0.0) << i;
    EXPECT_EQ(plug.mRes[i].apL.mState, 0.125) << i;
  }
  EXPECT_EQ(plug.mRes[1].env.mValue, envLevel);
  EXPECT_EQ(plug.mRes[1].glide.mEnv, glide);
}

// Re-setting the current type together with other changes keeps the low-pass stage and cutoff as
// the block left them; only the resonance follows mResonance.
TEST(EngineSettingsTest, ChangesThatKeepTheFilterTypeKeepTheFilterStates)
{
  TestMoxbar plug;
  plug.Activate(48000.0, 64);
  const double pitches[] = {200.0, 400.0};
  plug.UpdateRes(pitches, 2);
  std::vector<double> in(64, 0.3), outL(64), outR(64);
  plug.ApplyResonators(in.data(), in.data(), outL.data(), outR.data(), 64);
  const double stage = plug.mRes[1].lpL.mStage[0];
  const double cutoff = plug.mRes[1].lpL.mCutoff;
  ASSERT_NE(stage, 0.0);
  plug.SetParam(kResonance, 0.1);
  plug.SetParam(kCPUKiller, 1);
  plug.SetParam(kFilterType, 1); // the type it already has
  plug.ApplyPendingParameters();
  EXPECT_EQ(plug.mRes[1].lpL.mStage[0], stage);
  EXPECT_EQ(plug.mRes[1].lpL.mCutoff, cutoff); // not moved back to the unratioed glide value
  EXPECT_EQ(plug.mRes[1].lpL.mResonance, plug.mResonance);
}

// A maximum block size whose scratch size cannot be counted in bytes fails
// the resize like any other: the buffers keep their size.
TEST(EngineSettingsTest, UncountableBlockSizeKeepsTheScratchBuffers)
{
  // Worked: 0x20000001 × 8 = 0x100000008 bytes, which is beyond 32 bits, and 0x7fffffff × 8 is
  // further still. Each reset fails to resize, and all four buffers keep 512 × 8 = 4096 bytes.
  TestMoxbar plug;
  plug.Activate(48000.0, 512);
  for (int huge : {0x20000001, 0x7fffffff})
  {
    plug.SetBlockSize(huge);
    plug.OnReset();
    for (WDL_HeapBuf* buf : {&plug.mScratchInL, &plug.mScratchInR, &plug.mScratchOutL, &plug.mScratchOutR})
      EXPECT_EQ(buf->GetSize(), 512 * 8) << huge;
  }
}

// Activate with 512 samples gives each scratch buffer 4096 bytes. After SetBlockSize(0) and a
// reset, the one-resonator bank is empty, each buffer holds 8 bytes (one double), and the dirty
// flag is clear.
TEST(EngineSettingsTest, OnResetSizesScratchAndEmptiesTheBank)
{
  TestMoxbar plug;
  plug.Activate(48000.0, 512);
  EXPECT_EQ(plug.mScratchInL.GetSize(), 512 * 8);
  EXPECT_EQ(plug.mScratchOutR.GetSize(), 512 * 8);
  const double p = 300.0;
  plug.UpdateRes(&p, 1);
  ASSERT_EQ(plug.mNumRes, 1);
  plug.SetBlockSize(0);
  plug.OnReset();
  EXPECT_EQ(plug.mNumRes, 0);
  for (WDL_HeapBuf* buf : {&plug.mScratchInL, &plug.mScratchInR, &plug.mScratchOutL, &plug.mScratchOutR})
    EXPECT_EQ(buf->GetSize(), 8);
  EXPECT_FALSE(plug.mParamsDirty.load());
}
} // namespace
