#pragma once
#include <vector>

// The demo's few bars: four strummed chords (C, A minor, F, G) of 1.5 s
// each, low in the left channel, and a plucked melody an octave higher, a
// little to the right, with notes held long enough for a pitch tracker to
// lock on. Render() returns left and right channels.
class DemoSong
{
public:
  explicit DemoSong(double sampleRate) : mSampleRate(sampleRate) {}
  std::vector<std::vector<float>> Render() const;
  // The same song in double precision, as a host hands audio to a plug-in.
  std::vector<std::vector<double>> RenderDouble() const;

private:
  double mSampleRate; // frames per second
};
