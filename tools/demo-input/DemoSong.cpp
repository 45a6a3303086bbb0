#include "DemoSong.h"

#include <algorithm>
#include <cmath>

#include "PluckString.h"

namespace
{
double MidiToHz(int note)
{
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

struct Note
{
  double mStart; // seconds
  int mMidiNote; // pitch
  double mLevel; // pluck strength
  double mPan;   // 0 left .. 1 right
};
} // namespace

std::vector<std::vector<float>> DemoSong::Render() const
{
  const double chordLength = 1.5;
  const int chords[4][4] = {{48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}};
  // Melody, one note per quarter of a chord, over C, Am, F, G.
  const int melody[16] = {72, 76, 79, 76, 72, 69, 72, 76, 77, 72, 69, 72, 74, 71, 67, 74};

  std::vector<Note> notes;
  for (int c = 0; c < 4; ++c)
  {
    for (int s = 0; s < 4; ++s) // a quick down-strum, 25 ms between strings
      notes.push_back({c * chordLength + 0.025 * s, chords[c][s], 0.28, 0.3});
    for (int m = 0; m < 4; ++m)
      notes.push_back({c * chordLength + 0.1 + m * chordLength / 4, melody[c * 4 + m], 0.45, 0.65});
  }
  const double total = 4 * chordLength + 1.5; // let the last notes ring
  const size_t frames = static_cast<size_t>(total * mSampleRate);
  std::vector<std::vector<float>> out(2, std::vector<float>(frames, 0.0f));

  uint32_t seed = 12345;
  for (const Note& note : notes)
  {
    PluckString string(mSampleRate, MidiToHz(note.mMidiNote), 0.996, seed++);
    string.Pluck(note.mLevel);
    const size_t start = static_cast<size_t>(note.mStart * mSampleRate);
    // A string left alone dies away in a few seconds; 3 s is plenty.
    const size_t length = static_cast<size_t>(3.0 * mSampleRate);
    const double left = std::cos(note.mPan * M_PI / 2);
    const double right = std::sin(note.mPan * M_PI / 2);
    for (size_t i = 0; i < length && start + i < frames; ++i)
    {
      const double sample = string.Process();
      out[0][start + i] += static_cast<float>(sample * left);
      out[1][start + i] += static_cast<float>(sample * right);
    }
  }
  // Peak at -3 dBFS, whatever the strings added up to.
  float peak = 0.0f;
  for (const auto& channel : out)
    for (float sample : channel)
      peak = std::max(peak, std::fabs(sample));
  if (peak > 0.0f)
    for (auto& channel : out)
      for (float& sample : channel)
        sample *= 0.708f / peak;
  return out;
}

std::vector<std::vector<double>> DemoSong::RenderDouble() const
{
  std::vector<std::vector<double>> channels;
  for (const std::vector<float>& c : Render())
    channels.emplace_back(c.begin(), c.end());
  return channels;
}
