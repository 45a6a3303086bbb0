#pragma once
// Magnitude of one frequency in samples [begin, end) by the Goertzel
// recurrence, normalised so a sine of amplitude a measures about a.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace moxbar_test
{

template <typename Sample>
double ToneMagnitude(const std::vector<Sample>& samples, size_t begin, size_t end, double hz, double sampleRate)
{
  const double w = 2 * M_PI * hz / sampleRate;
  const double coefficient = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = begin; i < end; ++i)
  {
    const double s0 = static_cast<double>(samples[i]) + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(end - begin);
}

} // namespace moxbar_test
