/*
 * Low-pass feed-forward coefficients: b1 = (1 - cos w0) / a0, b0 = b2 = b1 / 2.
 */
#include "LPF.h"

LPF::LPF() : BiquadFilter(kBQLowPass)
{
  CalcCoeffs();
}

void LPF::CalcCoeffs()
{
  const Shared s = CalcFeedback();
  mB0 = s.inv * (0.5 * (1.0 - s.cs));
  mB1 = s.inv * (1.0 - s.cs);
  mB2 = mB0;
}
