#pragma once

// First-order all-pass built as a saturating integrator (an OTA stage), with a
// feedback path from its previous output to its input. With the feedback gain
// near 1 the all-pass becomes a resonator that rings longer and longer.
// Small-signal transfer: (a - z^-1) / (1 - a z^-1), a = e^(-2 pi f / rate),
// applied to input + mFeedback x previous output.
//
// Rules for owners:
// - Plain data: copy it bytewise with its containing record.
// - Until the first Reset with a non-zero rate mTune is 0 and the filter only
//   adds the feedback path: output = input + mFeedback x previous output.
// - Reset keeps the memory (mState, mOutput); Clear silences it.
// - SetFreq recomputes only when the value changes, so it may be called every
//   sample. mFeedback is written directly.
// - ProcessScaled alone evaluates an exponential per sample.
class OTAAllPass
{
public:
  OTAAllPass();

  void Reset(double sampleRate);
  void SetFreq(double hz)
  {
    if (hz != mFreq)
    {
      mFreq = hz;
      CalcCoeffs();
    }
  }
  void CalcCoeffs();
  void Clear();

  // SetFreq(hz) on both channels of a stereo pair. When both hold the same
  // frequency and rate factor (bit for bit), the second computation would
  // give the first one's values, so they are copied instead of recomputed.
  static void SetFreqBoth(OTAAllPass& left, OTAAllPass& right, double hz);

  double Process(double x) { return Step(x, mTune); }

  // One sample with the pole frequency multiplied by scale for this sample only.
  double ProcessScaled(double scale, double x);

  // Rational stand-in for tanh(v / 2): u is the cubic Taylor polynomial of
  // 6 (e^v - 1), and u / (12 + u) approximates tanh(v / 2).
  static double Saturate(double v)
  {
    const double u = ((3.0 + v) * v + 6.0) * v;
    return u / (12.0 + u);
  }

  double mFreq;       // pole frequency f, Hz
  double mFeedback;   // feedback gain k on the previous output, written by the owner
  double mSampleRate; // Hz
  double mExpPerHz;   // -2 pi / mSampleRate; 0 until the first Reset with a non-zero rate
  double mState;      // integrator state s
  double mOutput;     // previous output y
  double mExpArg;     // mExpPerHz x mFreq, that is -2 pi f / rate
  double mTune;       // integration gain, (1 - e^mExpArg) x 112500

private:
  double Step(double x, double tune)
  {
    double in = (x == 0.0) ? 1e-10 : x; // keeps the integrator off exact zero
    in = mFeedback * mOutput + in;
    // 1.77777778e-05 as tuned (not exactly 1 / 56250): with the factor 112500
    // in mTune and the slope 1/2 of the saturation, the loop gain is 1.00000000125.
    const double v = (mOutput + in) * (-1.77777778e-05);
    mState = Saturate(v) * tune + mState;
    mOutput = mState + in;
    return mOutput;
  }
};
