#pragma once
// Where the editor puts its controls (logical pixels, top-left corners),
// as the layout attaches them: the background must leave these places to
// their controls and put each label beside its control.
namespace layout
{
constexpr int kWidth = 650;
constexpr int kHeight = 250;

struct Point
{
  int x, y;
};
struct Rect
{
  double l, t, r, b;
};

constexpr int kKnobSize = 55;      // one knobstack frame
constexpr int kReadoutAbove = 58;  // digits' top above the knob's top
constexpr int kReadoutKnobY = 174; // read-out knobs' top
constexpr int kThresholdX = 126;   // dB read-out
constexpr int kResonanceX = 206;
constexpr int kFxLevelX = 284;
constexpr int kAttackX = 363;
constexpr int kReleaseX = 442;
constexpr Point kHighFreqKnob{20, 36};
constexpr Point kLowFreqKnob{20, 119};
constexpr int kDigitW = 10, kDigitH = 14;        // one numbers frame
constexpr int kValueDigitX[4] = {7, 23, 34, 45}; // normalised read-out
constexpr int kDbDigitX[2] = {27, 38};           // dB read-out

constexpr Point kRedLamp{110, 211};
constexpr Point kGreenLamp{181, 211};
constexpr int kLampSize = 14;

constexpr int kSwitchW = 18, kSwitchH = 30;
constexpr Point kFilterTypeSwitch{588, 190};
constexpr Point kCpuKillerSwitch{19, 194};
constexpr Point kLimitSwitch{551, 190};

constexpr Point kSelector{537, 140};
constexpr int kSelectorW = 96, kSelectorH = 22, kSelectorSegments = 4;

constexpr Rect kBar{124, 92, 505, 114};
constexpr int kBarCapW = 5, kBarPictureW = 20, kBarPictureH = 22;
constexpr Rect kKeyboard{118, 21, 508, 91};
constexpr int kKeyRowH = 13; // the keyboard's key row along its bottom
constexpr int kKeyW = 6, kFirstNote = 10, kLastNote = 70, kFirstKeyX = 119;
constexpr Rect kVersionLabel{532, 93, 582, 106};

// Left edge of a note's keyboard column; note 36 (A 440 Hz) is at 275.
constexpr double KeyX(int note)
{
  return kFirstKeyX + kKeyW * (note - kFirstNote);
}
} // namespace layout
