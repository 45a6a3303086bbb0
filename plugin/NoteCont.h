#pragma once
// One sounding resonator as the editor sees it: its note, its target
// frequency and its envelope level. 24 bytes, copied by value through the
// note queue.

struct NoteCont
{
  double note; // semitones above 55 Hz, as held in the resonator
  double freqHz; // the resonator's target frequency in Hz
  double level; // the envelope's current output, 0 silent .. 1 full
};

static_assert(sizeof(NoteCont) == 24, "NoteCont is three doubles");
