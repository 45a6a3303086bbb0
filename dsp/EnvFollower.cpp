/*
 * Turns attack and release times in ms into smoothing coefficients at the stored rate; the inline
 * Process applies them.
 */
#include "EnvFollower.h"

#include <cmath>

EnvFollower::EnvFollower()
    : mSampleRate(44100.0), mEnv(0.0), mAttackMs(0.0), mReleaseMs(0.0), mAttackCoef(0.0), mReleaseCoef(0.0)
{
}

double EnvFollower::Coef(double ms) const
{
  if (ms == 0.0)
    return 0.0;
  // For example, 10 ms at 44100 Hz gives exp(-1/441), about 0.99773.
  return std::exp(-1.0 / (ms * 0.001 * mSampleRate));
}

void EnvFollower::Reset(double sampleRate)
{
  mEnv = 0.0;
  mSampleRate = sampleRate;
  mAttackCoef = Coef(mAttackMs);
  mReleaseCoef = Coef(mReleaseMs);
}

void EnvFollower::SetAttackSpeed(double ms)
{
  // The stored time is kept, so the next Reset brings its coefficient back.
  if (ms != 0.0)
  {
    mAttackMs = ms;
    mAttackCoef = Coef(ms);
  }
  else
    mAttackCoef = 0.0;
}

void EnvFollower::SetReleaseSpeed(double ms)
{
  if (ms != 0.0)
  {
    mReleaseMs = ms;
    mReleaseCoef = Coef(ms);
  }
  else
    mReleaseCoef = 0.0;
}
