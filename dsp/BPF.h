#pragma once

#include "BiquadFilter.h"

// RBJ cookbook band-pass with constant skirt gain (peak gain Q). Constructed
// ready for 1 Hz, the default Q and 44100 Hz.
class BPF : public BiquadFilter
{
public:
  BPF();
  void CalcCoeffs() override;
};
