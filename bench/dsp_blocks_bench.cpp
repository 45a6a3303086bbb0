#include "ADSR.h"
#include "BrickwallLimit.h"
#include "EnvFollower.h"

#include <benchmark/benchmark.h>

#include <vector>

// Per-sample cost of the envelope, the follower and the limiter. Each
// iteration runs kBlock samples; items/s and ns_per_sample report the rate
// per sample.
namespace
{
constexpr int kBlock = 512;

// The counter's value is in nanoseconds (the console appends "s" to inverted
// rates; read "1.7s" there as 1.7 ns).
void ReportPerSample(benchmark::State& state)
{
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(kBlock) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Envelope cycling through attack, decay, sustain and release, as a
// resonator that comes and goes does.
void BM_ADSRCalc(benchmark::State& state)
{
  ADSR env;
  env.Reset(48000.0);
  env.SetADSR(0.0, 10.0, 0.0, 1.0, 10.0);
  env.Start(1.0);
  int phase = 0;
  for (auto _ : state)
  {
    double sum = 0.0;
    for (int i = 0; i < kBlock; ++i)
      sum += env.Calc();
    benchmark::DoNotOptimize(sum);
    // Every 4 blocks, release; every 8, start again.
    if (++phase % 8 == 0)
      env.StartIfOff();
    else if (phase % 8 == 4)
      env.EndIfOn();
  }
  ReportPerSample(state);
}
BENCHMARK(BM_ADSRCalc);

// Envelope holding its sustain: the cheapest path through Calc.
void BM_ADSRCalcSustaining(benchmark::State& state)
{
  ADSR env;
  env.SetADSR(0.0, 4.0, 0.0, 1.0, 10.0);
  env.Start(1.0);
  while (!env.mSustaining)
    env.Calc();
  for (auto _ : state)
  {
    double sum = 0.0;
    for (int i = 0; i < kBlock; ++i)
      sum += env.Calc();
    benchmark::DoNotOptimize(sum);
  }
  ReportPerSample(state);
}
BENCHMARK(BM_ADSRCalcSustaining);

void BM_EnvFollowerProcess(benchmark::State& state)
{
  EnvFollower f;
  f.Reset(48000.0);
  f.SetAttackSpeed(12.0);
  f.SetReleaseSpeed(12.0);
  std::vector<double> in(kBlock);
  for (int i = 0; i < kBlock; ++i)
    in[i] = i < kBlock / 2 ? 440.0 : 220.0; // a glide up and back down
  for (auto _ : state)
  {
    for (int i = 0; i < kBlock; ++i)
      benchmark::DoNotOptimize(f.Process(in[i]));
  }
  ReportPerSample(state);
}
BENCHMARK(BM_EnvFollowerProcess);

// Arg 0: samples within +-0.5 (pass-through); arg 1: samples in the knee.
void BM_BrickwallLimit(benchmark::State& state)
{
  const bool knee = state.range(0) != 0;
  std::vector<double> in(kBlock);
  for (int i = 0; i < kBlock; ++i)
  {
    const double u = static_cast<double>(i) / kBlock; // 0 .. 1
    const double magnitude = knee ? 0.51 + u * 1.48 : u * 0.5;
    in[i] = (i & 1) ? -magnitude : magnitude;
  }
  for (auto _ : state)
  {
    for (int i = 0; i < kBlock; ++i)
      benchmark::DoNotOptimize(BrickwallLimit(in[i]));
  }
  ReportPerSample(state);
  state.SetLabel(knee ? "knee" : "pass-through");
}
BENCHMARK(BM_BrickwallLimit)->Arg(0)->Arg(1);

void BM_ApplyBrickwall(benchmark::State& state)
{
  std::vector<double> src(kBlock), buf(kBlock);
  for (int i = 0; i < kBlock; ++i)
    src[i] = (static_cast<double>(i) / kBlock - 0.5) * 5.0; // -2.5 .. 2.5
  // The refill is timed too (a 4 KiB copy): pausing the timer per block
  // would cost more than the block.
  for (auto _ : state)
  {
    buf = src;
    benchmark::DoNotOptimize(ApplyBrickwall(buf.data(), kBlock));
    benchmark::ClobberMemory();
  }
  ReportPerSample(state);
}
BENCHMARK(BM_ApplyBrickwall);
} // namespace
