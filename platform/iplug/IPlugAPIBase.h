#pragma once
// The plug-in as the host API layer sees it: the hooks the wrapper calls
// (OnParamChange, OnIdle via OnTimer), applying presets and states, the
// editor's gestures towards the host, and which thread is the main thread.
// Parameter changes that arrive off the main thread are remembered per
// parameter and handed to the editor on the next idle tick.

#include "IPluginBase.h"

#include <atomic>
#include <memory>
#include <thread>

namespace iplug
{

class IPlugAPIBase : public IPluginBase
{
public:
  explicit IPlugAPIBase(const Config& config);
  ~IPlugAPIBase() override;

  // Called after a parameter's new value has been stored, on the thread that
  // delivered the change.
  virtual void OnParamChange(int /*paramIdx*/) {}
  // Framework entry: forwards to OnParamChange(paramIdx).
  void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);

  // Main thread, every idle tick (20 ms); not for a preset-discovery instance.
  virtual void OnIdle() {}
  // The idle tick: OnIdle, then editor updates for parameters changed off the
  // main thread.
  void OnTimer();

  virtual bool IsMainThread() const;

  // Applies preset idx (main thread): false for an unknown or empty slot.
  bool RestorePreset(int idx);
  // Applies a saved state (main thread); false, changing nothing, for a state
  // that is not exactly StateSize() bytes of finite values.
  bool LoadState(const uint8_t* data, int64_t size);
  // Applies one value per parameter: rounds stepped values, clamps all, then
  // calls OnParamChange for every index and updates the editor.
  void ApplyParameterValues(const double* values, EParamSource source);

  // Editor gestures (main thread): begin, values (normalised), end.
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;

  // With needsPlatformResize the host is asked to follow; without, the host
  // set the size and the view's new size is recorded as the editor's.
  bool EditorResizeFromUI(int viewWidth, int viewHeight, bool needsPlatformResize) override;
  // Asks the host to resize the editor's window; the wrapper answers.
  virtual bool EditorResize(int /*viewWidth*/, int /*viewHeight*/) { return true; }

protected:
  // The wrapper carries these to the host as gesture and value events.
  virtual void BeginInformHostOfParamChange(int /*paramIdx*/) {}
  virtual void InformHostOfParamChange(int /*paramIdx*/, double /*normalizedValue*/) {}
  virtual void EndInformHostOfParamChange(int /*paramIdx*/) {}

  // Marks a parameter whose change the editor has not yet been shown.
  void MarkParamChangedForUI(int paramIdx)
  {
    if (paramIdx >= 0 && paramIdx < mNParams)
      mParamChangedForUI[paramIdx].store(true, std::memory_order_release);
  }

  std::thread::id mMainThreadId; // thread that constructed (later: initialised) the instance

private:
  std::unique_ptr<std::atomic<bool>[]> mParamChangedForUI; // per parameter: editor not yet told
};

} // namespace iplug
