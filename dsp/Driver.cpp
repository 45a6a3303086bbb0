#include "Driver.h"

#include <cmath>

Driver::Driver()
    : mDrive(0.5), mGain(1.5), mLevel(0.0), mLevelCoef(std::exp(-1.0 / (0.0005 * 44100.0))), mLastOut(0.0),
      mSampleRate(44100.0), mFilterOn(true), mFeedback(false)
{
  mLadderL.SetFreq(7800.0);
  mLadderR.SetFreq(7800.0);
  mLadderL.SetResonance(0.3);
  mLadderR.SetResonance(0.3);
  mLadderL.Reset(44100.0);
  mLadderR.Reset(44100.0);
}

void Driver::SetDrive(double drive)
{
  mDrive = drive;
  mGain = drive + 1.0;
}

void Driver::SetFeedback(bool on)
{
  mFeedback = on;
}

void Driver::SetFilter(bool on)
{
  mFilterOn = on;
  if (!on)
  {
    mLadderL.Reset(mSampleRate);
    mLadderR.Reset(mSampleRate);
  }
}

void Driver::Reset(double sampleRate)
{
  mSampleRate = sampleRate;
  mLastOut = 0.0;
  mLevel = 0.0;
  mLevelCoef = std::exp(-1.0 / (0.0005 * sampleRate));
  mLadderL.Reset(sampleRate);
  mLadderR.Reset(sampleRate);
}

double Driver::Shape(double v)
{
  if (v >= 1.0)
  {
    // Continues the positive segment's end slope, 0.03125 / 0.78225806451613.
    return 0.875 + (v - 1.0) / 0.78225806451613 * 0.03125;
  }
  if (v == 0.0)
    return 0.0;
  if (v > 0.0)
  {
    // Segment (0, 0), (0.21774193548387, 0.84375), (1, 0.875), solved for t.
    const double t =
        (std::sqrt(0.0474115504682618 + 0.56451612903226 * v) - 0.21774193548387) / 0.56451612903226;
    // Bezier in nested form, (1-t)^2 P0 + t (2 (1-t) P1 + t P2) with P0 = 0; the
    // curve's tuned digits come from this order of evaluation.
    return t * (2.0 * (1.0 - t) * 0.84375 + t * 0.875);
  }
  if (v > -1.0)
  {
    // Segment (-1, -1), (-0.25, -0.96875), (0, 0), solved for t.
    const double t = (std::sqrt((-1.0 - v) * 0.5 + 0.5625) - 0.75) * -2.0;
    // Bezier in the same nested form, with P2 = 0.
    return -((1.0 - t) * (1.0 - t)) + t * (2.0 * (1.0 - t) * -0.96875);
  }
  // Continues the negative segment's end slope, 1/24.
  return -1.0 + (v + 1.0) / 0.75 * 0.03125;
}

void Driver::Process(double* left, double* right)
{
  const double inL = *left;
  const double inR = *right;

  const double a = Shape(inL * mGain);
  const double b = Shape(inR * mGain);

  double sum = a + b;
  if (mFeedback)
    sum += 0.5 * mLastOut;

  mLevel = (mLevel - sum) * mLevelCoef + sum;
  const double m = std::fabs(mLevel);

  double outL = m * (mFeedback ? a : inL);
  double outR = m * (mFeedback ? b : inR);

  if (mFilterOn)
  {
    outL = mLadderL.Process(outL);
    outR = mLadderR.Process(outR);
  }

  double last = outL + outR;
  if (last < -1.0)
    last = -1.0;
  else if (last > 1.0)
    last = 1.0;
  mLastOut = last;

  *left = outL * mDrive + inL;
  *right = outR * mDrive + inR;
}
