#include "wdl/fft.h"

#include "fft_backends/FftBackend.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace
{
using wdl_fft_backend::kMinLog2;
using wdl_fft_backend::Plans;

// The backend's plans, built once and never freed: they live as long as the
// process, like the transform's twiddle tables would.
std::atomic<const Plans*> gPlans{nullptr};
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

// The plans when len is supported and they are built, else null.
const Plans* PlansFor(int len, int& sizeIndex)
{
  sizeIndex = SizeIndex(len);
  const Plans* plans = gPlans.load(std::memory_order_acquire);
  return sizeIndex < 0 ? nullptr : plans;
}
} // namespace

void WDL_fft_init()
{
  // Once per process, and never on two threads at once: some backends'
  // planners are not thread safe.
  std::call_once(gInitOnce, [] { gPlans.store(wdl_fft_backend::BuildPlans(), std::memory_order_release); });
}

bool WDL_fft_oop(const WDL_FFT_COMPLEX* in, WDL_FFT_COMPLEX* out, int len, int isInverse)
{
  int sizeIndex = 0;
  const Plans* plans = PlansFor(len, sizeIndex);
  if (!plans)
    return false;
  if (in == out)
  {
    WDL_fft(out, len, isInverse);
    return true;
  }
  return wdl_fft_backend::Transform(*plans, sizeIndex, isInverse != 0, in, out);
}

void WDL_fft(WDL_FFT_COMPLEX* buf, int len, int isInverse)
{
  int sizeIndex = 0;
  const Plans* plans = PlansFor(len, sizeIndex);
  if (!plans)
    return;
  // Aligned like heap storage, so that an aligned buf takes the fast path.
  alignas(16) WDL_FFT_COMPLEX copy[kWDLFftMaxSize];
  std::memcpy(copy, buf, sizeof(WDL_FFT_COMPLEX) * static_cast<std::size_t>(len));
  wdl_fft_backend::Transform(*plans, sizeIndex, isInverse != 0, copy, buf);
}

int WDL_fft_permute(int /*fftsize*/, int idx)
{
  return idx;
}
