#pragma once

// One-pole follower with separate attack and release times: the rectified
// input pulls the output towards it with the attack coefficient while it
// lies above the output, with the release coefficient otherwise.
// A time t ms gives the coefficient exp(-1 / (t x 0.001 x rate)): the output
// covers about 63 % of a step in t ms. A coefficient of 0 jumps to the input.
//
// Rules for owners:
// - Plain data: copy it bytewise with its containing record.
// - mEnv may be read as the current output, and set to start the follower
//   at a chosen value.
// - Reset clears mEnv and recomputes both coefficients from the stored times;
//   setting a time of 0 zeroes its coefficient but keeps the stored time.
class EnvFollower
{
public:
  EnvFollower();

  void Reset(double sampleRate);
  void SetAttackSpeed(double ms);
  void SetReleaseSpeed(double ms);

  double Process(double x)
  {
    const double a = x < 0.0 ? -x : x;
    const double c = a > mEnv ? mAttackCoef : mReleaseCoef;
    mEnv = a + (mEnv - a) * c;
    return mEnv;
  }

  double mSampleRate;  // Hz
  double mEnv;         // current output
  double mAttackMs;    // time constant while the rectified input is above the output, ms
  double mReleaseMs;   // time constant while the rectified input is at or below the output, ms
  double mAttackCoef;  // exp(-1 / (mAttackMs x 0.001 x rate)), or 0
  double mReleaseCoef; // exp(-1 / (mReleaseMs x 0.001 x rate)), or 0

private:
  double Coef(double ms) const;
};
