/*
 * Sets up the all-pass coefficients from the rate and the frequency. Reset stores -2 pi / rate,
 * CalcCoeffs turns it into the integration gain, and SetFreqBoth shares one computation between
 * matched channels.
 */
#include "OTAAllPass.h"

#include <cmath>
#include <cstring>

namespace
{
bool SameBits(double a, double b)
{
  return std::memcmp(&a, &b, sizeof(double)) == 0;
}
} // namespace

OTAAllPass::OTAAllPass()
    : mFreq(5000.0), mFeedback(0.0), mSampleRate(44100.0), mExpPerHz(0.0), mState(0.0), mOutput(0.0),
      mExpArg(0.0), mTune(0.0)
{
}

void OTAAllPass::Reset(double sampleRate)
{
  // A zero rate is ignored and the previous factor stays; otherwise the factor would become
  // infinite.
  if (sampleRate == 0.0)
    return;
  mSampleRate = sampleRate;
  mExpPerHz = -6.283185307179586 / sampleRate;
  CalcCoeffs();
}

void OTAAllPass::CalcCoeffs()
{
  mExpArg = mExpPerHz * mFreq;
  mTune = (1.0 - std::exp(mExpArg)) * 112500.0;
}

void OTAAllPass::Clear()
{
  mState = 0.0;
  mOutput = 0.0;
}

double OTAAllPass::ProcessScaled(double scale, double x)
{
  // Recomputes the gain from the scaled exponent on each call, so scale 2 doubles the pole
  // frequency for this sample only.
  return Step(x, (1.0 - std::exp(scale * mExpArg)) * 112500.0);
}

void OTAAllPass::SetFreqBoth(OTAAllPass& left, OTAAllPass& right, double hz)
{
  if (!SameBits(left.mFreq, right.mFreq) || !SameBits(left.mExpPerHz, right.mExpPerHz))
  {
    left.SetFreq(hz);
    right.SetFreq(hz);
    return;
  }
  if (hz != left.mFreq) // the same test SetFreq makes on either side
  {
    left.SetFreq(hz);
    right.mFreq = left.mFreq;
    right.mExpArg = left.mExpArg;
    right.mTune = left.mTune;
  }
}
