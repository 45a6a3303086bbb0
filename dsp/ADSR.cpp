#include "ADSR.h"

#include "wdl/WDL_TypedBuf.h"

#include <cmath>

namespace
{
// The rising curve all three tables derive from: two quadratic Bezier
// segments joined with slope 4 at (0.875, 0.75), flat at (1, 1).
double Curve(double x)
{
  if (x <= 0.0)
    return 0.0;
  if (x < 0.875)
  {
    // Segment (0, 0), (0.71875, 0.125), (0.875, 0.75), solved for t.
    const double t = (0.71875 - std::sqrt(0.5166015625 - 0.5625 * x)) / 0.5625;
    return 2.0 * t * (1.0 - t) * 0.125 + t * t * 0.75;
  }
  if (x == 0.875)
    return 0.75;
  if (x < 1.0)
  {
    // Segment (0.875, 0.75), (0.9375, 1), (1, 1): x is linear in t here.
    const double t = (x - 0.875) * 8.0;
    return (1.0 - t) * (1.0 - t) * 0.75 + 2.0 * t * (1.0 - t) + t * t;
  }
  return 1.0;
}

// A stage time of ms, at k samples per ms, as a counter step; stages run at
// least 4 ms.
double StageStep(double ms, double k)
{
  return 1.0 / ((ms > 4.0 ? ms : 4.0) * k);
}
} // namespace

ADSR::ADSR()
    : mSampleRate(44100.0), mFadeCounter(0.0), mFadeStep(1.0 / (0.004 * 44100.0)), mFadeLevel(0.0),
      mDelayMs(0.0), mAttackMs(0.0), mDecayMs(0.0), mSustain(0.0), mReleaseMs(0.0), mDelayCounter(0.0),
      mDelayStep(0.0), mAttackCounter(0.0), mAttackStep(0.0), mDecayCounter(0.0), mDecayStep(0.0),
      mRampCounter(0.0), mRampStep(0.0), mReleaseCounter(0.0), mReleaseStep(0.0), mReleaseLevel(0.0),
      mValue(0.0), mVelocity(0.0), mActive(false), mSustaining(false), mAttackCurve(MakeDefaultAttackCache()),
      mDecayCurve(MakeDefaultDecayCache()), mInvAttackCurve(MakeDefaultInvAttackCache())
{
  CalcSteps();
}

void ADSR::CalcSteps()
{
  const double k = mSampleRate * 0.001; // samples per ms
  mDelayStep = mDelayMs > 0.0 ? StageStep(mDelayMs, k) : 0.0;
  if (mAttackMs != 0.0 || mDecayMs != 0.0)
  {
    mAttackStep = StageStep(mAttackMs, k);
    mDecayStep = StageStep(mDecayMs, k);
    mRampStep = 0.0;
  }
  else
  {
    mAttackStep = 0.0;
    mDecayStep = 0.0;
    mRampStep = mSustain != 0.0 ? 1.0 / (4.0 * k) : 0.0;
  }
  mReleaseStep = StageStep(mReleaseMs, k);
}

void ADSR::Reset(double sampleRate)
{
  mSampleRate = sampleRate;
  mFadeStep = 1.0 / (0.004 * sampleRate);
  mFadeCounter = 0.0;
  mFadeLevel = 0.0;
  mDelayCounter = 0.0;
  mAttackCounter = 0.0;
  mDecayCounter = 0.0;
  mRampCounter = 0.0;
  mReleaseCounter = 0.0;
  mReleaseLevel = 0.0;
  mValue = 0.0;
  mVelocity = 0.0;
  mActive = false;
  mSustaining = false;
  CalcSteps();
}

void ADSR::SetShape(float* attack, float* decay, float* invAttack)
{
  if (attack)
    mAttackCurve = attack;
  if (decay)
    mDecayCurve = decay;
  if (invAttack)
    mInvAttackCurve = invAttack;
  Reset(44100.0);
}

void ADSR::SetADSR(double delayMs, double attackMs, double decayMs, double sustain, double releaseMs)
{
  mDelayMs = delayMs;
  mAttackMs = attackMs;
  mDecayMs = decayMs;
  mSustain = sustain;
  mReleaseMs = releaseMs;
  CalcSteps();
  if (mSustaining)
    mValue = sustain; // the new level itself, not scaled by the velocity
}

void ADSR::SetSustain(double sustain)
{
  mSustain = sustain;
  CalcSteps(); // the ramp step depends on the sustain level
  if (mSustaining)
    mValue = sustain;
}

void ADSR::Start(double velocity)
{
  if (!HasCurves())
    return;
  mVelocity = velocity;
  mActive = true;
  mSustaining = false;
  mFadeCounter = 0.0;
  mFadeLevel = 0.0;
  mDelayCounter = mDelayStep > 0.0 ? 1.0 : 0.0;
  mDecayCounter = mDecayStep > 0.0 ? 1.0 : 0.0;
  mRampCounter = mRampStep > 0.0 ? 1.0 : 0.0;
  mReleaseCounter = 0.0;
  mReleaseLevel = 0.0;
  if (mAttackStep == 0.0)
    mAttackCounter = 0.0;
  else if (mValue > 0.0)
  {
    // Resume the attack where its curve reaches the current output. Levels
    // above 1 (not produced here) read the last entry instead of past it.
    int index = static_cast<int>(mValue * (kTableSize - 1));
    if (index > kTableSize - 1)
      index = kTableSize - 1;
    mAttackCounter = static_cast<double>(mInvAttackCurve[index]);
  }
  else
    mAttackCounter = 1.0;
}

void ADSR::Retrigger()
{
  if (!HasCurves())
    return;
  mActive = true;
  mSustaining = false;
  mDelayCounter = mDelayStep > 0.0 ? 1.0 : 0.0;
  mAttackCounter = mAttackStep > 0.0 ? 1.0 : 0.0;
  mDecayCounter = mDecayStep > 0.0 ? 1.0 : 0.0;
  mRampCounter = mRampStep > 0.0 ? 1.0 : 0.0;
  mReleaseCounter = 0.0;
  mReleaseLevel = 0.0;
  mFadeCounter = mValue > 0.0 ? 1.0 : 0.0;
  mFadeLevel = mValue;
}

void ADSR::Restart(double velocity)
{
  mVelocity = velocity;
  Retrigger();
}

void ADSR::End()
{
  mSustaining = false;
  mFadeCounter = 0.0;
  mDelayCounter = 0.0;
  mAttackCounter = 0.0;
  mDecayCounter = 0.0;
  mRampCounter = 0.0;
  mFadeLevel = 0.0;
  mVelocity = 0.0;
  mReleaseLevel = mValue;
  if (mReleaseStep > 0.0 && mValue > 0.0)
    mReleaseCounter = 1.0;
  else
  {
    mReleaseCounter = 0.0;
    mActive = false;
  }
}

void ADSR::Kill()
{
  mFadeCounter = 0.0;
  mDelayCounter = 0.0;
  mAttackCounter = 0.0;
  mDecayCounter = 0.0;
  mRampCounter = 0.0;
  mReleaseCounter = 0.0;
  mFadeLevel = 0.0;
  mReleaseLevel = 0.0;
  mValue = 0.0;
  mVelocity = 0.0;
  mActive = false;
  mSustaining = false;
}

bool ADSR::StartIfOff()
{
  if (mActive && !(mReleaseCounter > 0.0))
    return false;
  Start(1.0);
  return true;
}

bool ADSR::EndIfOn()
{
  if (!mActive || mReleaseCounter > 0.0)
    return false;
  End();
  return true;
}

int ADSR::AgeCmp(ADSR* a, ADSR* b)
{
  const bool aReleasing = a->mReleaseCounter > 0.0;
  const bool bReleasing = b->mReleaseCounter > 0.0;
  if (!aReleasing && !bReleasing)
    return 0;
  if (!bReleasing)
    return -1;
  if (!aReleasing)
    return 1;
  if (a->mReleaseCounter < b->mReleaseCounter)
    return -1;
  if (a->mReleaseCounter > b->mReleaseCounter)
    return 1;
  return 0;
}

// The three shared tables. Each is filled once, at its first call; a table
// whose storage cannot be had is not marked filled, so a later call tries
// again, and null is returned meanwhile.
namespace
{
template <typename Fill>
float* FillOnce(WDL_TypedBuf<float>& cache, bool& init, int size, Fill fill)
{
  if (!init)
  {
    init = true;
    float* table = cache.ResizeOK(size);
    if (!table || !fill(table))
    {
      init = false;
      return nullptr;
    }
  }
  return cache.Get();
}
} // namespace

float* ADSR::MakeDefaultAttackCache()
{
  static WDL_TypedBuf<float> sCache;
  static bool sInit = false;
  return FillOnce(sCache, sInit, kTableSize, [](float* table) {
    for (int i = 0; i < kTableSize; ++i)
      table[i] = static_cast<float>(Curve(i * (-1.0 / kTableSize) + 1.0));
    return true;
  });
}

float* ADSR::MakeDefaultDecayCache()
{
  static WDL_TypedBuf<float> sCache;
  static bool sInit = false;
  return FillOnce(sCache, sInit, kTableSize, [](float* table) {
    for (int i = 0; i < kTableSize; ++i)
      table[i] = static_cast<float>(Curve(i / static_cast<double>(kTableSize)));
    return true;
  });
}

float* ADSR::MakeDefaultInvAttackCache()
{
  static WDL_TypedBuf<float> sCache;
  static bool sInit = false;
  return FillOnce(sCache, sInit, kTableSize, [](float* table) {
    const float* attack = MakeDefaultAttackCache();
    if (!attack)
      return false;
    for (int k = 0; k < kTableSize; ++k)
      table[k] = 0.0f;

    // Each attack level points back at the counter that produced it; where
    // several counters share a level, the largest counter wins.
    for (int i = 0; i < kTableSize; ++i)
    {
      const int k = static_cast<int>(static_cast<double>(attack[i]) * 8191.0);
      table[k] = static_cast<float>(i) * (1.0f / kTableSize);
    }
    table[0] = 1.0f;
    table[kTableSize - 1] = 0.0f;

    // Levels no counter produced get the mean of their neighbours; the right
    // neighbour may itself still be empty.
    for (int k = 1; k <= kTableSize - 3; ++k)
      if (table[k] == 0.0f)
        table[k] = (table[k - 1] + table[k + 1]) * 0.5f;
    return true;
  });
}
