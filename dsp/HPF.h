#pragma once

#include "BiquadFilter.h"

// RBJ cookbook high-pass. Constructed ready for 1 Hz, the default Q and 44100 Hz.
class HPF : public BiquadFilter
{
public:
  HPF();
  void CalcCoeffs() override;
};
