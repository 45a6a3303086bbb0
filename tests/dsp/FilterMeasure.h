#pragma once
// Measurements on filter outputs shared by the filter tests.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace filter_measure
{
constexpr double kTwoPi = 6.283185307179586;

// Frequency of a ringing signal from its zero crossings after `skip` samples,
// interpolating each crossing linearly between samples. 0 when the signal
// crosses zero fewer than three times.
inline double RingFrequency(const std::vector<double>& y, double sampleRate, std::size_t skip)
{
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::size_t i = skip + 1; i < y.size(); ++i)
  {
    if ((y[i - 1] < 0.0) != (y[i] < 0.0))
    {
      const double t = double(i - 1) + y[i - 1] / (y[i - 1] - y[i]);
      if (crossings == 0)
        first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 3)
    return 0.0;
  return (crossings - 1) / 2.0 / (last - first) * sampleRate;
}

// Gain of a filter for a unit sine at `hz`: the filter runs `settle` samples,
// then the amplitude at `hz` is read over a whole number of periods (the
// window nearest `measure` samples) by correlating with the complex tone.
template <typename Filter>
double SineGain(Filter&& process, double hz, double sampleRate, int settle, int measure)
{
  const double w = kTwoPi * hz / sampleRate;
  const double periods = std::round(measure * hz / sampleRate);
  const int n = int(std::lround(periods * sampleRate / hz));
  for (int i = 0; i < settle; ++i)
    process(std::sin(w * i));
  std::complex<double> acc(0.0, 0.0);
  for (int i = 0; i < n; ++i)
  {
    const int k = settle + i;
    acc += process(std::sin(w * k)) * std::polar(1.0, -w * k);
  }
  return 2.0 * std::abs(acc) / n;
}
} // namespace filter_measure
