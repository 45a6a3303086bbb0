/*
 * Holds the data rows behind MoxbarParams.h: one ParamDef per EParams entry, and factory presets
 * whose values follow the same order. For example "Drum Break" reads fx level 0.997, 2 resonators,
 * filter type 0 (all pass), resonance 0.558, threshold -56.5 dB, attack 0.012, release 0.982, a
 * pitch window of 96 to 1246 Hz, CPU killer off and limit on.
 */
#include "MoxbarParams.h"

// Rows must stay in EParams order, since the array has kNumParams entries indexed by parameter.
// Only the two frequency rows use the power curve; both span kMinFreqHz to kMaxFreqHz, with the
// low one defaulting to the bottom and the high one to the top. "resonators" is an integer from 1
// to 4, and the enumeration and boolean rows give the texts for values 0 and 1, so filter type 1
// shows "low pass".
const ParamDef kParamDefs[kNumParams] = {
  {"fx level", EParamKind::kDouble, 0.75, 0.0, 1.0, 0.001, "", false, nullptr, nullptr},
  {"resonators", EParamKind::kInt, 4.0, 1.0, 4.0, 1.0, "", false, nullptr, nullptr},
  {"filter type", EParamKind::kEnum, 1.0, 0.0, 1.0, 1.0, "", false, "all pass", "low pass"},
  {"resonance", EParamKind::kDouble, 0.75, 0.0, 1.0, 0.001, "", false, nullptr, nullptr},
  {"threshold", EParamKind::kDouble, -30.0, -60.0, 0.0, 0.1, "dB", false, nullptr, nullptr},
  {"attack", EParamKind::kDouble, 0.125, 0.0, 1.0, 0.001, "", false, nullptr, nullptr},
  {"release", EParamKind::kDouble, 0.375, 0.0, 1.0, 0.001, "", false, nullptr, nullptr},
  {"low freq", EParamKind::kDouble, kMinFreqHz, kMinFreqHz, kMaxFreqHz, 1.0, "Hz", true, nullptr, nullptr},
  {"high freq", EParamKind::kDouble, kMaxFreqHz, kMinFreqHz, kMaxFreqHz, 1.0, "Hz", true, nullptr, nullptr},
  {"CPU killer", EParamKind::kBool, 0.0, 0.0, 1.0, 1.0, "", false, "off", "on"},
  {"limit", EParamKind::kBool, 1.0, 0.0, 1.0, 1.0, "", false, "off", "on"},
};

// Values as the sound designer saved them; a "low freq" of 95 sits below the
// range and takes effect as 95.2 when the preset is applied. Slot 11 repeats
// slot 8 on purpose: hosts address presets by slot.
const FactoryPreset kFactoryPresets[kNumTablePresets] = {
  {"Drum Break", {0.997, 2, 0, 0.558, -56.5, 0.012, 0.982, 96, 1246, 0, 1}},
  {"Drum Stutter", {1, 4, 0, 0.057, -60, 0.178, 0.046, 96, 1246, 0, 1}},
  {"Gritty Chords Velocity", {0.444, 4, 1, 0.88, -18, 0.328, 0.702, 95, 3227, 0, 1}},
  {"Hairy Popsicle", {0.112, 4, 0, 0.924, -60, 0.001, 0.653, 95, 3227, 0, 1}},
  {"Low Glow", {0.994, 1, 1, 0.781, -60, 0.304, 0.786, 99, 234, 0, 1}},
  {"Noise Ghosts", {0.441, 4, 1, 0.915, -50.3, 0.245, 0.818, 428, 3227, 0, 1}},
  {"One Note Samba", {0.097, 1, 1, 0.953, -50, 0.986, 0.89, 95, 3227, 0, 1}},
  {"Piano in the Cave", {0.295, 4, 0, 0.899, -60, 0.024, 1, 95, 3227, 0, 1}},
  {"Porta Lead Delicacy", {0.338, 1, 1, 0.614, -48.3, 0.2, 0.375, 95, 1602, 0, 1}},
  {"Put Me on Delay", {0.293, 4, 1, 0.914, -30, 0.546, 0, 95, 3227, 0, 0}},
  {"Piano in the Cave", {0.295, 4, 0, 0.899, -60, 0.024, 1, 95, 3227, 0, 1}},
  {"Rock Organ Throbber", {0.294, 4, 0, 0, -46, 0.651, 0.006, 95, 3227, 0, 1}},
  {"Snare Variator", {0.439, 1, 1, 0.548, -34, 0, 0.769, 225, 652, 0, 0}},
  {"Strings Decor", {0.319, 4, 0, 0.339, -60, 0.062, 0.892, 253, 3227, 0, 1}},
  {"Talking Bass", {0.134, 1, 0, 0.534, -60, 0, 0.33, 95, 215, 0, 1}},
  {"Under Water", {0.725, 4, 1, 0.494, -46, 0.02, 0, 95, 3227, 0, 0}},
};
