#pragma once

// Amplitude envelope of one voice, one gain value per Calc.
// Stages, in the order Calc tries them: a 4 ms fade of the previous level,
// a delay, an attack to the velocity, a decay to sustain x velocity (or,
// with attack and decay times both 0, a 4 ms ramp straight to that level),
// the held sustain, and after End a release to 0.
//
// Each stage has a counter and a step: armed at 1 (the attack may resume
// lower), it reads its curve at trunc(counter x 8191) and then falls by the
// step; the stage is over at 0 or below. A step of 0 means the stage is
// absent. Every stage that runs lasts at least 4 ms.
//
// Rules for owners:
// - Plain data: the three curve pointers refer to shared tables that outlive
//   every envelope, so an envelope may be copied bytewise with its record.
// - Calc returns exactly 0 and changes nothing while mActive is false;
//   mActive falls by itself when a release runs out (or the stages end with
//   a sustain level of 0 or below). mValue always holds the current output.
// - StartIfOff and EndIfOn are safe to call repeatedly.
// - Velocity and sustain stay within [0, 1], so the output does too.
// - The shared tables are filled at the first call of their Make operation
//   under nothing but a plain flag: the first envelope of the process must
//   be constructed before a second thread can construct one.
// - An envelope whose curve pointers are not all set (a table that could not
//   be allocated) refuses to start and stays silent.
class ADSR
{
public:
  static constexpr int kTableSize = 8192; // entries of each curve table

  ADSR();

  void Reset(double sampleRate);
  void SetShape(float* attack, float* decay, float* invAttack);
  void SetADSR(double delayMs, double attackMs, double decayMs, double sustain, double releaseMs);
  void SetSustain(double sustain);

  void Start(double velocity);
  void Retrigger();
  void Restart(double velocity);
  void End();
  void Kill();
  bool StartIfOff();
  bool EndIfOn();

  double Calc()
  {
    if (!mActive)
      return 0.0;
    if (mSustaining)
      return mValue;

    double out;
    if (mFadeCounter > 0.0)
    {
      out = Read(mDecayCurve, mFadeCounter) * mFadeLevel;
      mFadeCounter -= mFadeStep;
    }
    else if (mDelayCounter > 0.0)
    {
      out = 0.0;
      mDelayCounter -= mDelayStep;
    }
    else if (mAttackCounter > 0.0)
    {
      out = Read(mAttackCurve, mAttackCounter) * mVelocity;
      mAttackCounter -= mAttackStep;
    }
    else if (mDecayCounter > 0.0)
    {
      const double d = Read(mDecayCurve, mDecayCounter);
      out = ((1.0 - d) * mSustain + d) * mVelocity;
      mDecayCounter -= mDecayStep;
    }
    else if (mRampCounter > 0.0)
    {
      out = Read(mAttackCurve, mRampCounter) * (mVelocity * mSustain);
      mRampCounter -= mRampStep;
    }
    else if (mReleaseCounter > 0.0)
    {
      out = Read(mDecayCurve, mReleaseCounter) * mReleaseLevel;
      mReleaseCounter -= mReleaseStep;
      if (mReleaseCounter <= 0.0)
      {
        mActive = false;
        mSustaining = false;
        mValue = 0.0;
        return 0.0;
      }
    }
    else if (mSustain > 0.0)
    {
      out = mSustain * mVelocity;
      mSustaining = true;
    }
    else
    {
      out = 0.0;
      mActive = false;
    }
    mValue = out;
    return out;
  }

  // qsort-style order: releasing envelopes first, the one furthest into its
  // release (smallest release counter) before the others.
  static int AgeCmp(ADSR* a, ADSR* b);

  static float* MakeDefaultAttackCache();
  static float* MakeDefaultDecayCache();
  static float* MakeDefaultInvAttackCache();

  double mSampleRate;     // Hz
  double mFadeCounter;    // fade stage counter, (0, 1] while fading
  double mFadeStep;       // 1 / (0.004 x rate): the fade lasts 4 ms
  double mFadeLevel;      // level the fade starts from
  double mDelayMs;        // delay time, ms
  double mAttackMs;       // attack time, ms
  double mDecayMs;        // decay time, ms
  double mSustain;        // sustain level, a gain (1.0 = the attack's peak)
  double mReleaseMs;      // release time, ms
  double mDelayCounter;   // delay stage counter
  double mDelayStep;      // delay stage step, 0 = no delay
  double mAttackCounter;  // attack stage counter
  double mAttackStep;     // attack stage step, 0 = no attack
  double mDecayCounter;   // decay stage counter
  double mDecayStep;      // decay stage step, 0 = no decay
  double mRampCounter;    // ramp stage counter
  double mRampStep;       // ramp stage step, 0 = no ramp
  double mReleaseCounter; // release stage counter; above 0 = releasing
  double mReleaseStep;    // release stage step
  double mReleaseLevel;   // level the release starts from
  double mValue;          // current output: the last Calc result, or the sustain level while sustaining
  double mVelocity;       // attack peak; also scales the decay, ramp and sustain levels
  bool mActive;           // producing output
  bool mSustaining;       // holding the sustain level
  float* mAttackCurve;    // attack table in use, rises as the counter falls
  float* mDecayCurve;     // decay table in use, falls as the counter falls
  float* mInvAttackCurve; // output level -> attack counter that produces it

private:
  static double Read(const float* table, double counter)
  {
    return static_cast<double>(table[static_cast<int>(counter * (kTableSize - 1))]);
  }
  void CalcSteps();
  bool HasCurves() const { return mAttackCurve && mDecayCurve && mInvAttackCurve; }
};
