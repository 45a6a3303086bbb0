/*
 * Pluck fills the delay line with seeded noise, and each Process call returns the sample at the
 * read position and writes back the decayed average of it and the next sample, so the line slowly
 * smooths and fades.
 */
#include "PluckString.h"

#include <algorithm>
#include <cmath>

// The line is at least two samples long, and a zero seed becomes 1 because xorshift never leaves a
// zero state.
PluckString::PluckString(double sampleRate, double frequencyHz, double decay, uint32_t seed)
    : mLine(std::max<size_t>(2, static_cast<size_t>(std::lround(sampleRate / frequencyHz))), 0.0),
      mDecay(decay), mNoise(seed ? seed : 1u)
{
}

void PluckString::Pluck(double level)
{
  for (double& sample : mLine)
  {
    // xorshift32: cheap and reproducible everywhere.
    mNoise ^= mNoise << 13;
    mNoise ^= mNoise >> 17;
    mNoise ^= mNoise << 5;
    // Dividing by 2^31 and subtracting 1 maps the 32-bit state into [-1, 1), which level then
    // scales.
    sample = level * (static_cast<double>(mNoise) / 2147483648.0 - 1.0);
  }
}

double PluckString::Process()
{
  const size_t next = (mPosition + 1) % mLine.size();
  const double out = mLine[mPosition];
  mLine[mPosition] = mDecay * 0.5 * (mLine[mPosition] + mLine[next]);
  mPosition = next;
  return out;
}
