#include "MoogLadder.h"

#include <cmath>
#include <cstring>

namespace
{
bool SameBits(double a, double b)
{
  return std::memcmp(&a, &b, sizeof(double)) == 0;
}
} // namespace

MoogLadder::MoogLadder()
    : mCutoff(1.0), mResonance(1.0), mSampleRate(44100.0), mStage{0.0, 0.0, 0.0, 0.0}, mLastStage(0.0),
      mOutput(0.0), mStageTanh{0.0, 0.0, 0.0}, mFc2(0.0), mFc(0.0), mFcr(0.0), mResQuad(0.0), mTune(0.0)
{
  CalcCoeffs();
}

void MoogLadder::Reset(double sampleRate)
{
  mSampleRate = sampleRate;
  Clear();
  CalcCoeffs();
}

void MoogLadder::CalcCoeffs()
{
  double fc = mCutoff / mSampleRate;
  // Resonant settings keep the cutoff below a quarter of the rate (below 0.5 -
  // resonance for small resonances), where the tuning polynomials still hold.
  // Without resonance the cutoff is left as it is.
  if (mResonance != 0.0)
  {
    const double cap = (mResonance < 0.25) ? 4.0 * mResonance * (-0.25) + 0.5 : 0.25;
    if (cap < fc)
      fc = cap;
  }
  mFc = fc;
  mFc2 = fc + fc;

  const double d = mFc2;
  const double d2 = d * d;
  mFcr = (-0.649 * d + (1.873 * d * d2 + 0.4955 * d2)) + 0.9988;
  mResQuad = ((-3.9364 * d2 + 1.8409 * d) + 0.9968) * (4.0 * mResonance);
  // -6.28318530717959 is a shortened 2 pi, as the filter was tuned with it.
  mTune = (1.0 - std::exp(mFcr * (-6.28318530717959) * mFc)) * 40000.0;
}

void MoogLadder::Clear()
{
  for (double& s : mStage)
    s = 0.0;
  for (double& t : mStageTanh)
    t = 0.0;
  mLastStage = 0.0;
  mOutput = 0.0;
}

void MoogLadder::SetFreqBoth(MoogLadder& left, MoogLadder& right, double hz)
{
  const bool twins = SameBits(left.mCutoff, right.mCutoff) && SameBits(left.mResonance, right.mResonance) &&
                     SameBits(left.mSampleRate, right.mSampleRate);
  if (!twins)
  {
    left.SetFreq(hz);
    right.SetFreq(hz);
    return;
  }
  if (hz != left.mCutoff) // the same test SetFreq makes on either side
  {
    left.SetFreq(hz);
    right.mCutoff = left.mCutoff;
    right.mFc2 = left.mFc2;
    right.mFc = left.mFc;
    right.mFcr = left.mFcr;
    right.mResQuad = left.mResQuad;
    right.mTune = left.mTune;
  }
}
