#include "Moxbar.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define MOXBAR_HAS_MXCSR 1
#endif

#include "BrickwallLimit.h"
#include "MoxbarDisplayScale.h"
#include "MoxbarEditorHooks.h"
#include "NoteScale.h"

static_assert(kParamUnit == iplug::kUnitCustom, "unit code of every parameter");

namespace
{
// Threshold in dB to linear magnitude, 6 dB below the threshold. The factor
// is ln(10)/20 to 13 digits, as tuned.
constexpr double kDbToLinear = 0.1151292546497;

// Glide time of a resonator's frequency, ms.
double GlideSpeedMs(bool cpuSave) { return cpuSave ? 12.0 : 6.0; }

// Flush-to-zero and denormals-are-zero for the length of one block, so
// decaying filter, envelope and glide states never run into denormal
// arithmetic. The saved register is restored on every way out.
class DenormalGuard
{
public:
#ifdef MOXBAR_HAS_MXCSR
  DenormalGuard() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | 0x8040u); }
  ~DenormalGuard() { _mm_setcsr(mSaved); }

private:
  unsigned mSaved; // control register as found
#else
  DenormalGuard() {}
#endif
};

// The largest magnitude that enters the engine: the largest finite 32-bit
// sample, so a 64-bit host can hand the engine no more than a 32-bit host
// can. That is some 770 dB above full scale, so no signal is touched, and
// some 66 orders of magnitude below where the filters' saturators overflow
// (their cubes leave the double range from about 1e105 at the input, the
// all-pass summing its input over time); past that a filter state turns to
// Inf, then NaN for good, and with it every later output.
constexpr double kMaxInputMagnitude = static_cast<double>(std::numeric_limits<float>::max());

// A non-finite host sample would poison every filter state it reaches; it
// enters the engine as silence. A finite one enters within the bound.
inline double GuardInput(double x)
{
  if (!std::isfinite(x))
    return 0.0;
  return x > kMaxInputMagnitude ? kMaxInputMagnitude : (x < -kMaxInputMagnitude ? -kMaxInputMagnitude : x);
}

// What reaches the host: a non-finite result, which no input within the
// bound should give, is written as silence rather than handed on.
inline double GuardOutput(double y)
{
  return std::isfinite(y) ? y : 0.0;
}

// Bounds of the filters' memory. Their saturators are rational stand-ins
// with a pole (the all-pass's at output + input = 141341.92, the ladder's at
// -50254.91); a filter driven past it feeds itself and stays far above full
// scale for good (the all-pass climbing past 1e8, the ladder holding above
// 1.6e5), a reset keeping the all-pass's memory as it is. Input within
// 1000 x full scale, at any resonance, frequency and rate, leaves the
// all-pass memory under 2.5e5 and the ladder's stages under 2e4 unless it
// drives the all-pass to the pole itself; the bounds sit well above that
// and below where a runaway filter goes. A lost memory is cleared, so no
// ordinary signal is ever touched.
constexpr double kAllPassMemoryBound = 1e7;
constexpr double kLadderMemoryBound = 6e4;

// A ladder near resonance 1 also feeds itself under that bound: below
// about -1.6e4 a stage's saturator grows steeper instead of flatter (past
// -3.2e4 it leaves tanh's range), so the loop's gain rises with its level.
// A burst of some 70 dB and more above full scale can leave it in a cycle
// that swings the first stage from about -4.2e4 to +3e4 and rings near
// +80 dBFS for as long as the note lasts, whatever the input then. The
// swing measure below stays above 3.8e4 all round that cycle, at every
// frequency, rate and resonance; input within 100 x full scale keeps it
// under 1.8e4 at every sample, the ladder's own self-oscillation at
// resonance 1 included (some 300 x full scale comes near the bound). The
// bound sits a factor of 1.5 from either.
constexpr double kLadderSwingBound = 2.6e4;

// Squares of the stages, stage k weighted by 2^k: near its cutoff each
// stage passes about 1 / sqrt(2) of the one before, 45 degrees later, so
// for a ringing ladder the sum moves far less over a cycle than any one
// stage does (a factor of 2 on the self-fed cycle, where even the largest
// stage drops to 1.2e4 at times), and the check hardly depends on where in
// the cycle a segment ends. Inf or NaN gives no number within the bound.
inline double LadderSwingSquared(const MoogLadder& lp)
{
  const double* s = lp.mStage;
  return s[0] * s[0] + 2.0 * s[1] * s[1] + 4.0 * s[2] * s[2] + 8.0 * s[3] * s[3];
}

// False for a value past the bound and for Inf and NaN.
inline bool Within(double v, double bound)
{
  return std::fabs(v) <= bound;
}

// Filter memory that went non-finite or ran away would stay so. It is
// cleared where a resonator is (re)initialised or the host resets, and after
// every segment the filters ran; memory within the bounds stays, as the
// all-pass keeps its state through a reset.
void ClearLostMemory(OTAAllPass& ap)
{
  if (!(Within(ap.mState, kAllPassMemoryBound) & Within(ap.mOutput, kAllPassMemoryBound)))
    ap.Clear();
}

void ClearLostMemory(MoogLadder& lp)
{
  // Every value is tested (no early exit), which the compiler runs as a few
  // vector compares.
  bool kept = Within(lp.mLastStage, kLadderMemoryBound) & Within(lp.mOutput, kLadderMemoryBound);
  for (double v : lp.mStage)
    kept &= Within(v, kLadderMemoryBound);
  for (double v : lp.mStageTanh)
    kept &= Within(v, kLadderMemoryBound);
  kept &= LadderSwingSquared(lp) <= kLadderSwingBound * kLadderSwingBound;
  if (!kept)
    lp.Clear();
}

void ClearLostMemory(Res& res)
{
  ClearLostMemory(res.apL);
  ClearLostMemory(res.apR);
  ClearLostMemory(res.lpL);
  ClearLostMemory(res.lpR);
}

iplug::Config MakeConfig()
{
  return iplug::Config(kNumParams, kNumPresets, MOXBAR_CHANNEL_IO, MOXBAR_PLUGIN_NAME,
                       MOXBAR_PLUGIN_NAME, MOXBAR_VENDOR, kVendorVersion, kUniqueID, kMakerID,
                       0 /* latency */, false /* MIDI in */, false /* MIDI out */, false /* MPE */,
                       false /* state chunks */, 0 /* effect */, true /* editor */, kEditorWidth,
                       kEditorHeight, kEditorMinWidth, kEditorMaxWidth, kEditorMinHeight,
                       kEditorMaxHeight, false /* host resize */, MOXBAR_BUNDLE_ID, MOXBAR_APP_GROUP_ID);
}
} // namespace

Moxbar::Moxbar(const iplug::InstanceInfo& info) : iplug::Plugin(info, MakeConfig())
{
  DeclareParameters(); // before the presets: they read each parameter's kind
  MakeFactoryPresets();
  StoreParameterValues(); // the first apply (at activation) takes the defaults
  mMakeGraphicsFunc = [this]() { return MoxbarMakeGraphicsFunc(*this); };
  mLayoutFunc = [this](iplug::igraphics::IGraphics* graphics) { MoxbarLayoutFunc(*this, graphics); };
  // The user's stored editor scale, for a first opening, and the one a grip drag settles on.
  mOpeningScaleFunc = LoadMoxbarDisplayScale;
  mScaleChosenFunc = SaveMoxbarDisplayScale;
}

Moxbar::~Moxbar() = default;

void Moxbar::DeclareParameters()
{
  for (int i = 0; i < kNumParams; ++i)
  {
    const ParamDef& def = kParamDefs[i];
    iplug::IParam* param = GetParam(i);
    switch (def.kind)
    {
      case EParamKind::kDouble:
        if (def.powCurve)
          param->InitDouble(def.name, def.defaultValue, def.minValue, def.maxValue, def.step,
                            def.label, 0, "", iplug::IParam::ShapePowCurve(kFreqCurveExponent),
                            iplug::kUnitCustom);
        else
          param->InitDouble(def.name, def.defaultValue, def.minValue, def.maxValue, def.step,
                            def.label, 0, "", iplug::IParam::ShapeLinear(),
                            iplug::kUnitCustom);
        break;
      case EParamKind::kInt:
        param->InitInt(def.name, static_cast<int>(def.defaultValue), static_cast<int>(def.minValue),
                       static_cast<int>(def.maxValue), def.label, 0, "");
        break;
      case EParamKind::kEnum:
        param->InitEnum(def.name, static_cast<int>(def.defaultValue), 2, def.label, 0, "");
        param->SetDisplayText(0, def.text0);
        param->SetDisplayText(1, def.text1);
        break;
      case EParamKind::kBool:
        param->InitBool(def.name, def.defaultValue >= 0.5, def.label, 0, "", def.text0, def.text1);
        break;
    }
  }
}

void Moxbar::MakeFactoryPresets()
{
  MakeDefaultPreset(kDefaultPresetName, 1);
  for (const FactoryPreset& p : kFactoryPresets)
  {
    const double* v = p.values;
    // Stepped kinds travel as whole numbers, the others as doubles.
    MakePreset(p.name, v[kFxLevel], static_cast<int>(v[kResonators]), static_cast<int>(v[kFilterType]),
               v[kResonance], v[kThreshold], v[kAttack], v[kRelease], v[kLowFreq], v[kHighFreq],
               static_cast<int>(v[kCPUKiller]), static_cast<int>(v[kLimit]));
  }
}

// ---------------------------------------------------------------------------
// Parameter hand-over

void Moxbar::StoreParameterValues()
{
  // Two writers (main and audio thread) may overlap. Each writer takes a
  // ticket before it copies; one that finds a newer ticket afterwards may have
  // overwritten the newer writer's values with older ones, so it copies again.
  // The copy reads the parameters' latest values, so the last copy wins with
  // the newest set. Nobody ever waits on another thread.
  unsigned ticket = mPendingWrites.fetch_add(1) + 1;
  for (;;)
  {
    mPending.fxLevel.store(GetParam(kFxLevel)->Value(), std::memory_order_relaxed);
    mPending.resonators.store(static_cast<int>(GetParam(kResonators)->Value()), std::memory_order_relaxed);
    mPending.filterType.store(static_cast<int>(GetParam(kFilterType)->Value()), std::memory_order_relaxed);
    mPending.resonance.store(GetParam(kResonance)->Value(), std::memory_order_relaxed);
    mPending.threshold.store(GetParam(kThreshold)->Value(), std::memory_order_relaxed);
    mPending.attack.store(GetParam(kAttack)->Value(), std::memory_order_relaxed);
    mPending.release.store(GetParam(kRelease)->Value(), std::memory_order_relaxed);
    mPending.lowFreq.store(GetParam(kLowFreq)->Value(), std::memory_order_relaxed);
    mPending.highFreq.store(GetParam(kHighFreq)->Value(), std::memory_order_relaxed);
    mPending.cpuKiller.store(GetParam(kCPUKiller)->Value() >= 0.5, std::memory_order_relaxed);
    mPending.limit.store(GetParam(kLimit)->Value() >= 0.5, std::memory_order_relaxed);
    const unsigned latest = mPendingWrites.load();
    if (latest == ticket)
      break;
    ticket = mPendingWrites.fetch_add(1) + 1;
  }
  mParamsDirty.store(true, std::memory_order_release);
}

void Moxbar::OnParamChange(int paramIdx)
{
  StoreParameterValues();
  if (paramIdx == kLowFreq || paramIdx == kHighFreq)
  {
    if (IsMainThread())
      UpdateFrequencyBar();
    else
      mFreqBarUpdateDeferred.store(true, std::memory_order_release); // OnIdle picks it up
  }
}

void Moxbar::UpdateFrequencyBar()
{
  if (!mFreqBarControl)
    return;
  double low = GetParam(kLowFreq)->Value();
  double high = GetParam(kHighFreq)->Value();
  FixPitchWindow(low, high);
  MoxbarSetFreqBarRange(*mFreqBarControl, low, high);
}

// ---------------------------------------------------------------------------
// Editor feed

void Moxbar::PublishUIState(bool active)
{
  LEDRecord led;
  led.controlTag = kCtrlTagLED;
  led.channelCount = 1;
  led.channelOffset = 0;
  led.values[0] = active ? 1.0f : 0.0f;
  mLEDSender.PushData(led);

  NoteRecord notes;
  std::memset(static_cast<void*>(&notes), 0, sizeof(notes)); // alignment bytes too
  notes.controlTag = kCtrlTagKeyboard;
  notes.channelCount = mNumRes;
  notes.channelOffset = 0;
  for (int i = 0; i < mNumRes; ++i)
    notes.values[i] = NoteCont{mRes[i].note, mRes[i].freqHz, mRes[i].env.mValue};
  mNoteSender.PushData(notes);
}

void Moxbar::OnIdle()
{
  // Each activity record goes to both lamps: the red one under its own tag,
  // the green one under kCtrlTagLEDGreen (a tag names one control); both
  // read the record's tag, kCtrlTagLED.
  LEDRecord led;
  while (mLEDSender.PopData(led))
  {
    mLEDSender.PrepareDataForUI(led);
    SendControlMsgFromDelegate(led.controlTag, kSenderMsgTag, static_cast<int>(sizeof(led)), &led);
    if (led.controlTag == kCtrlTagLED)
      SendControlMsgFromDelegate(kCtrlTagLEDGreen, kSenderMsgTag, static_cast<int>(sizeof(led)), &led);
  }
  mNoteSender.TransmitData(*this);
  if (mFreqBarUpdateDeferred.exchange(false, std::memory_order_acq_rel))
    UpdateFrequencyBar();
}

void Moxbar::OnUIClose() { mFreqBarControl = nullptr; }

// ---------------------------------------------------------------------------
// Engine settings and reset

void Moxbar::ApplyPendingParameters()
{
  if (!mParamsDirty.exchange(false))
    return;

  const int previousFilterType = mFilterType;
  const PendingParams& p = mPending;
  constexpr auto kRelaxed = std::memory_order_relaxed;

  mFxLevel = p.fxLevel.load(kRelaxed);
  const int resonators = p.resonators.load(kRelaxed);
  mTargetRes = resonators < 1 ? 1 : (resonators > 4 ? 4 : resonators);
  mFilterType = p.filterType.load(kRelaxed) > 0 ? 1 : 0;
  const double resonance = p.resonance.load(kRelaxed);
  mResonance = 0.75 + 0.25 * std::sqrt(resonance > 0.0 ? resonance : 0.0);
  mDetectThreshold = std::exp((p.threshold.load(kRelaxed) - 6.0) * kDbToLinear);
  mAttackMs = p.attack.load(kRelaxed) * 490.0 + 10.0;
  mReleaseMs = p.release.load(kRelaxed) * 490.0 + 10.0;
  mLowFreq = p.lowFreq.load(kRelaxed);
  mHighFreq = p.highFreq.load(kRelaxed);
  FixPitchWindow(mLowFreq, mHighFreq);
  mCPUSave = !p.cpuKiller.load(kRelaxed);
  mLimit = p.limit.load(kRelaxed);

  const double speed = GlideSpeedMs(mCPUSave);
  for (int i = 0; i < mNumRes; ++i)
  {
    Res& res = mRes[i];
    res.env.SetADSR(0.0, mAttackMs, 0.0, 1.0, mReleaseMs);
    res.glide.SetAttackSpeed(speed);
    res.glide.SetReleaseSpeed(speed);
    res.apL.mFeedback = mResonance;
    res.apR.mFeedback = mResonance;
    res.lpL.SetResonance(mResonance);
    res.lpR.SetResonance(mResonance);
  }

  if (mNumRes > 0 && mFilterType != previousFilterType)
  {
    for (int i = 0; i < mNumRes; ++i)
      ResetResonator(mRes[i]);
  }
}

void Moxbar::OnReset()
{
  const int blockSize = GetBlockSize();
  const int n = blockSize >= 2 ? blockSize : 1;
  // A size that cannot be counted in bytes is asked for as -1, which the
  // buffers refuse like any failed resize: they keep their size, and blocks
  // longer than that are silenced.
  const long long wanted = static_cast<long long>(n) * static_cast<long long>(sizeof(double));
  const int bytes = wanted <= INT_MAX ? static_cast<int>(wanted) : -1;
  mScratchInL.Resize(bytes, true);
  mScratchInR.Resize(bytes, true);
  mScratchOutL.Resize(bytes, true);
  mScratchOutR.Resize(bytes, true);
  mNumRes = 0;
  // Dropped records keep their memory for the next resonator in the slot.
  for (Res& res : mRes)
    ClearLostMemory(res);
  mPitchID.Reset(GetSampleRate());
  mParamsDirty.store(true);
  ApplyPendingParameters();
}

// ---------------------------------------------------------------------------
// Resonator bank

void Moxbar::ResetResonator(Res& res)
{
  const double rate = GetSampleRate();
  res.apL.Reset(rate);
  res.apR.Reset(rate);
  res.lpL.Reset(rate);
  res.lpR.Reset(rate);
  ClearLostMemory(res);
  const double f = res.glide.mEnv;
  res.apL.SetFreq(f);
  res.apR.SetFreq(f);
  res.lpL.SetFreq(f);
  res.lpR.SetFreq(f);
  res.apL.mFeedback = mResonance;
  res.apR.mFeedback = mResonance;
  res.lpL.SetResonance(mResonance);
  res.lpR.SetResonance(mResonance);
}

void Moxbar::InitRes(Res& res, double freqHz, double note, double ratio)
{
  res.note = note;
  res.freqHz = freqHz;
  res.ratio = ratio;
  res.touched = true;

  const double rate = GetSampleRate();
  res.env.Reset(rate);
  res.env.SetADSR(0.0, mAttackMs, 0.0, 1.0, mReleaseMs);
  res.env.Start(1.0);

  const double speed = GlideSpeedMs(mCPUSave);
  res.glide.Reset(rate);
  res.glide.SetAttackSpeed(speed);
  res.glide.SetReleaseSpeed(speed);
  res.glide.mEnv = freqHz; // start on the pitch, no glide up from 0

  ResetResonator(res);
}

void Moxbar::InsertRes(int index)
{
  const int n = mNumRes;
  if (n > kMaxRes - 1)
    return;
  const int i = index < 0 ? 0 : (index < n ? index : n);
  for (int j = n - 1; j >= i; --j)
    mRes[j + 1] = mRes[j];
  mNumRes = n + 1;
}

void Moxbar::RemoveRes(int index)
{
  if (index < 0 || index >= mNumRes)
    return;
  for (int j = index + 1; j < mNumRes; ++j)
    mRes[j - 1] = mRes[j];
  --mNumRes;
  mRes[mNumRes] = Res();
}

void Moxbar::UpdateRes(const double* pitchesHz, int count)
{
  for (int i = 0; i < mNumRes; ++i)
    mRes[i].touched = false;

  const int cap = (mTargetRes < 6 ? mTargetRes : 6) + 2;

  for (int j = 0; j < count; ++j)
  {
    const double p = pitchesHz[j];
    if (!(mLowFreq <= p && p <= mHighFreq))
      continue;
    const double m = FreqNote(p);

    int position = mNumRes;
    bool matched = false;
    for (int i = 0; i < mNumRes; ++i)
    {
      Res& res = mRes[i];
      if (res.touched)
        continue;
      if (res.note > m + 0.5)
      {
        position = i;
        break;
      }
      if (res.note < m - 0.5)
        continue;
      res.touched = true;
      res.note = m;
      res.freqHz = p;
      res.env.StartIfOff();
      matched = true;
      break;
    }
    if (matched || mNumRes >= cap)
      continue;

    const double ratio = kResRatios[mNumRes];
    InsertRes(position);
    InitRes(mRes[position], p, m, ratio);
  }

  for (int i = 0; i < mNumRes;)
  {
    Res& res = mRes[i];
    if (!res.touched)
    {
      res.env.EndIfOn();
      if (!res.env.mActive)
      {
        RemoveRes(i);
        continue;
      }
    }
    ++i;
  }
}

// ---------------------------------------------------------------------------
// Block processing

namespace
{
// Runs the listed resonators over n samples. The sample loop is the outer one
// so that the resonators' independent filter chains overlap in the processor;
// each sample still sums the resonators in bank order, as a per-resonator
// loop would. step(res, i, inL, inR, yL, yR) renders one resonator sample.
template <typename Step>
void RunResonators(Res* bank, const int* active, int nActive, const double* inL, const double* inR,
                   double* outL, double* outR, int n, bool limit, Step step)
{
  for (int i = 0; i < n; ++i)
  {
    for (int k = 0; k < nActive; ++k)
    {
      double yL, yR;
      step(bank[active[k]], i, inL[i], inR[i], yL, yR);
      outL[i] += limit ? BrickwallLimit(yL) : yL;
      outR[i] += limit ? BrickwallLimit(yR) : yR;
    }
  }
}
} // namespace

bool Moxbar::ApplyResonators(const double* inL, const double* inR, double* outL, double* outR, int n)
{
  // The resonators active when the segment starts run for all of it; one
  // whose envelope ends inside the segment keeps running at gain 0.
  int active[kMaxRes];
  int nActive = 0;
  for (int r = 0; r < mNumRes; ++r)
    if (mRes[r].env.mActive)
      active[nActive++] = r;
  const bool any = nActive > 0;

  if (any && mBankPath != BankPath::kScalar)
  {
    RenderBankLanes(mBankPath, BankSegment{mRes, active, nActive, mFilterType == 0, mCPUSave, mLimit, inL, inR,
                                           outL, outR, n});
  }
  else if (mFilterType == 0)
  {
    RunResonators(mRes, active, nActive, inL, inR, outL, outR, n, mLimit,
                  [](Res& res, int, double xL, double xR, double& yL, double& yR) {
                    const double f = res.glide.Process(res.freqHz) * res.ratio;
                    res.apL.SetFreq(f);
                    res.apR.SetFreq(f);
                    const double g = res.env.Calc();
                    yL = res.apL.Process(xL) * g;
                    yR = res.apR.Process(xR) * g;
                  });
  }
  else if (mCPUSave)
  {
    // The glide and the filter frequency move every second sample.
    RunResonators(mRes, active, nActive, inL, inR, outL, outR, n, mLimit,
                  [](Res& res, int i, double xL, double xR, double& yL, double& yR) {
                    if ((i & 1) == 0)
                    {
                      const double f = res.glide.Process(res.freqHz) * res.ratio;
                      res.lpL.SetFreq(f);
                      res.lpR.SetFreq(f);
                    }
                    const double g = res.env.Calc();
                    yL = res.lpL.ProcessCPUSave(xL) * g;
                    yR = res.lpR.ProcessCPUSave(xR) * g;
                  });
  }
  else
  {
    RunResonators(mRes, active, nActive, inL, inR, outL, outR, n, mLimit,
                  [](Res& res, int, double xL, double xR, double& yL, double& yR) {
                    const double f = res.glide.Process(res.freqHz) * res.ratio;
                    res.lpL.SetFreq(f);
                    res.lpR.SetFreq(f);
                    const double g = res.env.Calc();
                    yL = res.lpL.Process(xL) * g;
                    yR = res.lpR.Process(xR) * g;
                  });
  }

  // A filter that ran away in this segment starts afresh; only the pair
  // that ran can have moved. The check is outside the render, the same for
  // every path.
  for (int k = 0; k < nActive; ++k)
  {
    Res& res = mRes[active[k]];
    if (mFilterType == 0)
    {
      ClearLostMemory(res.apL);
      ClearLostMemory(res.apR);
    }
    else
    {
      ClearLostMemory(res.lpL);
      ClearLostMemory(res.lpR);
    }
  }

  // Dry/wet mix; the wet share is divided by the root of the target count,
  // not of the resonators sounding.
  if (n > 0)
  {
    const double dry = 1.0 - mFxLevel;
    const double wetDivisor = std::sqrt(static_cast<double>(mTargetRes));
    for (int i = 0; i < n; ++i)
    {
      outL[i] = inL[i] * dry + outL[i] * mFxLevel / wetDivisor;
      outR[i] = inR[i] * dry + outR[i] * mFxLevel / wetDivisor;
    }
  }
  return any;
}

void Moxbar::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
  DenormalGuard denormalGuard;
  if (nFrames < 0) // not a block; handled as an empty one
    nFrames = 0;

  ApplyPendingParameters();

  const int nOut = NChannelsConnected(iplug::ERoute::kOutput);
  // The block fits when every scratch buffer holds nFrames doubles.
  const long long needBytes = static_cast<long long>(nFrames) * static_cast<long long>(sizeof(double));
  const bool fits = mScratchInL.GetSize() >= needBytes && mScratchInR.GetSize() >= needBytes &&
                    mScratchOutL.GetSize() >= needBytes && mScratchOutR.GetSize() >= needBytes;
  if (!fits)
  {
    // Every connected output, whichever its index; unconnected ones are never written.
    const int nOutChannels = static_cast<int>(GetChannelData(iplug::ERoute::kOutput).size());
    for (int c = 0; c < nOutChannels; ++c)
      if (IsChannelConnected(iplug::ERoute::kOutput, c))
        std::memset(outputs[c], 0, sizeof(double) * static_cast<size_t>(nFrames));
    return;
  }

  double* inL = static_cast<double*>(mScratchInL.Get());
  double* inR = static_cast<double*>(mScratchInR.Get());
  double* outL = static_cast<double*>(mScratchOutL.Get());
  double* outR = static_cast<double*>(mScratchOutR.Get());

  const bool in0 = IsChannelConnected(iplug::ERoute::kInput, 0);
  const bool in1 = IsChannelConnected(iplug::ERoute::kInput, 1);
  for (int i = 0; i < nFrames; ++i)
  {
    const double left = in0 ? GuardInput(inputs[0][i]) : 0.0;
    const double right = in1 ? GuardInput(inputs[1][i]) : left;
    inL[i] = left;
    inR[i] = right;
    outL[i] = 0.0;
    outR[i] = 0.0;
  }

  // Samples before the analysis point run through the bank as it stood, the
  // rest through the bank updated from the new pitches.
  double pitches[4] = {0.0, 0.0, 0.0, 0.0};
  double magnitudes[4] = {0.0, 0.0, 0.0, 0.0};
  int count = mTargetRes;
  const int k = mPitchID.Process(inL, inR, nFrames, pitches, magnitudes, &count, mDetectThreshold, true);

  bool active = false;
  if (k > 0)
    active = ApplyResonators(inL, inR, outL, outR, k);
  if (nFrames - k > 0)
  {
    UpdateRes(pitches, count);
    const bool activeAfter = ApplyResonators(inL + k, inR + k, outL + k, outR + k, nFrames - k);
    active = active || activeAfter;
  }

  if (nOut > 0 && nFrames > 0)
  {
    if (IsChannelConnected(iplug::ERoute::kOutput, 0))
      for (int i = 0; i < nFrames; ++i)
        outputs[0][i] = GuardOutput(outL[i]);
    // A connected right output gets the right result even when the left
    // one is left out.
    if (IsChannelConnected(iplug::ERoute::kOutput, 1))
      for (int i = 0; i < nFrames; ++i)
        outputs[1][i] = GuardOutput(outR[i]);
  }

  PublishUIState(active);
}
