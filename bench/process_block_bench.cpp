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
//
// BM_StringChords is a host's view on a real recording: the demo's plucked
// string chords (rendered at 48 kHz at start-up) looped in 64-frame blocks,
// "resonators" 4 (up to six sound), low-pass, "CPU killer" on, once per way
// the bank can render (scalar = the reference form). Counters:
//   ns_per_frame, core_share        whole ProcessBlock per frame; share of one core
//   bank_ns_per_frame, bank_share   the bank alone (ApplyResonators on a copy of
//                                   the bank as the block found it)
//   vs_scalar, bank_vs_scalar       speed-up against the scalar form, run on the
//                                   same blocks interleaved with this path
//   analysis_median, analysis_worst blocks that run the pitch analysis, as a
//                                   fraction of their 1.333 ms deadline

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <xmmintrin.h>

#include "DemoSong.h"
#include "Moxbar.h"

namespace
{
constexpr double kRate = 48000.0;

const void* NoExtension(const clap_host*, const char*)
{
  return nullptr;
}
void NoRequest(const clap_host*) {}
const clap_host kBenchHost = {CLAP_VERSION_INIT, nullptr,   "bench",   "",       "", "1.0",
                              NoExtension,       NoRequest, NoRequest, NoRequest};
const char* kFeatures[] = {nullptr};
const clap_plugin_descriptor kBenchDesc = {CLAP_VERSION_INIT, "bench", "Moxbar", "", "", "", "", "", "",
                                           kFeatures};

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

// An analysis runs in the block holding sample 4096 k (k >= 1) since the reset.
bool RunsAnalysis(long fed, int block)
{
  const long nextAnalysis = std::max(4096L, (fed + 4095) / 4096 * 4096);
  return nextAnalysis < fed + block;
}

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
    if (RunsAnalysis(fed, block))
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
  state.counters["fft_deadline"] =
      fftBlocks > 0 ? fftTotal / static_cast<double>(fftBlocks) / blockSeconds : 0.0;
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

namespace
{
// The demo's chords, 48 kHz stereo, as the host would hand them over.
const std::vector<std::vector<double>>& StringChords()
{
  static const std::vector<std::vector<double>> song = DemoSong(kRate).RenderDouble();
  return song;
}

double Median(std::vector<double> v)
{
  if (v.empty())
    return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Times one call in seconds.
template <typename F> double Seconds(F&& f)
{
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Arg: the bank path (index into kBankPaths). Every block also runs through
// an instance on the scalar form, interleaved, so that the ratios hold on a
// busy machine whose speed drifts during the run.
void BM_StringChords(benchmark::State& state)
{
  const BankPath path = kBankPaths[state.range(0)];
  if (!BankPathAvailable(path))
  {
    state.SkipWithError("not offered by this processor");
    return;
  }
  constexpr int kBlock = 64;
  const std::vector<std::vector<double>>& song = StringChords();
  const int length = static_cast<int>(song[0].size()) / kBlock * kBlock;

  // plug and reference play the song; their twins render the bank alone,
  // from the records as plug found them at the start of each block.
  BenchMoxbar plug, reference, twin, referenceTwin;
  for (BenchMoxbar* p : {&plug, &reference, &twin, &referenceTwin})
  {
    p->Set(kResonators, 4);
    p->Set(kFilterType, 1);
    p->Set(kCPUKiller, 1);
    p->Activate(kBlock);
    p->mBankPath = p == &plug || p == &twin ? path : BankPath::kScalar;
  }

  std::vector<double> outL(kBlock), outR(kBlock), bankL(kBlock), bankR(kBlock);
  std::vector<double> analysis;
  analysis.reserve(1 << 16);
  double total = 0.0, referenceTotal = 0.0, bankTotal = 0.0, referenceBankTotal = 0.0;
  long fed = 0;
  int pos = 0;
  for (auto _ : state)
  {
    double* in[2] = {const_cast<double*>(song[0].data()) + pos, const_cast<double*>(song[1].data()) + pos};
    double* out[2] = {outL.data(), outR.data()};

    for (BenchMoxbar* t : {&twin, &referenceTwin})
    {
      std::copy(plug.mRes, plug.mRes + kMaxRes, t->mRes);
      t->mNumRes = plug.mNumRes;
    }
    const unsigned csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040u); // flush-to-zero as in a block
    std::fill(bankL.begin(), bankL.end(), 0.0);
    std::fill(bankR.begin(), bankR.end(), 0.0);
    referenceBankTotal +=
        Seconds([&] { referenceTwin.ApplyResonators(in[0], in[1], bankL.data(), bankR.data(), kBlock); });
    std::fill(bankL.begin(), bankL.end(), 0.0);
    std::fill(bankR.begin(), bankR.end(), 0.0);
    bankTotal += Seconds([&] { twin.ApplyResonators(in[0], in[1], bankL.data(), bankR.data(), kBlock); });
    _mm_setcsr(csr);

    referenceTotal += Seconds([&] { reference.ProcessBlock(in, out, kBlock); });
    const double seconds = Seconds([&] { plug.ProcessBlock(in, out, kBlock); });
    total += seconds;
    if (RunsAnalysis(fed, kBlock) && analysis.size() < analysis.capacity())
      analysis.push_back(seconds);
    fed += kBlock;
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(bankL.data());
    benchmark::ClobberMemory();
    pos = (pos + kBlock) % length;
  }

  const double frames = static_cast<double>(state.iterations()) * kBlock;
  const double nsPerFrame = total * 1e9 / frames;
  const double bankNsPerFrame = bankTotal * 1e9 / frames;
  state.counters["ns_per_frame"] = nsPerFrame;
  state.counters["core_share"] = nsPerFrame * 1e-9 * kRate;
  state.counters["bank_ns_per_frame"] = bankNsPerFrame;
  state.counters["bank_share"] = bankNsPerFrame * 1e-9 * kRate;
  state.counters["vs_scalar"] = referenceTotal / total;
  state.counters["bank_vs_scalar"] = referenceBankTotal / bankTotal;
  const double deadline = kBlock / kRate;
  state.counters["analysis_median"] = Median(analysis) / deadline;
  state.counters["analysis_worst"] =
      analysis.empty() ? 0.0 : *std::max_element(analysis.begin(), analysis.end()) / deadline;
  state.SetLabel(BankPathName(path));
}

BENCHMARK(BM_StringChords)->DenseRange(0, 3)->ArgName("path")->MinTime(2.0);
} // namespace
