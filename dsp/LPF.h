#pragma once

#include "BiquadFilter.h"

// RBJ cookbook low-pass. Constructed ready for 1 Hz, the default Q and 44100 Hz.
class LPF : public BiquadFilter
{
public:
  LPF();
  void CalcCoeffs() override;
};
