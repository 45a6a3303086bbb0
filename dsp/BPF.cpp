/*
 * Band-pass feed-forward coefficients: b0 = alpha Q / a0, b1 = 0, b2 = -b0.
 */
#include "BPF.h"

BPF::BPF() : BiquadFilter(kBQBandPass)
{
  CalcCoeffs();
}

void BPF::CalcCoeffs()
{
  const Shared s = CalcFeedback();
  mB0 = (s.alpha * mQ) * s.inv;
  mB1 = 0.0;
  mB2 = -mB0;
}
