#include "wdl/fft.h"

#include "support/MallocCounter.h"
#include "support/AllocationGuard.h"

#include <kissfft/kiss_fft.h>
#if MOXBAR_FFT_FFTW
#include <fftw3.h>
#endif

#include <gtest/gtest.h>

#include <cfloat>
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

bool BuiltOnKissFft()
{
  return std::strcmp(kWDLFftBackend, "kissfft") == 0;
}

// Largest difference of any real or imaginary part, and the limit for two
// transforms of the same n values that differ only in float rounding: a
// couple of float epsilons per butterfly stage, relative to the spectrum's
// root mean square (measured differences between FFTW and KissFFT stay
// below a fifth of this).
double MaxDifference(const WDL_FFT_COMPLEX* a, const WDL_FFT_COMPLEX* b, int n)
{
  double worst = 0.0;
  for (int i = 0; i < n; ++i)
    worst = std::fmax(worst, std::fmax(std::fabs(a[i].re - b[i].re), std::fabs(a[i].im - b[i].im)));
  return worst;
}
double RoundingLimit(const WDL_FFT_COMPLEX* spectrum, int n)
{
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
    sum += spectrum[i].re * spectrum[i].re + spectrum[i].im * spectrum[i].im;
  return 2.0 * FLT_EPSILON * std::log2(n) * std::sqrt(sum / n);
}

// KissFFT called directly: the reference every backend is held to.
std::vector<WDL_FFT_COMPLEX> KissFft(const std::vector<WDL_FFT_COMPLEX>& x, int inverse)
{
  const int n = static_cast<int>(x.size());
  std::vector<WDL_FFT_COMPLEX> y(n);
  kiss_fft_cfg cfg = kiss_fft_alloc(n, inverse, nullptr, nullptr);
  kiss_fft(cfg, reinterpret_cast<const kiss_fft_cpx*>(x.data()), reinterpret_cast<kiss_fft_cpx*>(y.data()));
  kiss_fft_free(cfg);
  return y;
}

// n values at a chosen byte offset from 16-byte aligned storage: offset 0 is
// how operator new and malloc align, 8 (one value further) is not.
class OffsetArray
{
public:
  OffsetArray(int n, int offsetBytes) : mStorage(n + 3), mN(n)
  {
    char* base = reinterpret_cast<char*>(mStorage.data());
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(base) + 15) & ~static_cast<uintptr_t>(15);
    mData = reinterpret_cast<WDL_FFT_COMPLEX*>(aligned + static_cast<uintptr_t>(offsetBytes));
  }
  WDL_FFT_COMPLEX* Get() { return mData; }
  void Set(const std::vector<WDL_FFT_COMPLEX>& v)
  {
    std::memcpy(mData, v.data(), sizeof(WDL_FFT_COMPLEX) * mN);
  }
  std::vector<WDL_FFT_COMPLEX> Values() const { return std::vector<WDL_FFT_COMPLEX>(mData, mData + mN); }

private:
  std::vector<WDL_FFT_COMPLEX> mStorage; // room for the offset
  int mN;                                // values in use
  WDL_FFT_COMPLEX* mData;                // first value
};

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

// Any backend gives KissFFT's results up to float rounding; KissFFT itself
// gives them bit for bit.
TEST_P(WdlFft, MatchesKissFftUpToTheLastBits)
{
  const int n = GetParam();
  const std::vector<WDL_FFT_COMPLEX> x = RandomData(n, 4321u + n);
  for (int inverse = 0; inverse < 2; ++inverse)
  {
    const std::vector<WDL_FFT_COMPLEX> reference = KissFft(x, inverse);
    std::vector<WDL_FFT_COMPLEX> y(n);
    ASSERT_TRUE(WDL_fft_oop(x.data(), y.data(), n, inverse));
    if (BuiltOnKissFft())
      EXPECT_TRUE(SameBits(y, reference)) << inverse;
    else
      EXPECT_LE(MaxDifference(y.data(), reference.data(), n), RoundingLimit(reference.data(), n)) << inverse;
  }
}

// Arrays off the SIMD alignment (input, output or both) are transformed too,
// to the same values up to rounding, and the input is left as it was.
TEST_P(WdlFft, ArraysOffTheSimdAlignmentGiveTheSameTransform)
{
  const int n = GetParam();
  const std::vector<WDL_FFT_COMPLEX> x = RandomData(n, 31u + n);
  for (int inverse = 0; inverse < 2; ++inverse)
  {
    OffsetArray alignedIn(n, 0), alignedOut(n, 0);
    alignedIn.Set(x);
    ASSERT_TRUE(WDL_fft_oop(alignedIn.Get(), alignedOut.Get(), n, inverse));
    const std::vector<WDL_FFT_COMPLEX> expected = alignedOut.Values();
    EXPECT_TRUE(SameBits(alignedIn.Values(), x));
    for (const auto& offsets : {std::pair<int, int>{8, 0}, {0, 8}, {8, 8}, {4, 12}})
    {
      OffsetArray in(n, offsets.first), out(n, offsets.second);
      in.Set(x);
      ASSERT_TRUE(WDL_fft_oop(in.Get(), out.Get(), n, inverse));
      const std::vector<WDL_FFT_COMPLEX> got = out.Values();
      EXPECT_LE(MaxDifference(got.data(), expected.data(), n), RoundingLimit(expected.data(), n))
          << offsets.first << " " << offsets.second << " " << inverse;
      EXPECT_TRUE(SameBits(in.Values(), x)) << offsets.first << " " << offsets.second << " " << inverse;
    }
  }
}

// The same array as input and output is run in place, not through an
// out-of-place plan that would read values it has already overwritten.
TEST_P(WdlFft, OutOfPlaceOnOneArrayIsTheInPlaceTransform)
{
  const int n = GetParam();
  const std::vector<WDL_FFT_COMPLEX> x = RandomData(n, 17u);
  for (int inverse = 0; inverse < 2; ++inverse)
  {
    std::vector<WDL_FFT_COMPLEX> inPlace = x;
    WDL_fft(inPlace.data(), n, inverse);
    std::vector<WDL_FFT_COMPLEX> same = x;
    EXPECT_TRUE(WDL_fft_oop(same.data(), same.data(), n, inverse));
    EXPECT_TRUE(SameBits(same, inPlace)) << inverse;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WdlFft, ::testing::Values(16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192));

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

// Every length, both directions, aligned or not, in place or out of place.
TEST(WdlFftRealTime, TransformsAllocateNothing)
{
  WDL_fft_init();
  OffsetArray in(8192, 0), out(8192, 0), oddIn(8192, 8), oddOut(8192, 8);
  in.Set(RandomData(8192, 8u));
  oddIn.Set(RandomData(8192, 9u));
  int transforms = 0;
  AllocationGuard guard;
  MallocCounter mallocs;
  for (int n = kWDLFftMinSize; n <= kWDLFftMaxSize; n *= 2)
    for (int inverse = 0; inverse < 2; ++inverse)
    {
      transforms += WDL_fft_oop(in.Get(), out.Get(), n, inverse);
      transforms += WDL_fft_oop(oddIn.Get(), oddOut.Get(), n, inverse);
      transforms += WDL_fft_oop(in.Get(), oddOut.Get(), n, inverse);
      WDL_fft(out.Get(), n, inverse);
      WDL_fft(oddOut.Get(), n, inverse);
    }
  WDL_fft_init();
  EXPECT_EQ(guard.Count(), 0);
  EXPECT_EQ(mallocs.Count(), 0);
  EXPECT_EQ(transforms, 3 * 2 * 10); // each call ran a transform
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

#if MOXBAR_FFT_FFTW
// The counter must also see FFTW's allocations (aligned ones, from memalign),
// or the check above could not fail for that backend.
TEST(WdlFftRealTime, MallocCounterSeesFftwAllocations)
{
  long counted = 0;
  {
    MallocCounter mallocs;
    fftwf_complex* p = fftwf_alloc_complex(1024);
    counted = mallocs.Count();
    fftwf_free(p);
  }
  if (kMallocCounted)
    EXPECT_GE(counted, 1);
  else
    EXPECT_EQ(counted, 0);
}
#endif

// Several threads may initialise and transform at once (separate plug-in
// instances on separate audio threads), on aligned arrays and on others (the
// backend's two kinds of plan); each gets the single-thread result. Run as a
// process of its own, this is also the process's first initialisation.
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
          OffsetArray out(8192, t % 2 == 0 ? 0 : 8);
          for (int rep = 0; rep < 20; ++rep)
            WDL_fft_oop(x.data(), out.Get(), 8192, 0);
          results[t] = out.Values();
        });
  for (auto& th : threads)
    th.join();
  for (int offset : {0, 8})
  {
    OffsetArray reference(8192, offset);
    ASSERT_TRUE(WDL_fft_oop(x.data(), reference.Get(), 8192, 0));
    for (int t = offset / 8; t < kThreads; t += 2)
      EXPECT_TRUE(SameBits(results[t], reference.Values())) << t;
  }
}
