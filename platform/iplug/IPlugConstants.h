#pragma once
// Shared framework constants and enumerations.

namespace iplug
{
// Every processing path works on doubles.
using sample = double;

// Direction of a channel: the processor keeps one connection list per route.
enum ERoute
{
  kInput = 0,
  kOutput = 1
};

// Who changed a parameter; passed to OnParamChange(idx, source, offset).
enum EParamSource
{
  kReset,        // activation: every parameter, before OnReset
  kHost,         // host automation (process or flush)
  kPresetRecall, // preset or state load
  kUI,           // editor gesture
  kDelegate,
  kRecompile,
  kUnknown,
  kNumParamSources
};

// Parameter unit codes; kUnitCustom (21) is also used for integer, enumeration
// and boolean parameters.
enum EParamUnit
{
  kUnitPercentage,
  kUnitSeconds,
  kUnitMilliseconds,
  kUnitSamples,
  kUnitDB,
  kUnitLinearGain,
  kUnitPan,
  kUnitPhase,
  kUnitDegrees,
  kUnitMeters,
  kUnitRate,
  kUnitRatio,
  kUnitFrequency,
  kUnitOctaves,
  kUnitCents,
  kUnitAbsCents,
  kUnitSemitones,
  kUnitMIDINote,
  kUnitMIDICtrlNum,
  kUnitBPM,
  kUnitBeats,
  kUnitCustom
};

static constexpr int kNoParameter = -1;
static constexpr int kNoTag = -1;
static constexpr int kIdleTimerMs = 20; // period of the idle timer that calls OnIdle
static constexpr int kMaxPresetNameLen = 256;

} // namespace iplug
