/*
 * Implements the plug-in side of the host API layer: parameter change hooks, the idle tick,
 * applying a whole set of values from a preset or saved state, and passing the editor's gestures
 * to the wrapper's host hooks. A per-parameter atomic flag array carries changes made off the main
 * thread until OnTimer sends them to the editor.
 */
#include "IPlugAPIBase.h"

#include <vector>

namespace iplug
{

IPlugAPIBase::IPlugAPIBase(const Config& config)
: IPluginBase(config), mMainThreadId(std::this_thread::get_id()),
  mParamChangedForUI(new std::atomic<bool>[static_cast<size_t>(mNParams > 0 ? mNParams : 1)])
{
  for (int i = 0; i < (mNParams > 0 ? mNParams : 1); ++i)
    mParamChangedForUI[i].store(false, std::memory_order_relaxed);
}

IPlugAPIBase::~IPlugAPIBase() = default;

void IPlugAPIBase::OnParamChange(int paramIdx, EParamSource /*source*/, int /*sampleOffset*/)
{
  OnParamChange(paramIdx);
}

bool IPlugAPIBase::IsMainThread() const
{
  return std::this_thread::get_id() == mMainThreadId;
}

void IPlugAPIBase::OnTimer()
{
  OnIdle();
  for (int i = 0; i < mNParams; ++i)
  {
    // Reading and clearing in one exchange means a mark set after this point waits for the next
    // tick instead of being lost.
    if (mParamChangedForUI[i].exchange(false, std::memory_order_acq_rel))
      SendParameterValueFromDelegate(i, mParams[i].GetNormalized(), true);
  }
}

void IPlugAPIBase::ApplyParameterValues(const double* values, EParamSource source)
{
  // Every value is stored before any OnParamChange, so each callback already sees the whole new
  // set.
  for (int i = 0; i < mNParams; ++i)
    mParams[i].Set(values[i]); // Set rounds stepped kinds and clamps
  for (int i = 0; i < mNParams; ++i)
    OnParamChange(i, source, -1);
  // Off the main thread the editor is left alone; the flags defer its update to OnTimer.
  if (IsMainThread())
  {
    for (int i = 0; i < mNParams; ++i)
      SendParameterValueFromDelegate(i, mParams[i].GetNormalized(), true);
  }
  else
  {
    for (int i = 0; i < mNParams; ++i)
      MarkParamChangedForUI(i);
  }
}

bool IPlugAPIBase::RestorePreset(int idx)
{
  const double* values = GetPresetValues(idx);
  if (!values)
    return false;
  ApplyParameterValues(values, kPresetRecall);
  return true;
}

bool IPlugAPIBase::LoadState(const uint8_t* data, int64_t size)
{
  std::vector<double> values(static_cast<size_t>(mNParams));
  if (!DecodeState(data, size, values.data()))
    return false;
  ApplyParameterValues(values.data(), kPresetRecall);
  return true;
}

void IPlugAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
  if (GetParam(paramIdx))
    BeginInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (!param)
    return;
  // The editor's value is constrained first, so the host hears the value actually stored.
  param->SetNormalized(normalizedValue);
  OnParamChange(paramIdx, kUI, -1);
  InformHostOfParamChange(paramIdx, param->GetNormalized());
}

void IPlugAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx)
{
  if (GetParam(paramIdx))
    EndInformHostOfParamChange(paramIdx);
}

bool IPlugAPIBase::EditorResizeFromUI(int viewWidth, int viewHeight, bool needsPlatformResize)
{
  if (needsPlatformResize)
    return EditorResize(viewWidth, viewHeight);
  // The host set the size and the view has taken this one, which is what
  // the host is told the editor's size is from now on.
  SetEditorSize(viewWidth, viewHeight);
  return true;
}

} // namespace iplug
