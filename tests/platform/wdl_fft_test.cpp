#include "wdl/fft.h"

#include "support/MallocCounter.h"
#include "support/AllocationGuard.h"

#include <kissfft/kiss_fft.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::vector<WDL_FFT_COMPLEX> RandomData(int n, uint32_t seed)
{
  std::vector<WDL_FFT_COMPLEX> v(n);
  uint32_t x = seed;
  auto next = [&x]()
  {
    x = x * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<double>(x >> 8) / 8388608.0 - 1.0);
  };
  for (auto& c : v)
  {
    c.re = next();
    c.im = next();
  }
  return v;
}

// Bin k of the transform straight from its definition, in double precision.
std::complex<double> Dft(const std::vector<WDL_FFT_COMPLEX>& x, int k, double sign)
{
  const int n = static_cast<int>(x.size());
  std::complex<double> sum = 0;
  for (int i = 0; i < n; ++i)
  {
    const double angle = sign * 2 * kPi * static_cast<double>((static_cast<int64_t>(k) * i) % n) / n;
    sum += std::complex<double>(x[i].re, x[i].im) * std::polar(1.0, angle);
  }
  return sum;
}

bool SameBits(const std::vector<WDL_FFT_COMPLEX>& a, const std::vector<WDL_FFT_COMPLEX>& b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(WDL_FFT_COMPLEX)) == 0;
}

class WdlFft : public ::testing::TestWithParam<int>
{
protected:
  void SetUp() override { WDL_fft_init(); }
};
} // namespace

TEST_P(WdlFft, MatchesTheDefinitionInBothDirections)
{
  const int n = GetParam();
  const std::vector<WDL_FFT_COMPLEX> x = RandomData(n, 1234u + n);
  // Rounding grows with sqrt(n) for unit-sized random input.
  const double tolerance = 2e-6 * n;
  for (int inverse = 0; inverse < 2; ++inverse)
  {
    std::vector<WDL_FFT_COMPLEX> y = x;
    WDL_fft(y.data(), n, inverse);
    const int step = n <= 1024 ? 1 : n / 61;
    for (int k = 0; k < n; k += step)
    {
      const std::complex<double> expected = Dft(x, k, inverse ? 1.0 : -1.0);
      const WDL_FFT_COMPLEX& got = y[WDL_fft_permute(n, k)];
      ASSERT_NEAR(got.re, expected.real(), tolerance) << "bin " << k << " inverse " << inverse;
      ASSERT_NEAR(got.im, expected.imag(), tolerance) << "bin " << k << " inverse " << inverse;
    }
  }
}

TEST_P(WdlFft, InverseOfForwardIsUnscaled)
{
  const int n = GetParam();
  const std::vector<WDL_FFT_COMPLEX> x = RandomData(n, 99u);
  std::vector<WDL_FFT_COMPLEX> y = x;
  WDL_fft(y.data(), n, 0);
  WDL_fft(y.data(), n, 1);
  for (int i = 0; i < n; ++i)
  {
    ASSERT_NEAR(y[i].re, n * x[i].re, 1e-4 * n) << i;
    ASSERT_NEAR(y[i].im, n * x[i].im, 1e-4 * n) << i;
  }
}

TEST_P(WdlFft, InPlaceEqualsOutOfPlace)
{
  const int n = GetParam();
  const std::vector<WDL_FFT_COMPLEX> x = RandomData(n, 5u);
  for (int inverse = 0; inverse < 2; ++inverse)
  {
    std::vector<WDL_FFT_COMPLEX> inPlace = x;
    std::vector<WDL_FFT_COMPLEX> out(n);
    WDL_fft(inPlace.data(), n, inverse);
    EXPECT_TRUE(WDL_fft_oop(x.data(), out.data(), n, inverse));
    EXPECT_TRUE(SameBits(inPlace, out)) << inverse;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WdlFft, ::testing::Values(16, 64, 1024, 8192));

TEST(WdlFftConvention, ForwardUsesTheNegativeExponent)
{
  WDL_fft_init();
  const int n = 64;
  std::vector<WDL_FFT_COMPLEX> x(n, WDL_FFT_COMPLEX{0, 0});
  x[1].re = 1; // delayed impulse: X[k] = e^(-2 pi i k / n)
  std::vector<WDL_FFT_COMPLEX> forward = x;
  WDL_fft(forward.data(), n, 0);
  EXPECT_NEAR(forward[16].re, 0.0, 1e-6);
  EXPECT_NEAR(forward[16].im, -1.0, 1e-6);
  EXPECT_NEAR(forward[8].re, std::cos(kPi / 4), 1e-6);
  EXPECT_NEAR(forward[8].im, -std::sin(kPi / 4), 1e-6);
  std::vector<WDL_FFT_COMPLEX> inverse = x;
  WDL_fft(inverse.data(), n, 1);
  EXPECT_NEAR(inverse[16].im, 1.0, 1e-6);
}

TEST(WdlFftConvention, PermuteIsNaturalOrder)
{
  for (int size : {16, 8192})
    for (int idx : {0, 1, 5, size / 2, size - 1})
      EXPECT_EQ(WDL_fft_permute(size, idx), idx);
}

TEST(WdlFftConvention, UnsupportedLengthsLeaveTheDataAlone)
{
  WDL_fft_init();
  WDL_fft_init(); // idempotent
  for (int len : {0, -16, 8, 100, 1000, 16384})
  {
    const int room = 16384;
    const std::vector<WDL_FFT_COMPLEX> x = RandomData(room, 3u);
    std::vector<WDL_FFT_COMPLEX> y = x;
    WDL_fft(y.data(), len, 0);
    EXPECT_TRUE(SameBits(x, y)) << len;
    std::vector<WDL_FFT_COMPLEX> out = x;
    EXPECT_FALSE(WDL_fft_oop(y.data(), out.data(), len, 0)) << len;
    EXPECT_TRUE(SameBits(x, out)) << len;
  }
}

TEST(WdlFftRealTime, TransformsAllocateNothing)
{
  WDL_fft_init();
  std::vector<WDL_FFT_COMPLEX> x = RandomData(8192, 8u);
  std::vector<WDL_FFT_COMPLEX> out(8192);
  AllocationGuard guard;
  MallocCounter mallocs;
  WDL_fft(x.data(), 8192, 0);
  WDL_fft(x.data(), 8192, 1);
  WDL_fft_oop(x.data(), out.data(), 8192, 0);
  WDL_fft_oop(x.data(), out.data(), 1024, 1);
  WDL_fft_init();
  EXPECT_EQ(guard.Count(), 0);
  EXPECT_EQ(mallocs.Count(), 0);
}

// The counter must see the library's own allocations: KissFFT run in place
// takes a temporary from malloc, which is why our layer never does that.
TEST(WdlFftRealTime, MallocCounterSeesKissFftInPlaceTemporary)
{
  kiss_fft_cfg cfg = kiss_fft_alloc(1024, 0, nullptr, nullptr);
  ASSERT_NE(cfg, nullptr);
  std::vector<WDL_FFT_COMPLEX> x = RandomData(1024, 8u);
  kiss_fft_cpx* data = reinterpret_cast<kiss_fft_cpx*>(x.data());
  long counted = 0;
  {
    MallocCounter mallocs;
    kiss_fft(cfg, data, data);
    counted = mallocs.Count();
  }
  kiss_fft_free(cfg);
  if (kMallocCounted)
    EXPECT_GE(counted, 1);
  else
    EXPECT_EQ(counted, 0);
}

// Several threads may initialise and transform at once (separate plug-in
// instances on separate audio threads); each gets the single-thread result.
TEST(WdlFftThreaded, ConcurrentInitAndTransforms)
{
  constexpr int kThreads = 4;
  const std::vector<WDL_FFT_COMPLEX> x = RandomData(8192, 77u);
  std::vector<std::vector<WDL_FFT_COMPLEX>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [&x, &results, t]()
        {
          WDL_fft_init();
          std::vector<WDL_FFT_COMPLEX> out(8192);
          for (int rep = 0; rep < 20; ++rep)
            WDL_fft_oop(x.data(), out.data(), 8192, 0);
          results[t] = out;
        });
  for (auto& th : threads)
    th.join();
  std::vector<WDL_FFT_COMPLEX> reference(8192);
  ASSERT_TRUE(WDL_fft_oop(x.data(), reference.data(), 8192, 0));
  for (int t = 0; t < kThreads; ++t)
    EXPECT_TRUE(SameBits(results[t], reference)) << t;
}
