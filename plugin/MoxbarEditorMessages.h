#pragma once
// What the plug-in core and its editor exchange, and all that the editor
// knows of the engine: the entry of the note record the core publishes
// after each block (iplug::ISenderData<kMaxRes, NoteCont>, 208 bytes; the
// activity record is iplug::ISenderData<1, float>), the control tags the
// records are delivered under and the message tag of every delivery. The
// engine's bank takes its size from kMaxRes here. Plain constants and one
// struct: no engine, framework or toolkit header.
//
// Both activity lamps listen for records tagged kCtrlTagLED; a tag names one
// control per editor, so the green lamp is attached under kCtrlTagLEDGreen
// and the core delivers every activity record to both tags.

constexpr int kCtrlTagLED = 1;      // activity records; the red lamp
constexpr int kCtrlTagKeyboard = 2; // note records; the keyboard strip
constexpr int kCtrlTagLEDGreen = 3; // the green lamp, reached with the same records
constexpr int kSenderMsgTag = 0;    // message tag of every delivery to the editor

constexpr int kMaxRes = 8; // resonators in the bank, entries of a note record

// One sounding resonator as the editor sees it: its note, its target
// frequency and its envelope level. 24 bytes, copied by value.
struct NoteCont
{
  double note;   // semitones above 55 Hz, as held in the resonator
  double freqHz; // the resonator's target frequency in Hz
  double level;  // the envelope's current output, 0 silent .. 1 full
};

static_assert(sizeof(NoteCont) == 24, "NoteCont is three doubles");
