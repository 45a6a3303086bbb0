#pragma once
// The parameter and factory-preset tables of Moxbar. One table feeds the
// host's ranges and texts, the factory presets and the editor; nothing else
// re-derives a parameter's range or scaling.

enum EParams
{
  kFxLevel = 0,
  kResonators,
  kFilterType,
  kResonance,
  kThreshold,
  kAttack,
  kRelease,
  kLowFreq,
  kHighFreq,
  kCPUKiller,
  kLimit,
  kNumParams
};

constexpr int kNumPresets = 17;

// Half a semitone outside notes 10 and 70, rounded to 0.1 Hz.
constexpr double kMinFreqHz = 95.2;
constexpr double kMaxFreqHz = 3227.9;

// Exponent of the frequency knobs' power curve (e), so most of the travel
// covers the low frequencies.
constexpr double kFreqCurveExponent = 2.718281828459045;

// The framework's unit code for these parameters.
constexpr int kParamUnit = 21;

enum class EParamKind
{
  kDouble,
  kInt,
  kEnum,
  kBool
};

struct ParamDef
{
  const char* name; // host-visible name
  EParamKind kind; // double, integer, 2-value enumeration or boolean
  double defaultValue; // plain value
  double minValue; // plain value
  double maxValue; // plain value
  double step; // display precision for doubles, 1 for the stepped kinds
  const char* label; // unit text, "" for none
  bool powCurve; // power curve with kFreqCurveExponent instead of linear
  const char* text0; // display text of value 0 (enumeration and boolean)
  const char* text1; // display text of value 1 (enumeration and boolean)
};

extern const ParamDef kParamDefs[kNumParams];

struct FactoryPreset
{
  const char* name; // preset name as the host lists it
  double values[kNumParams]; // plain values in parameter order, stored unclamped
};

// Slots 1..16; slot 0 ("Default") is made from the parameter defaults.
constexpr int kNumTablePresets = kNumPresets - 1;
extern const FactoryPreset kFactoryPresets[kNumTablePresets];
constexpr const char* kDefaultPresetName = "Default";

// The pitch window must be non-empty: when low is not below high, widen it
// by 1 Hz upward, or downward when high is already at the top of the range.
// No clamping: a low of 3227.9 with a lower high gives high = low + 1.
inline void FixPitchWindow(double& lowHz, double& highHz)
{
  if (lowHz >= highHz)
  {
    if (highHz < kMaxFreqHz)
      highHz = lowHz + 1.0;
    else
      lowHz = highHz - 1.0;
  }
}
