#pragma once
// The resonator bank rendered as vector lanes: every (resonator, channel)
// pair of the active resonators is one lane of a ladder or all-pass filter.
// A segment loads the filters' memory from the records into the lanes,
// runs each lane with the very operations of the filter's own Process, in
// the same order and without fused multiply-adds, and stores the memory
// back, so records, output and state are bit for bit those of the scalar
// form. Glide, envelope and coefficients stay per resonator; the two
// channels of a resonator share one coefficient computation.
//
// The instruction set is chosen at run time from what the processor offers
// (the module itself is built for the x86-64 baseline).

#include "Res.h"

enum class BankPath
{
  kScalar, // one filter at a time, the reference form
  kSSE2,   // two lanes per register, the x86-64 baseline
  kAVX,    // four lanes per register
  kAVX512, // eight lanes per register
};

constexpr BankPath kBankPaths[] = {BankPath::kScalar, BankPath::kSSE2, BankPath::kAVX, BankPath::kAVX512};

const char* BankPathName(BankPath path);
bool BankPathAvailable(BankPath path); // the processor (and its OS) offers it
BankPath FastestBankPath();            // the path a new instance renders with

// One segment of the bank: the active records in bank order and the mode.
struct BankSegment
{
  Res* bank;         // the records
  const int* active; // indices of the active records, ascending
  int nActive;       // 1 .. kMaxRes
  bool allPass;      // filter type all-pass, else the ladders
  bool cpuSave;      // ladders: glide and frequency move on even samples only
  bool limit;        // each resonator output passes the soft limiter
  const double* inL; // routed input, n samples
  const double* inR;
  double* outL; // resonator sums are added here
  double* outR;
  int n; // samples
};

// Adds the active resonators' output to outL/outR with a vector path; an
// unavailable path falls back to the baseline one.
void RenderBankLanes(BankPath path, const BankSegment& segment);
