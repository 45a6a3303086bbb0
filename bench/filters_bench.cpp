// Per-sample cost of the filters and the drive stage: each iteration runs a
// buffer of samples; items processed counts samples and the "per_sample"
// counter shows the time per sample (one stereo sample for the drive stage).
#include "BPF.h"
#include "Driver.h"
#include "HPF.h"
#include "LPF.h"
#include "MoogLadder.h"
#include "OTAAllPass.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kBlock = 512;

// Two sines at 0.031 and 0.57 radians per sample, so every sample lies within ±0.7 and every
// benchmark sees the same deterministic input.
std::vector<double> TestBuffer()
{
  std::vector<double> buffer(kBlock);
  for (int i = 0; i < kBlock; ++i)
    buffer[i] = 0.5 * std::sin(0.031 * i) + 0.2 * std::sin(0.57 * i);
  return buffer;
}

// kIsRate divides the count by the elapsed seconds and kInvert flips it into seconds per sample:
// 1000 iterations (512000 samples) in 0.01 s shows about 19.5 ns.
void CountSamples(benchmark::State& state)
{
  const double samples = double(state.iterations()) * kBlock;
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["per_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// step runs once per sample, in order and across iterations, so a filter's state carries from
// block to block; DoNotOptimize and ClobberMemory keep the output writes from being dropped.
template <typename Step> void RunBlocks(benchmark::State& state, Step&& step)
{
  const std::vector<double> input = TestBuffer();
  std::vector<double> output(kBlock);
  for (auto _ : state)
  {
    for (int i = 0; i < kBlock; ++i)
      output[i] = step(input[i]);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  CountSamples(state);
}

void BM_MoogLadderProcess(benchmark::State& state)
{
  MoogLadder f;
  f.SetFreq(1000.0);
  f.SetResonance(0.9);
  f.Reset(48000.0);
  RunBlocks(state, [&f](double x) { return f.Process(x); });
}
BENCHMARK(BM_MoogLadderProcess);

// The owner calls SetFreq every sample; unchanged values must cost next to nothing.
void BM_MoogLadderSetFreqAndProcess(benchmark::State& state)
{
  MoogLadder f;
  f.SetFreq(1000.0);
  f.SetResonance(0.9);
  f.Reset(48000.0);
  RunBlocks(state,
            [&f](double x)
            {
              // The value never changes, so the difference from BM_MoogLadderProcess is the cost
              // of a repeated unchanged SetFreq.
              f.SetFreq(1000.0);
              return f.Process(x);
            });
}
BENCHMARK(BM_MoogLadderSetFreqAndProcess);

void BM_OTAAllPassProcess(benchmark::State& state)
{
  OTAAllPass f;
  f.Reset(48000.0);
  f.SetFreq(1000.0);
  f.mFeedback = 0.9;
  RunBlocks(state, [&f](double x) { return f.Process(x); });
}
BENCHMARK(BM_OTAAllPassProcess);

void BM_OTAAllPassProcessScaled(benchmark::State& state)
{
  OTAAllPass f;
  f.Reset(48000.0);
  f.SetFreq(1000.0);
  f.mFeedback = 0.9;
  // The setup matches BM_OTAAllPassProcess, so the two results differ only by Process against
  // ProcessScaled.
  RunBlocks(state, [&f](double x) { return f.ProcessScaled(1.5, x); });
}
BENCHMARK(BM_OTAAllPassProcessScaled);

// One body for LPF, HPF and BPF; each must offer Reset, SetFreq, SetQ and Process(double), and all
// three get the same settings so their times compare.
template <typename Filter> void BM_BiquadProcess(benchmark::State& state)
{
  Filter f;
  f.Reset(48000.0);
  f.SetFreq(1000.0);
  f.SetQ(2.0);
  RunBlocks(state, [&f](double x) { return f.Process(x); });
}
BENCHMARK_TEMPLATE(BM_BiquadProcess, LPF);
BENCHMARK_TEMPLATE(BM_BiquadProcess, HPF);
BENCHMARK_TEMPLATE(BM_BiquadProcess, BPF);

// One item is one stereo sample.
void BM_DriverProcess(benchmark::State& state)
{
  Driver d;
  d.Reset(48000.0);
  d.SetDrive(0.8);
  // The argument registered below, 0 or 1, decides whether SetFilter is on.
  d.SetFilter(state.range(0) != 0);
  const std::vector<double> input = TestBuffer();
  std::vector<double> left(kBlock), right(kBlock);
  for (auto _ : state)
  {
    for (int i = 0; i < kBlock; ++i)
    {
      left[i] = input[i];
      // The right channel is the inverted input, so the two channels differ; Process gets pointers
      // to this frame's two samples.
      right[i] = -input[i];
      d.Process(&left[i], &right[i]);
    }
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    benchmark::ClobberMemory();
  }
  CountSamples(state);
}
BENCHMARK(BM_DriverProcess)->ArgName("filter")->Arg(0)->Arg(1);
} // namespace
