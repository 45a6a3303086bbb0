#include "wdl/fft.h"

#include <kissfft/kiss_fft.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <type_traits>

// KissFFT reads and writes our values through its own two-float struct.
static_assert(std::is_standard_layout<WDL_FFT_COMPLEX>::value, "plain struct expected");
static_assert(sizeof(WDL_FFT_COMPLEX) == sizeof(kiss_fft_cpx), "same two floats");
static_assert(offsetof(WDL_FFT_COMPLEX, re) == offsetof(kiss_fft_cpx, r), "real part first");
static_assert(offsetof(WDL_FFT_COMPLEX, im) == offsetof(kiss_fft_cpx, i), "imaginary part second");

namespace
{
constexpr int kMinLog2 = 4;
constexpr int kMaxLog2 = 13;
constexpr int kNumSizes = kMaxLog2 - kMinLog2 + 1;
static_assert(kWDLFftMinSize == 1 << kMinLog2 && kWDLFftMaxSize == 1 << kMaxLog2, "size range");

// Plans for every supported length, [size][0 forward, 1 inverse]. Built once
// and never freed: they live as long as the process, like the transform's
// twiddle tables would.
struct FftPlans
{
  kiss_fft_cfg cfg[kNumSizes][2];
};

std::atomic<const FftPlans*> gPlans{nullptr};
std::once_flag gInitOnce;

// Index of len in the plan table, or -1 when it is not a supported power of two.
int SizeIndex(int len)
{
  if (len < kWDLFftMinSize || len > kWDLFftMaxSize || (len & (len - 1)) != 0)
    return -1;
  int log2 = 0;
  while ((1 << log2) < len)
    ++log2;
  return log2 - kMinLog2;
}

kiss_fft_cfg PlanFor(int len, int isInverse)
{
  const int index = SizeIndex(len);
  const FftPlans* plans = gPlans.load(std::memory_order_acquire);
  if (index < 0 || !plans)
    return nullptr;
  return plans->cfg[index][isInverse ? 1 : 0];
}

void BuildPlans()
{
  static FftPlans sPlans; // filled here, published below
  for (int s = 0; s < kNumSizes; ++s)
    for (int dir = 0; dir < 2; ++dir)
      sPlans.cfg[s][dir] = kiss_fft_alloc(1 << (s + kMinLog2), dir, nullptr, nullptr);
  gPlans.store(&sPlans, std::memory_order_release);
}
} // namespace

void WDL_fft_init()
{
  std::call_once(gInitOnce, BuildPlans);
}

bool WDL_fft_oop(const WDL_FFT_COMPLEX* in, WDL_FFT_COMPLEX* out, int len, int isInverse)
{
  kiss_fft_cfg cfg = PlanFor(len, isInverse);
  if (!cfg)
    return false;
  // Out of place on purpose: KissFFT allocates a temporary when in == out.
  kiss_fft(cfg, reinterpret_cast<const kiss_fft_cpx*>(in), reinterpret_cast<kiss_fft_cpx*>(out));
  return true;
}

void WDL_fft(WDL_FFT_COMPLEX* buf, int len, int isInverse)
{
  if (!PlanFor(len, isInverse))
    return;
  WDL_FFT_COMPLEX result[kWDLFftMaxSize];
  WDL_fft_oop(buf, result, len, isInverse);
  std::memcpy(buf, result, sizeof(WDL_FFT_COMPLEX) * static_cast<std::size_t>(len));
}

int WDL_fft_permute(int /*fftsize*/, int idx)
{
  return idx;
}
