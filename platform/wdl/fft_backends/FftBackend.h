#pragma once
// What an FFT backend gives the WDL_fft entry points (wdl/fft.cpp), which
// check lengths, build the plans once and publish them. Exactly one backend
// source is compiled in, chosen by MOXBAR_FFT.
#include "wdl/fft.h"

namespace wdl_fft_backend
{
constexpr int kMinLog2 = 4;
constexpr int kMaxLog2 = 13;
constexpr int kNumSizes = kMaxLog2 - kMinLog2 + 1;
static_assert(kWDLFftMinSize == 1 << kMinLog2 && kWDLFftMaxSize == 1 << kMaxLog2, "size range");

// The backend's plans for every supported length in both directions.
struct Plans;

// Builds the plans. Called once per process and never on two threads at
// once; the plans are never freed. A length the backend failed to plan is
// left out (Transform returns false for it).
const Plans* BuildPlans();

// Transforms 1 << (sizeIndex + kMinLog2) values from in to out, which do not
// overlap, leaving in as it was. Allocates nothing, takes no lock, and may
// run on several threads at once. False when that length has no plan.
bool Transform(const Plans& plans, int sizeIndex, bool inverse, const WDL_FFT_COMPLEX* in,
               WDL_FFT_COMPLEX* out);
} // namespace wdl_fft_backend
