#pragma once

#include "MoogLadder.h"

// Stereo drive stage, one stereo sample at a time, in place. Both channels pass
// an asymmetric waveshaper (Shape); the sum of the shaped channels, smoothed
// with a 0.5 ms time constant, sets the amplitude of the processed signal,
// which optionally runs through a ladder low-pass per channel and is added,
// scaled by mDrive, to the input. In feedback mode the shaped signal is
// modulated instead of the dry input, and half the previous (clamped) output
// joins the amplitude sum.
//
// Rules for owners:
// - Plain value class holding its two ladders; Reset(rate) before use.
// - SetFilter(false) also clears the ladders, so switching back on starts from
//   silence.
// - With mDrive 0 the input passes unchanged while the state still runs.
class Driver
{
public:
  Driver();

  void SetDrive(double drive);
  void SetFeedback(bool on);
  void SetFilter(bool on);
  void Reset(double sampleRate);
  void Process(double* left, double* right);

  // The shaping curve: two quadratic Bezier segments meeting at the origin with
  // slope 3.875, continued beyond +-1 by straight lines. The positive side
  // flattens at 0.875 from 1, the negative side at -1 from -1.
  static double Shape(double v);

  double mDrive;       // amount of the processed signal added to the input
  double mGain;        // gain in front of the shaping curve, always mDrive + 1
  double mLevel;       // smoothed sum of the two shaped channels
  double mLevelCoef;   // smoothing coefficient, exp(-1 / (0.0005 x rate))
  double mLastOut;     // last sum of the two processed channels, clamped to [-1, 1]
  double mSampleRate;  // Hz
  bool mFilterOn;      // run the ladder filters
  bool mFeedback;      // feedback mode
  MoogLadder mLadderL; // left-channel low-pass
  MoogLadder mLadderR; // right-channel low-pass
};
