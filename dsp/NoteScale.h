#pragma once

// The semitone scale: a note number counts equal-tempered semitones above
// 55 Hz (note 0 = 55 Hz, 12 = 110 Hz, 36 = 440 Hz; fractions lie between).
// Pure functions over a constant table: callable on any thread.

// 55 x 2^(note / 12).
double NoteFreq(double note);

// 12 x ln(hz / 55) / ln 2; 0 for hz exactly 0 (not minus infinity).
double FreqNote(double hz);

// Name of the semitone nearest to hz, two characters and a NUL ("A ", "C#"),
// sharps only, halfway going up. Never null; points into a constant table
// that the caller neither copies nor frees. A frequency without a finite note
// (negative, infinite, NaN) gets "A ".
const char* NoteStr(double hz);
