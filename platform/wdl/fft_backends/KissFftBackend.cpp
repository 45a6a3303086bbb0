// WDL_fft backend over KissFFT (BSD-3-Clause).
#include "FftBackend.h"

#include <kissfft/kiss_fft.h>

#include <cstddef>
#include <type_traits>

// KissFFT reads and writes our values through its own two-float struct.
static_assert(std::is_standard_layout<WDL_FFT_COMPLEX>::value, "plain struct expected");
static_assert(sizeof(WDL_FFT_COMPLEX) == sizeof(kiss_fft_cpx), "same two floats");
static_assert(offsetof(WDL_FFT_COMPLEX, re) == offsetof(kiss_fft_cpx, r), "real part first");
static_assert(offsetof(WDL_FFT_COMPLEX, im) == offsetof(kiss_fft_cpx, i), "imaginary part second");

const char* const kWDLFftBackend = "kissfft";

namespace wdl_fft_backend
{
struct Plans
{
  kiss_fft_cfg cfg[kNumSizes][2]; // [size][0 forward, 1 inverse]
};

const Plans* BuildPlans()
{
  static Plans sPlans;
  for (int s = 0; s < kNumSizes; ++s)
    for (int dir = 0; dir < 2; ++dir)
      sPlans.cfg[s][dir] = kiss_fft_alloc(1 << (s + kMinLog2), dir, nullptr, nullptr);
  return &sPlans;
}

bool Transform(const Plans& plans, int sizeIndex, bool inverse, const WDL_FFT_COMPLEX* in,
               WDL_FFT_COMPLEX* out)
{
  kiss_fft_cfg cfg = plans.cfg[sizeIndex][inverse ? 1 : 0];
  if (!cfg)
    return false;
  // Out of place on purpose: KissFFT allocates a temporary when in == out.
  kiss_fft(cfg, reinterpret_cast<const kiss_fft_cpx*>(in), reinterpret_cast<kiss_fft_cpx*>(out));
  return true;
}
} // namespace wdl_fft_backend
