#include "NoteScale.h"

#include <cmath>

namespace
{
// Twelve names of three bytes each, entry k at byte 3k, from the A at 55 Hz
// upward by semitone.
constexpr char kNoteNames[] = "A \0A#\0B \0C \0C#\0D \0D#\0E \0F \0F#\0G \0G#";
static_assert(sizeof(kNoteNames) == 36, "twelve names of three bytes");
} // namespace

double NoteFreq(double note)
{
  return std::exp2(note / 12.0) * 55.0;
}

double FreqNote(double hz)
{
  if (hz == 0.0)
    return 0.0;
  return std::log(hz / 55.0) * 12.0 / 0.6931471805599453;
}

const char* NoteStr(double hz)
{
  const double x = hz == 0.0 ? 0.5 : FreqNote(hz) + 0.5;
  const double n = std::floor(x);
  if (!std::isfinite(n))
    return kNoteNames;
  // fmod keeps every finite note in range, however far from 55 Hz.
  double k = std::fmod(n, 12.0);
  if (k < 0.0)
    k += 12.0;
  return kNoteNames + 3 * static_cast<int>(k);
}
