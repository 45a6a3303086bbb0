/*
 * Holds the biquad machinery that every kind shares. MakeFilter builds a kind by its type. The
 * setters store a parameter and call that kind's CalcCoeffs, which first calls CalcFeedback for
 * a1, a2 and the shared values. Process then runs the difference equation over the stored history.
 */
#include "BiquadFilter.h"

#include "BPF.h"
#include "HPF.h"
#include "LPF.h"

#include <cmath>

BiquadFilter::BiquadFilter(EBQFilterType type)
    : mType(type), mSampleRate(44100.0), mFreq(1.0),
      mQ(0.7071067811865475), // one ulp below the double nearest 1/sqrt(2), as designed
      mA1(0.0), mA2(0.0), mB0(0.0), mB1(0.0), mB2(0.0), mX1(0.0), mX2(0.0), mY1(0.0), mY2(0.0)
{
}

BiquadFilter* BiquadFilter::MakeFilter(EBQFilterType type)
{
  switch (type)
  {
  case kBQLowPass:
    return new LPF();
  case kBQHighPass:
    return new HPF();
  case kBQBandPass:
    return new BPF();
  }
  return nullptr;
}

void BiquadFilter::Reset(double sampleRate)
{
  mSampleRate = sampleRate;
  CalcCoeffs();
  Clear();
}

void BiquadFilter::SetFreq(double hz)
{
  if (hz != mFreq)
  {
    // The clamp comes after the change test, so SetFreq(0.5) on a filter at 1 Hz sees 0.5 != 1,
    // stores 1 again and recomputes.
    mFreq = (hz < 1.0) ? 1.0 : hz;
    CalcCoeffs();
  }
}

void BiquadFilter::SetQ(double q)
{
  mQ = (q < 0.001) ? 0.001 : q;
  CalcCoeffs();
}

void BiquadFilter::Clear()
{
  mX1 = mX2 = 0.0;
  mY1 = mY2 = 0.0;
}

double BiquadFilter::Process(double x)
{
  double y = ((mB2 * mX2 + (mB0 * x + mB1 * mX1)) - mA1 * mY1) - mA2 * mY2;
  if (std::fabs(y) < 1e-10)
    y = 1e-10; // positive whatever the sign, and for an exact 0
  mX2 = mX1;
  mX1 = x;
  mY2 = mY1;
  mY1 = y;
  return y;
}

BiquadFilter::Shared BiquadFilter::CalcFeedback()
{
  // w0 = 2 pi f / rate; for example 1000 Hz at 44100 Hz gives w0 of about 0.1425.
  const double w0 = (mFreq / mSampleRate) * 6.283185307179586;
  const double sn = std::sin(w0);
  const double cs = std::cos(w0);
  const double alpha = sn / (mQ + mQ);
  const double inv = 1.0 / (alpha + 1.0);
  mA1 = (-2.0 * cs) * inv;
  mA2 = (1.0 - alpha) * inv;
  return Shared{cs, alpha, inv};
}
