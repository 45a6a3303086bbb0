// WDL_fft backend over FFTW, single precision (GPL-2-or-later: a module
// linked with it may only be distributed under the GPL's terms).
//
// FFTW's planner is not thread safe; execution of a finished plan is, and it
// allocates nothing. So every plan is made here, once, with FFTW_ESTIMATE
// (tens of milliseconds at most for all of them, where FFTW_MEASURE times
// candidate plans for over a second and may pick a different plan, and so
// different last bits, from one run to the next), and the transforms reuse
// them through the new-array execute. That execute requires arrays of the
// alignment the plan was made for, and out of place if the plan was: each
// length has a plan for SIMD-aligned arrays and one for any alignment.
#include "FftBackend.h"

#include <fftw3.h>

#include <cstddef>
#include <type_traits>

static_assert(std::is_standard_layout<WDL_FFT_COMPLEX>::value, "plain struct expected");
static_assert(sizeof(WDL_FFT_COMPLEX) == sizeof(fftwf_complex), "same two floats");
static_assert(offsetof(WDL_FFT_COMPLEX, re) == 0, "real part first, as fftwf_complex");
static_assert(offsetof(WDL_FFT_COMPLEX, im) == sizeof(float), "imaginary part second");

const char* const kWDLFftBackend = "fftw";

namespace wdl_fft_backend
{
struct Plans
{
  fftwf_plan aligned[kNumSizes][2];   // [size][0 forward, 1 inverse], arrays at FFTW's SIMD alignment
  fftwf_plan unaligned[kNumSizes][2]; // same, planned with FFTW_UNALIGNED for any other arrays
};

const Plans* BuildPlans()
{
  static Plans sPlans;
  // FFTW_ESTIMATE never touches the arrays; they only show the alignment.
  fftwf_complex* in = fftwf_alloc_complex(kWDLFftMaxSize);
  fftwf_complex* out = fftwf_alloc_complex(kWDLFftMaxSize);
  for (int s = 0; s < kNumSizes; ++s)
    for (int dir = 0; dir < 2; ++dir)
    {
      const int n = 1 << (s + kMinLog2);
      const int sign = dir ? FFTW_BACKWARD : FFTW_FORWARD;
      const unsigned flags = FFTW_ESTIMATE | FFTW_PRESERVE_INPUT;
      sPlans.aligned[s][dir] = in && out ? fftwf_plan_dft_1d(n, in, out, sign, flags) : nullptr;
      sPlans.unaligned[s][dir] =
          in && out ? fftwf_plan_dft_1d(n, in, out, sign, flags | FFTW_UNALIGNED) : nullptr;
    }
  fftwf_free(in);
  fftwf_free(out);
  return &sPlans;
}

bool Transform(const Plans& plans, int sizeIndex, bool inverse, const WDL_FFT_COMPLEX* in,
               WDL_FFT_COMPLEX* out)
{
  // FFTW's execute takes a non-const input; the plans preserve it.
  float* inFloats = const_cast<float*>(&in->re);
  float* outFloats = &out->re;
  const int dir = inverse ? 1 : 0;
  const bool aligned = fftwf_alignment_of(inFloats) == 0 && fftwf_alignment_of(outFloats) == 0;
  fftwf_plan plan = aligned ? plans.aligned[sizeIndex][dir] : plans.unaligned[sizeIndex][dir];
  if (!plan)
    return false;
  fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(inFloats),
                    reinterpret_cast<fftwf_complex*>(outFloats));
  return true;
}
} // namespace wdl_fft_backend
