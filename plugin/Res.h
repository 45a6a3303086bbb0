#pragma once
// One resonator of the bank: a left/right all-pass pair and a left/right
// ladder pair (the filter type in effect decides which pair sounds), its
// amplitude envelope and the glide of its filter frequency, plus its note,
// target frequency, octave ratio and the matching pass's flag.
//
// Every member is plain data (the envelope's curve tables are shared and
// outlive every record), so records move within the bank by plain copy and
// carry their whole running state with them. A resonator is active exactly
// while its envelope's mActive is set.

#include "ADSR.h"
#include "EnvFollower.h"
#include "MoogLadder.h"
#include "MoxbarEditorMessages.h" // kMaxRes, the bank's size
#include "OTAAllPass.h"

struct Res
{
  OTAAllPass apL; // left all-pass, sounding while the filter type is all-pass
  OTAAllPass apR; // right all-pass
  MoogLadder lpL; // left ladder low-pass, sounding while the type is low-pass
  MoogLadder lpR; // right ladder low-pass
  ADSR env; // amplitude envelope; active while env.mActive
  EnvFollower glide; // mEnv is the glided filter frequency, before ratio
  double note = 0.0; // semitones above 55 Hz
  double freqHz = 0.0; // target frequency: the pitch that created or last matched it
  double ratio = 1.0; // octave ratio applied to the glided frequency
  bool touched = false; // created or matched by the current matching pass
};
