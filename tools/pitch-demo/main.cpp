// Generates one second of a three-note chord (C4, E4, G4 at different
// levels), feeds it to the pitch detector in 512-sample blocks as a host
// would, and prints the pitches of every analysis with their note names.
// Exits with 1 when the last analysis does not name exactly the chord's notes.
#include "NoteScale.h"
#include "PitchID.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kSampleRate = 44100.0;
constexpr int kLength = 44100;
constexpr int kBlock = 512;
constexpr int kMaxPitches = 3;

struct ChordNote
{
  double note;  // semitones above 55 Hz
  double level; // peak amplitude
};

// "C4"-style name: the two-character name without its blank, then the octave
// (note 27, 261.6 Hz, is C4; octaves begin at C).
std::string NoteName(double hz)
{
  std::string name = NoteStr(hz);
  if (name.size() > 1 && name[1] == ' ')
    name.resize(1);
  const int nearest = static_cast<int>(std::floor(FreqNote(hz) + 0.5));
  const int octave = static_cast<int>(std::floor((nearest - 3) / 12.0)) + 2;
  return name + std::to_string(octave);
}
} // namespace

int main()
{
  const std::vector<ChordNote> chord = {{27, 0.5}, {31, 0.35}, {34, 0.25}};
  std::vector<double> left(kLength), right(kLength);
  std::printf("Chord at %.0f Hz, %d samples:\n", kSampleRate, kLength);
  for (const ChordNote& c : chord)
  {
    const double hz = NoteFreq(c.note);
    std::printf("  %-4s %8.2f Hz  level %.2f\n", NoteName(hz).c_str(), hz, c.level);
    for (int i = 0; i < kLength; ++i)
      left[i] += c.level * std::sin(2.0 * kPi * hz * i / kSampleRate);
  }
  right = left;

  // The plug-in's default threshold: -30 dB, taken 6 dB lower, as a gain.
  const double threshold = std::exp((-30.0 - 6.0) * 0.1151292546497);
  auto detector = std::make_unique<PitchID>();
  detector->Reset(kSampleRate);

  std::printf("\nAnalyses (merged neighbouring semitones, threshold %.4f):\n", threshold);
  std::set<std::string> lastNames;
  bool analysed = false;
  for (int start = 0; start < kLength; start += kBlock)
  {
    const int n = std::min(kBlock, kLength - start);
    double hz[kMaxPitches] = {};
    double mag[kMaxPitches] = {};
    int count = kMaxPitches;
    const int offset =
        detector->Process(left.data() + start, right.data() + start, n, hz, mag, &count, threshold, true);
    if (offset == n)
      continue;
    analysed = true;
    std::printf("  at %.3f s:", (start + offset) / kSampleRate);
    lastNames.clear();
    for (int i = 0; i < count; ++i)
    {
      std::printf("  %s %.2f Hz (%.1f dB)", NoteName(hz[i]).c_str(), hz[i], 20.0 * std::log10(mag[i]));
      lastNames.insert(NoteName(hz[i]));
    }
    std::printf("%s\n", count == 0 ? "  nothing" : "");
  }

  std::set<std::string> expected;
  for (const ChordNote& c : chord)
    expected.insert(NoteName(NoteFreq(c.note)));
  const bool ok = analysed && lastNames == expected;
  std::printf("\nLast analysis %s the chord.\n", ok ? "names" : "does NOT name");
  return ok ? 0 : 1;
}
