#include "PitchID.h"
#include "wdl/fft.h"

#include <kissfft/kiss_fft.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

// Cost of the pitch detector per 4096-sample hop (the frame writes plus the
// one analysis the hop brings) and of the 8192-point FFT alone. items/s and
// ns_per_sample give the rate per input sample (per point for the FFT).
//
// The FFT runs twice, side by side: through WDL_fft with the backend built in
// (MOXBAR_FFT, named in the label) and as KissFFT called directly, the
// reference. Its plan_ms counter is the time of the process's one
// WDL_fft_init, which plans every length before any benchmark runs.
namespace
{
constexpr double kPi = 3.14159265358979323846;

const double gPlanMilliseconds = []
{
  const auto start = std::chrono::steady_clock::now();
  WDL_fft_init();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}();

void ReportPerSample(benchmark::State& state, int perIteration)
{
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * perIteration);
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(perIteration) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A chord on both channels, a few hops long, fed hop by hop in a loop.
void BM_PitchIDProcessHop(benchmark::State& state)
{
  const bool merge = state.range(0) != 0;
  constexpr int kHops = 8;
  constexpr int kLength = PitchID::kHop * kHops;
  std::vector<double> left(kLength), right(kLength);
  for (int i = 0; i < kLength; ++i)
  {
    const double t = i / 48000.0;
    left[i] = 0.4 * std::sin(2 * kPi * 261.63 * t) + 0.3 * std::sin(2 * kPi * 329.63 * t);
    right[i] = 0.3 * std::sin(2 * kPi * 329.63 * t) + 0.2 * std::sin(2 * kPi * 392.0 * t);
  }
  PitchID id;
  id.Reset(48000.0);
  double hz[4], mag[4];
  int hop = 0;
  int analyses = 0;
  for (auto _ : state)
  {
    const int start = (hop++ % kHops) * PitchID::kHop;
    int count = 4;
    const int r =
        id.Process(left.data() + start, right.data() + start, PitchID::kHop, hz, mag, &count, 0.001, merge);
    analyses += r < PitchID::kHop;
    benchmark::DoNotOptimize(hz);
  }
  state.counters["analyses_per_hop"] =
      benchmark::Counter(static_cast<double>(analyses) / static_cast<double>(state.iterations()));
  ReportPerSample(state, PitchID::kHop);
}
BENCHMARK(BM_PitchIDProcessHop)->Arg(1)->Arg(0)->ArgName("merge");

std::vector<WDL_FFT_COMPLEX> FftInput(int n)
{
  std::vector<WDL_FFT_COMPLEX> in(n);
  for (int i = 0; i < n; ++i)
    in[i] = {static_cast<float>(std::sin(0.01 * i)), static_cast<float>(std::cos(0.003 * i))};
  return in;
}

void BM_Fft8192(benchmark::State& state)
{
  constexpr int kSize = 8192;
  const std::vector<WDL_FFT_COMPLEX> in = FftInput(kSize);
  std::vector<WDL_FFT_COMPLEX> out(kSize);
  for (auto _ : state)
  {
    WDL_fft_oop(in.data(), out.data(), kSize, 0);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kWDLFftBackend);
  state.counters["plan_ms"] = gPlanMilliseconds;
  ReportPerSample(state, kSize);
}
BENCHMARK(BM_Fft8192);

void BM_Fft8192KissFftReference(benchmark::State& state)
{
  constexpr int kSize = 8192;
  const std::vector<WDL_FFT_COMPLEX> in = FftInput(kSize);
  std::vector<WDL_FFT_COMPLEX> out(kSize);
  kiss_fft_cfg cfg = kiss_fft_alloc(kSize, 0, nullptr, nullptr);
  for (auto _ : state)
  {
    kiss_fft(cfg, reinterpret_cast<const kiss_fft_cpx*>(in.data()),
             reinterpret_cast<kiss_fft_cpx*>(out.data()));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  kiss_fft_free(cfg);
  state.SetLabel("kissfft");
  ReportPerSample(state, kSize);
}
BENCHMARK(BM_Fft8192KissFftReference);
} // namespace
