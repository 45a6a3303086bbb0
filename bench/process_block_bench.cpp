// Cost of the whole Moxbar::ProcessBlock at 48 kHz stereo, by block size,
// number of sounding resonators, filter type and "CPU killer".
//
// Counters (plain fractions):
//   rt_fraction     processing time per second of audio (1.0 = exactly real time)
//   fft_deadline    mean time of the blocks that run the pitch analysis (the
//                   slowest kind of block) as a fraction of the block's duration
//   worst_deadline  the slowest single block measured, same scale; includes
//                   any preemption the machine inflicted
//
// The detector reports at most four pitches a frame, so banks of more than
// four resonators are not steady by themselves: released resonators linger
// and are removed at a later analysis. The bench puts the seeded bank back
// whenever an analysis has thinned it, so every block runs the wanted count.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "Moxbar.h"

namespace
{
constexpr double kRate = 48000.0;

const void* NoExtension(const clap_host*, const char*) { return nullptr; }
void NoRequest(const clap_host*) {}
const clap_host kBenchHost = {CLAP_VERSION_INIT, nullptr, "bench", "", "", "1.0",
                              NoExtension, NoRequest, NoRequest, NoRequest};
const char* kFeatures[] = {nullptr};
const clap_plugin_descriptor kBenchDesc = {CLAP_VERSION_INIT, "bench", "Moxbar", "", "", "", "", "", "", kFeatures};

class BenchMoxbar : public Moxbar
{
public:
  BenchMoxbar() : Moxbar(iplug::InstanceInfo{&kBenchDesc, &kBenchHost, false}) {}
  void Activate(int maxBlock)
  {
    SetSampleRate(kRate);
    SetBlockSize(maxBlock);
    SetChannelConnections(iplug::kInput, 2, 0x3u);
    SetChannelConnections(iplug::kOutput, 2, 0x3u);
    OnReset();
  }
  void Set(int idx, double value)
  {
    GetParam(idx)->Set(value);
    OnParamChange(idx);
  }
};

// Args: block size, sounding resonators, filter type (0 all-pass, 1 low-pass), CPU killer.
void BM_ProcessBlock(benchmark::State& state)
{
  const int block = static_cast<int>(state.range(0));
  const int numRes = static_cast<int>(state.range(1));
  const double pitches[] = {220.0, 330.0, 440.0, 587.3, 698.5, 880.0};

  BenchMoxbar plug;
  plug.Set(kFilterType, static_cast<double>(state.range(2)));
  plug.Set(kCPUKiller, static_cast<double>(state.range(3)));
  plug.Set(kAttack, 0.0);
  plug.Set(kRelease, 1.0);
  plug.Set(kThreshold, -60.0);
  plug.Activate(block);
  plug.UpdateRes(pitches, numRes);
  Res seeded[kMaxRes];
  std::copy(plug.mRes, plug.mRes + kMaxRes, seeded);

  // The input holds the seeded pitches, so the analysis keeps matching them.
  const int period = 48000; // one second of input, looped
  std::vector<double> signal(static_cast<size_t>(period + block));
  for (size_t i = 0; i < signal.size(); ++i)
  {
    double x = 0.0;
    for (int r = 0; r < numRes; ++r)
      x += 0.15 * std::sin(2.0 * M_PI * pitches[r] * static_cast<double>(i) / kRate);
    signal[i] = x;
  }
  std::vector<double> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));

  double worst = 0.0;
  double total = 0.0;
  double fftTotal = 0.0;
  long fftBlocks = 0;
  long fed = 0; // samples since the reset; an analysis runs in the block holding sample 4096 k
  int pos = 0;
  for (auto _ : state)
  {
    double* in[2] = {signal.data() + pos, signal.data() + pos};
    double* out[2] = {outL.data(), outR.data()};
    const auto t0 = std::chrono::steady_clock::now();
    plug.ProcessBlock(in, out, block);
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    worst = std::max(worst, seconds);
    total += seconds;
    const long nextAnalysis = std::max(4096L, (fed + 4095) / 4096 * 4096);
    if (nextAnalysis < fed + block)
    {
      fftTotal += seconds;
      ++fftBlocks;
    }
    fed += block;
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();

    bool thinned = plug.mNumRes != numRes;
    for (int r = 0; r < plug.mNumRes && !thinned; ++r)
      thinned = !plug.mRes[r].env.mActive;
    if (thinned)
    {
      std::copy(seeded, seeded + kMaxRes, plug.mRes);
      plug.mNumRes = numRes;
    }
    pos = (pos + block) % period;
  }

  const double blockSeconds = block / kRate;
  state.counters["rt_fraction"] = total / (static_cast<double>(state.iterations()) * blockSeconds);
  state.counters["fft_deadline"] = fftBlocks > 0 ? fftTotal / static_cast<double>(fftBlocks) / blockSeconds : 0.0;
  state.counters["worst_deadline"] = worst / blockSeconds;
}

void Cases(benchmark::internal::Benchmark* b)
{
  b->ArgNames({"block", "res", "lowpass", "cpukiller"});
  for (int block : {64, 512})
    for (int res : {1, 4, 6})
      for (int type : {0, 1})
        for (int killer : {0, 1})
          b->Args({block, res, type, killer});
}

BENCHMARK(BM_ProcessBlock)->Apply(Cases)->MinTime(0.5);
} // namespace
