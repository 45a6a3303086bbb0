#pragma once

#include <cstdint>

enum EBQFilterType : int32_t
{
  kBQLowPass = 0,  // LPF
  kBQHighPass = 1, // HPF
  kBQBandPass = 2  // BPF: constant skirt gain, peak gain Q
};

// Second-order filter in direct form I with RBJ cookbook coefficients. The base
// holds rate, frequency, Q, the coefficients normalised to a0 = 1 and the
// history; each kind supplies its feed-forward coefficients in CalcCoeffs.
//
// Rules for owners:
// - Reset(rate) recomputes and clears the history; Clear only clears it.
//   SetFreq and SetQ recompute and keep the history.
// - SetFreq works only on a change (a NaN always counts as one) and holds the
//   frequency at 1 Hz or more; SetQ always recomputes and holds Q at 0.001 or more.
// - Outputs smaller than 1e-10 in magnitude come out as +1e-10, never 0, so the
//   history never sinks into denormals.
// - MakeFilter's object belongs to the caller, who deletes it through this base.
class BiquadFilter
{
public:
  explicit BiquadFilter(EBQFilterType type);
  // Virtual so that an object from MakeFilter can be deleted through the base.
  virtual ~BiquadFilter() = default;
  BiquadFilter(const BiquadFilter&) = default;
  BiquadFilter& operator=(const BiquadFilter&) = default;

  // A new LPF, HPF or BPF for the type, or null for any other value.
  static BiquadFilter* MakeFilter(EBQFilterType type);

  void Reset(double sampleRate);
  void SetFreq(double hz);
  void SetQ(double q);
  void Clear();
  double Process(double x);
  virtual void CalcCoeffs() = 0;

  EBQFilterType mType;  // kind of the filter
  double mSampleRate;   // Hz
  double mFreq;         // cutoff or centre frequency, Hz
  double mQ;            // quality factor
  double mA1, mA2;      // feedback coefficients, normalised so that a0 = 1
  double mB0, mB1, mB2; // feed-forward coefficients, normalised
  double mX1, mX2;      // previous input and the one before
  double mY1, mY2;      // previous output and the one before

protected:
  // What every kind shares: sets mA1 and mA2 and hands on the values the
  // feed-forward coefficients are made from.
  struct Shared
  {
    double cs;    // cos(w0)
    double alpha; // sin(w0) / 2Q
    double inv;   // 1 / a0
  };
  Shared CalcFeedback();
};
