#pragma once

// Nonlinear four-pole ladder low-pass (Huovilainen's model) at the sample rate.
// Four saturating one-pole integrators in series; the output, averaged over the
// last two samples of stage 4, is fed back to the input with a gain of about
// 4 x resonance. Tuning and feedback gain carry cutoff-dependent correction
// polynomials.
//
// Rules for owners:
// - Plain data: copy it bytewise with its containing record.
// - Reset(rate) before use; Reset and Clear silence the memory, SetFreq and
//   SetResonance never touch it.
// - SetFreq/SetResonance recompute only when the value changes (a NaN always
//   counts as a change), so they may be called every sample.
// - Signals are linear up to levels in the thousands; the saturation has a pole
//   near -50254.91, far beyond audio levels.
class MoogLadder
{
public:
  MoogLadder();

  void Reset(double sampleRate);
  void SetFreq(double hz)
  {
    if (hz != mCutoff)
    {
      mCutoff = hz;
      CalcCoeffs();
    }
  }
  void SetResonance(double resonance)
  {
    if (resonance != mResonance)
    {
      mResonance = resonance;
      CalcCoeffs();
    }
  }
  void CalcCoeffs();
  void Clear();

  // SetFreq(hz) on both channels of a stereo pair. When both hold the same
  // cutoff, resonance and rate (bit for bit), the second computation would
  // give the first one's values, so they are copied instead of recomputed.
  static void SetFreqBoth(MoogLadder& left, MoogLadder& right, double hz);

  double Process(double x)
  {
    double in = (x == 0.0) ? 1e-10 : x; // keeps the integrators off exact zero
    in = in - mOutput * mResQuad;

    mStage[0] = (Saturate(in) - mStageTanh[0]) * mTune + mStage[0];
    mStageTanh[0] = Saturate(mStage[0]);
    mStage[1] = (mStageTanh[0] - mStageTanh[1]) * mTune + mStage[1];
    mStageTanh[1] = Saturate(mStage[1]);
    mStage[2] = (mStageTanh[1] - mStageTanh[2]) * mTune + mStage[2];
    mStageTanh[2] = Saturate(mStage[2]);
    // Stage 4's saturated value is not kept: it is taken from the previous state.
    mStage[3] = (mStageTanh[2] - Saturate(mStage[3])) * mTune + mStage[3];

    mOutput = (mLastStage + mStage[3]) * 0.5;
    mLastStage = mStage[3];
    return mOutput;
  }

  // The same computation as Process; owners pick the name by their CPU setting.
  double ProcessCPUSave(double x) { return Process(x); }

  // Rational stand-in for tanh(v x 2.5e-05): u is the cubic Taylor polynomial of
  // 6 (e^w - 1), and u / (u + 12) approximates tanh(w / 2).
  static double Saturate(double v)
  {
    const double w = v * 5e-05;
    const double u = ((w + 3.0) * w + 6.0) * w;
    return u / (u + 12.0);
  }

  double mCutoff;       // cutoff frequency, Hz
  double mResonance;    // resonance; feedback gain is about 4 x resonance
  double mSampleRate;   // Hz
  double mStage[4];     // integrator state of stages 1 to 4
  double mLastStage;    // previous value of stage 4, for the two-sample average
  double mOutput;       // last output, fed back to the input
  double mStageTanh[3]; // saturated values of stages 1 to 3 from the last sample
  double mFc2;          // twice mFc, the variable of the correction polynomials
  double mFc;           // normalised cutoff (cutoff / rate) after the cap
  double mFcr;          // cutoff correction factor
  double mResQuad;      // feedback gain
  double mTune;         // integration gain, (1 - e^(-2 pi mFcr mFc)) x 40000
};
