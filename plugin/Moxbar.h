#pragma once
// The Moxbar plug-in: follows the strongest pitches of its input and lets
// one resonator ring at each of them, mixed with the dry signal.
//
// Threads: the host's main thread (construction, editor, idle timer, state)
// and its audio thread (ProcessBlock, host automation) meet only in the
// pending-parameter block with its dirty flag, and in the two single-producer
// queues that carry the engine's state to the editor. The class holds no lock.
// Everything the engine touches per block (bank, settings, scratch buffers,
// detector) belongs to the audio thread; OnReset never overlaps a block.

#include <atomic>

#include "iplug/IPlug.h"
#include "wdl/WDL_HeapBuf.h"

#include "MoxbarConfig.h"
#include "MoxbarEditorMessages.h"
#include "MoxbarParams.h"
#include "PitchID.h"
#include "Res.h"
#include "ResonatorLanes.h"

class MoxbarFreqBarControl; // the editor's frequency-range bar, owned by the editor

constexpr int kSenderQueueSize = 64; // records that may wait in each queue

// Octave ratio of a new resonator, by the number of records in use before it.
constexpr double kResRatios[kMaxRes] = {1.0, 2.0, 0.5, 4.0, 1.0, 2.0, 0.5, 4.0};

using LEDRecord = iplug::ISenderData<1, float>;
using NoteRecord = iplug::ISenderData<kMaxRes, NoteCont>;

class Moxbar : public iplug::Plugin
{
public:
  // The parameter values as the audio thread will apply them. Each field is
  // stored and loaded whole, so a concurrent writer never tears a value.
  struct PendingParams
  {
    std::atomic<double> fxLevel{0.75}; // kFxLevel
    std::atomic<int> resonators{4}; // kResonators, truncated
    std::atomic<int> filterType{1}; // kFilterType, truncated
    std::atomic<double> resonance{0.75}; // kResonance
    std::atomic<double> threshold{-30.0}; // kThreshold, dB
    std::atomic<double> attack{0.125}; // kAttack
    std::atomic<double> release{0.375}; // kRelease
    std::atomic<double> lowFreq{kMinFreqHz}; // kLowFreq, Hz
    std::atomic<double> highFreq{kMaxFreqHz}; // kHighFreq, Hz
    std::atomic<bool> cpuKiller{false}; // kCPUKiller >= 0.5
    std::atomic<bool> limit{true}; // kLimit >= 0.5
  };

  explicit Moxbar(const iplug::InstanceInfo& info);
  ~Moxbar() override;

  void OnUIClose() override;
  void OnParamChange(int paramIdx) override;
  void OnIdle() override;
  void OnReset() override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;

  // Parameter hand-over (any thread).
  void StoreParameterValues();
  void UpdateFrequencyBar(); // main thread only

  // Editor feed.
  void PublishUIState(bool active); // audio thread

  // Engine settings (audio thread, or inside OnReset).
  void ApplyPendingParameters();

  // Resonator bank (audio thread).
  void ResetResonator(Res& res);
  void UpdateRes(const double* pitchesHz, int count);
  void InitRes(Res& res, double freqHz, double note, double ratio);
  void InsertRes(int index);
  void RemoveRes(int index);

  // Runs the active resonators over one segment and mixes dry and wet.
  bool ApplyResonators(const double* inL, const double* inR, double* outL, double* outR, int n);

  PitchID mPitchID; // pitch detector run on the routed stereo input
  Res mRes[kMaxRes]; // the bank: records 0 .. mNumRes - 1 are in use
  int mNumRes = 0; // resonators in use
  BankPath mBankPath = FastestBankPath(); // how the bank renders; all paths sound alike
  bool mCPUSave = false; // true while "CPU killer" is off
  bool mLimit = true; // each resonator's output goes through the soft limiter
  int mTargetRes = 4; // "resonators" clamped to 1..4
  double mDetectThreshold = 0.0; // pitch threshold as a linear magnitude
  double mFxLevel = 0.75; // dry/wet amount
  double mResonance = 0.75; // effective filter resonance, 0.75..1
  double mLowFreq = kMinFreqHz; // lowest accepted pitch, Hz
  double mHighFreq = kMaxFreqHz; // highest accepted pitch, Hz
  double mAttackMs = 0.0; // envelope attack, ms
  double mReleaseMs = 0.0; // envelope release, ms
  int mFilterType = 1; // 1 low-pass (ladder), 0 all-pass
  std::atomic<bool> mParamsDirty{true}; // mPending holds values not yet applied
  PendingParams mPending; // written by the hand-over, read by ApplyPendingParameters
  WDL_HeapBuf mScratchInL; // routed left input of the block
  WDL_HeapBuf mScratchInR; // routed right input of the block
  WDL_HeapBuf mScratchOutL; // left wet/mixed output being built
  WDL_HeapBuf mScratchOutR; // right wet/mixed output being built
  MoxbarFreqBarControl* mFreqBarControl = nullptr; // open editor's bar, not owned; main thread only
  iplug::ISender<1, kSenderQueueSize, float> mLEDSender; // activity records to the editor
  iplug::ISender<kMaxRes, kSenderQueueSize, NoteCont> mNoteSender; // note records to the editor
  std::atomic<bool> mFreqBarUpdateDeferred{false}; // a bar update asked for off the main thread, run by OnIdle

private:
  void DeclareParameters();
  void MakeFactoryPresets();

  std::atomic<unsigned> mPendingWrites{0}; // bumped by every writer of mPending, to detect overlaps
};
