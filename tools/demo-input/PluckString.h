#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A plucked string (Karplus-Strong): a delay line one period long, filled
// with a burst of noise at the pluck and fed back through a two-point
// average, which loses the highs first, as a real string does. The period
// is a whole number of samples, so the pitch is exact to within half a
// sample of period.
class PluckString
{
public:
  // seed makes the noise burst, and so the whole output, reproducible.
  PluckString(double sampleRate, double frequencyHz, double decay, uint32_t seed);

  void Pluck(double level);
  double Process();

private:
  std::vector<double> mLine; // one period of the string
  size_t mPosition = 0;      // read and write position in the line
  double mDecay;             // loss per trip round the line, just under 1
  uint32_t mNoise;           // noise generator state
};
