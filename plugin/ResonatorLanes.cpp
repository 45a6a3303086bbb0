#include "ResonatorLanes.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "BrickwallLimit.h"

// Built with -ffp-contract=off: an AVX-512 function may otherwise fuse a
// multiply and an add, and its sums would no longer be the scalar form's.
//
// The lane code is written once on the compiler's generic vectors and
// always inlined into one function per instruction set; vectors wider than
// the baseline's never cross a real call.
#pragma GCC diagnostic ignored "-Wpsabi"

#define MOXBAR_LANES_INLINE inline __attribute__((always_inline))

namespace
{
constexpr int kMaxLanes = 2 * kMaxRes; // lane 2k is resonator k's left channel, 2k + 1 its right

template <int W> struct VecOf
{
  typedef double Type __attribute__((vector_size(W * sizeof(double))));
};
template <int W> using Vec = typename VecOf<W>::Type;

template <int W> MOXBAR_LANES_INLINE Vec<W> Load(const double* p)
{
  Vec<W> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int W> MOXBAR_LANES_INLINE void Store(double* p, const Vec<W>& v)
{
  std::memcpy(p, &v, sizeof v);
}

template <int W> MOXBAR_LANES_INLINE Vec<W> Splat(double value)
{
  Vec<W> v;
  for (int k = 0; k < W; ++k)
    v[k] = value;
  return v;
}

// MoogLadder::Saturate per lane.
template <int W> MOXBAR_LANES_INLINE Vec<W> LadderSaturate(Vec<W> v)
{
  const Vec<W> w = v * 5e-05;
  const Vec<W> u = ((w + 3.0) * w + 6.0) * w;
  return u / (u + 12.0);
}

// OTAAllPass::Saturate per lane.
template <int W> MOXBAR_LANES_INLINE Vec<W> AllPassSaturate(Vec<W> v)
{
  const Vec<W> u = ((3.0 + v) * v + 6.0) * v;
  return u / (12.0 + u);
}

// BrickwallLimit per lane: the same branches as selections, the knee only
// when a lane lies in it.
template <int W> MOXBAR_LANES_INLINE Vec<W> Limit(Vec<W> x)
{
  const auto inside = (x >= -0.5) & (x <= 0.5);
  bool allInside = true;
  for (int k = 0; k < W; ++k)
    allInside = allInside && inside[k] != 0;
  if (allInside)
    return x;

  const Vec<W> m = x < 0.0 ? -x : x;
  Vec<W> root = kBrickwallKneeSpanSquared + (m - 0.5) * kBrickwallBezierA;
  for (int k = 0; k < W; ++k) // sqrt is exact, so the vector form gives the same digits
    root[k] = __builtin_sqrt(root[k]);
  const Vec<W> t = (root + kBrickwallNegKneeSpan) / kBrickwallBezierA;
  const Vec<W> y =
      (1.0 - t) * (1.0 - t) * 0.5 + (2.0 * (1.0 - t) * kBrickwallCeiling + t * kBrickwallCeiling) * t;
  Vec<W> limited = x < 0.0 ? -y : y;
  limited = x != x ? x : limited; // NaN passes unchanged
  limited = x <= -2.0 ? Splat<W>(-kBrickwallCeiling) : limited;
  limited = x >= 2.0 ? Splat<W>(kBrickwallCeiling) : limited;
  return inside ? x : limited;
}

// The lanes' filter memory, as arrays of lanes.
struct LaneMemory
{
  // Ladder: stage 1..4, last stage 4, output, saturated stages 1..3.
  // All-pass: integrator state in stage[0], output in output.
  alignas(64) double stage[4][kMaxLanes];
  alignas(64) double lastStage[kMaxLanes];
  alignas(64) double output[kMaxLanes];
  alignas(64) double stageTanh[3][kMaxLanes];
  alignas(64) double feedback[kMaxLanes]; // all-pass feedback gain
};

void LoadLadder(const MoogLadder& f, int lane, LaneMemory& m)
{
  for (int j = 0; j < 4; ++j)
    m.stage[j][lane] = f.mStage[j];
  m.lastStage[lane] = f.mLastStage;
  m.output[lane] = f.mOutput;
  for (int j = 0; j < 3; ++j)
    m.stageTanh[j][lane] = f.mStageTanh[j];
}

void StoreLadder(const LaneMemory& m, int lane, MoogLadder& f)
{
  for (int j = 0; j < 4; ++j)
    f.mStage[j] = m.stage[j][lane];
  f.mLastStage = m.lastStage[lane];
  f.mOutput = m.output[lane];
  for (int j = 0; j < 3; ++j)
    f.mStageTanh[j] = m.stageTanh[j][lane];
}

void LoadAllPass(const OTAAllPass& f, int lane, LaneMemory& m)
{
  m.stage[0][lane] = f.mState;
  m.output[lane] = f.mOutput;
  m.feedback[lane] = f.mFeedback;
}

void StoreAllPass(const LaneMemory& m, int lane, OTAAllPass& f)
{
  f.mState = m.stage[0][lane];
  f.mOutput = m.output[lane];
}

constexpr int kChunk = 16; // samples whose glides and envelopes run ahead of the filters

// Per-sample values of the lanes for one chunk, written by the resonators'
// glides and envelopes before the filters run.
struct LaneCoeffs
{
  alignas(64) double tune[kChunk][kMaxLanes];    // integration gain
  alignas(64) double resQuad[kChunk][kMaxLanes]; // ladder feedback gain
  alignas(64) double gain[kChunk][kMaxLanes];    // envelope gain
};

// Glide, frequency and envelope of resonator k at sample i of the segment,
// into row c of the chunk's values. They depend on nothing the filters
// compute, so they may run ahead of them; each resonator still steps through
// its samples in order, so the values are the scalar form's.
template <bool kAllPass>
MOXBAR_LANES_INLINE void PrepareSample(const BankSegment& s, int k, int i, int c, LaneCoeffs& co)
{
  Res& res = s.bank[s.active[k]];
  if (kAllPass || !s.cpuSave || (i & 1) == 0)
  {
    const double f = res.glide.Process(res.freqHz) * res.ratio;
    if (kAllPass)
      OTAAllPass::SetFreqBoth(res.apL, res.apR, f);
    else
      MoogLadder::SetFreqBoth(res.lpL, res.lpR, f);
  }
  if (kAllPass)
  {
    co.tune[c][2 * k] = res.apL.mTune;
    co.tune[c][2 * k + 1] = res.apR.mTune;
  }
  else
  {
    co.tune[c][2 * k] = res.lpL.mTune;
    co.tune[c][2 * k + 1] = res.lpR.mTune;
    co.resQuad[c][2 * k] = res.lpL.mResQuad;
    co.resQuad[c][2 * k + 1] = res.lpR.mResQuad;
  }
  const double gain = res.env.Calc();
  co.gain[c][2 * k] = gain;
  co.gain[c][2 * k + 1] = gain;
}

bool SameBits(double a, double b)
{
  return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// The resonators' glides and filter coefficients as lanes of their own, one
// per resonator: the glide, the frequency test of SetFreq and the
// coefficient arithmetic run W resonators at a time, the exponential per
// resonator whose frequency moved. Both channels of a resonator take the
// values, which is what SetFreq on each would give while they hold the same
// frequency, resonance and rate; a segment with any other pair computes per
// filter instead (PrepareSample).
template <int W, bool kAllPass> struct GlideLanes
{
  static constexpr int kGroups = (kMaxRes + W - 1) / W;

  alignas(64) double target[kGroups * W]; // |freqHz|, what the glide follows
  alignas(64) double glide[kGroups * W];  // the glide's output
  alignas(64) double attack[kGroups * W]; // its coefficients
  alignas(64) double release[kGroups * W];
  alignas(64) double ratio[kGroups * W];
  alignas(64) double freq[kGroups * W];       // ladder mCutoff, all-pass mFreq
  alignas(64) double perHz[kGroups * W];      // ladder mSampleRate, all-pass mExpPerHz
  alignas(64) double cap[kGroups * W];        // ladder cutoff cap, infinite without resonance
  alignas(64) double resonance4[kGroups * W]; // 4 x ladder mResonance
  alignas(64) double fc[kGroups * W];         // ladder mFc; all-pass mExpArg
  alignas(64) double fc2[kGroups * W];        // ladder mFc2
  alignas(64) double fcr[kGroups * W];        // ladder mFcr
  alignas(64) double resQuad[kGroups * W];    // ladder mResQuad
  alignas(64) double tune[kGroups * W];       // mTune
  int groups;

  // False when a resonator's two filters differ in what SetFreq reads.
  MOXBAR_LANES_INLINE bool Gather(const BankSegment& s)
  {
    groups = (s.nActive + W - 1) / W;
    for (int k = 0; k < kGroups * W; ++k)
      target[k] = glide[k] = attack[k] = release[k] = ratio[k] = freq[k] = cap[k] = resonance4[k] = fc[k] =
          fc2[k] = fcr[k] = resQuad[k] = tune[k] = 0.0,
      perHz[k] = 1.0;
    for (int k = 0; k < s.nActive; ++k)
    {
      const Res& res = s.bank[s.active[k]];
      const double x = res.freqHz;
      target[k] = x < 0.0 ? -x : x;
      glide[k] = res.glide.mEnv;
      attack[k] = res.glide.mAttackCoef;
      release[k] = res.glide.mReleaseCoef;
      ratio[k] = res.ratio;
      if (kAllPass)
      {
        const OTAAllPass &l = res.apL, &r = res.apR;
        if (!SameBits(l.mFreq, r.mFreq) || !SameBits(l.mExpPerHz, r.mExpPerHz))
          return false;
        freq[k] = l.mFreq;
        perHz[k] = l.mExpPerHz;
        fc[k] = l.mExpArg;
        tune[k] = l.mTune;
      }
      else
      {
        const MoogLadder &l = res.lpL, &r = res.lpR;
        if (!SameBits(l.mCutoff, r.mCutoff) || !SameBits(l.mResonance, r.mResonance) ||
            !SameBits(l.mSampleRate, r.mSampleRate))
          return false;
        freq[k] = l.mCutoff;
        perHz[k] = l.mSampleRate;
        const double q = l.mResonance;
        cap[k] = q != 0.0 ? (q < 0.25 ? 4.0 * q * (-0.25) + 0.5 : 0.25) : __builtin_inf();
        resonance4[k] = 4.0 * q;
        fc[k] = l.mFc;
        fc2[k] = l.mFc2;
        fcr[k] = l.mFcr;
        resQuad[k] = l.mResQuad;
        tune[k] = l.mTune;
      }
    }
    return true;
  }

  // Sample i of the segment into row c: glide, frequency, envelope.
  MOXBAR_LANES_INLINE void Prepare(const BankSegment& s, int i, int c, LaneCoeffs& co)
  {
    if (kAllPass || !s.cpuSave || (i & 1) == 0)
    {
      for (int g = 0; g < groups; ++g)
      {
        const int at = g * W;
        const Vec<W> a = Load<W>(target + at);
        Vec<W> env = Load<W>(glide + at);
        env = a + (env - a) * (a > env ? Load<W>(attack + at) : Load<W>(release + at));
        Store<W>(glide + at, env);
        const Vec<W> f = env * Load<W>(ratio + at);
        const Vec<W> old = Load<W>(freq + at);
        const auto moved = f != old;
        bool any = false;
        for (int k = 0; k < W; ++k)
          any = any || moved[k] != 0;
        if (!any)
          continue;
        Store<W>(freq + at, moved ? f : old);
        alignas(64) double arg[W];
        if (kAllPass)
        {
          const Vec<W> expArg = Load<W>(perHz + at) * f;
          Store<W>(fc + at, moved ? expArg : Load<W>(fc + at));
          Store<W>(arg, expArg);
        }
        else
        {
          Vec<W> cut = f / Load<W>(perHz + at);
          const Vec<W> capped = Load<W>(cap + at);
          cut = capped < cut ? capped : cut;
          const Vec<W> d = cut + cut;
          const Vec<W> d2 = d * d;
          const Vec<W> r = (-0.649 * d + (1.873 * d * d2 + 0.4955 * d2)) + 0.9988;
          const Vec<W> q = ((-3.9364 * d2 + 1.8409 * d) + 0.9968) * Load<W>(resonance4 + at);
          Store<W>(fc + at, moved ? cut : Load<W>(fc + at));
          Store<W>(fc2 + at, moved ? d : Load<W>(fc2 + at));
          Store<W>(fcr + at, moved ? r : Load<W>(fcr + at));
          Store<W>(resQuad + at, moved ? q : Load<W>(resQuad + at));
          Store<W>(arg, r * (-6.28318530717959) * cut);
        }
        for (int k = 0; k < W; ++k)
          if (moved[k] != 0)
            tune[at + k] = (1.0 - std::exp(arg[k])) * (kAllPass ? 112500.0 : 40000.0);
      }
    }
    for (int k = 0; k < s.nActive; ++k)
    {
      co.tune[c][2 * k] = co.tune[c][2 * k + 1] = tune[k];
      co.resQuad[c][2 * k] = co.resQuad[c][2 * k + 1] = resQuad[k];
      const double gain = s.bank[s.active[k]].env.Calc();
      co.gain[c][2 * k] = co.gain[c][2 * k + 1] = gain;
    }
  }

  // Back into both filters of every resonator, as SetFreq on each left them.
  MOXBAR_LANES_INLINE void StoreBack(const BankSegment& s) const
  {
    for (int k = 0; k < s.nActive; ++k)
    {
      Res& res = s.bank[s.active[k]];
      res.glide.mEnv = glide[k];
      if (kAllPass)
      {
        for (OTAAllPass* f : {&res.apL, &res.apR})
        {
          f->mFreq = freq[k];
          f->mExpArg = fc[k];
          f->mTune = tune[k];
        }
      }
      else
      {
        for (MoogLadder* f : {&res.lpL, &res.lpR})
        {
          f->mCutoff = freq[k];
          f->mFc = fc[k];
          f->mFc2 = fc2[k];
          f->mFcr = fcr[k];
          f->mResQuad = resQuad[k];
          f->mTune = tune[k];
        }
      }
    }
  }
};

// Row c of the chunk's values for sample i, shared per resonator when its
// filters are twins, else filter by filter.
template <int W, bool kAllPass>
MOXBAR_LANES_INLINE void PrepareRow(const BankSegment& s, bool shared, GlideLanes<W, kAllPass>& glides, int i,
                                    int c, LaneCoeffs& co)
{
  if (shared)
    glides.Prepare(s, i, c, co);
  else
    for (int k = 0; k < s.nActive; ++k)
      PrepareSample<kAllPass>(s, k, i, c, co);
}

// One segment of the bank, W lanes per register. Per sample: every lane's
// filter step, gain and limiter, then the sums in bank order, as the scalar
// form adds them; the glides, frequencies and envelopes run one chunk ahead.
template <int W, bool kAllPass> MOXBAR_LANES_INLINE void RenderLanes(const BankSegment& s)
{
  constexpr int kMaxGroups = kMaxLanes / W;
  const int groups = (2 * s.nActive + W - 1) / W;

  LaneMemory mem = {}; // lanes past the last resonator run on zeros
  for (int k = 0; k < s.nActive; ++k)
  {
    const Res& res = s.bank[s.active[k]];
    if (kAllPass)
    {
      LoadAllPass(res.apL, 2 * k, mem);
      LoadAllPass(res.apR, 2 * k + 1, mem);
    }
    else
    {
      LoadLadder(res.lpL, 2 * k, mem);
      LoadLadder(res.lpR, 2 * k + 1, mem);
    }
  }

  Vec<W> stage[4][kMaxGroups], lastStage[kMaxGroups], output[kMaxGroups], stageTanh[3][kMaxGroups],
      feedback[kMaxGroups];
  for (int g = 0; g < groups; ++g)
  {
    for (int j = 0; j < 4; ++j)
      stage[j][g] = Load<W>(mem.stage[j] + g * W);
    lastStage[g] = Load<W>(mem.lastStage + g * W);
    output[g] = Load<W>(mem.output + g * W);
    for (int j = 0; j < 3; ++j)
      stageTanh[j][g] = Load<W>(mem.stageTanh[j] + g * W);
    feedback[g] = Load<W>(mem.feedback + g * W);
  }

  // Two chunks of values: the filters read one while the glides and
  // envelopes fill the other for the next chunk, so that the processor
  // overlaps them with the filters' long chains.
  LaneCoeffs co[2];
  for (LaneCoeffs& buffer : co) // only the lanes past the last resonator need a start value
    for (int c = 0; c < kChunk; ++c)
      for (int lane = 2 * s.nActive; lane < groups * W; ++lane)
        buffer.tune[c][lane] = buffer.resQuad[c][lane] = buffer.gain[c][lane] = 0.0;
  GlideLanes<W, kAllPass> glides;
  const bool shared = glides.Gather(s);
  for (int c = 0; c < kChunk && c < s.n; ++c)
    PrepareRow<W, kAllPass>(s, shared, glides, c, c, co[0]);

  for (int start = 0, chunk = 0; start < s.n; start += kChunk, ++chunk)
  {
    const int count = s.n - start < kChunk ? s.n - start : kChunk;
    const int next = start + kChunk;
    const int nextCount = s.n - next < kChunk ? s.n - next : kChunk;
    const LaneCoeffs& now = co[chunk & 1];
    LaneCoeffs& ahead = co[(chunk + 1) & 1];
    for (int c = 0; c < count; ++c)
    {
      const int i = start + c;
      alignas(64) double out[kMaxLanes]; // each lane's output of the sample, limited
      Vec<W> x;
      for (int k = 0; k < W; ++k)
        x[k] = (k & 1) ? s.inR[i] : s.inL[i];
      x = x == 0.0 ? Splat<W>(1e-10) : x; // keeps the integrators off exact zero

      for (int g = 0; g < groups; ++g)
      {
        const Vec<W> tune = Load<W>(now.tune[c] + g * W);
        Vec<W> y;
        if (kAllPass)
        {
          const Vec<W> in = feedback[g] * output[g] + x;
          const Vec<W> v = (output[g] + in) * (-1.77777778e-05);
          stage[0][g] = AllPassSaturate<W>(v) * tune + stage[0][g];
          output[g] = stage[0][g] + in;
          y = output[g];
        }
        else
        {
          const Vec<W> in = x - output[g] * Load<W>(now.resQuad[c] + g * W);
          stage[0][g] = (LadderSaturate<W>(in) - stageTanh[0][g]) * tune + stage[0][g];
          stageTanh[0][g] = LadderSaturate<W>(stage[0][g]);
          stage[1][g] = (stageTanh[0][g] - stageTanh[1][g]) * tune + stage[1][g];
          stageTanh[1][g] = LadderSaturate<W>(stage[1][g]);
          stage[2][g] = (stageTanh[1][g] - stageTanh[2][g]) * tune + stage[2][g];
          stageTanh[2][g] = LadderSaturate<W>(stage[2][g]);
          stage[3][g] = (stageTanh[2][g] - LadderSaturate<W>(stage[3][g])) * tune + stage[3][g];
          output[g] = (lastStage[g] + stage[3][g]) * 0.5;
          lastStage[g] = stage[3][g];
          y = output[g];
        }
        y = y * Load<W>(now.gain[c] + g * W);
        if (s.limit)
          y = Limit<W>(y);
        Store<W>(out + g * W, y);
      }

      double sumL = s.outL[i];
      double sumR = s.outR[i];
      for (int k = 0; k < s.nActive; ++k)
      {
        sumL += out[2 * k];
        sumR += out[2 * k + 1];
      }
      s.outL[i] = sumL;
      s.outR[i] = sumR;

      if (c < nextCount)
        PrepareRow<W, kAllPass>(s, shared, glides, next + c, c, ahead);
    }
  }

  for (int g = 0; g < groups; ++g)
  {
    for (int j = 0; j < 4; ++j)
      Store<W>(mem.stage[j] + g * W, stage[j][g]);
    Store<W>(mem.lastStage + g * W, lastStage[g]);
    Store<W>(mem.output + g * W, output[g]);
    for (int j = 0; j < 3; ++j)
      Store<W>(mem.stageTanh[j] + g * W, stageTanh[j][g]);
  }
  if (shared)
    glides.StoreBack(s);
  for (int k = 0; k < s.nActive; ++k)
  {
    Res& res = s.bank[s.active[k]];
    if (kAllPass)
    {
      StoreAllPass(mem, 2 * k, res.apL);
      StoreAllPass(mem, 2 * k + 1, res.apR);
    }
    else
    {
      StoreLadder(mem, 2 * k, res.lpL);
      StoreLadder(mem, 2 * k + 1, res.lpR);
    }
  }
}

void RenderSSE2(const BankSegment& s)
{
  if (s.allPass)
    RenderLanes<2, true>(s);
  else
    RenderLanes<2, false>(s);
}

#if defined(__x86_64__) || defined(__i386__)
#define MOXBAR_LANES_X86 1

__attribute__((target("avx"))) void RenderAVX(const BankSegment& s)
{
  if (s.allPass)
    RenderLanes<4, true>(s);
  else
    RenderLanes<4, false>(s);
}

__attribute__((target("avx512f"))) void RenderAVX512(const BankSegment& s)
{
  if (s.allPass)
    RenderLanes<8, true>(s);
  else
    RenderLanes<8, false>(s);
}
#endif
} // namespace

const char* BankPathName(BankPath path)
{
  switch (path)
  {
  case BankPath::kScalar:
    return "scalar";
  case BankPath::kSSE2:
    return "SSE2";
  case BankPath::kAVX:
    return "AVX";
  case BankPath::kAVX512:
    return "AVX-512";
  }
  return "?";
}

bool BankPathAvailable(BankPath path)
{
  switch (path)
  {
  case BankPath::kScalar:
  case BankPath::kSSE2:
    return true;
#ifdef MOXBAR_LANES_X86
  case BankPath::kAVX:
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
  case BankPath::kAVX512:
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
#else
  default:
    return false;
#endif
  }
  return false;
}

BankPath FastestBankPath()
{
  // AVX-512 is not chosen: with at most 16 lanes in two registers it measured
  // slower than AVX (the filters are bound by their chains' latency, not by
  // the width).
  if (BankPathAvailable(BankPath::kAVX))
    return BankPath::kAVX;
  return BankPath::kSSE2;
}

void RenderBankLanes(BankPath path, const BankSegment& segment)
{
  if (segment.nActive <= 0 || segment.n <= 0)
    return;
#ifdef MOXBAR_LANES_X86
  if (path == BankPath::kAVX512 && BankPathAvailable(path))
    return RenderAVX512(segment);
  if (path == BankPath::kAVX && BankPathAvailable(path))
    return RenderAVX(segment);
#else
  (void)path;
#endif
  RenderSSE2(segment);
}
